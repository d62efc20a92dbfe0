#include "shell/LernixAppDelegate.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "foundation/GMClock.h"
#include "foundation/GMLocalizedString.h"
#include "foundation/GMMainThread.h"
#include "foundation/GMNotificationCenter.h"
#include "foundation/GMOperationQueue.h"
#include "foundation/GMRandom.h"
#include "foundation/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "languages/GMLanguagesManager.h"
#include "model/GMData.h"
#include "shell/DefaultSettingsFunctions.h"
#include "shell/GMApplicationLog.h"
#include "shell/GMNewLibraryDocument.h"
#include "shell/LibraryStoreFunctions.h"
#include "shell/NamedValueTransformers.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLockFile>
#include <QMainWindow>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <limits>

namespace {

// How often quitting looks again whether the imports have finished.
constexpr int kBackgroundOperationsPollMilliseconds = 100;

} // namespace

LernixAppDelegate::LernixAppDelegate(GMUserDefaults *defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults ? defaults : &GMUserDefaults::standardUserDefaults())
{}

LernixAppDelegate::~LernixAppDelegate()
{
    GMNotificationCenter::defaultCenter().removeObserver(this);
    m_wordsImagesCache.reset();
}

void LernixAppDelegate::step(const char *name, const std::function<void()> &action)
{
    if (action)
        action();
    m_launchSteps.append(QString::fromLatin1(name));
}

void LernixAppDelegate::awakeFromNib()
{
    step("upgradeUserDefaults", [this] { upgradeUserDefaults(); });
    // The companion-device browser and its two notifications come with the device exchange.
    step("createCompanionDeviceBrowser");
    step("observeCompanionDevices");
}

void LernixAppDelegate::applicationWillFinishLaunching()
{
    // The first request fixes the one manager of the process: the synchronising class.
    step("requestSharedDatabaseManager", [this] { databaseManager(); });
    // Addresses reach the program as command-line arguments (openFiles / handleGetURL).
    step("handleGetURLEvents");
}

void LernixAppDelegate::openLibrary(std::function<void(bool proceed)> then)
{
    // Until the answer, the library is not open: quitting meanwhile saves nothing.
    m_libraryPending = true;
    const auto refuse = [this, then] {
        m_libraryPending = false;
        m_libraryRefused = true;
        then(false);
    };
    const auto proceed = [this, then] {
        m_libraryPending = false;
        then(true);
    };
    GMDatabaseAndSyncManager *manager = databaseManager();
    const QString storePath = manager->applicationDatabaseFileURL().toLocalFile();
    // Without a session bus nothing else keeps two copies off one library.
    m_libraryLock = std::make_unique<QLockFile>(GMLibraryLockPath(storePath));
    m_libraryLock->setStaleLockTime(0);
    const bool locked = m_libraryLock->tryLock(0);
    // A folder where no lock can be made (read-only, full) does not mean another copy runs; the
    // store's own check below tells what can be done with it.
    if (!locked && m_libraryLock->error() != QLockFile::LockFailedError)
        GMLog::plain(QStringLiteral("[warning] no lock beside the library %1").arg(storePath));
    if (!locked && m_libraryLock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_libraryLock->getLockInfo(&pid, &host, &application);
        GMLog::plain(
            QStringLiteral("[error] the library %1 is in use by process %2").arg(storePath).arg(pid));
        m_libraryRefused = true;
        GMAlert alert;
        alert.style = GMAlert::Critical;
        alert.messageText = GMLocalizedString("Glossmere is already open.");
        alert.informativeText =
            GMLocalizedFormat("Another copy of Glossmere (process %d) is using your library. Switch to that "
                              "window, or quit it and start Glossmere again.",
                              {pid});
        alert.buttonTitles = {GMLocalizedString("Quit")};
        // Also for a start from a terminal, where the dialog may not be seen.
        QTextStream(stderr) << alert.messageText << ' ' << alert.informativeText << Qt::endl;
        GMAlertPresenter::shared().beginSheetModal(alert, nullptr, [refuse](int) { refuse(); });
        return;
    }

    GMError error;
    if (qEnvironmentVariableIsSet("GM_RESET_DATABASE") ||
        GMLibraryStoreOpens(manager->applicationDatabaseFileURL(), manager->managedObjectModel(),
                            manager->persistentStoreOptions(), &error)) {
        proceed();
        return;
    }
    GMLog::plain(
        QStringLiteral("[error] the library %1 could not be opened: %2").arg(storePath, error.description()));
    GMAlert alert =
        GMAlertForError(GMLocalizedString("Your library could not be opened."), error,
                        {GMLocalizedString("Start with a New Library"), GMLocalizedString("Quit")});
    alert.informativeText +=
        (alert.informativeText.isEmpty() ? QString() : QStringLiteral("\n\n")) +
        GMLocalizedString(
            "Glossmere can move the damaged file aside, where it is kept as it is, and start with a "
            "new, empty library.");
    QTextStream(stderr) << alert.messageText << ' ' << alert.informativeText << Qt::endl;
    GMAlertPresenter::shared().beginSheetModal(alert, nullptr, [storePath, proceed, refuse](int response) {
        if (response != GMAlertFirstButtonReturn) {
            refuse();
            return;
        }
        GMError moveError;
        const QString moved = GMMoveLibraryStoreAside(storePath, &moveError);
        if (moved.isEmpty()) {
            GMAlertPresenter::shared().beginSheetModal(
                GMAlertForError(GMLocalizedString("Your library could not be opened."), moveError,
                                {GMLocalizedString("Quit")}),
                nullptr, [refuse](int) { refuse(); });
            return;
        }
        GMLog::plain(QStringLiteral("[info] the damaged library was moved to %1").arg(moved));
        proceed();
    });
}

