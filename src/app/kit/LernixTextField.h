#pragma once

#include <QLineEdit>
#include <QStringList>
#include <memory>
#include <optional>

class QMenu;

// The keyboard layouts of the desktop: list the enabled ones, read a layout's languages, read
// and select the current one. Linux has no portable service for this, so the one in use does
// nothing unless a desktop back end is installed.
class GMInputSourceService
{
public:
    virtual ~GMInputSourceService() = default;
    virtual QString currentKeyboardLayout() const = 0;
    // Enabled layouts only, in the system's order.
    virtual QStringList enabledKeyboardLayouts() const = 0;
    virtual QStringList languagesOfLayout(const QString &layout) const = 0;
    virtual bool selectKeyboardLayout(const QString &layout) = 0;

    static GMInputSourceService &shared();
    static void setShared(std::unique_ptr<GMInputSourceService> service);
};

// The back end where the desktop offers none: no layouts, nothing selected.
class GMNoInputSourceService : public GMInputSourceService
{
public:
    QString currentKeyboardLayout() const override { return {}; }
    QStringList enabledKeyboardLayouts() const override { return {}; }
    QStringList languagesOfLayout(const QString &) const override { return {}; }
    bool selectKeyboardLayout(const QString &) override { return false; }
};

// Selects the first enabled layout whose first language is the code ("gr" read as "el").
bool GMEventuallySelectInputSourceForLanguageCode(const QString &languageCode);

// The user's own layout saved while a field selects one for its language, and put back once.
class GMInputSourceSwitch
{
public:
    // Saves the current layout unless one is saved, then selects the language's layout; the
    // saved layout stays saved even when no layout matched.
    bool selectForLanguage(const QString &languageCode);
    void reset();
    std::optional<QString> previous() const { return m_previous; }

private:
    std::optional<QString> m_previous;
};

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
