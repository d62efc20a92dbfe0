#pragma once

#include "kit/fields/GMInputSourceSwitch.h"

#include <QLineEdit>
#include <QStringList>
#include <optional>

class QMenu;

// Lays a text field (a QLineEdit or a QTextEdit) out in the writing direction and aligns its
// text to the side the direction starts from: right for right to left, else left.
void GMSetWritingDirection(QWidget *field, Qt::LayoutDirection direction);

// A field for words of one language: while it is edited the keyboard switches to a layout of
// that language, and the user's own layout comes back when editing ends or the application or
// window loses the focus. Its context menu can speak the text.
class LernixTextField : public QLineEdit
{
    Q_OBJECT

public:
    explicit LernixTextField(QWidget *parent = nullptr);
    ~LernixTextField() override;

    QString gmLanguageCode() const { return m_languageCode; }
    // While editing, the new language's layout is selected at once; the saved layout stays.
    void setGmLanguageCode(const QString &code);

    bool selectInputSourceForLanguage();
    void resetInputSource();
    std::optional<QString> previousInputSource() const { return m_inputSource.previous(); }

    // The standard menu with "Start Speaking" and "Stop Speaking"; a new menu each time, so
    // the items are never collected twice.
    QMenu *createSpeechContextMenu();

signals:
    void didBecomeFirstResponder(LernixTextField *field);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    GMInputSourceSwitch m_inputSource;
    QString m_languageCode;
};
