/*
 * Keeps the library in step with a cloud or peer data set by driving a sync engine over the base
 * manager's database. Switching on stores the choice in the user defaults, links a Dropbox account
 * where needed, builds file system and engine, then attaches or merges; switching off cancels
 * running work, detaches and resets. Saves, downloads, peer imports and the user's request lead to
 * synchronize; downloads, imports and user requests that meet a busy engine are remembered in
 * m_syncRequested, while library saves are put off through the scheduler. Engine callbacks feed
 * the state, activity and phase from which the status texts are built. Teardown can start inside
 * an engine's own call, so the engine is retired first and deleted later.
 */
#include "database/GMDatabaseAndSyncManagerCloudSync.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMClock.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/values/GMUserDefaults.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"
#include "store/KZManagedObject.h"
#include "sync/GMCloudFileSystem.h"
#include "sync/GMDropboxAuthorization.h"
#include "sync/GMDropboxClient.h"
#include "sync/GMSyncDropboxFileSystem.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"
#include "sync/GMSyncMultipeerFileSystem.h"
#include "sync/GMSyncScheduler.h"
#include "sync/peers/GMDatabaseMultipeerManager.h"

#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QThread>

namespace {

// These delays go to the scheduler as they stand. The first two are how long a save or flush waits
// before it looks again whether the engine is still busy; the third is the quiet time after a save
// before a synchronisation starts.
constexpr int kDeferredSaveDelay = 1000;
constexpr int kDeferredFlushDelay = 2000;
constexpr int kSyncAfterSaveDelay = 5000;
// Counts the entries kept before a new one is added, so the error list holds up to six.
constexpr qsizetype kKeptErrorsBeforeNewest = 5;

GMUserDefaults &defaults()
{
    return GMUserDefaults::standardUserDefaults();
}

QString engineText(const QString &key)
{
    return GMSyncEngine::message(key);
}

// The text goes into logs and diagnostics, while the key word becomes the last part of a
// localisation key. Changing a key word therefore also needs a matching entry in the translations.
struct Phase
{
    const char *text;
    const char *keyWord;
};

// The position is the meaning: the engine's phase number picks the row, so rows must not be
// reordered. A new row also needs the upper bound in attachPhase raised.
const Phase kAttachPhases[] = {
    {"preparation", "preparation"},
    {"setting up cloud structure", "settingUpCloudStructure"},
    {"setting up local structure", "settingUpLocalStructure"},
    {"importing persistent store", "importingPersistentStore"},
    {"registering peer", "registeringPeer"},
};

// Indexed directly by the engine's phase number, with row 0 for an unknown phase. The twelve rows
// match the bound of 11 in mergePhase.
const Phase kMergePhases[] = {
    {"unknown", "unknown"},
    {"preparation", "preparation"},
    {"data file retrieval", "dataFileRetrieval"},
    {"baseline retrieval", "baselineRetrieval"},
    {"event retrieval", "eventRetrieval"},
    {"baseline consolidation", "baselineConsolidation"},
    {"rebasing", "rebasing"},
    {"integrating events", "integratingEvents"},
    {"data file deposition", "dataFileDeposition"},
    {"baseline deposition", "baselineDeposition"},
    {"event deposition", "eventDeposition"},
    {"file deletion", "fileDeletion"},
};

// Attach phases are numbered from 1, merge phases from 0.
const Phase *attachPhase(quint64 phase)
{
    // Phase 3 gives row 2, "setting up local structure". Phase 0 and numbers above 5 give null,
    // and callers then name the activity without a phase.
    return phase >= 1 && phase <= 5 ? &kAttachPhases[phase - 1] : nullptr;
}

const Phase *mergePhase(quint64 phase)
{
    // The argument is unsigned, so the upper bound is enough. Phase 3 gives "baseline retrieval";
    // 12 gives null.
    return phase <= 11 ? &kMergePhases[phase] : nullptr;
}

const QHash<int, QString> &errorKeySuffixes()
{
    // Built once, on first use. Each suffix is appended to "SyncErrorCode" to form a localisation
    // key; a code that is not listed here falls back to the error's own message in
    // localizableErrorMessageForError.
    static const QHash<int, QString> suffixes = {
        {-1, QStringLiteral("Unknown")},
        {101, QStringLiteral("Cancelled")},
        {102, QStringLiteral("MultipleErrors")},
        {103, QStringLiteral("DisallowedStateChange")},
        {104, QStringLiteral("ExceptionRaised")},
        {105, QStringLiteral("FailedToWriteFile")},
        {106, QStringLiteral("FileCoordinatorTimedOut")},
        {107, QStringLiteral("FileAccessFailed")},
        {202, QStringLiteral("CloudIdentityChanged")},
        {203, QStringLiteral("DataCorruptionDetected")},
        {204, QStringLiteral("UnknownModelVersion")},
        {205, QStringLiteral("StoreUnregistered")},
        {206, QStringLiteral("SaveOccurredDuringLeeching")},
        {207, QStringLiteral("SaveOccurredDuringMerge")},
        {208, QStringLiteral("MissingCloudSnapshot")},
        {209, QStringLiteral("MissingStore")},
        {211, QStringLiteral("MultipleObjectChanges")},
        {212, QStringLiteral("IncompleteMultipartFile")},
        {300, QStringLiteral("CoreDataError")},
        {1000, QStringLiteral("NetworkError")},
        {1001, QStringLiteral("ServerError")},
        {1002, QStringLiteral("ConnectionError")},
        {1003, QStringLiteral("AuthenticationFailure")},
        {2000, QStringLiteral("SyncDataWasReset")},
    };
    return suffixes;
}

void callHandler(const GMDatabaseAndSyncManager::ErrorHandler &handler, const GMError &error)
{
    // Handlers are optional throughout this class, and calling an empty std::function would throw.
    if (handler)
        handler(error);
}

} // namespace

// Names for log lines, not for the user. Type 0 and unknown numbers both read as "disabled".
QString GMSyncBackendTypeAsString(int type)
{
    switch (type) {
    case 1:
        return QStringLiteral("iCloud");
    case 2:
        return QStringLiteral("Dropbox");
    case 3:
        return QStringLiteral("CloudKit");
    case 4:
        return QStringLiteral("WebDav");
    case 5:
        return QStringLiteral("Multipeer");
    default:
        return QStringLiteral("disabled");
    }
}

GMDatabaseAndSyncManagerCloudSync::GMDatabaseAndSyncManagerCloudSync(QObject *parent)
    : GMDatabaseAndSyncManager(parent)
{
    // The callback belongs to the engine class rather than to one data set, so it is in place
    // before any data set exists.
    GMSyncEngine::setLogCallback(GMSyncEngineLogCallbackFunction);
}

GMDatabaseAndSyncManagerCloudSync::~GMDatabaseAndSyncManagerCloudSync()
{
    // Reset leaves the engine to a later turn of the event loop, which is too late for an object
    // that is going now. The retired engine is therefore deleted directly; deleting a QObject also
    // discards its pending deferred deletion.
    reset();
    // Nothing of the data set can call in any more: what reset let go of goes now.
    delete m_retiredEngine.data();
    // The scheduler is shared and may outlive this manager, while these actions hold a plain
    // pointer to it. The member is tested directly because scheduler() would create one just to
    // cancel nothing.
    if (m_scheduler) {
        m_scheduler->cancel(m_deferredSave);
        m_scheduler->cancel(m_syncForDidSave);
        m_scheduler->cancel(m_retry);
        m_scheduler->cancel(m_syncAgain);
    }
}

