/*
 * Runs the application from launch to quitting: the launch steps, the lock and check of the
 * library, opening documents, importing and exporting word lists, and the last save. Launch work
 * passes through step(), which records it. Chosen files, dropped documents, new library documents
 * and finished imports meet in openDocumentWithContentsOfURL(), which picks an importer or the
 * document controller; displayDocument() then builds the window. While openLibrary() has no
 * answer, or a refusal, its two flags make newDocument() and quitting leave the store alone. Word
 * imports run on a worker and return to the main thread for windows and alerts.
 */
#include "shell/LernixAppDelegate.h"
#include "shell/WordListImportFunctions.h"

#include "companion/GMAvahiPeerDiscovery.h"
#include "companion/GMHTTPServer.h"
#include "companion/devices/IPhoneManager.h"
#include "document/GMAudioRecorderViewController.h"
#include "database/DataValueTransformers.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "database/GMLanguagesCleanUp.h"
#include "document/DocumentTypeFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "document/wordlist/GMWordsController.h"
#include "exchange/GMCSVExportWindowController.h"
#include "exchange/GMCSVImportWindowController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMClock.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/GMRandom.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/csv/CSVImport.h"
#include "interchange/csv/PageTextExport.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "languages/GMLanguagesManager.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "shell/DefaultSettingsFunctions.h"
#include "shell/ForeignDocumentFunctions.h"
#include "shell/GMApplication.h"
#include "shell/GMApplicationActions.h"
#include "shell/GMApplicationLog.h"
#include "shell/GMGlosmFilesDraggingDestinationView.h"
#include "shell/GMNewLibraryDocument.h"
#include "shell/LernixActionController.h"
#include "shell/LibraryStoreFunctions.h"
#include "shell/NamedValueTransformers.h"
#include "shell/crash/GMCrashReporter.h"
#include "shell/crash/VigilCrashUIManager.h"
#include "shell/services/LernixServiceProvider.h"
#include "shell/startingpoint/LernixStartingPoint.h"
#include "shell/synonyms/GMSynonymEditor.h"
#include "shell/update/GMSoftwareUpdater.h"
#include "store/GMEntityDescription.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "sync/peers/GMDatabaseMultipeerManager.h"
#include "training/GMDoubleWordSearch.h"
#include "training/windows/LernixTestStarter.h"
#include "training/windows/LernixWordSoundPlayer.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QTableView>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// The alert's explanation goes on with another paragraph.
void appendParagraph(GMAlert &alert, const QString &text)
{
    // The blank line goes between paragraphs alone: "A" plus "B" gives "A", an empty line and "B",
    // while an alert without an explanation gets just "B".
    alert.informativeText += (alert.informativeText.isEmpty() ? QString() : QStringLiteral("\n\n")) + text;
}

// Also for a start from a terminal, where the dialog may not be seen.
void sayOnTerminal(const GMAlert &alert)
{
    QTextStream(stderr) << alert.messageText << ' ' << alert.informativeText << Qt::endl;
}

// How often quitting looks again whether the imports have finished.
constexpr int kBackgroundOperationsPollMilliseconds = 100;

} // namespace

// Null means the standard settings. The settings object is held by plain pointer, so one passed in
// has to outlive the delegate.
LernixAppDelegate::LernixAppDelegate(GMUserDefaults *defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults ? defaults : &GMUserDefaults::standardUserDefaults())
{}

LernixAppDelegate::~LernixAppDelegate()
{
    // The observer for failed sync registration is registered under this object and its handler
    // captures it, so it has to be gone before the delegate is.
    GMNotificationCenter::defaultCenter().removeObserver(this);
    m_wordsImagesCache.reset();
}

// The name is noted after the action has returned, so m_launchSteps lists finished steps in the
// order they ended. A step without an action is noted too and keeps its place in the sequence.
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