void LernixAppDelegate::applicationDidFinishLaunching()
{
    step("observeSyncRegistrationFailure", [this] { observeSyncRegistrationFailure(); });
    // The levelled log writes to the journal by itself; nothing to add.
    step("addSystemLogWriter");
    step("setLogLevel", [this] { setLogLevel(); });
    step("setUpCrashReportConsent");
    step("startCrashReporting");
    step("seedRandomGenerator", [this] { seedRandomGenerator(); });
    step("registerValueTransformers", [this] { registerValueTransformers(); });
    step("resetUserDefaultsWhenAsked", [this] { resetUserDefaultsWhenAsked(); });
    step("registerDefaultSettings", [this] { GMRegisterDefaultSettings(*m_defaults); });
    step("setUpSoftwareUpdater");
    step("moveDatabaseAndRegisterSync", [this] { moveDatabaseAndRegisterSync(); });
    // There is no share menu on this desktop; "enableShareMenu" has nothing to keep.
    step("removeShareMenuItem");
    step("installServicesProvider");
    step("makeWordsImagesCache", [this] {
        m_wordsImagesCache = std::make_unique<QCache<QString, QImage>>(std::numeric_limits<qsizetype>::max());
    });
    step("startHTTPServer");
    step("startingPointIdle", [this] { startingPointIdle(); });
    m_launchPending = true;
    QTimer::singleShot(0, this, [this] {
        step("cleanUnneededLanguages",
             [this] { GMLanguagesManager().cleanUnneededLanguages(databaseManager()); });
        m_launchPending = false;
    });
}

void LernixAppDelegate::upgradeUserDefaults()
{
    GMUpgradeUserDefaults(*m_defaults);
}

void LernixAppDelegate::observeSyncRegistrationFailure()
{
    GMNotificationCenter::defaultCenter().addObserver(
        this, kGMDatabaseSyncDidFailToRegister, nullptr,
        [this](const GMNotification &notification) { databaseSyncDidFailToRegister(notification); });
}