void GMDatabaseAndSyncManagerCloudSync::setScheduler(std::shared_ptr<GMSyncScheduler> scheduler)
{
    m_scheduler = std::move(scheduler);
}

GMSyncScheduler *GMDatabaseAndSyncManagerCloudSync::scheduler()
{
    // Made on first need, so a scheduler given through setScheduler before that is used instead of
    // the default one.
    if (!m_scheduler)
        m_scheduler = GMSyncScheduler::makeDefault();
    return m_scheduler.get();
}

// Availability and the switch

void GMDatabaseAndSyncManagerCloudSync::updateSyncAvailable()
{
    // Synchronisation as such counts as available without asking anyone, since a back end like a
    // plain folder needs no account. Whether a particular back end can work shows only at
    // registration.
    setSyncAvailable(true);
    updateICloudAvailable();
}

void GMDatabaseAndSyncManagerCloudSync::updateICloudAvailable()
{
    // No account service to ask on this platform: the folder and WebDAV back ends need none.
    m_iCloudAvailable = false;
}

bool GMDatabaseAndSyncManagerCloudSync::isSyncEnabled() const
{
    // Although const, this can write: a switch that is on while the back end type is 0 is turned
    // off in the defaults. Afterwards a true switch can be relied on to have a back end.
    if (!defaults().boolForKey(kGMSyncToICloudEnabled))
        return false;
    if (syncBackendType() != 0)
        return true;
    // A switch without a back end is cleared.
    defaults().setBool(false, kGMSyncToICloudEnabled);
    return false;
}

int GMDatabaseAndSyncManagerCloudSync::syncBackendType() const
{
    return int(defaults().integerForKey(kGMSyncBackendTypeKey));
}

void GMDatabaseAndSyncManagerCloudSync::setSyncBackendType(int type)
{
    defaults().setInteger(type, kGMSyncBackendTypeKey);
}

void GMDatabaseAndSyncManagerCloudSync::enableSyncWithBackendType(int type, const ErrorHandler &handler)
{
    // The conversion to unsigned lets one comparison refuse negative types too: -1 becomes
    // 4294967295 and fails the test below. Types 0 to 5 pass, where 0 means off.
    const quint32 unsignedType = quint32(type);
    if (unsignedType < 6) {
        // The type must be stored first, because setSyncEnabled reads it back to decide whether
        // switching on is possible.
        setSyncBackendType(int(unsignedType));
        setSyncEnabled(unsignedType != 0, handler);
        return;
    }
    callHandler(handler, GMError(GMDatabaseAndSyncManagerErrorDomain, -100,
                                 QStringLiteral("The sync back-end type %1 is not supported").arg(type)));
}

void GMDatabaseAndSyncManagerCloudSync::setSyncEnabled(bool enabled, const ErrorHandler &handler)
{
    // Switching on without a back end counts as switching off. If the result equals the stored
    // switch, the handler hears success at once and neither registration nor a signal follows.
    const bool wanted = syncBackendType() != 0 && enabled;
    const bool stored = defaults().boolForKey(kGMSyncToICloudEnabled);
    if (wanted == stored) {
        callHandler(handler, GMError());
        return;
    }
    if (wanted) {
        // Switching on starts with a clean error list and a full set of retries. The switch is
        // stored before registering because the completion of a Dropbox link checks isSyncEnabled
        // and gives up when it reads false.
        m_lastErrors.clear();
        m_retryTries = 0;
        defaults().setBool(true, kGMSyncToICloudEnabled);
        registerSyncManager(handler);
    } else {
        // The states used in this class are -1 error, 0 not determined, 1 unavailable, 2 switching
        // off, 3 off, 4 idle, 5 working and 6 waiting for a retry. State 2 holds until the engine
        // has been cancelled and detached.
        setSyncState(2);
        // A merge has to be stopped before the store can be detached. If cancelling fails, the
        // handler gets the error and the stored switch stays on; after success the last phase is
        // kept, unlike on the other two paths.
        if (m_syncEngine && m_syncEngine->isMerging()) {
            cancelMerge([this, handler](const GMError &error) {
                if (error.isValid()) {
                    callHandler(handler, error);
                    return;
                }
                finishSwitchingOff(handler, false);
            });
        } else if (m_syncEngine && m_syncEngine->isAttaching()) {
            // The outcome of cancelling an attach is ignored: switching off goes on either way.
            m_syncEngine->cancelLeech(
                [this, handler](const GMError &) { finishSwitchingOff(handler, true); });
        } else {
            finishSwitchingOff(handler, true);
        }
    }
    // Sent at once, also when switching off still waits for the engine. In that case the stored
    // switch may still be true here, and finishSwitchingOff sends the signal again once it has
    // been cleared.
    emit syncEnabledChanged();
}

void GMDatabaseAndSyncManagerCloudSync::finishSwitchingOff(const ErrorHandler &handler, bool clearPhase)
{
    // The switch is cleared only after deregistration succeeded. On an error it stays on and the
    // state is not moved to 3, and the handler receives the error.
    deregisterSyncManager([this, handler, clearPhase](const GMError &error) {
        if (error.isValid()) {
            callHandler(handler, error);
            return;
        }
        setSyncState(3);
        if (clearPhase)
            m_currentSyncPhase = 0;
        defaults().setBool(false, kGMSyncToICloudEnabled);
        emit syncEnabledChanged();
        callHandler(handler, GMError());
    });
}

// Registration

std::shared_ptr<GMCloudFileSystem> GMDatabaseAndSyncManagerCloudSync::makeCloudFileSystem()
{
    const int type = syncBackendType();
    // A factory that has been set replaces every built-in back end, whatever the type. Without
    // one, a type that has no case below yields null.
    if (m_fileSystemFactory)
        return m_fileSystemFactory(type);
    switch (GMSyncBackendType(type)) {
    case GMSyncBackendType::Folder:
        GMDataLogVerbose(QStringLiteral("Create folder sync file system"));
        // Path, address and credentials are read when the file system is made. A later change to
        // them takes effect only once reset has dropped the present file system and a new
        // registration builds another.
        return GMSyncFileSystems::makeFolderFileSystem(defaults().stringForKey(kGMSyncFolderPathKey));
    case GMSyncBackendType::Dropbox:
        GMDataLogVerbose(QStringLiteral("Create Dropbox sync file system"));
        return std::make_shared<GMSyncDropboxFileSystem>(GMDropboxClient::authorizedClient());
    case GMSyncBackendType::WebDAV:
        GMDataLogVerbose(QStringLiteral("Create WebDAV sync file system"));
        return GMSyncFileSystems::makeWebDAVFileSystem(QUrl(defaults().stringForKey(kGMSyncWebDAVURLKey)),
                                                       GMSyncCredentials::webDAV());
    case GMSyncBackendType::NearbyPeers:
        GMDataLogVerbose(QStringLiteral("Create Multipeer sync file system"));
        return makeMultipeerFileSystem();
    default:
        return {};
    }
}

