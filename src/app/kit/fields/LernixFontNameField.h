#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

// The preferences' font field: the family and size of a font, and a button that opens the
// font panel for it. With Alt (the design's Option key) held, the button resets the font to
// the system font and size instead.
class LernixFontNameField : public QWidget
{
    Q_OBJECT

public:
    explicit LernixFontNameField(QWidget *parent = nullptr);
    ~LernixFontNameField() override;

    QFont currentFont() const { return m_font; }
    void setCurrentFont(const QFont &font);
    QPushButton *setButton() const { return m_button; }

    // A font chosen in the font panel goes to the field that last opened it while that field's
    // window is shown: true then, false (nothing changes) otherwise.
    static bool changeFont(const QFont &font);

signals:
    void fontChanged(const QFont &font);

private:
    void buttonClicked();

    QFont m_font;
    QLabel *m_name;
    QPushButton *m_button;
    static QPointer<LernixFontNameField> s_waitingField;
};