void LernixAppDelegate::databaseSyncDidFailToRegister(const GMNotification &notification)
{
    // Telling the user belongs to the application's alerts; until they exist, the log has it.
    GMLogError(
        QStringLiteral("Synchronisation was switched off after an error: %1")
            .arg(notification.userInfo.value(GMError::UnderlyingErrorKey).value<GMError>().description()));
}

void LernixAppDelegate::setLogLevel()
{
    const quint32 mask = GMLogLevelFromSetting(m_defaults->objectForKey(kGMLogLevelKey));
    GMApplicationSetLogLevel(mask);
    GMDataSetLogLevel(mask);
}

void LernixAppDelegate::seedRandomGenerator()
{
    GMRandom::seed(unsigned(GMClock::now().toSecsSinceEpoch() % 32000));
}

void LernixAppDelegate::registerValueTransformers()
{
    GMRegisterNamedValueTransformers();
}

void LernixAppDelegate::resetUserDefaultsWhenAsked()
{
    if (qEnvironmentVariable(kGMResetUserDefaultsVariable.toLatin1().constData()) == QLatin1String("true"))
        m_defaults->removePersistentDomain();
}

void LernixAppDelegate::moveDatabaseAndRegisterSync()
{
    GMDatabaseAndSyncManager *manager = databaseManager();
    QThreadPool::globalInstance()->start([manager] {
        manager->checkAndEventuallyMoveDatabaseToGroup([manager](const GMError &) {
            GMPerformOnMainThread([manager] { manager->eventuallyRegisterSyncManager({}); });
        });
    });
}

QMainWindow *LernixAppDelegate::placeholderWindow() const
{
    return m_documentWindow ? m_documentWindow.data() : m_placeholderWindow.get();
}

QMainWindow *LernixAppDelegate::openLibraryDocumentWindow()
{
    // Until the starting point window exists, the library's first document opens in its window.
    GMMainWindowController::registerWindowControllerFactory();
    if (!m_documentController)
        m_documentController = std::make_unique<LernixDocumentController>(m_defaults);
    // A library that did not open has no store to put a document in.
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    if (!library || !library->persistentStoreCoordinator() ||
        library->persistentStoreCoordinator()->persistentStores().isEmpty())
        return nullptr;
    GMFetchRequest request(GMData::classEntityName());
    request.setSortDescriptors({GMSortDescriptor(QStringLiteral("title"), true)});
    request.setFetchLimit(1);
    const QList<KZManagedObject *> found = library->executeFetchRequest(request);
    // An empty library keeps the plain window: opening adds no document the user did not ask for.
    if (found.isEmpty())
        return nullptr;
    LernixDocument *document =
        m_documentController->openDocumentWithContentsOfURL(found.first()->objectID().URIRepresentation());
    if (!document)
        return nullptr;
    document->makeWindowControllers();
    auto *controller = qobject_cast<GMMainWindowController *>(document->mainWindowController());
    if (!controller)
        return nullptr;
    controller->showWindow();
    return controller->window();
}

void LernixAppDelegate::startingPointIdle()
{
    m_documentWindow = openLibraryDocumentWindow();
    if (m_documentWindow)
        return;
    // A plain window shows that the program is up; closing it quits like closing any last window.
    m_placeholderWindow = std::make_unique<QMainWindow>();
    m_placeholderWindow->setWindowTitle(QStringLiteral("Glossmere"));
    auto *label = new QLabel(GMLocalizedString("Glossmere"), m_placeholderWindow.get());
    label->setAlignment(Qt::AlignCenter);
    m_placeholderWindow->setCentralWidget(label);
    m_placeholderWindow->resize(480, 320);
    m_placeholderWindow->show();
}

void LernixAppDelegate::openFiles(const QStringList &paths)
{
    // Opening by document type comes with the document controller; until then the request
    // is announced and logged.
    for (const QString &path : paths)
        GMLog::plain(QStringLiteral("[info] asked to open %1").arg(path));
    emit filesOpenRequested(paths);
}