std::shared_ptr<GMCloudFileSystem> GMDatabaseAndSyncManagerCloudSync::makeMultipeerFileSystem()
{
    // The peer manager is kept between calls, so asking again returns the same file system instead
    // of starting a second peer connection.
    if (m_multipeerManager && m_multipeerManager->multipeerCloudFileSystem())
        return m_multipeerManager->multipeerCloudFileSystem();
    GMError error;
    const GMPeerIdentity identity =
        GMPeerIdentity::loadOrCreate(applicationDirectoryURL().toLocalFile(), &error);
    // Peers cannot be addressed without an identity, so no manager is created and the caller gets
    // null.
    if (!identity.isValid()) {
        GMDataLogError(QStringLiteral("No identity for nearby computers: %1").arg(error.description()));
        return {};
    }
    m_multipeerManager = new GMDatabaseMultipeerManager(identity, this);
    auto fileSystem = std::make_shared<GMSyncMultipeerFileSystem>(
        QDir(applicationCachesDirectory()).filePath(QStringLiteral("Glossmere/Multipeer")),
        m_multipeerManager);
    // The file system is shared with the engine and can outlive this manager, so its callback
    // holds a guarded pointer instead of this.
    QPointer<GMDatabaseAndSyncManagerCloudSync> self(this);
    fileSystem->setDidImportFiles([self] {
        if (self)
            self->didImportFiles();
    });
    // The file system is handed over before start, so the peer manager already has it when the
    // first peer is met.
    m_multipeerManager->setMultipeerCloudFileSystem(fileSystem);
    m_multipeerManager->start();
    emit multipeerManagerChanged();
    return fileSystem;
}

void GMDatabaseAndSyncManagerCloudSync::registerSyncManager(const ErrorHandler &handler)
{
    // Registration may be called repeatedly: it builds what is missing and ends in a
    // synchronisation. The early exits are a back end that this platform lacks and a Dropbox
    // account that is not linked yet.
    const int type = syncBackendType();
    if (type == int(GMSyncBackendType::DatabaseService)) {
        // No such service on this platform (yet): the unavailable state, as without an account.
        GMLog::plain(QStringLiteral("[info] not registering sync manager as %1 is not available here")
                         .arg(GMSyncBackendTypeAsString(type)));
        setSyncState(1);
        callHandler(handler, GMError(GMDatabaseAndSyncManagerErrorDomain, -1,
                                     QStringLiteral("iCloud seems disabled")));
        return;
    }
    if (type == int(GMSyncBackendType::Dropbox) && !isDropboxLinked()) {
        // Linking waits for the user in the browser, so registration stops here and is called
        // again from the completion. By then the authorised client is set, and the second pass
        // gets beyond this test.
        requestDropboxLink([this, handler](const GMError &error) {
            // Switched off or to another back end meanwhile: nothing left to register.
            if (!isSyncEnabled() || syncBackendType() != int(GMSyncBackendType::Dropbox)) {
                callHandler(handler, GMError());
                return;
            }
            if (error.isValid())
                failDropboxRegistration(handler, error);
            else
                registerSyncManager(handler);
        });
        return;
    }
    const QUrl storeURL = applicationDatabaseFileURL();
    const QUrl modelURL = managedObjectModelURL();
    // Both file systems are made and dropped together. The engine works on the zip wrapper; the
    // plain one is kept because the byte count and the later setting of a Dropbox client need it
    // directly.
    if (!m_cloudFileSystem && !m_zipFileSystem) {
        m_cloudFileSystem = makeCloudFileSystem();
        m_zipFileSystem = GMSyncEngine::makeZipFileSystem(m_cloudFileSystem);
        if (m_cloudFileSystem && m_cloudFileSystem->reportsBytesRemainingToDownload())
            setBytesToDownload(quint64(m_cloudFileSystem->bytesRemainingToDownload()));
    }
    // The engine is created once per registration, and connections and observers are added in the
    // same branch. A second call skips it, so no notification is handled twice.
    if (!m_syncEngine) {
        if (m_dataSetFactory)
            m_syncEngine = m_dataSetFactory(kGMSyncDataSetIdentifier, storeURL, modelURL, m_zipFileSystem);
        else
            m_syncEngine = GMSyncEngine::makeDataSet(kGMSyncDataSetIdentifier, storeURL, modelURL,
                                                     m_zipFileSystem, persistentStoreCoordinator());
        m_syncEngine->setDelegate(this);
        // The connections are collected so that reset can cut exactly these and leave other
        // listeners of the manager alone.
        m_engineConnections << connect(m_syncEngine.get(), &GMSyncDataSetInterface::currentActivityChanged,
                                       this, &GMDatabaseAndSyncManagerCloudSync::activityChanged);
        m_engineConnections << connect(m_syncEngine.get(), &GMSyncDataSetInterface::activityProgressChanged,
                                       this, [this](float progress) { setSyncProgress(progress); });
        GMSyncEngine::setLogCallback(GMSyncEngineLogCallbackFunction);
        GMNotificationCenter &center = GMNotificationCenter::defaultCenter();
        // The engine is passed as the sender to observe, which limits these observers to
        // notifications about this data set.
        const QObject *engine = m_syncEngine.get();
        center.addObserver(this, GMSyncDataSetDidSaveMonitoredContextNotification, engine,
                           [this](const GMNotification &n) { didSaveMonitoredManagedObjectContext(n); });
        center.addObserver(this, GMSyncCloudFileSystemDidDownloadFilesNotification, engine,
                           [this](const GMNotification &n) { cloudDataDidDownload(n); });
        center.addObserver(this, GMSyncDataSetDidBeginActivityNotification, engine,
                           [this](const GMNotification &n) { didBeginActivityNotification(n); });
        center.addObserver(this, GMSyncDataSetWillEndActivityNotification, engine,
                           [this](const GMNotification &n) { willEndActivityNotification(n); });
        center.addObserver(this, GMSyncDataSetDidMakeProgressNotification, engine,
                           [this](const GMNotification &n) { didMakeProgressWithActivity(n); });
    }
    // From here the handler belongs to the first synchronisation: it hears the outcome of
    // attaching if the store is not attached yet, otherwise that of a merge.
    synchronizeWithCompletion(handler);
}

// One synchronisation

bool GMDatabaseAndSyncManagerCloudSync::engineIsBusy() const
{
    return m_syncEngine && (m_syncEngine->isMerging() || m_syncEngine->isAttaching());
}

bool GMDatabaseAndSyncManagerCloudSync::canRetryingFixThisError(const GMError &error)
{
    // As the table of key suffixes names them, these are an unregistered store, a save during a
    // merge, an incomplete multipart file, a file coordinator timeout and a network error. Other
    // codes, such as 1003 for a failed authentication, are reported without another try.
    switch (error.code()) {
    case 205:
    case 207:
    case 212:
    case 106:
    case 1000:
        return true;
    default:
        return false;
    }
}

bool GMDatabaseAndSyncManagerCloudSync::scheduleRetry(const std::function<void()> &action)
{
    // False means that the tries are used up and nothing was scheduled, so the caller has to
    // report the error itself.
    if (m_retryTries >= kRetryMaximumTries)
        return false;
    // The delay doubles with each try already made and is capped at the maximum. After two tries
    // the loop runs twice, giving four times the first delay unless the cap is lower.
    int delay = kRetryFirstDelay;
    for (int i = 0; i < m_retryTries && delay < kRetryMaximumDelay; ++i)
        delay = std::min(delay * 2, kRetryMaximumDelay);
    ++m_retryTries;
    // There is one retry at a time: a new one replaces the one still waiting.
    scheduler()->cancel(m_retry);
    m_retry = scheduler()->schedule(delay, action);
    return true;
}

