/*
 * Runs the program from launch to exit around one delegate. run() first tries to hand its
 * documents to an instance that is already running, and otherwise opens the library and enters the
 * event loop. Requests from the service come in through open(), activate() and performAction(),
 * while the ways of quitting meet in terminate(), which waits for the delegate's consent. Key
 * presses pass through notify(), where running testers hear them before shortcuts and widgets do.
 */
#include "shell/GMApplication.h"

#include "foundation/log/GMLog.h"
#include "shell/GMApplicationService.h"
#include "shell/GMRunningTesters.h"
#include "shell/GMTerminationSignals.h"
#include "shell/LaunchArgumentFunctions.h"
#include "shell/LernixAppDelegate.h"
#include "shell/MediaBackendFunctions.h"

#include <QDBusConnection>
#include <QDir>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>
#include <utility>

GMApplication::GMApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Glossmere"));
    setOrganizationName(QStringLiteral("Glossmere"));
    setApplicationVersion(QStringLiteral(GLOSSMERE_VERSION));
    setDesktopFileName(QStringLiteral("org.glossmere.Glossmere"));
    // Qt would otherwise quit by itself on the last closed window; the handler below decides
    // instead.
    setQuitOnLastWindowClosed(false);
    // While the launch asks about the library, its alert is the only window: the answer, not
    // the alert's closing, decides whether the program goes on.
    connect(this, &QGuiApplication::lastWindowClosed, this, [this] {
        if (m_delegate->isAskingAboutLibrary())
            return;
        // A document window that closes brings the starting point back one turn later; only
        // a program left without any window ends.
        QTimer::singleShot(0, this, [this] {
            for (const QWidget *widget : topLevelWidgets())
                if (widget->isVisible() && widget->isWindow())
                    return;
            terminate();
        });
    });
    m_delegate = std::make_unique<LernixAppDelegate>();
}

bool GMApplication::hasQTKit()
{
    // The static keeps the first answer for the life of the process.
    static const bool available = GMHasMediaBackend();
    return available;
}

GMApplication::~GMApplication()
{
    // The senders go first, since their signals lead to calls on the delegate. All three go while
    // the QApplication base still exists.
    m_terminationSignals.reset();
    m_service.reset();
    m_delegate.reset();
}

int GMApplication::run()
{
    // The program's own name is dropped. The current directory is taken from this process, as a
    // running instance may have another.
    const QList<QUrl> urls = GMURLsFromArguments(arguments().mid(1), QDir::currentPath());

    QDBusConnection bus = QDBusConnection::sessionBus();
    switch (listen(bus)) {
    case GMApplicationService::AlreadyRunning: {
        GMError error;
        // A successful hand-over ends this process before the library is touched; a failed one is
        // logged, and the launch goes on.
        if (GMApplicationService::forwardToRunningInstance(urls, bus, &error))
            return 0;
        GMLog::plain(QStringLiteral("[error] %1; starting on its own").arg(error.description()));
        break;
    }
    case GMApplicationService::NoBus:
        GMLog::plain(QStringLiteral("[info] no session bus: later starts cannot hand documents to this one"));
        break;
    case GMApplicationService::Registered:
        break;
    }

    // Made only now, so a process that merely hands its documents over never sets it up.
    m_terminationSignals = std::make_unique<GMTerminationSignals>();
    connect(m_terminationSignals.get(), &GMTerminationSignals::terminationRequested, this,
            &GMApplication::terminate);

    m_delegate->awakeFromNib();
    m_delegate->applicationWillFinishLaunching();
    // The answer arrives through the callback, and launching is finished only after a yes. On a
    // no, the end is marked as confirmed first, so that terminate() does not ask the delegate as
    // well.
    m_delegate->openLibrary([this, urls](bool proceed) {
        if (!proceed) {
            // From the event loop: it may not run yet.
            m_terminationConfirmed = true;
            QMetaObject::invokeMethod(
                this, [this] { exit(m_delegate->exitCode()); }, Qt::QueuedConnection);
            return;
        }
        m_delegate->applicationDidFinishLaunching();
        if (!urls.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, urls] { open(urls); }, Qt::QueuedConnection);
    });
    return exec();
}

GMApplicationService::Registration GMApplication::listen(QDBusConnection bus)
{
    m_service = std::make_unique<GMApplicationService>();
    const GMApplicationService::Registration registration = m_service->registerService(bus);
    connect(m_service.get(), &GMApplicationService::openRequested, this, &GMApplication::open);
    connect(m_service.get(), &GMApplicationService::activateRequested, this, &GMApplication::activate);
    connect(m_service.get(), &GMApplicationService::actionRequested, this, &GMApplication::performAction);
    return registration;
}