void LernixAppDelegate::handleGetURL(const QUrl &url)
{
    GMLog::plain(QStringLiteral("[info] asked to open address %1").arg(url.toString(QUrl::RemoveUserInfo)));
    emit urlOpenRequested(url);
}

void LernixAppDelegate::newDocument()
{
    GMError error;
    if (!GMInsertNewLibraryDocument(managedObjectContext(), &error)) {
        GMAlertPresenter::shared().beginSheetModal(
            GMAlertForError(GMLocalizedString("Could not create a new document"), error,
                            {GMLocalizedString("OK")}),
            m_placeholderWindow.get(), {});
        return;
    }
    databaseManager()->flushUnsavedChanges();
}

GMDatabaseAndSyncManager *LernixAppDelegate::databaseManager()
{
    GMDatabaseAndSyncManager *manager =
        GMDatabaseAndSyncManager::sharedInstanceOf<GMDatabaseAndSyncManagerCloudSync>();
    manager->setDelegate(this);
    return manager;
}

GMManagedObjectContext *LernixAppDelegate::managedObjectContext()
{
    return databaseManager()->managedObjectContext();
}

void LernixAppDelegate::syncManagerIsActiveSynchronizing(GMDatabaseAndSyncManager *manager, bool active)
{
    Q_UNUSED(manager)
    Q_UNUSED(active)
}

void LernixAppDelegate::waitForBackgroundOperations(qint64 deadline, const std::function<void()> &then)
{
    // A quit that comes while launching lets the last deferred step run and save with the rest.
    // Work that hangs must not keep the program from ending: past the limit the save goes on.
    const bool idle = !m_launchPending && databaseManager()->backgroundQueue()->operationCount() == 0;
    if (idle || QDateTime::currentMSecsSinceEpoch() >= deadline) {
        if (!idle)
            GMLog::plain(QStringLiteral("[warning] quitting without waiting longer for background work"));
        then();
        return;
    }
    // Their finished handlers may need the main thread, so it keeps running meanwhile.
    QTimer::singleShot(kBackgroundOperationsPollMilliseconds, this,
                       [this, deadline, then] { waitForBackgroundOperations(deadline, then); });
}

void LernixAppDelegate::applicationShouldTerminate(TerminateReply reply)
{
    // A library that was refused was never opened: there is nothing to save, and saving would
    // open it.
    if (m_libraryRefused || m_libraryPending) {
        reply(true);
        return;
    }
    waitForBackgroundOperations(QDateTime::currentMSecsSinceEpoch() + m_backgroundWaitLimit,
                                [this, reply = std::move(reply)] { saveForTermination(reply); });
}

void LernixAppDelegate::saveForTermination(TerminateReply reply)
{
    databaseManager()->save([this, reply](const GMError &error) {
        if (!error.isValid()) {
            reply(true);
            return;
        }
        // The program may stay, so it keeps a window even when the last one was just closed.
        bool windowShown = false;
        for (const QWidget *widget : QApplication::topLevelWidgets())
            windowShown = windowShown || widget->isVisible();
        if (!windowShown && m_placeholderWindow)
            m_placeholderWindow->show();
        // A full or read-only disk fails every time: the user must be able to leave all the same.
        GMAlert alert = GMAlertForError(
            GMLocalizedString("Your library could not be saved."), error,
            {GMLocalizedString("Try Again"), GMLocalizedString("Cancel"), GMLocalizedString("Quit Anyway")});
        alert.informativeText +=
            (alert.informativeText.isEmpty() ? QString() : QStringLiteral("\n\n")) +
            GMLocalizedString("If you quit anyway, the changes since the last save are lost.");
        GMAlertPresenter::shared().beginSheetModal(alert, m_placeholderWindow.get(),
                                                   [this, reply](int response) {
                                                       if (response == GMAlertFirstButtonReturn)
                                                           saveForTermination(reply);
                                                       else
                                                           reply(response == GMAlertThirdButtonReturn);
                                                   });
    });
}