void GMDatabaseAndSyncManagerCloudSync::synchronizeWithCompletion(const ErrorHandler &completion)
{
    // A request from outside starts the tries afresh; a pending retry is replaced by it.
    if (m_scheduler)
        m_scheduler->cancel(m_retry);
    m_retry = 0;
    m_retryTries = 0;
    // Retries call synchronize directly rather than this method. Coming through here would set the
    // count back to zero each time, and they would never run out.
    synchronize(completion);
}

void GMDatabaseAndSyncManagerCloudSync::synchronizeNow()
{
    // With the switch on but no engine, registering is enough, since it ends in a synchronisation.
    // While the engine works, the request is only noted and carried out after the current run.
    if (!isSyncEnabled())
        return;
    if (!m_syncEngine) {
        registerSyncManager({});
        return;
    }
    if (engineIsBusy()) {
        m_syncRequested = true;
        return;
    }
    synchronizeWithCompletion({});
}

void GMDatabaseAndSyncManagerCloudSync::synchronizeAgainIfRequested()
{
    // A non-zero m_syncAgain means that a run is already scheduled. The end of a merge and the
    // change to idle both arrive here, and this keeps them from starting two.
    if (!m_syncRequested || m_syncAgain)
        return;
    // On a later turn: the data set is still inside its own completion.
    m_syncAgain = scheduler()->schedule(0, [this] {
        m_syncAgain = 0;
        // Things may have changed by the time this turn comes. On these early returns the request
        // flag stays set, so the next finished activity can pick it up; it is cleared only just
        // before the synchronisation starts.
        if (!m_syncRequested || !m_syncEngine || !m_syncEngine->isAttached())
            return;
        if (engineIsBusy())
            return;
        m_syncRequested = false;
        synchronizeWithCompletion({});
    });
}

void GMDatabaseAndSyncManagerCloudSync::synchronize(const ErrorHandler &completion)
{
    // Asks for local changes to be saved so that they can be sent. The flush is coalesced and does
    // not complete here, and while the engine is busy it is put off by the override below.
    flushUnsavedChanges();
    // A skipped synchronisation reports no error, so success does not prove that a merge ran.
    // Callers that must not lose their request set m_syncRequested instead.
    if (!m_syncEngine || engineIsBusy()) {
        GMDataLogVerbose(QStringLiteral("Already merging or leeching -> skip."));
        callHandler(completion, GMError());
        return;
    }
    if (m_syncEngine->isAttached()) {
        m_syncEngine->merge([this, completion](const GMError &error) {
            // Runs on every way out of this completion, after the caller's handler, so a request
            // that was noted during the merge is taken up after failures as well.
            const auto again = qScopeGuard([this] { synchronizeAgainIfRequested(); });
            if (error.code() == int(GMSyncErrorCode::SyncDataWasReset)) {
                // The engine detaches the store next and tells so; that switches sync off.
                GMDataLogError(QStringLiteral("Error merging: %1").arg(error.description()));
                callHandler(completion, readableErrorFromError(error));
                return;
            }
            if (error.isValid()) {
                GMDataLogError(QStringLiteral("Error merging: %1").arg(error.description()));
                m_currentSyncActivity = 0;
                m_currentSyncPhase = 0;
                setSyncProgress(0.0f);
                // Whether a retry was scheduled or the tries are used up, the handler hears no
                // error here; the state and the error list carry the news. The retry gets an empty
                // completion because this one has already been called.
                if (canRetryingFixThisError(error)) {
                    if (scheduleRetry([this] { synchronize({}); })) {
                        setSyncState(6);
                    } else {
                        // No retry is coming: the error is the state until the next try.
                        setSyncState(-1);
                        appendMergeError(readableErrorFromError(error));
                    }
                    callHandler(completion, GMError());
                    return;
                }
                setSyncState(-1);
                // The handler gets one readable error, while the list receives an entry for each
                // detailed error when there are any.
                const GMError readable = readableErrorFromError(error);
                appendReadableErrors(error);
                callHandler(completion, readable);
                return;
            }
            // A success gives later failures the full number of retries again. Connected peers are
            // offered the files after the merge, when its results have been written.
            m_retryTries = 0;
            setLastSyncDate(GMClock::now());
            if (m_multipeerManager)
                m_multipeerManager->syncFilesWithAllPeers();
            setSyncProgress(0.0f);
            setSyncState(4);
            m_currentSyncActivity = 0;
            m_currentSyncPhase = 0;
            callHandler(completion, GMError());
        });
        return;
    }
    m_syncEngine->attach([this, completion](const GMError &error) {
        if (!error.isValid()) {
            // Attached to a data set that others have filled: their changes come in now, not
            // only after a save of this library.
            m_retryTries = 0;
            // Attaching does not merge, so a merge is requested for a later turn. The completion
            // is called for the attach alone and does not wait for that merge.
            m_syncRequested = true;
            synchronizeAgainIfRequested();
            callHandler(completion, error);
            return;
        }
        // Unlike after a merge, the completion has not been called yet and travels with the retry.
        // It is answered when a later try succeeds, fails for good or is skipped.
        if (canRetryingFixThisError(error)) {
            // Not at once: with the network down the same error would come straight back.
            if (scheduleRetry([this, completion] { synchronize(completion); })) {
                setSyncState(6);
                return;
            }
        }
        GMDataLogError(QStringLiteral("Error leeching: %1").arg(error.description()));
        // A first attaching that fails (a wrong password) must not read as up to date.
        setSyncState(-1);
        m_currentSyncActivity = 0;
        m_currentSyncPhase = 0;
        setSyncProgress(0.0f);
        appendReadableErrors(error);
        callHandler(completion, error);
    });
}

void GMDatabaseAndSyncManagerCloudSync::resetSyncData(const ErrorHandler &handler)
{
    // Wraps the handler so that the removal can call it without a test, even when the caller
    // passed none.
    const auto done = [handler](const GMError &error) { callHandler(handler, error); };
    // Also before any registration of this run: the cloud data is there all the same.
    std::shared_ptr<GMCloudFileSystem> fileSystem = m_cloudFileSystem;
    // The peers' mirror needs no peer connection to be emptied: none is started for it.
    if (!fileSystem && syncBackendType() == int(GMSyncBackendType::NearbyPeers) && !m_fileSystemFactory)
        fileSystem = std::make_shared<GMSyncMultipeerFileSystem>(
            QDir(applicationCachesDirectory()).filePath(QStringLiteral("Glossmere/Multipeer")), nullptr);
    // For nearby peers makeCloudFileSystem would start the peer manager, which is why the mirror
    // is opened without a connection above. Other back ends, and a factory that has been set, come
    // this way.
    if (!fileSystem)
        fileSystem = makeCloudFileSystem();
    // A replacement removal receives the plain file system, while the engine's own needs the zip
    // wrapper through which the data was written. An existing wrapper is reused.
    if (m_removeDataSet)
        m_removeDataSet(kGMSyncDataSetIdentifier, fileSystem, done);
    else
        GMSyncEngine::removeDataSet(
            kGMSyncDataSetIdentifier,
            m_zipFileSystem ? m_zipFileSystem : GMSyncEngine::makeZipFileSystem(fileSystem), done);
}