void GMApplication::open(const QList<QUrl> &urls)
{
    QStringList paths;
    QList<QUrl> addresses;
    // Files go to the delegate in one call, addresses one by one. Two files and an address make
    // one openFiles() and one handleGetURL(); an address alone, or an empty list, also activates
    // the front window.
    GMSplitOpenURLs(urls, &paths, &addresses);
    if (!paths.isEmpty())
        m_delegate->openFiles(paths);
    for (const QUrl &address : addresses)
        m_delegate->handleGetURL(address);
    // Opened documents bring their own windows forward; another would cover them.
    if (paths.isEmpty())
        activate();
}

void GMApplication::activate()
{
    QWidget *window = m_delegate->frontWindow();
    if (window) {
        // A hidden window must be shown first, since only a visible one can be activated.
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void GMApplication::performAction(const QString &name)
{
    if (name == kGMNewDocumentAction)
        m_delegate->newDocument();
    else if (name == kGMQuitAction)
        terminate();
    else
        GMLog::plain(QStringLiteral("[error] no such action: %1").arg(name));
}

void GMApplication::terminate()
{
    // While the delegate is still deciding, a second request is dropped, so the user is not asked
    // twice.
    if (m_terminationPending || m_terminationConfirmed)
        return;
    m_terminationPending = true;
    m_delegate->applicationShouldTerminate([this](bool terminate) {
        // Cleared before the answer is looked at, so after a refusal a later request can ask
        // again.
        m_terminationPending = false;
        if (!terminate)
            return;
        // Set before exit(), so that a Quit event arriving from now on passes through event() to
        // Qt.
        m_terminationConfirmed = true;
        emit terminationConfirmed();
        exit(m_delegate->exitCode());
    });
}

bool GMApplication::event(QEvent *event)
{
    // The desktop's and Qt's own requests to quit wait for the delegate like any other.
    if (event->type() == QEvent::Quit && !m_terminationConfirmed) {
        // Ignoring the event stops this quit; the program ends later through exit(), if the
        // delegate agrees.
        event->ignore();
        terminate();
        return true;
    }
    return QApplication::event(event);
}

bool GMApplication::notify(QObject *receiver, QEvent *event)
{
    // A shortcut would take the key before its press is delivered: the testers see it first.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // One press may be checked for shortcuts more than once; the testers hear it once.
        const bool asked = m_offeredKey.valid && m_offeredKey.key == keyEvent->key() &&
                           m_offeredKey.modifiers == keyEvent->modifiers() &&
                           m_offeredKey.timestamp == keyEvent->timestamp();
        if (!asked) {
            // The testers expect a key press, so one is built from the override event with the
            // same key, modifiers, text and repeat state.
            QKeyEvent press(QEvent::KeyPress, keyEvent->key(), keyEvent->modifiers(), keyEvent->text(),
                            keyEvent->isAutoRepeat(), ushort(keyEvent->count()));
            bool consumed = false;
            for (GMKeyDownHandler *tester : GMRunningTesters::currentTesters()) {
                if (tester->handleKeyDownEvent(&press)) {
                    consumed = true;
                    break;
                }
            }
            // The answer is kept for repeated checks of this press and for the KeyPress that
            // follows.
            m_offeredKey = {keyEvent->key(), keyEvent->modifiers(), keyEvent->timestamp(), consumed, true};
        }
        if (m_offeredKey.consumed) {
            // Accepting the override tells Qt not to use the key as a shortcut, so it comes back
            // as an ordinary press, which is swallowed below.
            keyEvent->accept();
            return true;
        }
        return QApplication::notify(receiver, event);
    }
    // The same event can pass through here again while it is being delivered; the list keeps the
    // testers from hearing it twice.
    if (event->type() != QEvent::KeyPress || m_keyPressesInDelivery.contains(event))
        return QApplication::notify(receiver, event);

    auto *keyEvent = static_cast<QKeyEvent *>(event);
    // Taking the stored answer also clears it, so it serves one press only.
    const OfferedKey offered = std::exchange(m_offeredKey, OfferedKey());
    if (offered.valid && offered.key == keyEvent->key() && offered.modifiers == keyEvent->modifiers()) {
        if (offered.consumed) {
            keyEvent->accept();
            return true;
        }
    } else {
        // No matching override came before this press, so the testers are asked now. A press they
        // have already declined skips this and goes straight to delivery.
        for (GMKeyDownHandler *tester : GMRunningTesters::currentTesters()) {
            if (tester->handleKeyDownEvent(keyEvent)) {
                keyEvent->accept();
                return true;
            }
        }
    }
    m_keyPressesInDelivery.append(event);
    const bool handled = QApplication::notify(receiver, event);
    // Removed after delivery, because a later event may lie at the same address and would then
    // bypass the testers.
    m_keyPressesInDelivery.removeOne(event);
    return handled;
}
