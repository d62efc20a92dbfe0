/*
 * Switches the keyboard layout to a field's language while the field is edited and gives the
 * user's layout back afterwards. Focus, window and application events all lead to
 * selectInputSourceForLanguage() or resetInputSource(), which each field passes to its own
 * GMInputSourceSwitch. That object saves the earlier layout on the first selection and forgets it
 * on reset, so events that overlap restore it once. The single-line and the growing field repeat
 * this wiring on different Qt base classes, and both add speech items to the standard context
 * menu.
 */
#include "kit/LernixTextField.h"

#include "foundation/GMLocalizedString.h"
#include "kit/GMSpeechSynthesizer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QtMath>
#include <functional>

namespace {

// Gives out the pointer itself by reference so that setShared() can replace the service.
std::unique_ptr<GMInputSourceService> &sharedService()
{
    static std::unique_ptr<GMInputSourceService> service = std::make_unique<GMNoInputSourceService>();
    return service;
}

} // namespace

GMInputSourceService &GMInputSourceService::shared()
{
    return *sharedService();
}

// Destroys the service in use, so a reference from shared() must not be kept across this call.
// Null installs the service that does nothing, which lets shared() dereference without a check.
void GMInputSourceService::setShared(std::unique_ptr<GMInputSourceService> service)
{
    sharedService() = service ? std::move(service) : std::make_unique<GMNoInputSourceService>();
}

bool GMEventuallySelectInputSourceForLanguageCode(const QString &languageCode)
{
    if (languageCode.isEmpty())
        return false;
    const QString code = languageCode == QLatin1String("gr") ? QStringLiteral("el") : languageCode;
    GMInputSourceService &service = GMInputSourceService::shared();
    for (const QString &layout : service.enabledKeyboardLayouts()) {
        const QStringList languages = service.languagesOfLayout(layout);
        // Only a layout's first language counts: with layouts for [en, el] and [el], the code "gr"
        // becomes "el" and picks the second. The search ends at the first match, even if selecting
        // it fails.
        if (!languages.isEmpty() && languages.first() == code)
            return service.selectKeyboardLayout(layout);
    }
    return false;
}

bool GMInputSourceSwitch::selectForLanguage(const QString &languageCode)
{
    // Returns before anything is saved, so a field without a language leaves the keyboard alone.
    if (languageCode.isEmpty())
        return false;
    // Selection can run again before a reset, as on focus and then on window activation; saving
    // anew would record the field's layout as the user's own.
    if (!m_previous)
        m_previous = GMInputSourceService::shared().currentKeyboardLayout();
    return GMEventuallySelectInputSourceForLanguageCode(languageCode);
}

void GMInputSourceSwitch::reset()
{
    if (!m_previous)
        return;
    const QString layout = *m_previous;
    // Cleared before the service is called, so a further reset does nothing until the next
    // selection.
    m_previous.reset();
    // An empty name, as the service without layouts reports, leaves nothing to put back.
    if (!layout.isEmpty())
        GMInputSourceService::shared().selectKeyboardLayout(layout);
}

void GMSetWritingDirection(QWidget *field, Qt::LayoutDirection direction)
{
    if (!field)
        return;
    const bool rightToLeft = direction == Qt::RightToLeft;
    field->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Absolute, so the layout direction does not mirror the alignment back.
    const Qt::Alignment alignment = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    // Widgets of other types get just the layout direction set above.
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        // setAlignment() replaces all flags, so the field's own vertical part is added back.
        line->setAlignment(alignment | (line->alignment() & Qt::AlignVertical_Mask));
    } else if (auto *text = qobject_cast<QTextEdit *>(field)) {
        // The document's present option is copied and changed, which keeps its other settings,
        // such as wrapping and tab stops.
        QTextOption option = text->document()->defaultTextOption();
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        option.setAlignment(alignment);
        text->document()->setDefaultTextOption(option);
    }
}

namespace {

// A focused word field gives the keyboard back while the application is inactive or quits.
template <typename Field> void followApplicationFocus(Field *field)
{
    // With the field as context object, Qt drops the connection when the field is destroyed, so
    // the lambda does not run on a dead pointer.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, field,
                     [field](Qt::ApplicationState state) {
                         if (!field->hasFocus())
                             return;
                         if (state == Qt::ApplicationActive)
                             field->selectInputSourceForLanguage();
                         else
                             field->resetInputSource();
                     });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, field, &Field::resetInputSource);
}

} // namespace

LernixTextField::LernixTextField(QWidget *parent) : QLineEdit(parent)
{
    // Return also emits editingFinished, so the user's layout can come back while the field still
    // has the focus.
    connect(this, &QLineEdit::editingFinished, this, &LernixTextField::resetInputSource);
    followApplicationFocus(this);
}

LernixTextField::~LernixTextField()
{
    // The switch does not restore the layout by itself, so a field destroyed during editing has to
    // do it here.
    resetInputSource();
}

void LernixTextField::setGmLanguageCode(const QString &code)
{
    m_languageCode = code;
    if (hasFocus())
        selectInputSourceForLanguage();
}

bool LernixTextField::selectInputSourceForLanguage()
{
    return m_inputSource.selectForLanguage(m_languageCode);
}

void LernixTextField::resetInputSource()
{
    m_inputSource.reset();
}

void LernixTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Emitted before the selection, so a slot can still set the language code that the next call
    // uses.
    emit didBecomeFirstResponder(this);
    selectInputSourceForLanguage();
}

void LernixTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu takes the focus for a moment; editing goes on.
    if (event->reason() != Qt::PopupFocusReason)
        resetInputSource();
}

bool LernixTextField::event(QEvent *event)
{
    // Deactivation needs no focus check, because a reset does nothing when no layout is saved.
    // Both events still go on to the base class.
    if (hasFocus() && event->type() == QEvent::WindowActivate)
        selectInputSourceForLanguage();
    else if (event->type() == QEvent::WindowDeactivate)
        resetInputSource();
    return QLineEdit::event(event);
}

namespace {

// Appends the speech items to a field's standard menu, after a separator when it has items.
QMenu *withSpeechItems(QMenu *menu, QObject *field, std::function<QString()> text)
{
    if (!menu->isEmpty())
        menu->addSeparator();
    GMSpeechSynthesizer *synthesizer = GMSpeechSynthesizer::commonSpeechSynthesizer();
    // The lambda fetches the synthesizer again when the item is chosen, since the shared one may
    // have been replaced while the menu was open. The text is read at that moment too.
    menu->addAction(GMLocalizedString("Start Speaking"), field, [text = std::move(text)] {
        GMSpeechSynthesizer *speaker = GMSpeechSynthesizer::commonSpeechSynthesizer();
        speaker->stopSpeaking();
        speaker->startSpeaking(text());
    });
    QAction *stop = menu->addAction(GMLocalizedString("Stop Speaking"), field,
                                    [] { GMSpeechSynthesizer::commonSpeechSynthesizer()->stopSpeaking(); });
    // Decided once, as the menu is built; it does not follow speech that starts or ends while the
    // menu is open.
    stop->setEnabled(synthesizer->isSpeaking());
    return menu;
}

} // namespace

QMenu *LernixTextField::createSpeechContextMenu()
{
    return withSpeechItems(createStandardContextMenu(), this, [this] { return text(); });
}

void LernixTextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createSpeechContextMenu();
    // popup() returns at once, so the menu must outlive this method and is deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

LernixGrowingTextField::LernixGrowingTextField(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    // Tab moves to the next widget, as in a single-line field, instead of entering a tab
    // character.
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text sits on the top edge; the 5 spare points of the height lie below it.
    document()->setDocumentMargin(0);
    // The bottom 5 is the same 5 that textHeight() adds; change both together.
    setViewportMargins(2, 0, 2, 5);
    // With the scroll bars off the field has to grow instead, so a new document size makes the
    // layout ask for sizeHint() again.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
    followApplicationFocus(this);
}

LernixGrowingTextField::~LernixGrowingTextField()
{
    resetInputSource();
}

void LernixGrowingTextField::setGmLanguageCode(const QString &code)
{
    m_languageCode = code;
    if (hasFocus())
        selectInputSourceForLanguage();
}

bool LernixGrowingTextField::selectInputSourceForLanguage()
{
    return m_inputSource.selectForLanguage(m_languageCode);
}

void LernixGrowingTextField::resetInputSource()
{
    m_inputSource.reset();
}

int LernixGrowingTextField::textHeight() const
{
    // An empty text still takes one line, so an empty field is as high as a field of one line.
    const int used = qCeil(document()->documentLayout()->documentSize().height());
    // With a line spacing of 17 and no frame, a document 33.2 high rounds up to 34 and gives 39,
    // while one of 10 is raised to 17 and gives 22.
    return qMax(used, fontMetrics().lineSpacing()) + 5 + 2 * frameWidth();
}

QSize LernixGrowingTextField::sizeHint() const
{
    return {QTextEdit::sizeHint().width(), textHeight()};
}

QSize LernixGrowingTextField::minimumSizeHint() const
{
    // The minimum has the same height as the hint, so a layout that respects it does not squeeze
    // the field below its text.
    return {QTextEdit::minimumSizeHint().width(), textHeight()};
}

void LernixGrowingTextField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    emit didBecomeFirstResponder(this);
    selectInputSourceForLanguage();
}

void LernixGrowingTextField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // A context menu takes the focus for a moment; editing goes on.
    if (event->reason() != Qt::PopupFocusReason)
        resetInputSource();
}

void LernixGrowingTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the text anew, and so may change the height.
    if (width() != m_lastWidth) {
        // Changes of height alone are ignored: the update below can itself change the height, and
        // answering that would ask for the layout again.
        m_lastWidth = width();
        updateGeometry();
    }
}

bool LernixGrowingTextField::event(QEvent *event)
{
    if (hasFocus() && event->type() == QEvent::WindowActivate)
        selectInputSourceForLanguage();
    else if (event->type() == QEvent::WindowDeactivate)
        resetInputSource();
    return QTextEdit::event(event);
}

QMenu *LernixGrowingTextField::createSpeechContextMenu()
{
    return withSpeechItems(createStandardContextMenu(), this, [this] { return toPlainText(); });
}

void LernixGrowingTextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createSpeechContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

LernixActionPopUpButton::LernixActionPopUpButton(QWidget *parent) : QToolButton(parent)
{
    // A press opens the menu at once and does not trigger the button's own action.
    setPopupMode(QToolButton::InstantPopup);
    // Hides the arrow Qt draws on a button with a menu and takes away its width.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
}