void GMDatabaseAndSyncManagerCloudSync::cancelMerge(const Completion &completion)
{
    // Unlike the handlers elsewhere, completion is called without a test and must not be empty.
    // With nothing running it is called at once, without an error.
    if (!m_syncEngine) {
        completion(GMError());
        return;
    }
    if (m_syncEngine->isMerging()) {
        // The engine may have been let go of before the answer comes, so it is tested again. If an
        // attach is running by then, it is cancelled too and its result replaces that of the
        // merge.
        m_syncEngine->cancelMerge([this, completion](const GMError &error) {
            if (m_syncEngine && m_syncEngine->isAttaching())
                m_syncEngine->cancelLeech(completion);
            else
                completion(error);
        });
        return;
    }
    if (m_syncEngine->isAttaching()) {
        m_syncEngine->cancelLeech(completion);
        return;
    }
    completion(GMError());
}

void GMDatabaseAndSyncManagerCloudSync::retrieveCloudDataWithCompletion(
    const std::function<void(bool, const GMError &)> &completion)
{
    if (!m_syncEngine) {
        if (completion)
            completion(false, GMError());
        return;
    }
    // The flag handed to the completion tells whether fetching took more than five seconds: 6200
    // ms gives true, exactly 5000 ms gives false. Without an engine the answer is false and no
    // error.
    const QDateTime start = GMClock::now();
    m_syncEngine->mergeWithOption(4, [completion, start](const GMError &error) {
        if (completion)
            completion(start.msecsTo(GMClock::now()) > 5000, error);
    });
}

// Merged changes and detachment

void GMDatabaseAndSyncManagerCloudSync::dataSetDidSaveMergedChanges(GMSyncDataSetInterface *dataSet,
                                                                    const GMNotification &saveNotification)
{
    Q_UNUSED(dataSet)
    GMManagedObjectContext *context = managedObjectContext();
    // Copied because the work below is queued and runs after the notification has gone. With the
    // context as receiver, the call runs in its thread and is dropped if the context is destroyed
    // first.
    const QVariantMap userInfo = saveNotification.userInfo;
    // Merged changes never become steps the user could undo.
    QMetaObject::invokeMethod(
        context,
        [context, userInfo] {
            // Processing pending changes first lets the user's own edits be registered for undo
            // while that is still on. The second call, after the merge, handles the merged changes
            // before registration is turned on again.
            context->processPendingChanges();
            GMUndoManager *undo = context->undoManager();
            if (undo)
                undo->disableUndoRegistration();
            context->mergeChangesFromContextDidSaveUserInfo(userInfo);
            context->processPendingChanges();
            if (undo)
                undo->enableUndoRegistration();
        },
        Qt::QueuedConnection);
}

QStringList
GMDatabaseAndSyncManagerCloudSync::globalIdentifiersForManagedObjects(GMSyncDataSetInterface *dataSet,
                                                                      const QList<KZManagedObject *> &objects)
{
    // The result has one entry per object in the same order, so identifiers and objects match by
    // position. An object without a value contributes an empty string rather than being left out.
    Q_UNUSED(dataSet)
    QStringList identifiers;
    identifiers.reserve(objects.size());
    for (KZManagedObject *object : objects)
        identifiers.append(object->value(QStringLiteral("syncGlobalID")).toString());
    return identifiers;
}

bool GMDatabaseAndSyncManagerCloudSync::shouldSaveMergedChanges(GMSyncDataSetInterface *dataSet,
                                                                GMManagedObjectContext *context,
                                                                GMManagedObjectContext *repairContext)
{
    // Merged changes are accepted as they are; neither context is examined or altered here.
    Q_UNUSED(dataSet)
    Q_UNUSED(context)
    Q_UNUSED(repairContext)
    return true;
}

void GMDatabaseAndSyncManagerCloudSync::dataSetDidDetachWithError(GMSyncDataSetInterface *dataSet,
                                                                  const GMError &error)
{
    Q_UNUSED(dataSet)
    if (error.code() == 206 || error.code() == 207) {
        // The local save got in the way of an attach or a merge, which says nothing against the
        // cloud data. The switch stays on, and synchronizeWithCompletion tries again with a fresh
        // count of retries.
        GMDataLogDebug(QStringLiteral("Save during leech/merge: just retry"));
        synchronizeWithCompletion({});
        return;
    }
    // The data set goes; this runs from inside it, so it is let go of on a later turn.
    reset();
    // An empty date removes the stored one. The switch is cleared before its signal, so a listener
    // that asks isSyncEnabled in response already gets false.
    setLastSyncDate({});
    defaults().setBool(false, kGMSyncToICloudEnabled);
    emit syncEnabledChanged();
    setSyncState(-1);
    m_currentSyncActivity = 0;
    m_currentSyncPhase = 0;
    setSyncProgress(0.0f);
    const GMError readable = readableErrorFromError(error);
    GMDataLogError(QStringLiteral("Store did deleech with error: %1").arg(readable.description()));
    // The error goes into the list before the notification is posted, so an observer that looks at
    // the list finds it there.
    appendMergeError(readable);
    GMNotificationCenter::defaultCenter().post(
        kGMDatabaseSyncDidFailToRegister, this,
        {{GMError::UnderlyingErrorKey, QVariant::fromValue(readable)}});
}

// Synchronisation after a save, a download or a peer import

void GMDatabaseAndSyncManagerCloudSync::didSaveMonitoredManagedObjectContext(
    const GMNotification &notification)
{
    Q_UNUSED(notification)
    scheduler()->cancel(m_syncForDidSave);
    // Each save restarts the wait, so a burst leads to one synchronisation. Saves at 0, 2000 and
    // 4000 on the scheduler's clock give a single run at 9000.
    m_syncForDidSave = scheduler()->schedule(kSyncAfterSaveDelay, [this] {
        m_syncForDidSave = 0;
        synchronizeForDidSave();
    });
}

void GMDatabaseAndSyncManagerCloudSync::synchronizeForDidSave()
{
    QPointer<GMDatabaseAndSyncManagerCloudSync> self(this);
    // Peers are told whatever the outcome, since the error is not looked at. The guarded pointer
    // is needed because the completion can come after the manager has gone.
    synchronizeWithCompletion([self](const GMError &) {
        if (self && self->m_multipeerManager)
            self->m_multipeerManager->sendNotificationOfNewlyAvailableDataToAllPeers();
    });
}

void GMDatabaseAndSyncManagerCloudSync::cloudDataDidDownload(const GMNotification &notification)
{
    Q_UNUSED(notification)
    if (engineIsBusy()) {
        // Synchronising now would be skipped as busy and the downloaded files would wait for some
        // later trigger. The flag brings a further merge after the current one.
        m_syncRequested = true;
        return;
    }
    synchronizeWithCompletion([](const GMError &error) {
        if (error.isValid())
            GMDataLogError(QStringLiteral("Sync with completion failed: %1").arg(error.description()));
    });
}

void GMDatabaseAndSyncManagerCloudSync::didImportFiles()
{
    // Files that arrive while a merge runs are merged after it, not dropped.
    if (engineIsBusy()) {
        m_syncRequested = true;
        return;
    }
    synchronizeWithCompletion({});
}

// Activity tracking

void GMDatabaseAndSyncManagerCloudSync::didBeginActivityNotification(const GMNotification &notification)
{
    // Posted before the new activity is stored, so an observer that asks for the current phase at
    // this moment still gets the earlier activity.
    GMNotificationCenter::defaultCenter().post(kGMDatabaseSyncDidBeginSyncing, this);
    m_currentSyncActivity = notification.userInfo.value(GMSyncActivityKey).toULongLong();
}

