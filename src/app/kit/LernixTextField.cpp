#include "kit/LernixTextField.h"

#include "foundation/GMLocalizedString.h"
#include "kit/GMSpeechSynthesizer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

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
        if (!languages.isEmpty() && languages.first() == code)
            return service.selectKeyboardLayout(layout);
    }
    return false;
}

LernixTextField::LernixTextField(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::editingFinished, this, &LernixTextField::resetInputSource);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (!hasFocus())
            return;
        if (state == Qt::ApplicationActive)
            selectInputSourceForLanguage();
        else
            resetInputSource();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &LernixTextField::resetInputSource);
}

LernixTextField::~LernixTextField()
{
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
    if (m_languageCode.isEmpty())
        return false;
    if (!m_previousInputSource)
        m_previousInputSource = GMInputSourceService::shared().currentKeyboardLayout();
    return GMEventuallySelectInputSourceForLanguageCode(m_languageCode);
}

void LernixTextField::resetInputSource()
{
    if (!m_previousInputSource)
        return;
    const QString layout = *m_previousInputSource;
    m_previousInputSource.reset();
    if (!layout.isEmpty())
        GMInputSourceService::shared().selectKeyboardLayout(layout);
}

void LernixTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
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
    if (hasFocus() && event->type() == QEvent::WindowActivate)
        selectInputSourceForLanguage();
    else if (event->type() == QEvent::WindowDeactivate)
        resetInputSource();
    return QLineEdit::event(event);
}

QMenu *LernixTextField::createSpeechContextMenu()
{
    QMenu *menu = createStandardContextMenu();
    if (!menu->isEmpty())
        menu->addSeparator();
    GMSpeechSynthesizer *synthesizer = GMSpeechSynthesizer::commonSpeechSynthesizer();
    menu->addAction(GMLocalizedString("Start Speaking"), this, [this] {
        GMSpeechSynthesizer *speaker = GMSpeechSynthesizer::commonSpeechSynthesizer();
        speaker->stopSpeaking();
        speaker->startSpeaking(text());
    });
    QAction *stop = menu->addAction(GMLocalizedString("Stop Speaking"), this,
                                    [] { GMSpeechSynthesizer::commonSpeechSynthesizer()->stopSpeaking(); });
    stop->setEnabled(synthesizer->isSpeaking());
    return menu;
}

void LernixTextField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createSpeechContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

LernixActionPopUpButton::LernixActionPopUpButton(QWidget *parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
}