// Takes the lock beside the store, then tries whether the store opens, and answers through the
// callback. The answer comes at once when the store opens, otherwise after the user has replied to
// an alert, so callers must not count on it by the return. Each branch ends in refuse or proceed,
// and both clear the pending flag; refuse also leaves m_libraryRefused set, which newDocument()
// and applicationShouldTerminate() look at.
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
    // Zero switches off expiry by age. The lock is held for as long as the program runs, and with
    // QLockFile's default of 30 seconds another copy could take a long-held lock for a stale one.
    // A lock left by a process that no longer runs on this computer is still recognised by its
    // process number.
    m_libraryLock->setStaleLockTime(0);
    // A timeout of 0 tries once and does not wait, so a start beside a running copy reaches the
    // alert without delay.
    bool locked = m_libraryLock->tryLock(0);
    if (!locked && m_libraryLock->error() == QLockFile::LockFailedError) {
        // A lock that names no process (cut off by a crash or a full disk while it was being
        // written, or put back from a backup) belongs to no copy; one only just made by a
        // starting copy is still being written, hence the few seconds.
        qint64 owner = 0;
        QString ownerHost;
        QString ownerApplication;
        const QFileInfo lockFile(GMLibraryLockPath(storePath));
        // Both conditions must hold: no usable process number, and a file more than 5 seconds old.
        // An unreadable lock written 3 seconds ago is left alone and leads to the alert below; one
        // written 6 seconds ago is removed and the lock is tried once more.
        if ((!m_libraryLock->getLockInfo(&owner, &ownerHost, &ownerApplication) || owner <= 0) &&
            lockFile.lastModified().secsTo(QDateTime::currentDateTime()) > 5) {
            GMLog::plain(
                QStringLiteral("[warning] removing a lock that names no process beside %1").arg(storePath));
            m_libraryLock->removeStaleLockFile();
            locked = m_libraryLock->tryLock(0);
        }
    }
    // A folder where no lock can be made (read-only, full) does not mean another copy runs; the
    // store's own check below tells what can be done with it.
    if (!locked && m_libraryLock->error() != QLockFile::LockFailedError)
        GMLog::plain(QStringLiteral("[warning] no lock beside the library %1").arg(storePath));
    // Asked again because the second attempt above may have succeeded or failed in another way.
    // LockFailedError is the one failure that means somebody else holds the lock; other failures
    // were logged and go on to the store check.
    if (!locked && m_libraryLock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_libraryLock->getLockInfo(&pid, &host, &application);
        GMLog::plain(
            QStringLiteral("[error] the library %1 is in use by process %2").arg(storePath).arg(pid));
        // Set before the alert is answered, so the library already counts as refused while the
        // message is on the screen.
        m_libraryRefused = true;
        GMAlert alert;
        alert.style = GMAlert::Critical;
        alert.messageText = GMLocalizedString("Glossmere is already open.");
        alert.informativeText =
            GMLocalizedFormat("Another copy of Glossmere (process %d) is using your library. Switch to that "
                              "window, or quit it and start Glossmere again.",
                              {pid});
        alert.buttonTitles = {GMLocalizedString("Quit")};
        sayOnTerminal(alert);
        GMAlertPresenter::shared().beginSheetModal(alert, nullptr, [refuse](int) { refuse(); });
        return;
    }

    GMError error;
    // With GM_RESET_DATABASE in the environment, even with an empty value, the store is not tried
    // at all: the condition stops at its first half and the library counts as openable.
    if (qEnvironmentVariableIsSet("GM_RESET_DATABASE") ||
        GMLibraryStoreOpens(manager->applicationDatabaseFileURL(), manager->managedObjectModel(),
                            manager->persistentStoreOptions(), &error)) {
        proceed();
        return;
    }
    GMLog::plain(
        QStringLiteral("[error] the library %1 could not be opened: %2").arg(storePath, error.description()));
    const GMAlert alert = libraryOpenFailureAlert(error);
    sayOnTerminal(alert);
    // Moving the store aside is offered for a damaged file alone. For a locked or unreadable one
    // the alert has a single button, so whatever the response, the library is refused.
    if (!GMLibraryStoreIsDamaged(error)) {
        GMAlertPresenter::shared().beginSheetModal(alert, nullptr, [refuse](int) { refuse(); });
        return;
    }
    GMAlertPresenter::shared().beginSheetModal(alert, nullptr, [storePath, proceed, refuse](int response) {
        // Starting with a new library needs the first button explicitly; every other response,
        // whatever closed the alert, refuses and leaves the damaged file where it is.
        if (response != GMAlertFirstButtonReturn) {
            refuse();
            return;
        }
        GMError moveError;
        // An empty result means the move failed. The library is then refused as well, since going
        // on would meet the same damaged file; proceed runs only after the store has been moved
        // out of the way.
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

GMAlert LernixAppDelegate::libraryOpenFailureAlert(const GMError &error)
{
    if (!GMLibraryStoreIsDamaged(error)) {
        // Moving a sound library aside would leave the user with an empty one.
        GMAlert alert = GMAlertForError(GMLocalizedString("Your library could not be opened."), error,
                                        {GMLocalizedString("Quit")});
        appendParagraph(
            alert,
            GMLocalizedString("The file is not damaged: another program is using it, or it cannot be read or "
                              "written here. Close that program or give the file back its rights, then start "
                              "Glossmere again."));
        return alert;
    }
    // The order of the buttons matters: openLibrary() takes the first one as consent to move the
    // file aside. In the alert for an undamaged library the first button is Quit, but there the
    // response is not looked at.
    GMAlert alert =
        GMAlertForError(GMLocalizedString("Your library could not be opened."), error,
                        {GMLocalizedString("Start with a New Library"), GMLocalizedString("Quit")});
    appendParagraph(
        alert, GMLocalizedString(
                   "Glossmere can move the damaged file aside, where it is kept as it is, and start with a "
                   "new, empty library."));
    return alert;
}

// Performs the launch steps in a fixed order, with the last one left to the event loop. The steps
// share m_defaults and the database manager, so a new step that reads a setting or needs the
// manager has to be placed with the steps before it in mind.
void LernixAppDelegate::applicationDidFinishLaunching()
{
    step("observeSyncRegistrationFailure", [this] { observeSyncRegistrationFailure(); });
    // The levelled log writes to the journal by itself; nothing to add.
    step("addSystemLogWriter");
    step("setLogLevel", [this] { setLogLevel(); });
    step("setUpCrashReportConsent", [this] {
        VigilCrashUIManager::shared().setupWithCompanyName(kGMMakerName, QUrl(), &GMCrashReporter::shared(),
                                                           m_defaults);
    });
    // A crash reporter that cannot start costs a warning in the log and nothing more; the launch
    // goes on without it.
    step("startCrashReporting", [] {
        GMError error;
        if (!GMCrashReporter::shared().start(GMCrashReporter::defaultReportFolder(), &error))
            GMLog::plain(QStringLiteral("[warning] %1").arg(error.description()));
    });
    step("seedRandomGenerator", [this] { seedRandomGenerator(); });
    step("registerValueTransformers", [this] { registerValueTransformers(); });
    step("resetUserDefaultsWhenAsked", [this] { resetUserDefaultsWhenAsked(); });
    step("registerDefaultSettings", [this] { GMRegisterDefaultSettings(*m_defaults); });
    step("setUpSoftwareUpdater", [this] { setupUpdater(); });
    // The discovery factory is set before moveDatabaseAndRegisterSync() begins, because that call
    // starts the work on another thread which ends in registering sync.
    step("moveDatabaseAndRegisterSync", [this] {
        // Nearby computers are found through Avahi, which the data library does not link.
        GMDatabaseMultipeerManager::setDiscoveryFactory(
            [] { return std::make_unique<GMAvahiPeerDiscovery>(); });
        moveDatabaseAndRegisterSync();
    });
    // There is no share menu on this desktop; "enableShareMenu" has nothing to keep.
    step("removeShareMenuItem");
    step("installServicesProvider", [this] {
        GMApplication *application = GMApplication::instance();
        installServicesProvider(application ? application->service() : nullptr);
    });
    // The maximum cost is the largest number the type holds, so in practice no image is pushed
    // out; the cache lives until the delegate's destructor empties it.
    step("makeWordsImagesCache", [this] {
        m_wordsImagesCache = std::make_unique<QCache<QString, QImage>>(std::numeric_limits<qsizetype>::max());
    });
    step("startHTTPServer", [this] {
        setupHTTPServerRoutes();
        checkStartHttpServer();
    });
    // The own name is asked for through a function, not passed as a string, so the browser gets
    // the name the server has at that moment, or an empty one while there is no server.
    step("startDeviceBrowser", [this] {
        IPhoneManager *devices = IPhoneManager::sharedManager();
        // Our own server is announced under the companion's type too; it is no device.
        devices->setOwnServiceName(
            [this] { return m_httpServer ? m_httpServer->publishedName() : QString(); });
        actions()->setDeviceFinder([devices] { return devices->foundIPhone(); });
    });
    step("saveEveryLibraryEdit", [this] { saveEveryLibraryEdit(); });
    step("startingPointIdle", [this] { startingPointIdle(); });
    // Set before the timer, cleared after the deferred step. A quit that falls in between sees the
    // flag in waitForBackgroundOperations() and gives the language clean-up time to run before the
    // save.
    m_launchPending = true;
    QTimer::singleShot(0, this, [this] {
        step("cleanUnneededLanguages", [this] { GMCleanUnneededLanguages(databaseManager()); });
        m_launchPending = false;
    });
}

// Without a feed the updater is left untouched, and checkForUpdates() does nothing either, so both
// have to test hasFeed() the same way.
void LernixAppDelegate::setupUpdater()
{
    GMSoftwareUpdater *updater = GMSoftwareUpdater::sharedUpdater();
    if (!updater->hasFeed())
        return;
    updater->setSendsSystemProfile(true);
    updater->setFeedParametersProvider(
        [this](bool sendingSystemProfile) { return feedParametersForUpdater(sendingSystemProfile); });
}

void LernixAppDelegate::checkForUpdates(QWidget *window)
{
    GMSoftwareUpdater *updater = GMSoftwareUpdater::sharedUpdater();
    if (updater->hasFeed())
        updater->checkForUpdates(window);
}

// An empty list adds no parameters of the program's own to the feed request, whether or not the
// system profile is sent.
QList<QPair<QString, QString>> LernixAppDelegate::feedParametersForUpdater(bool)
{
    return {};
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

// Switches sync off first and asks about availability afterwards, so the alert describes the state
// the user is left in. Sync comes back on only if the user chooses it in the alert; other answers
// lead to a second message saying that it is disabled.
void LernixAppDelegate::databaseSyncDidFailToRegister(const GMNotification &notification)
{
    GMDatabaseAndSyncManager *manager = databaseManager();
    manager->setSyncEnabled(false, {});
    const bool available = manager->isSyncAvailable();
    QString informative = GMLocalizedString("Initialization of synchronisation failed");
    // A notification without an underlying error gives an empty GMError here, which is not valid,
    // and the text stays with the general sentence.
    const GMError underlying = notification.userInfo.value(GMError::UnderlyingErrorKey).value<GMError>();
    if (underlying.isValid() && !underlying.localizedDescription().isEmpty())
        informative += QStringLiteral(": ") + underlying.localizedDescription();
    if (available)
        informative += QStringLiteral("\n\n") + GMLocalizedString("Retry synchronization?");
    GMLogError(
        QStringLiteral("Synchronisation was switched off after an error: %1").arg(underlying.description()));

    GMAlert alert;
    alert.style = GMAlert::Critical;
    alert.messageText = GMLocalizedString("Error");
    alert.informativeText = informative;
    // The button list and the question "Retry synchronization?" depend on the same flag, so the
    // question does not appear without a button to answer it.
    alert.buttonTitles = available
                             ? QStringList{GMLocalizedString("Activate sync"), GMLocalizedString("Cancel")}
                             : QStringList{GMLocalizedString("Cancel")};
    GMAlertPresenter::shared().beginSheetModal(alert, nullptr, [this, available](int response) {
        // The flag is needed beside the response: when sync is unavailable, Cancel is the only
        // button and therefore the first one, and the response alone would read it as "Activate
        // sync".
        if (available && response == GMAlertFirstButtonReturn) {
            databaseManager()->setSyncEnabled(true, [](const GMError &error) {
                if (!error.isValid())
                    return;
                // The attempt may answer on any thread.
                GMPerformOnMainThread([error] {
                    GMAlertPresenter::shared().beginSheetModal(
                        GMAlertForError(GMLocalizedString("Error"), error, {GMLocalizedString("OK")}),
                        nullptr, {});
                });
            });
            return;
        }
        GMAlert disabled;
        disabled.style = GMAlert::Informational;
        disabled.messageText = GMLocalizedString("Error");
        disabled.informativeText = GMLocalizedString("Synchronization is now disabled");
        disabled.buttonTitles = {GMLocalizedString("OK")};
        GMAlertPresenter::shared().beginSheetModal(disabled, nullptr, {});
    });
}

// One mask serves two loggers, the application's and the data library's; setting just one would
// leave the two halves of the log at different levels.
void LernixAppDelegate::setLogLevel()
{
    const quint32 mask = GMLogLevelFromSetting(m_defaults->objectForKey(kGMLogLevelKey));
    GMApplicationSetLogLevel(mask);
    GMDataSetLogLevel(mask);
}

void LernixAppDelegate::seedRandomGenerator()
{
    // The remainder keeps the seed between 0 and 31999: 1,700,000,123 seconds since the epoch give
    // 123. Two starts within the same second get the same seed.
    GMRandom::seed(unsigned(GMClock::now().toSecsSinceEpoch() % 32000));
}

// The phase transformer holds the manager through a QPointer and looks at it on each call, so it
// gives an empty text once the manager is gone, or if the shared manager is not of the
// synchronising class.
void LernixAppDelegate::registerValueTransformers()
{
    GMRegisterNamedValueTransformers();
    // The status transformer shows the synchronising manager's phase.
    QPointer<GMDatabaseAndSyncManagerCloudSync> manager =
        qobject_cast<GMDatabaseAndSyncManagerCloudSync *>(databaseManager());
    GMRegisterDataValueTransformers(
        [manager] { return manager ? manager->localizedDescriptionOfCurrentPhase() : QString(); });
}

void LernixAppDelegate::resetUserDefaultsWhenAsked()
{
    // The comparison is exact: "true" clears the stored settings, while "1", "TRUE" or an empty
    // value leave them as they are.
    if (qEnvironmentVariable(kGMResetUserDefaultsVariable.toLatin1().constData()) == QLatin1String("true"))
        m_defaults->removePersistentDomain();
}

// Checks and moves the database on a pool thread, which keeps a long copy from freezing the
// windows. Sync is registered from the completion, back on the main thread, so it does not start
// while the files are still being moved. The completion does not look at the error, so
// registration follows a failed move too.
void LernixAppDelegate::moveDatabaseAndRegisterSync()
{
    GMDatabaseAndSyncManager *manager = databaseManager();
    QThreadPool::globalInstance()->start([manager] {
        manager->checkAndEventuallyMoveDatabaseToGroup([manager](const GMError &) {
            GMPerformOnMainThread([manager] { manager->eventuallyRegisterSyncManager({}); });
        });
    });
}

// Made at first use. The window controller factory is registered before the starting point exists,
// so a document opened from it finds the factory in place.
LernixStartingPoint *LernixAppDelegate::startingPoint()
{
    if (!m_startingPoint) {
        GMMainWindowController::registerWindowControllerFactory();
        m_startingPoint = std::make_unique<LernixStartingPoint>(this, m_defaults);
    }
    return m_startingPoint.get();
}

void LernixAppDelegate::startingPointIdle()
{
    startingPoint()->idle();
}

// Opens the paths one after another and emits the signal once for the whole list. The signal says
// that opening was asked for, not that it succeeded: a failed path is included, and a long read
// may still be going on.
void LernixAppDelegate::openFiles(const QStringList &paths)
{
    for (const QString &path : paths) {
        GMLog::plain(QStringLiteral("[info] asked to open %1").arg(path));
        openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true);
    }
    emit filesOpenRequested(paths);
}

QString LernixAppDelegate::defaultType()
{
    return kLernixNativeType;
}

QString LernixAppDelegate::typeForContentsOfURL(const QUrl &url, GMError *error) const
{
    return GMTypeForContentsOfURL(url, error);
}

LernixDocumentController *LernixAppDelegate::documentController()
{
    if (!m_documentController) {
        m_documentController = std::make_unique<LernixDocumentController>(m_defaults);
        // Files chosen in the controller's panel come back to the delegate instead of being opened
        // there, so that word lists, library exports and foreign documents picked in the panel
        // reach their importers too.
        m_documentController->setOpenHandler(
            [this](const QUrl &url) { openDocumentWithContentsOfURL(url, true); });
    }
    return m_documentController.get();
}

// Copies a library document inside the library's context, gives the copy sync identifiers of its
// own, makes the object IDs permanent and opens the copy like any other document. The result is
// null, with the error set, when the address names no living document in the library.
LernixDocument *LernixAppDelegate::duplicateDocumentWithContentsOfURL(const QUrl &url, bool copying,
                                                                      const QString &displayName,
                                                                      GMError *error)
{
    Q_UNUSED(copying)
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    // Only an "x-coredata" address can name a library object. A file URL, or a library without a
    // coordinator, gives an invalid ID and ends in error 25 below.
    GMPersistentStoreCoordinator *coordinator = library ? library->persistentStoreCoordinator() : nullptr;
    const GMManagedObjectID objectID = url.scheme() == QLatin1String("x-coredata") && coordinator
                                           ? coordinator->managedObjectIDForURIRepresentation(url)
                                           : GMManagedObjectID();
    auto *data =
        objectID.isValid() ? dynamic_cast<GMData *>(library->existingObjectWithID(objectID)) : nullptr;
    if (!data || data->isDeleted()) {
        GMError::set(error, kLernixDocumentErrorDomain, 25, QStringLiteral("Could not find data"));
        return nullptr;
    }
    // Remembers what was already waiting to be saved. After the copy, the objects that are not in
    // this set are the ones the copy made; without it, unsaved objects of other documents would
    // get new sync identifiers as well.
    const QList<KZManagedObject *> inserted = library->insertedObjects();
    const QSet<KZManagedObject *> before(inserted.cbegin(), inserted.cend());
    GMData *copy = data->copyToContext(library);
    // A copy in the same library is another object to a sync peer: it must not carry the
    // original's identifiers.
    for (KZManagedObject *object : library->insertedObjects())
        if (!before.contains(object) && object->entity()->attributeNamed(QStringLiteral("syncGlobalID")))
            object->setValue(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                             QStringLiteral("syncGlobalID"));
    // An empty name leaves the title that the copy took over from the original.
    if (!displayName.isEmpty())
        copy->setTitle(displayName);
    // The copy is opened below through the URI of its object ID. The IDs are made permanent first,
    // because a temporary one is replaced at the next save and the URI would then lead nowhere.
    if (!library->obtainPermanentIDsForObjects(library->insertedObjects(), error))
        return nullptr;
    // Library documents open synchronously, so the completion has always run by the return.
    LernixDocument *document = nullptr;
    // The completion writes to these two locals by reference, which works only because it has run
    // before the function returns. Were library documents opened asynchronously, it would write to
    // variables that no longer exist.
    GMError openError;
    openDocumentWithContentsOfURL(copy->objectID().URIRepresentation(), true,
                                  [&](LernixDocument *opened, bool, const GMError &failure) {
                                      document = opened;
                                      openError = failure;
                                  });
    GMError::set(error, openError);
    return document;
}

void LernixAppDelegate::openDocument(QWidget *window)
{
    documentController()->openDocument(window);
}

void LernixAppDelegate::presentOpenError(const QUrl &url, const GMError &error)
{
    // A file is shown by its name without the folder, any other document by its whole address.
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString();
    GMAlertPresenter::shared().beginSheetModal(
        GMAlertForError(GMLocalizedFormat("The document “%@” could not be opened.", {name}), error,
                        {GMLocalizedString("OK")}),
        frontWindow(), {});
}

// Finds the type of the chosen item and hands it to the matching importer, the foreign document
// opener or the document controller. The completion gets a document only from the controller. For
// the other routes it runs before the return with a null document and, unless the route failed,
// alreadyOpen set and no error; an import it has started may still be waiting for the user at that
// time.
void LernixAppDelegate::openDocumentWithContentsOfURL(const QUrl &chosen, bool display,
                                                      const OpenCompletion &completion)
{
    // Holds the completion by reference, which is enough because it is called before this function
    // returns. The callback for the controller further down may run much later and therefore
    // captures a copy of its own.
    const auto complete = [&completion](LernixDocument *document, bool alreadyOpen, const GMError &error) {
        if (completion)
            completion(document, alreadyOpen, error);
    };
    const QUrl url = GMPackageURLForChosenURL(chosen);
    GMError error;
    const QString type = typeForContentsOfURL(url, &error);
    if (type.isEmpty()) {
        GMLog::plain(QStringLiteral("[error] cannot open %1: %2").arg(url.toString(), error.description()));
        presentOpenError(url, error);
        complete(nullptr, false, error);
        return;
    }
    // The import types are tested before the general ones, and each branch returns, so an item
    // goes down one route alone.
    if (GMIsTextImportType(type)) {
        importTextDocumentAtURL(url);
        complete(nullptr, true, {});
        return;
    }
    if (type == kGMLibraryExportType) {
        importLibraryExport(url);
        complete(nullptr, true, {});
        return;
    }
    if (type == kGMOlderLibraryExportType) {
        importOlderLibraryExport(url);
        complete(nullptr, true, {});
        return;
    }
    if (type == kGMStudyArchiveType) {
        importStudyArchiveAtURL(url);
        complete(nullptr, true, {});
        return;
    }
    // Two tests are needed because some foreign types can be opened as documents in their own
    // right; those skip this branch and go on to the document controller like native ones.
    if (GMIsForeignDocumentType(type) && !GMOpensAsFileDocument(type)) {
        if (!GMOpenForeignDocument(url, type, &error)) {
            presentOpenError(url, error);
            complete(nullptr, false, error);
            return;
        }
        complete(nullptr, true, {});
        return;
    }
    // The controller shows its own failures; a long read ends later, under its progress sheet.
    QPointer<LernixAppDelegate> self(this);
    // A long read may end after the delegate is gone. The window is then not shown, but the
    // caller's completion still runs, so a caller waiting for the answer gets it either way.
    documentController()->beginOpeningDocumentWithContentsOfURL(
        url, frontWindow(),
        [self, display, completion](LernixDocument *document, bool alreadyOpen, const GMError &failure) {
            if (self && document && display)
                self->displayDocument(document);
            if (completion)
                completion(document, alreadyOpen, failure);
        });
}

// Makes sure the document has a window, equips that window once and brings it to the front. The
// factories are set before the window controllers are made, so that whatever these create can use
// them; setting them again for a later document does no more than replace them with equal ones.
void LernixAppDelegate::displayDocument(LernixDocument *document)
{
    GMMainWindowController::registerWindowControllerFactory();
    LernixTestStarter::install();
    GMWordsController::setDoubleWordFinderFactory(
        [](GMData *data) { return std::make_unique<GMDoubleWordSearch>(data); });
    GMWordsController::setSoundPlayerFactory([] { return std::make_unique<LernixWordSoundPlayer>(); });
    GMInstallAudioRecorder();
    if (!document->mainWindowController())
        document->makeWindowControllers();
    auto *controller = GMMainWindowController::of(document);
    if (!controller)
        return;
    QMainWindow *window = controller->window();
    // Worked out before showWindow(), since the window may not exist until then. The property
    // marks a window that already has its menus and handlers; without it, showing the same
    // document a second time would install the menus and the drop handler again.
    const bool first = !window || !window->property("gmApplicationMenus").toBool();
    controller->showWindow();
    // Read again, because showWindow() may just have created the window and the earlier pointer
    // may be null.
    window = controller->window();
    if (window && first) {
        window->setProperty("gmApplicationMenus", true);
        actions()->installInto(window->menuBar());
        if (auto *mainWindow = qobject_cast<GMMainWindow *>(window))
            closeDocumentWhenItsWindowCloses(document, mainWindow);
        GMGlosmFilesDraggingDestinationView::acceptDocumentDrops(
            window, [this](const QUrl &url) { openDocumentWithContentsOfURL(url, true); });
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
    // The starting point steps back once a document window is in front.
    startingPoint()->idle();
}

// Gives alerts and sheets a window to hang on: the active one, else the visible window of the
// current document, else the starting point's. It reads m_startingPoint directly, because asking
// startingPoint() would create one. The result can be null, and the alert then belongs to no
// window.
QWidget *LernixAppDelegate::frontWindow() const
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (auto *controller = GMMainWindowController::of(LernixDocument::currentDocument()))
        if (QMainWindow *window = controller->window(); window && window->isVisible())
            return window;
    return m_startingPoint ? m_startingPoint->window() : nullptr;
}

GMApplicationActions *LernixAppDelegate::actions()
{
    if (!m_actions)
        m_actions = std::make_unique<GMApplicationActions>(this);
    return m_actions.get();
}

void LernixAppDelegate::newWithCSV(QWidget *window)
{
    // A cancelled choice arrives as an empty list and does nothing. The panel lets one file be
    // chosen, so the first URL is the whole choice.
    const auto done = [this](const QList<QUrl> &urls) {
        if (!urls.isEmpty())
            importTextDocumentAtURL(urls.first());
    };
    // A chooser that has been set takes the place of the file panel and gets the same callback, so
    // what follows the choice does not differ between the two.
    if (m_textFileChooser) {
        m_textFileChooser(window, done);
        return;
    }
    GMOpenPanel::show(window, GMLocalizedString("New from Word List…"),
                      {GMLocalizedString("Word lists (*.csv *.tsv *.tab *.txt)")}, QFileDialog::ExistingFile,
                      done);
}

// Goes through three stages, each started from the callback of the one before: the options sheet,
// the choice of a file name, then building and writing the text. Since the user can close things
// in between, the document and its window controller are held by QPointer and looked at again at
// the later stages.
void LernixAppDelegate::exportWordList(QWidget *window)
{
    LernixDocument *document = LernixDocument::currentDocument();
    auto *controller = GMMainWindowController::of(document);
    if (!controller || !controller->window() || !document->gmData())
        return;
    QPointer<LernixDocument> exported(document);
    QPointer<GMMainWindowController> mainWindow(controller);
    // One sheet for the window's life: what the user changed and then cancelled is still there at
    // the window's next export, and a new window starts from the stored choices.
    auto *sheet =
        controller->window()->findChild<GMCSVExportWindowController *>(QString(), Qt::FindDirectChildrenOnly);
    if (!sheet) {
        sheet = new GMCSVExportWindowController(*m_defaults, controller->window());
        sheet->setWindowModality(Qt::WindowModal);
    }
    const auto finished = [this, sheet, exported, mainWindow, window](int result) {
        if (result != 1 || !exported || !exported->gmData())
            return;
        // The choices are copied out of the sheet now, because the sheet lives on and may show
        // other values by the time a file name has been chosen.
        const int format = int(sheet->formatTag());
        const bool comments = sheet->exportComments();
        const bool pageNames = sheet->exportLessonNames();
        const quint64 encoding = quint64(sheet->textEncodingTag());
        // One extension for every word list this command writes, tab-separated ones included.
        QString suggested = exported->displayName();
        // "Animals" is offered as "Animals.csv"; a document already named "Animals.CSV" keeps its
        // name, as the test ignores case.
        if (!suggested.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
            suggested += QStringLiteral(".csv");
        const auto write = [this, exported, mainWindow, format, comments, pageNames, encoding,
                            window](const QString &path) {
            // An empty path means that no file was chosen. The document or its window may also
            // have been closed while the file dialog was open, and the selected pages could then
            // no longer be read.
            if (path.isEmpty() || !exported || !exported->gmData() || !mainWindow)
                return;
            // The rows chosen in the sidebar, not the pages marked for training; no rows, no words.
            const std::optional<QByteArray> bytes =
                exportDataFromPages(mainWindow->selectedPages(), format, comments, pageNames, encoding);
            GMError error;
            // QSaveFile writes to a temporary file and puts it in place at commit(). If the text
            // cannot be encoded, or opening, writing or committing fails, a file already at that
            // path keeps its old contents.
            QSaveFile file(path);
            if (!bytes)
                error =
                    GMError(kLernixDocumentErrorDomain, 1,
                            GMLocalizedString("Some words cannot be written in the chosen text encoding."));
            else if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() ||
                     !file.commit())
                error = GMError(kLernixDocumentErrorDomain, 2, file.errorString());
            if (!error.isValid())
                return;
            GMAlertPresenter::shared().beginSheetModal(
                GMAlertForError(GMLocalizedString("The word list could not be exported."), error,
                                {GMLocalizedString("OK")}),
                window, {});
        };
        if (m_saveChooser) {
            m_saveChooser(window, suggested, write);
            return;
        }
        auto *dialog = new QFileDialog(window, GMLocalizedString("Export Word List…"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->selectFile(suggested);
        connect(dialog, &QFileDialog::fileSelected, this, write);
        dialog->open();
    };
    // The connection ends after one use because the sheet is kept for the next export. With a
    // lasting connection the second export would run the handler twice and ask for a file name
    // twice.
    connect(sheet, &QDialog::finished, this, finished, Qt::SingleShotConnection);
    sheet->open();
}

void LernixAppDelegate::importTextDocumentAtURL(const QUrl &url)
{
    // One import window serves one file after another: a second call replaces the file and the
    // handler of the first. The handler carries its own copy of the URL, so the rows are imported
    // under the file they were read from.
    if (!m_importController)
        m_importController = std::make_unique<GMCSVImportWindowController>();
    m_importController->setFileURL(url.toLocalFile());
    m_importController->setHandler(
        [this, url](QList<QStringList> rows, const GMCSVColumnMapping &mapping, const QList<int> &rowLines) {
            importCSVRows(url, std::move(rows), mapping, rowLines);
        });
    m_importController->show();
    m_importController->raise();
    m_importController->activateWindow();
}

namespace {

// One import of word rows: a private context of its own on the library's file, filled and
// saved on a worker, or dropped whole when the user cancels. It is not a child of the
// library's context: handing 100,000 new objects to that context and saving them from there
// would cost more than the import itself. The library's context takes in the saved changes.
struct CSVImportJob
{
    std::unique_ptr<GMManagedObjectContext> context;
    // Handed to the import, which lets go of each row once it is a word.
    QList<QStringList> rows;
    // Set on the main thread by the sheet's Cancel and read by the worker, hence atomic, like the
    // flags beside it.
    std::atomic<bool> cancelled = false;
    std::atomic<bool> picturesRefused = false;
    // Once saved, the words are in the library: a late cancel no longer takes them back.
    std::atomic<bool> saved = false;
    // The document is kept by its ID and not by pointer, because the import's context is emptied
    // after the save and its objects go with it.
    GMManagedObjectID dataID;
    // Written by the worker and read by the finish handler, which is sent to the main thread after
    // the worker's last write; that order makes a lock unnecessary.
    GMError error;
    QList<GMTableReadProblem> problems;
};

// Rows the import had to leave out or take without their picture: said after the import.
constexpr qsizetype kShownImportProblems = 5;

} // namespace

// Builds the job, shows its progress sheet and queues the work; the result comes back through
// finish on the main thread. As long as the delegate lives, textImportFinished is emitted once per
// import: with the document's URL after success, with an error after a failure, and with neither
// after a cancel that came in time.
void LernixAppDelegate::importCSVRows(const QUrl &url, QList<QStringList> rows,
                                      const GMCSVColumnMapping &mapping, const QList<int> &rowLines)
{
    const QFileInfo file(url.toLocalFile());
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    if (!library) {
        // Nothing could hold the words: said, not swallowed.
        const GMError error(kLernixDocumentErrorDomain, 24,
                            GMLocalizedString("Could not create a new document"));
        GMAlertPresenter::shared().beginSheetModal(
            GMAlertForError(GMLocalizedString("The word list could not be imported."), error,
                            {GMLocalizedString("OK")}),
            frontWindow(), {});
        emit textImportFinished({}, error);
        return;
    }
    auto job = std::make_shared<CSVImportJob>();
    job->context =
        std::make_unique<GMManagedObjectContext>(GMManagedObjectContext::PrivateQueueConcurrencyType);
    // The private context uses the library's own coordinator, so its save goes straight into the
    // same store without passing through the library's context.
    job->context->setPersistentStoreCoordinator(library->persistentStoreCoordinator());
    job->rows = std::move(rows);
    // Cancel does no more than set the flag; the sheet closes itself at once, while the worker
    // drops its objects when it next looks at the flag.
    QPointer<LernixActionController> sheet = LernixActionController::actionControllerWithTitle(
        GMLocalizedFormat("Importing “%@”…", {file.fileName()}), frontWindow(),
        [job](LernixActionController *) { job->cancelled = true; });
    QPointer<LernixAppDelegate> self(this);

    // Runs on the main thread after the work has ended, whatever its result. The job is shared
    // between this handler, the worker and the sheet's cancel handler, so it lives until the last
    // of them lets go.
    const auto finish = [self, job, sheet, url] {
        if (!self)
            return;
        // Both flags count. A cancel before the save leaves nothing in the library and ends
        // quietly; one that arrives after the save is too late, and the import is treated as
        // successful and its document opened.
        if (job->cancelled && !job->saved) {
            emit self->textImportFinished({}, GMError());
            return;
        }
        const GMError error = job->error;
        // The sheet may have deleted itself after a late cancel, which is why it is held by
        // QPointer. If it still exists but has ended, finish() does nothing.
        if (sheet)
            sheet->finish();
        if (error.isValid()) {
            GMAlertPresenter::shared().beginSheetModal(
                GMAlertForError(GMLocalizedString("The word list could not be imported."), error,
                                {GMLocalizedString("OK")}),
                self->frontWindow(), {});
            emit self->textImportFinished({}, error);
            return;
        }
        GMDatabaseAndSyncManager *manager = self->databaseManager();
        if (manager->isManagedObjectContextInitialized() &&
            LernixDocument::libraryContext() == manager->managedObjectContext())
            manager->flushUnsavedChanges();
        const QUrl documentURL = job->dataID.URIRepresentation();
        self->openDocumentWithContentsOfURL(documentURL, true);
        if (!job->problems.isEmpty()) {
            QStringList lines;
            // At most five messages are listed. With 8 problems the alert shows the first 5 and
            // then "… and 3 more."; with 5 or fewer the closing line is left out.
            for (const GMTableReadProblem &problem : job->problems.mid(0, kShownImportProblems))
                lines << problem.message;
            if (job->problems.size() > kShownImportProblems)
                lines << GMLocalizedFormat("… and %d more.",
                                           {int(job->problems.size() - kShownImportProblems)});
            GMAlert alert;
            alert.style = GMAlert::Informational;
            alert.messageText = GMLocalizedString("The word list was imported with problems.");
            alert.informativeText = lines.join(QLatin1Char('\n'));
            alert.buttonTitles = {GMLocalizedString("OK")};
            GMAlertPresenter::shared().beginSheetModal(alert, self->frontWindow(), {});
        }
        emit self->textImportFinished(documentURL, GMError());
    };

    // Takes off the last extension alone: "spanish.verbs.csv" gives the title "spanish.verbs".
    const QString title = file.completeBaseName();
    const QString folder = file.absolutePath();
    const QPointer<GMManagedObjectContext> libraryContext(library);
    const auto work = [job, mapping, rowLines, title, folder, sheet, finish, libraryContext] {
        // The block runs on the private context's own queue while the worker waits for it. That is
        // why finish can be posted right after it: by then the job holds its final result, on the
        // early returns as well.
        job->context->performAndWait([&] {
            GMCSVImportOptions options;
            options.rowLines = rowLines;
            options.progress = GMWordListImportProgress(job, sheet);
            // Here a readable folder needs no grant: a picture that cannot be read is said once
            // and the words come in without it.
            const auto access = GMWordListPictureRefusal(job);
            // The list's words only: no example page of a new, empty document.
            const GMCSVDocumentImport imported =
                importCSVAsNewDocument(job->context.get(), title, std::move(job->rows), folder, mapping,
                                       access, options, &job->error);
            if (!imported.document)
                return;
            job->problems = imported.report.problems;
            job->dataID = imported.document->objectID();
            // The last point where a cancel still takes effect: nothing has been written yet, and
            // the unsaved objects go away with the context.
            if (job->cancelled)
                return;
            // The saved objects by ID alone: the merge reads no more, and the import's own
            // objects are let go before the library's context makes its faults of them, so the
            // two are never in memory together.
            QVariantMap savedChanges;
            // The observer exists only to give this registration an identity of its own. The
            // handler writes to a local by reference, so the registration has to be removed before
            // the block ends, after a failed save too.
            QObject observer;
            GMNotificationCenter::defaultCenter().addObserver(
                &observer, GMManagedObjectContextDidSaveNotification, job->context.get(),
                [&savedChanges](const GMNotification &notification) {
                    for (const QString &key :
                         {GMInsertedObjectIDsKey, GMUpdatedObjectIDsKey, GMDeletedObjectIDsKey})
                        if (notification.userInfo.contains(key))
                            savedChanges.insert(key, notification.userInfo.value(key));
                });
            const bool saved = job->context->save(&job->error);
            GMNotificationCenter::defaultCenter().removeObserver(&observer);
            if (!saved) {
                // Drops the unsaved objects; job->error already holds the reason, which finish
                // then shows to the user.
                job->context->rollback();
                return;
            }
            // Set only after a successful save. From here on finish ignores a cancel, because the
            // words are in the store and taking them back would need a deletion.
            job->saved = true;
            job->context->reset();
            // The library's context learns of the new document before the import is finished
            // there: both go to the main thread in this order.
            GMPerformOnMainThread([libraryContext, savedChanges] {
                if (libraryContext)
                    libraryContext->mergeChangesFromContextDidSaveUserInfo(savedChanges);
            });
        });
        GMPerformOnMainThread(finish);
    };
    // The queue is the one that waitForBackgroundOperations() counts, so a quit during an import
    // waits for it, up to the time limit.
    databaseManager()->backgroundQueue()->addOperationWithBlock(work);
}

// The log gets the address without user name and password; receivers of the signal get it
// complete.
void LernixAppDelegate::handleGetURL(const QUrl &url)
{
    GMLog::plain(QStringLiteral("[info] asked to open address %1").arg(url.toString(QUrl::RemoveUserInfo)));
    emit urlOpenRequested(url);
}

void LernixAppDelegate::newDocument()
{
    // Asked over the session bus while the library is refused or its alert still open: making
    // the document would open the damaged store, which ends the program.
    if (m_libraryRefused || m_libraryPending) {
        GMLog::plain(QStringLiteral("[info] no new document: the library is not open"));
        return;
    }
    GMError error;
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    GMData *data = library ? GMInsertNewLibraryDocument(library, &error) : nullptr;
    if (!data) {
        GMAlertPresenter::shared().beginSheetModal(
            GMAlertForError(GMLocalizedString("Could not create a new document"), error,
                            {GMLocalizedString("OK")}),
            frontWindow(), {});
        return;
    }
    // The flush applies to the manager's own context. When documents live in another library
    // context, the new document is opened without it.
    GMDatabaseAndSyncManager *manager = databaseManager();
    if (manager->isManagedObjectContextInitialized() && library == manager->managedObjectContext())
        manager->flushUnsavedChanges();
    openDocumentWithContentsOfURL(data->objectID().URIRepresentation(), true);
}

GMDatabaseAndSyncManager *LernixAppDelegate::databaseManager()
{
    // The shared instance is requested by its synchronising class each time, and the delegate is
    // set again on each call, so whoever gets the manager from here finds this object as its
    // delegate.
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

// Polls until the launch is complete and the background queue is empty, then calls the
// continuation. It may do so within the first call, when there is nothing to wait for. The
// deadline is a point in time in milliseconds and is passed on unchanged, so repeated polls do not
// lengthen the wait beyond about one interval past it.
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

// Answers through the reply, not by a return value, because waiting and saving take turns of the
// event loop. With a library in use the way leads from waitForBackgroundOperations() to
// saveForTermination(), which gives the answer.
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

// Saves and replies true on success. After a failure the user decides, and "Try Again" calls this
// function anew with the same reply, so the reply stays open until a save succeeds or another
// button is chosen.
void LernixAppDelegate::saveForTermination(TerminateReply reply)
{
    databaseManager()->save([this, reply](const GMError &error) {
        if (!error.isValid()) {
            reply(true);
            return;
        }
        // The program may stay, so it keeps a window even when the last one was just closed.
        bool windowShown = false;
        // Looks through the top-level widgets for a visible one. If there is none, the starting
        // point is shown, and the alert below has a window to belong to.
        for (const QWidget *widget : QApplication::topLevelWidgets())
            windowShown = windowShown || widget->isVisible();
        if (!windowShown)
            startingPoint()->idle(true);
        // A full or read-only disk fails every time: the user must be able to leave all the same.
        GMAlert alert = GMAlertForError(
            GMLocalizedString("Your library could not be saved."), error,
            {GMLocalizedString("Try Again"), GMLocalizedString("Cancel"), GMLocalizedString("Quit Anyway")});
        appendParagraph(alert,
                        GMLocalizedString("If you quit anyway, the changes since the last save are lost."));
        // The first button saves again, the third replies true and lets the program end with the
        // changes lost. Cancel, or any other response, replies false and the program stays open.
        GMAlertPresenter::shared().beginSheetModal(alert, frontWindow(), [this, reply](int response) {
            if (response == GMAlertFirstButtonReturn)
                saveForTermination(reply);
            else
                reply(response == GMAlertThirdButtonReturn);
        });
    });
}