void GMDatabaseAndSyncManagerCloudSync::willEndActivityNotification(const GMNotification &notification)
{
    Q_UNUSED(notification)
    GMNotificationCenter::defaultCenter().post(kGMDatabaseSyncDidFinishSyncing, this);
    // Clearing the activity matters for the status text, which looks at the state in more detail
    // once no activity is running.
    m_currentSyncActivity = 0;
    setSyncState(4);
    setSyncProgress(0.0f);
}

void GMDatabaseAndSyncManagerCloudSync::didMakeProgressWithActivity(const GMNotification &notification)
{
    const QVariant phase = notification.userInfo.value(GMSyncPhaseKey);
    // Progress within the same phase is dropped, so the log line and the signal come once per
    // change of phase rather than with every report.
    if (!phase.isValid() || phase.toULongLong() == m_currentSyncPhase)
        return;
    const QVariant activity = notification.userInfo.value(GMSyncActivityKey);
    // Activity and phase are both updated before the description is read, because it is put
    // together from the two. A report without an activity leaves the stored one alone.
    if (activity.isValid())
        m_currentSyncActivity = activity.toULongLong();
    m_currentSyncPhase = phase.toULongLong();
    GMDataLogInfo(descriptionOfCurrentPhase());
    emit descriptionOfCurrentPhaseChanged();
}

void GMDatabaseAndSyncManagerCloudSync::activityChanged(quint64 activity)
{
    // Activity 0 means that the engine has become idle, a second point besides the end of a merge
    // at which a noted request can start. Any other number sets the working state.
    if (activity == 0) {
        m_currentSyncActivity = 0;
        setSyncState(4);
        setSyncProgress(0.0f);
        synchronizeAgainIfRequested();
    } else {
        setSyncState(5);
    }
    GMDataLogInfo(QStringLiteral("activity: %1").arg(descriptionOfActivity(qint64(activity))));
}

// Saving while the engine works

void GMDatabaseAndSyncManagerCloudSync::save()
{
    // A save while the engine attaches or merges can make that work fail, which the error table
    // lists as codes 206 and 207. The save is tried again after each delay until the engine is
    // idle, with one deferred save waiting at a time.
    if (engineIsBusy()) {
        scheduler()->cancel(m_deferredSave);
        m_deferredSave = scheduler()->schedule(kDeferredSaveDelay, [this] {
            m_deferredSave = 0;
            save();
        });
        return;
    }
    GMDatabaseAndSyncManager::save();
}

void GMDatabaseAndSyncManagerCloudSync::flushUnsavedChanges()
{
    if (engineIsBusy()) {
        // A flush that the base class has already timed would otherwise fire in the middle of the
        // merge.
        cancelPendingFlush();
        // Each deferred request looks again when it fires; earlier ones are not cancelled.
        scheduler()->schedule(kDeferredFlushDelay, [this] { flushUnsavedChanges(); });
        return;
    }
    GMDatabaseAndSyncManager::flushUnsavedChanges();
}

// Deregistration and reset

void GMDatabaseAndSyncManagerCloudSync::deregisterSyncManager(const ErrorHandler &handler)
{
    // An attached store has to be detached first, and the handler is answered after that and after
    // reset. An unattached one needs no answer from the engine, so reset and handler follow
    // immediately.
    if (m_syncEngine && m_syncEngine->isAttached()) {
        m_syncEngine->detach([this, handler](const GMError &error) {
            setLastSyncDate({});
            // The data set answers from inside itself; it goes on a later turn.
            QMetaObject::invokeMethod(
                this,
                [this, handler, error] {
                    // Reset runs whether or not detaching succeeded; the handler gets the error
                    // afterwards in readable form.
                    reset();
                    callHandler(handler, readableErrorFromError(error));
                },
                Qt::QueuedConnection);
        });
        return;
    }
    setLastSyncDate({});
    reset();
    callHandler(handler, GMError());
}

void GMDatabaseAndSyncManagerCloudSync::reset()
{
    if (m_multipeerManager) {
        // The peers go first, so that no further files are imported while the engine is taken
        // apart. Deletion is deferred because a call from the peer manager may still be on the
        // stack.
        m_multipeerManager->stop();
        if (const auto fileSystem = m_multipeerManager->multipeerCloudFileSystem()) {
            // The engine's worker may still hold the file system; it no longer reaches peers.
            fileSystem->setConnection(nullptr);
            fileSystem->removeAllFiles();
        }
        m_multipeerManager->deleteLater();
        m_multipeerManager = nullptr;
        emit multipeerManagerChanged();
    }
    if (m_syncEngine) {
        GMNotificationCenter &center = GMNotificationCenter::defaultCenter();
        // Removed by name, so the list must match the notifications observed in
        // registerSyncManager. One that is left out would keep its observer beyond the engine.
        for (const QString &name :
             {GMSyncDataSetDidSaveMonitoredContextNotification,
              GMSyncCloudFileSystemDidDownloadFilesNotification, GMSyncDataSetDidBeginActivityNotification,
              GMSyncDataSetWillEndActivityNotification, GMSyncDataSetDidMakeProgressNotification})
            center.removeObserver(this, name);
        for (const QMetaObject::Connection &connection : std::as_const(m_engineConnections))
            disconnect(connection);
        m_engineConnections.clear();
        // Without a delegate, nothing that dismantle sets off can come back into this manager, for
        // instance as another detachment that would call reset again.
        m_syncEngine->setDelegate(nullptr);
        m_syncEngine->dismantle();
        // Dropped on a later turn: reset can be reached from inside the data set's own call.
        delete m_retiredEngine.data();
        // One retired engine is remembered at a time, which is why an earlier one still waiting is
        // deleted above. Releasing it empties m_syncEngine at once, so the rest of the class sees
        // no engine from here on.
        m_retiredEngine = m_syncEngine.release();
        m_retiredEngine->deleteLater();
    }
    // Dropped after the engine that uses them. Registration builds file systems only when both are
    // empty, so this is what lets a newly chosen back end take effect.
    m_cloudFileSystem.reset();
    m_zipFileSystem.reset();
    if (GMDropboxClient::authorizedClient()) {
        GMDropboxClient::unlink();
        emit dropboxLinkChanged();
    }
}

// The Dropbox link

bool GMDatabaseAndSyncManagerCloudSync::isDropboxLinked() const
{
    // Linked means that an authorised client is set for the whole process, not that the service
    // has been asked.
    return bool(GMDropboxClient::authorizedClient());
}

void GMDatabaseAndSyncManagerCloudSync::requestDropboxLink(const ErrorHandler &completion)
{
    // With an account already linked, the answer is still queued, so the completion does not run
    // before requestDropboxLink has returned.
    if (isDropboxLinked()) {
        QMetaObject::invokeMethod(
            this, [this, completion] { callHandler(completion, GMError()); }, Qt::QueuedConnection);
        return;
    }
    // A request still pending is dropped: its completion is never called.
    m_dropboxLinkSessionCompletion = completion ? completion : [](const GMError &) {};
    authorizeDropbox();
}

