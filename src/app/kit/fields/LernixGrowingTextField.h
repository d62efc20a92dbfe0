#pragma once

#include "kit/fields/GMInputSourceSwitch.h"

#include <QTextEdit>
#include <optional>

// A word field that wraps its text and grows and shrinks with it: its height is that of the
// laid-out text plus 5 points. It switches the keyboard for its language like LernixTextField.
class LernixGrowingTextField : public QTextEdit
{
    Q_OBJECT

public:
    explicit LernixGrowingTextField(QWidget *parent = nullptr);
    ~LernixGrowingTextField() override;

    QString gmLanguageCode() const { return m_languageCode; }
    void setGmLanguageCode(const QString &code);

    bool selectInputSourceForLanguage();
    void resetInputSource();
    std::optional<QString> previousInputSource() const { return m_inputSource.previous(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The standard menu with "Start Speaking" and "Stop Speaking", new each time.
    QMenu *createSpeechContextMenu();

signals:
    void didBecomeFirstResponder(LernixGrowingTextField *field);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int textHeight() const;

    GMInputSourceSwitch m_inputSource;
    QString m_languageCode;
    int m_lastWidth = -1;
};