void GMDatabaseAndSyncManagerCloudSync::authorizeDropbox()
{
    const QString appKey = GMDropboxClient::appKey();
    // Replaces an authorisation that is still under way, which ends with its object.
    m_dropboxAuthorization = std::make_unique<GMDropboxAuthorization>();
    GMError error;
    // An empty page stands for both ways to fail: no app key, or a start that reported an error.
    // The two are told apart again below to choose the message.
    const QUrl page = appKey.isEmpty()
                          ? QUrl()
                          : m_dropboxAuthorization->start(
                                appKey, GMDropboxEndpoints::fromDefaults(),
                                [this](const QUrl &redirect) { handleDropboxRedirectURL(redirect); }, &error);
    if (page.isEmpty()) {
        m_dropboxAuthorization.reset();
        const GMError failure =
            appKey.isEmpty()
                ? GMError(
                      GMSyncEngineErrorDomain, int(GMSyncErrorCode::AuthenticationFailure),
                      GMLocalizedString("No Dropbox app key is set, so no Dropbox account can be linked. Set "
                                        "the key of your Dropbox app as the setting DropboxAppKey."))
                : error;
        GMDataLogError(QStringLiteral("The Dropbox authorisation could not start: %1")
                           .arg(appKey.isEmpty()
                                    ? QStringLiteral("no app key")
                                    : error.userInfo().value(GMError::FailureReasonKey).toString()));
        // Queued, so that the failure arrives after requestDropboxLink has returned. The stored
        // completion is taken out before it is called, so that a new request made inside it can
        // store its own.
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                if (const ErrorHandler pending = std::exchange(m_dropboxLinkSessionCompletion, {}))
                    pending(failure);
            },
            Qt::QueuedConnection);
        return;
    }
    GMDataLogInfo(QStringLiteral("Opening the Dropbox authorisation in the browser"));
    // The page is shown by whoever set the presenter. The stored completion then waits for the
    // redirect.
    if (m_dropboxPresenter)
        m_dropboxPresenter(page);
}

bool GMDatabaseAndSyncManagerCloudSync::handleDropboxRedirectURL(const QUrl &url)
{
    // The result may arrive after the manager has been destroyed, so the callback checks a guarded
    // pointer before touching any member.
    QPointer<GMDatabaseAndSyncManagerCloudSync> guard(this);
    const auto finish = [guard](const GMDropboxAuthorization::Result &result) {
        if (!guard)
            return;
        if (result.success) {
            // The client must be set before the signal and the completion, because
            // registerSyncManager tests isDropboxLinked when it runs again. A Dropbox file system
            // made earlier without a client receives it too.
            GMDropboxClient::setAuthorizedClient(result.client);
            if (auto *dropbox = dynamic_cast<GMSyncDropboxFileSystem *>(guard->m_cloudFileSystem.get());
                dropbox && !dropbox->client())
                dropbox->setClient(result.client);
            GMDataLogInfo(QStringLiteral("The Dropbox account is linked"));
            emit guard->dropboxLinkChanged();
        } else {
            GMDataLogInfo(QStringLiteral("The Dropbox account was not linked: %1").arg(result.reason));
        }
        const GMError error =
            result.success ? GMError() : GMSyncError(GMSyncErrorCode::AuthenticationFailure);
        // Queued because the completion may ask for a new link, which replaces the authorisation
        // object that could still be calling this. If the manager is destroyed first, Qt drops the
        // call.
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, error] {
                if (const ErrorHandler pending = std::exchange(guard->m_dropboxLinkSessionCompletion, {}))
                    pending(error);
            },
            Qt::QueuedConnection);
    };
    emit dropboxRedirectReceived();
    if (m_dropboxAuthorization)
        m_dropboxAuthorization->handleRedirect(url, finish);
    else
        finish({false, {}, QStringLiteral("no authorisation is under way")});
    return true;
}

void GMDatabaseAndSyncManagerCloudSync::unlinkDropbox(const ErrorHandler &handler)
{
    // Switching off detaches the store and ends in reset, which also unlinks the account and sends
    // the signal. Unlinking first would take the client away from a detachment that may still need
    // it.
    if (isSyncEnabled() && syncBackendType() == int(GMSyncBackendType::Dropbox)) {
        setSyncEnabled(false, handler);
        return;
    }
    GMDropboxClient::unlink();
    emit dropboxLinkChanged();
    callHandler(handler, GMError());
}

void GMDatabaseAndSyncManagerCloudSync::failDropboxRegistration(const ErrorHandler &handler,
                                                                const GMError &error)
{
    // No account to synchronise with: off, so that the next launch does not open the browser again.
    const GMError readable = readableErrorFromError(error);
    GMDataLogError(QStringLiteral("Dropbox link failed: %1").arg(readable.description()));
    // Written directly instead of through setSyncEnabled, which would go through cancelling and
    // deregistration. It comes before the signal so that listeners read the new value.
    defaults().setBool(false, kGMSyncToICloudEnabled);
    setSyncState(-1);
    appendMergeError(readable);
    emit syncEnabledChanged();
    callHandler(handler, readable);
}

// Dates, errors, log level

QDateTime GMDatabaseAndSyncManagerCloudSync::lastSyncDate() const
{
    // An invalid date means that no successful merge is on record, be it before the first one or
    // after a detachment removed it.
    const QVariant value = defaults().objectForKey(kGMDatabaseAndSyncManagerLastUpdateDateKey);
    return value.isValid() ? value.toDateTime() : QDateTime();
}

void GMDatabaseAndSyncManagerCloudSync::setLastSyncDate(const QDateTime &date)
{
    // An invalid date deletes the entry instead of storing an empty value, which lastSyncDate then
    // reads as never.
    if (date.isValid())
        defaults().setObject(date, kGMDatabaseAndSyncManagerLastUpdateDateKey);
    else
        defaults().removeObjectForKey(kGMDatabaseAndSyncManagerLastUpdateDateKey);
    emit lastSyncDateChanged();
}

void GMDatabaseAndSyncManagerCloudSync::appendMergeError(const GMError &error)
{
    // Trimming comes before adding: with six entries stored, the oldest goes, five remain and the
    // new one makes six again.
    while (m_lastErrors.size() > kKeptErrorsBeforeNewest)
        m_lastErrors.removeFirst();
    QVariantMap userInfo = error.userInfo();
    // The time of recording is added to a copy of the error's information, so that entries in the
    // list can be dated.
    userInfo.insert(kGMSyncGlobalTimestampKey, GMClock::now());
    m_lastErrors.append(GMError(error.domain(), error.code(), QString(), userInfo));
}

void GMDatabaseAndSyncManagerCloudSync::appendReadableErrors(const GMError &error)
{
    // Each file a merge had to leave out is told apart.
    const QList<GMError> detailed = error.detailedErrors();
    // An error without details is recorded itself; otherwise its details stand in for it. Eight
    // details leave the last six in the list, because appendMergeError trims as they are added.
    if (detailed.isEmpty()) {
        appendMergeError(readableErrorFromError(error));
        return;
    }
    for (const GMError &each : detailed)
        appendMergeError(readableErrorFromError(each));
}

quint64 GMDatabaseAndSyncManagerCloudSync::logLevel() const
{
    // The level is held by the engine class, not by this manager, so it can be read and set before
    // any registration.
    return GMSyncEngine::logLevel();
}

void GMDatabaseAndSyncManagerCloudSync::setLogLevel(quint64 level)
{
    GMSyncEngine::setLogLevel(level);
}

// Texts

QString GMDatabaseAndSyncManagerCloudSync::descriptionOfActivity(qint64 activity)
{
    // Untranslated names for logs and diagnostics. Apart from 0 and "unknown", they also serve as
    // parts of localisation keys, so changing a word here calls for the same change in the texts
    // below.
    switch (activity) {
    case 0:
        return QStringLiteral("none");
    case 100:
        return QStringLiteral("leeching");
    case 200:
        return QStringLiteral("deleeching");
    case 300:
        return QStringLiteral("merging");
    default:
        return QStringLiteral("unknown");
    }
}

QString GMDatabaseAndSyncManagerCloudSync::descriptionOfCurrentPhase() const
{
    const QString format = QStringLiteral("%1 : %2");
    // Activity 300 in phase 3 reads "merging : baseline retrieval"; a phase without a row leaves
    // just "merging". An unknown activity gives a null string, which the diagnostics replace with
    // "(unknown)".
    switch (m_currentSyncActivity) {
    case 0:
        return QStringLiteral("none");
    case 100:
        if (const Phase *phase = attachPhase(m_currentSyncPhase))
            return format.arg(QStringLiteral("leeching"), QLatin1String(phase->text));
        return QStringLiteral("leeching");
    case 200:
        return QStringLiteral("deleeching");
    case 300:
        if (const Phase *phase = mergePhase(m_currentSyncPhase))
            return format.arg(QStringLiteral("merging"), QLatin1String(phase->text));
        return QStringLiteral("merging");
    default:
        return {};
    }
}

QString GMDatabaseAndSyncManagerCloudSync::localizedDescriptionOfCurrentPhase() const
{
    // An error comes before everything else, so it stays visible while the engine is idle and is
    // not covered by a neutral text.
    if (syncState() == -1)
        return withCredentialsNote(engineText(QStringLiteral("GMDatabaseSyncStateError")));
    // Between activities the state tells more than "none": off, waiting for a retry.
    if (m_currentSyncActivity == 0) {
        // The order matters: switching off is tested first because the stored switch may be on or
        // off during it, and a switch that is off then outranks the unavailable, retry and
        // undetermined states. States 4 and 5 pass through to the words below.
        if (syncState() == 2)
            return engineText(QStringLiteral("GMDatabaseSyncPhase.deleeching"));
        if (syncState() == 3 || !isSyncEnabled())
            return engineText(QStringLiteral("GMDatabaseSyncStateOff"));
        if (syncState() == 1)
            return engineText(QStringLiteral("GMDatabaseSyncStateUnavailable"));
        if (syncState() == 6)
            return withCredentialsNote(engineText(QStringLiteral("GMDatabaseSyncStateRetryPending")));
        if (syncState() == 0)
            return withCredentialsNote(engineText(QStringLiteral("GMDatabaseSyncStateNotDetermined")));
    }
    QString word;
    switch (m_currentSyncActivity) {
    case 200:
        word = QStringLiteral("deleeching");
        break;
    case 300:
        word = QStringLiteral("merging");
        // Phase 7 gives "merging.integratingEvents", and with the prefix the key
        // "GMDatabaseSyncPhase.merging.integratingEvents". Without a known phase the key ends at
        // the activity.
        if (const Phase *phase = mergePhase(m_currentSyncPhase))
            word = QStringLiteral("%1.%2").arg(word, QLatin1String(phase->keyWord));
        break;
    case 0:
        // Idle does not mean that everything has arrived: a file system that can count its
        // outstanding bytes and reports some makes the text say downloading.
        word = m_cloudFileSystem && m_cloudFileSystem->reportsBytesRemainingToDownload() &&
                       m_cloudFileSystem->bytesRemainingToDownload() != 0
                   ? QStringLiteral("downloading")
                   : QStringLiteral("none");
        break;
    case 100:
        word = QStringLiteral("leeching");
        if (const Phase *phase = attachPhase(m_currentSyncPhase))
            word = QStringLiteral("%1.%2").arg(word, QLatin1String(phase->keyWord));
        break;
    default:
        // The engine reports no other activity; its name keeps the key readable.
        word = descriptionOfActivity(qint64(m_currentSyncActivity));
        break;
    }
    return withCredentialsNote(engineText(QStringLiteral("GMDatabaseSyncPhase.%1").arg(word)));
}

QString GMDatabaseAndSyncManagerCloudSync::withCredentialsNote(const QString &status) const
{
    // The note concerns a WebDAV password held for this session only; other back ends and storages
    // return the text unchanged. The translated sentence must contain %1, where the status is put
    // in.
    if (syncBackendType() != int(GMSyncBackendType::WebDAV) ||
        GMSyncCredentials::webDAVStorage() != GMSyncCredentials::Storage::Session)
        return status;
    return engineText(QStringLiteral("GMDatabaseSyncStatusWithSessionPassword")).arg(status);
}

QString GMDatabaseAndSyncManagerCloudSync::localizableErrorMessageForError(const GMError &error)
{
    // A known code decides the key even when the error has a message: 207 gives
    // "SyncErrorCodeSaveOccurredDuringMerge". For an unknown code the message itself is looked up
    // as a key, and an empty one becomes "SyncErrorCodeUnknown".
    QString message = error.userInfo().value(GMError::DescriptionKey).toString();
    if (message.isEmpty())
        message = QStringLiteral("SyncErrorCodeUnknown");
    const auto suffix = errorKeySuffixes().constFind(error.code());
    const QString key =
        suffix != errorKeySuffixes().constEnd() ? QStringLiteral("SyncErrorCode") + *suffix : message;
    return engineText(key);
}

GMError GMDatabaseAndSyncManagerCloudSync::readableErrorFromError(const GMError &error)
{
    // No error stays no error, so callers can pass results through without testing them. An error
    // that already has a description is returned whole; otherwise a new one is built with the same
    // domain and code, without the other user information.
    if (!error.isValid())
        return {};
    if (!error.userInfo().value(GMError::DescriptionKey).toString().isEmpty())
        return error;
    const QString message = localizableErrorMessageForError(error);
    return GMError(error.domain(), error.code(), message);
}

QVariantMap GMDatabaseAndSyncManagerCloudSync::debugDiagnoseDictionary() const
{
    // Starts from the base class's entries and adds those of the engine. Values are strings, as
    // the base class declares for this dictionary, so a progress of 0.5 appears as "0.500000".
    QVariantMap dictionary = GMDatabaseAndSyncManager::debugDiagnoseDictionary();
    if (m_cloudFileSystem && m_cloudFileSystem->reportsBytesRemainingToDownload())
        dictionary.insert(QStringLiteral("iCloudBytesRemainingToDownload"),
                          QString::number(m_cloudFileSystem->bytesRemainingToDownload()));
    dictionary.insert(QStringLiteral("syncProgress"), QString::asprintf("%f", double(syncProgress())));
    // Without an engine the activity is given as 0 and reads "none", so the entry is present
    // before registration as well.
    dictionary.insert(QStringLiteral("currentActivity"),
                      descriptionOfActivity(m_syncEngine ? qint64(m_syncEngine->currentActivity()) : 0));
    const QString phase = descriptionOfCurrentPhase();
    dictionary.insert(QStringLiteral("currentActivityAndPhase"),
                      phase.isNull() ? QStringLiteral("(unknown)") : phase);
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    dictionary.insert(QStringLiteral("leeched"), flag(m_syncEngine && m_syncEngine->isAttached()));
    dictionary.insert(QStringLiteral("merging"), flag(m_syncEngine && m_syncEngine->isMerging()));
    dictionary.insert(QStringLiteral("leeching"), flag(m_syncEngine && m_syncEngine->isAttaching()));
    // Whether, never what: the token stays in the Secret Service.
    if (syncBackendType() == int(GMSyncBackendType::Dropbox))
        dictionary.insert(QStringLiteral("dropbox"),
                          isDropboxLinked() ? QStringLiteral("linked") : QStringLiteral("not linked"));
    return dictionary;
}
