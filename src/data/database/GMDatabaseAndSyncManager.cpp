/*
 * Owns the library's persistence stack and builds it on demand: the model, then the coordinator
 * with its SQLite store, then the main context with its undo manager. The process-wide instance is
 * created once from a factory, and a routine run at application exit closes its stores. Path
 * methods derive each location from the group container or the application folder. Work reaches
 * the main context through the perform and save families, most of which do nothing to the data
 * until managedObjectContext() has been called once. The synchronisation part keeps state, emits
 * signals and answers its handlers without transferring data.
 */
#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMLibraryReaderPool.h"
#include "interchange/lrnx/LernixAtomicStore.h"
#include "interchange/xml/XordaAtomicStore.h"

#include "archive/LernixNSIndexValueTransformer.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/files/GMFileCoordinator.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/threads/GMRestartableTimer.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GMValueTransformer.h"
#include "model/GMDataModel.h"
#include "model/GMLanguage.h"
#include "model/media/GMExternalFileRemoval.h"
#include "model/media/GMFile.h"
#include "resources/GMBundle.h"
#include "store/GMAtomicStore.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Handed to the flush timer by flushUnsavedChanges(), so that a run of small edits need not cause
// a save each.
constexpr int kCoalescedFlushDelay = 300;
const QString kDatabaseFolderName = QStringLiteral("Database");
const QString kApplicationFolderName = QStringLiteral("Glossmere");
const QString kBackupFolderName = QStringLiteral("Backup.glosm3export");
const QString kCloudStoreFolderName = QStringLiteral("SyncData");
const QString kCloudExternalFolderName = QStringLiteral("ExternalResources");

// State shared by the whole process. The mutex guards the two factories and the instance pointer,
// while instanceOnce alone decides which caller creates the manager.
struct ProcessState
{
    std::mutex mutex;
    std::once_flag instanceOnce;
    GMDatabaseAndSyncManager::ManagerFactory managerClass;
    GMDatabaseAndSyncManager *instance = nullptr;
    GMDatabaseAndSyncManager::ModelProvider modelProvider;
};

ProcessState &processState()
{
    // A function static is built on first use, and by one thread only, so callers don't depend on
    // the initialisation order of globals in other source files.
    static ProcessState state;
    return state;
}

// An empty folder gives an empty URL, which lets "no container" pass through a chain of locations.
// With an empty ubiquitousContainerURL(), cloudStoreURL() is empty and so is
// iCloudExternalResourceURL(). Without the test, the child name would become a path relative to
// the working directory.
QUrl childURL(const QUrl &folder, const QString &name)
{
    if (folder.isEmpty())
        return {};
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}

bool existsAtPath(const QString &path)
{
    // QFileInfo::exists() follows links and answers false for one whose target is gone. Such a
    // link still occupies its name, so it counts as existing here.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// Like the platform's move: never replaces what is at the destination.
bool moveItemAtPath(const QString &from, const QString &to, GMError *error)
{
    // The test is made first because a POSIX rename silently replaces an existing file.
    if (existsAtPath(to)) {
        GMError::set(
            error, QStringLiteral("NSCocoaErrorDomain"), 516,
            QStringLiteral("“%1” could not be moved because an item with the same name already exists.")
                .arg(QFileInfo(from).fileName()),
            {{QStringLiteral("NSFilePath"), from}, {QStringLiteral("NSDestinationFilePath"), to}});
        return false;
    }
    std::error_code code;
    // A rename does not copy between file systems. In that case it fails with an error code, and
    // the item stays at its old path.
    std::filesystem::rename(std::filesystem::path(from.toStdString()),
                            std::filesystem::path(to.toStdString()), code);
    if (code) {
        GMError::set(error, QStringLiteral("NSPOSIXErrorDomain"), code.value(),
                     QStringLiteral("“%1” could not be moved: %2")
                         .arg(QFileInfo(from).fileName(), QString::fromStdString(code.message())),
                     {{QStringLiteral("NSFilePath"), from}, {QStringLiteral("NSDestinationFilePath"), to}});
        return false;
    }
    return true;
}

// Measures the main database file only, without its journal files. A folder that has no database
// file counts as 0, so it loses against any folder with a non-empty one.
qint64 storeFileSize(const QString &databaseFolder)
{
    const QFileInfo info(QDir(databaseFolder).filePath(kGMDatabaseFileName));
    return info.exists() ? info.size() : 0;
}

// Turns a value from an error's user info into log text. A null value becomes "(null)", a nested
// error its own description, and a list of 1 and 2 becomes "(1, 2)".
QString describeValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    if (value.canConvert<GMError>() && value.metaType() == QMetaType::fromType<GMError>())
        return value.value<GMError>().description();
    if (value.metaType().id() == QMetaType::QStringList || value.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &item : value.toList())
            parts << item.toString();
        return QStringLiteral("(%1)").arg(parts.join(QStringLiteral(", ")));
    }
    return value.toString();
}

// Walks nested maps one key at a time. For the keys sourceModel and versionIdentifiers it returns
// map[sourceModel][versionIdentifiers]. A missing key gives an invalid value, which is not a map,
// so the next step ends the walk with an empty result.
QVariant valueAtKeyPath(const QVariantMap &map, const QStringList &keys)
{
    QVariant current = map;
    for (const QString &key : keys) {
        if (current.metaType().id() != QMetaType::QVariantMap)
            return {};
        current = current.toMap().value(key);
    }
    return current;
}

// qAddPostRoutine() takes a plain function without captures, so the manager is found through the
// process state. Its pointer is copied under the lock and the stores are closed after the lock is
// released, which keeps the mutex free during file work.
void closeStoresAtExit()
{
    ProcessState &state = processState();
    GMDatabaseAndSyncManager *manager = nullptr;
    {
        std::lock_guard lock(state.mutex);
        manager = state.instance;
    }
    if (manager)
        manager->closeStores();
}

} // namespace

GMDatabaseAndSyncManager::GMDatabaseAndSyncManager(QObject *parent) : QObject(parent)
{
    // The store types have to be known before a coordinator is asked to open a document of one of
    // them.
    registerStoreClasses();
    GMValueTransformer::setValueTransformer(std::make_shared<LernixNSIndexValueTransformer>(),
                                            QStringLiteral("NSIndexTransformer"));
}

GMDatabaseAndSyncManager::~GMDatabaseAndSyncManager()
{
    // The main context's undo steps end here: outside media they kept go first.
    const bool registeredMedia =
        m_coordinator && GMFile::libraryMedia().storeCoordinator == m_coordinator.get();
    // Done only while the registered library media belong to this coordinator, so destroying one
    // manager leaves another's registration alone. The test needs m_coordinator, hence it is made
    // before anything is torn down.
    if (registeredMedia && m_contextOwner)
        if (const auto removal = GMFile::libraryMediaRemoval())
            removal->ownerWillClose();
    // The context goes before the undo manager it points at, and both before the stores.
    if (m_contextOwner)
        m_contextOwner->setUndoManager(nullptr);
    m_contextOwner.reset();
    // The delegate is this manager, so the link is cut before the undo manager is destroyed.
    if (m_undoManager)
        m_undoManager->setDelegate(nullptr);
    m_undoManager.reset();
    if (registeredMedia)
        GMFile::setLibraryMedia({});
    // The reader pool was built over the coordinator's model and store URL, so it goes before the
    // coordinator.
    m_readers.reset();
    m_coordinator.reset();
}

void GMDatabaseAndSyncManager::registerStoreClasses()
{
    // Static, not a member: registration happens once per process, however many managers are
    // constructed.
    static std::once_flag once;
    std::call_once(once, [] {
        GMAtomicStore::registerStore();
        // The older package and the XML vocabulary open as file documents through their stores.
        LernixAtomicStore::registerStore();
        XordaAtomicStore::registerStore();
    });
}

// Takes effect only until the shared instance exists; a later call is ignored. The last factory
// set before that moment wins over the candidate passed to sharedInstanceWith().
void GMDatabaseAndSyncManager::setManagerClass(ManagerFactory factory)
{
    ProcessState &state = processState();
    std::lock_guard lock(state.mutex);
    if (!state.instance)
        state.managerClass = std::move(factory);
}

GMDatabaseAndSyncManager *GMDatabaseAndSyncManager::sharedInstance()
{
    return sharedInstanceWith([] { return std::make_unique<GMDatabaseAndSyncManager>(); });
}

// The first caller creates the manager, and callers arriving meanwhile wait in call_once. The
// candidate counts only if setManagerClass() chose nothing before. The factory must not ask for
// the shared instance itself, since that would enter the same call_once again.
GMDatabaseAndSyncManager *GMDatabaseAndSyncManager::sharedInstanceWith(const ManagerFactory &candidate)
{
    ProcessState &state = processState();
    std::call_once(state.instanceOnce, [&] {
        ManagerFactory factory;
        {
            std::lock_guard lock(state.mutex);
            if (!state.managerClass)
                state.managerClass = candidate;
            // Copied so that the factory runs without the mutex held.
            factory = state.managerClass;
        }
        // Lives for the whole process.
        GMDatabaseAndSyncManager *manager = factory().release();
        // The first request may come from a worker thread. A QObject can be pushed to another
        // thread only from the one it lives in, so the move is made here, by the thread that has
        // just created it.
        if (QCoreApplication::instance() && manager->thread() != QCoreApplication::instance()->thread())
            manager->moveToThread(QCoreApplication::instance()->thread());
        {
            std::lock_guard lock(state.mutex);
            state.instance = manager;
        }
        // Answers null until the main context is initialised, so a language lookup doesn't build
        // the stack and open the database as a side effect.
        GMLanguage::setLibraryContextProvider([manager]() -> GMManagedObjectContext * {
            return manager->isManagedObjectContextInitialized() ? manager->managedObjectContext() : nullptr;
        });
        // The manager itself lives on; its stores close after the application object.
        if (QCoreApplication::instance())
            qAddPostRoutine(closeStoresAtExit);
        manager->setLogLevel(quint64(
            GMUserDefaults::standardUserDefaults().integerForKey(kGMDatabaseAndSyncManagerLogLevelKey)));
    });
    std::lock_guard lock(state.mutex);
    return state.instance;
}

// The provider is read when managedObjectModel() builds the model. A manager that already has its
// model keeps it, so this has to be set before the stack is first used.
void GMDatabaseAndSyncManager::setManagedObjectModelProvider(ModelProvider provider)
{
    ProcessState &state = processState();
    std::lock_guard lock(state.mutex);
    state.modelProvider = std::move(provider);
}

GMFileCoordinator *GMDatabaseAndSyncManager::fileCoordinator()
{
    std::call_once(m_fileCoordinatorOnce,
                   [this] { m_fileCoordinator = std::make_unique<GMFileCoordinator>(); });
    return m_fileCoordinator.get();
}

// Locations

QUrl GMDatabaseAndSyncManager::groupURL() const
{
    return m_groupContainerURL;
}

QUrl GMDatabaseAndSyncManager::applicationDirectoryURL() const
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QUrl::fromLocalFile(QDir(data).filePath(kApplicationFolderName));
}

// The group container has priority over the application folder. The folder is created with its
// parents when missing, so merely asking for this location, or for one derived from it, can write
// to the disk.
QUrl GMDatabaseAndSyncManager::applicationDatabaseDirectoryURL() const
{
    const QUrl group = groupURL();
    const QUrl url = childURL(group.isEmpty() ? applicationDirectoryURL() : group, kDatabaseFolderName);
    if (!existsAtPath(url.toLocalFile()))
        QDir().mkpath(url.toLocalFile());
    return url;
}

QUrl GMDatabaseAndSyncManager::applicationDatabaseFileURL() const
{
    return childURL(applicationDatabaseDirectoryURL(), kGMDatabaseFileName);
}

QUrl GMDatabaseAndSyncManager::ubiquitousContainerURL()
{
    return {};
}

QUrl GMDatabaseAndSyncManager::cloudStoreURL() const
{
    return childURL(ubiquitousContainerURL(), kCloudStoreFolderName);
}

QUrl GMDatabaseAndSyncManager::localExternalResourceURL() const
{
    const QUrl url = childURL(applicationDatabaseDirectoryURL(), kExternalDataDirectoryName);
    // Empty means that the folder isn't there yet. Code that needs the future path too builds it
    // with childURL(), as persistentStoreCoordinator() does.
    return existsAtPath(url.toLocalFile()) ? url : QUrl();
}

QUrl GMDatabaseAndSyncManager::iCloudExternalResourceURL() const
{
    const QUrl url = childURL(cloudStoreURL(), kCloudExternalFolderName);
    if (url.isEmpty())
        return {};
    const QString path = url.toLocalFile();
    // mkdir() creates one level only, so the parent folder has to exist. A failure is logged and
    // the URL is returned all the same.
    if (!existsAtPath(path) && !QDir().mkdir(path))
        GMLog::plain(QStringLiteral("[error] could not create external data dir: %1").arg(path));
    return url;
}

QUrl GMDatabaseAndSyncManager::externalResourceURL() const
{
    // The preference is read on each call, so the answer can change between two calls.
    return isSyncEnabled() ? iCloudExternalResourceURL() : localExternalResourceURL();
}

QString GMDatabaseAndSyncManager::applicationDocumentsDirectory() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString GMDatabaseAndSyncManager::applicationLibraryDirectory() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString GMDatabaseAndSyncManager::applicationCachesDirectory() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QUrl GMDatabaseAndSyncManager::applicationDocumentsDirectoryURL() const
{
    return QUrl::fromLocalFile(applicationDocumentsDirectory());
}

QUrl GMDatabaseAndSyncManager::applicationLibraryDirectoryURL() const
{
    return QUrl::fromLocalFile(applicationLibraryDirectory());
}

QUrl GMDatabaseAndSyncManager::applicationCachesDirectoryURL() const
{
    return QUrl::fromLocalFile(applicationCachesDirectory());
}

void GMDatabaseAndSyncManager::checkRemoteDatabase(const std::function<void(bool, const GMError &)> &handler)
{
    // The handler is called at once and without a test for emptiness, so callers have to pass one.
    handler(false, GMError());
}

// Moving into the group container

void GMDatabaseAndSyncManager::checkAndEventuallyMoveDatabaseToGroup(const ErrorHandler &handler)
{
    auto finish = [&handler](const GMError &error) {
        if (handler)
            handler(error);
    };
    const QUrl group = groupURL();
    if (group.isEmpty()) {
        finish({});
        return;
    }
    const QString groupDatabase = QDir(group.toLocalFile()).filePath(kDatabaseFolderName);
    const QString appDatabase = QDir(applicationDirectoryURL().toLocalFile()).filePath(kDatabaseFolderName);
    // Kept until the end, because a failed backup doesn't stop the move.
    GMError backupError;
    if (existsAtPath(groupDatabase)) {
        if (!existsAtPath(appDatabase)) {
            finish({});
            return;
        }
        // The group copy wins ties.
        if (storeFileSize(appDatabase) <= storeFileSize(groupDatabase)) {
            finish({});
            return;
        }
        const QString documents = applicationDocumentsDirectory();
        QDir().mkpath(documents);
        const QString backup = QDir(documents).filePath(kBackupFolderName);
        // The move fails if an earlier backup still has this name. The group folder then stays
        // where it is and is renamed inside the coordinated block below.
        if (moveItemAtPath(groupDatabase, backup, &backupError))
            GMLog::plain(QStringLiteral("[info] Moved existing groupDB to: %1").arg(backup));
        GMLog::plain(QStringLiteral("[info] Moved database!"));
    }
    if (!existsAtPath(appDatabase)) {
        finish({});
        return;
    }
    GMError moveError;
    GMError coordinationError;
    fileCoordinator()->coordinateWritingItemAtURL(
        QUrl::fromLocalFile(groupDatabase), 0, &coordinationError, [&](const QUrl &) {
            // Still present when the backup above failed. It has to leave the name free, because
            // moveItemAtPath() refuses an occupied destination. If this rename fails too, the next
            // move fails and neither folder is overwritten.
            if (existsAtPath(groupDatabase))
                moveItemAtPath(groupDatabase, groupDatabase + QStringLiteral(".bak"), nullptr);
            if (moveItemAtPath(appDatabase, groupDatabase, &moveError))
                GMLog::plain(QStringLiteral("[info] Moved DB to group directory"));
            else
                GMLog::plain(QStringLiteral("[info] Error moving DB: %1").arg(moveError.description()));
        });
    // The error that kept the database from moving is reported first, then one from the
    // coordination. A backup error is passed on last, so the handler can receive it although the
    // database itself has moved.
    if (moveError.isValid())
        finish(moveError);
    else if (coordinationError.isValid())
        finish(coordinationError);
    else
        finish(backupError);
}

// Moves the entries of the local media folder one by one into the destination. The result says
// whether that folder exists: an entry whose name is taken at the destination stays in place, and
// the loop goes on with the next.
bool GMDatabaseAndSyncManager::moveResourcesFrom(const QUrl &source, const QUrl &destination, GMError *error)
{
    Q_UNUSED(source)
    const QUrl external = localExternalResourceURL();
    const QDir folder(external.toLocalFile());
    // The URL is tested as well as the folder, because QDir treats an empty path as the working
    // directory, which would pass as an existing folder.
    if (external.isEmpty() || !QFileInfo(folder.path()).isDir()) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 260,
                     QStringLiteral("The folder “%1” doesn’t exist.").arg(kExternalDataDirectoryName));
        return false;
    }
    const QDir target(destination.toLocalFile());
    // The list is complete before the first move, so the loop isn't affected by the folder
    // emptying. Hidden and System bring in dot files and broken links, which would otherwise be
    // left behind.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : entries) {
        const QUrl from = QUrl::fromLocalFile(folder.filePath(name));
        const QUrl to = QUrl::fromLocalFile(target.filePath(name));
        fileCoordinator()->coordinateReadingAndWriting(
            from, GMFileCoordinator::ReadingWithoutChanges, to, GMFileCoordinator::WritingForMoving, nullptr,
            [](const QUrl &reading, const QUrl &writing) {
                // Uses the URLs given by the coordinator, not the ones computed above.
                moveItemAtPath(reading.toLocalFile(), writing.toLocalFile(), nullptr);
            });
    }
    return true;
}

// The stack

QUrl GMDatabaseAndSyncManager::managedObjectModelURL() const
{
    // The model is built in code; a compiled copy is found only when the bundle has one.
    return GMBundle::gmBundle().URLForResource(GMDataModel::resourceName(), GMDataModel::resourceExtension());
}

// Builds the model at the first request and keeps it. A provider runs with m_stackMutex held and
// before m_model is set, so it must not ask this manager for its model. A null result isn't kept,
// and the next call tries again.
GMManagedObjectModel *GMDatabaseAndSyncManager::managedObjectModel()
{
    std::lock_guard lock(m_stackMutex);
    if (!m_model) {
        ModelProvider provider;
        {
            ProcessState &state = processState();
            std::lock_guard stateLock(state.mutex);
            // Copied under the process lock and called after it, so the provider may use the
            // process-wide setters.
            provider = state.modelProvider;
        }
        m_model = provider ? provider() : GMDataModel::makeModel();
    }
    return m_model.get();
}

QVariantMap GMDatabaseAndSyncManager::persistentStoreOptions() const
{
    return {{GMMigratePersistentStoresAutomaticallyOption, true},
            {GMInferMappingModelAutomaticallyOption, true}};
}

GMPersistentStoreCoordinator *GMDatabaseAndSyncManager::persistentStoreCoordinator()
{
    // Fetched before the lock, because managedObjectModel() takes m_stackMutex itself.
    GMManagedObjectModel *model = managedObjectModel();
    std::lock_guard lock(m_stackMutex);
    if (m_coordinator)
        return m_coordinator.get();
    if (!model)
        return nullptr;
    const QUrl storeURL = applicationDatabaseFileURL();
    // Being set is enough; an empty value also resets. The deletion comes before the coordinator
    // exists, so this manager has no connection to the files yet, and it happens once because
    // later calls return the finished coordinator.
    if (qEnvironmentVariableIsSet("GM_RESET_DATABASE")) {
        // The journal files go with the store: left behind, they would be applied to the next one.
        const QString path = storeURL.toLocalFile();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
    }
    m_coordinator = std::make_unique<GMPersistentStoreCoordinator>(model);
    // There is no return path for a failure: stopAfterStoreFailure() ends the process, so the code
    // below can count on an opened store.
    GMError error;
    if (!m_coordinator->addPersistentStore(GMSQLiteStoreType, QString(), storeURL, persistentStoreOptions(),
                                           &error))
        stopAfterStoreFailure(error);
    // Media of this store stack are the library's: their outside bytes lie in its media folder.
    // The folder is named even before it exists, so that media stored later are found.
    const QUrl externalFolder = isSyncEnabled()
                                    ? iCloudExternalResourceURL()
                                    : childURL(applicationDatabaseDirectoryURL(), kExternalDataDirectoryName);
    // Names the coordinator as the owner of the media. The destructor and managedObjectContext()
    // compare against this pointer to tell whether the registration is theirs.
    GMFile::setLibraryMedia({externalFolder, fileCoordinator(), m_coordinator.get()});
    return m_coordinator.get();
}

// Logs the error, its underlying cause and the version identifiers of both models, which show a
// failed migration. Entries missing from the user info appear as "(null)".
void GMDatabaseAndSyncManager::stopAfterStoreFailure(const GMError &error)
{
    const QVariantMap info = error.userInfo();
    GMLog::plain(
        QStringLiteral("Unresolved error %1 -> %2")
            .arg(error.localizedDescription(), describeValue(info.value(GMError::UnderlyingErrorKey))));
    GMLog::plain(QStringLiteral("  - source: %1 - target: %2")
                     .arg(describeValue(valueAtKeyPath(
                              info, {QStringLiteral("sourceModel"), QStringLiteral("versionIdentifiers")})),
                          describeValue(valueAtKeyPath(info, {QStringLiteral("destinationModel"),
                                                              QStringLiteral("versionIdentifiers")}))));
    // _Exit() runs no destructors or exit handlers and flushes no streams, so the log has to be
    // written out first.
    GMLog::flush();
    std::_Exit(EXIT_FAILURE);
}

// Builds the main context at the first call, together with the model and coordinator. Later calls
// return the same pointer. m_stackMutex must not be held by the caller, because the coordinator is
// fetched inside.
GMManagedObjectContext *GMDatabaseAndSyncManager::managedObjectContext()
{
    std::call_once(m_contextOnce, [this] {
        m_contextOwner =
            std::make_unique<GMManagedObjectContext>(GMManagedObjectContext::MainQueueConcurrencyType);
        GMManagedObjectContext *context = m_contextOwner.get();
        QThread *mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
        // The first call may come from a worker, but the context belongs to the main thread.
        // Without an application object it stays with the thread that made it.
        if (mainThread && context->thread() != mainThread)
            context->moveToThread(mainThread);
        context->setMergePolicy(GMMergePolicyType::MergeByPropertyObjectTrump);
        // Without a model there is no coordinator. The context is then still published, but has
        // neither a store nor an undo manager.
        if (GMPersistentStoreCoordinator *coordinator = persistentStoreCoordinator()) {
            context->setPersistentStoreCoordinator(coordinator);
            m_undoManager = std::make_unique<GMUndoManager>();
            if (mainThread && m_undoManager->thread() != mainThread)
                m_undoManager->moveToThread(mainThread);
            m_undoManager->setLevelsOfUndo(10);
            m_undoManager->setDelegate(this);
            context->setUndoManager(m_undoManager.get());
            if (GMFile::libraryMedia().storeCoordinator == coordinator)
                GMFile::setLibraryMainContext(context);
        }
        // Published last, because the perform and save methods read m_context without entering
        // call_once. They see either null or a context that is completely set up.
        m_context.store(context);
    });
    return m_context.load();
}

// Creates the main context if needed, since it becomes the parent. The caller owns the result and
// has to release it before the manager goes.
std::unique_ptr<GMManagedObjectContext> GMDatabaseAndSyncManager::createBackgroundManagedObjectContext()
{
    auto context =
        std::make_unique<GMManagedObjectContext>(GMManagedObjectContext::PrivateQueueConcurrencyType);
    context->setParentContext(managedObjectContext());
    return context;
}

// Decides once whether the library can have a reader pool. If the first call finds no coordinator
// or an unsuitable store, the answer stays null, so callers need another way to read.
GMLibraryReaderPool *GMDatabaseAndSyncManager::libraryReaders()
{
    // Fetched outside the lock, because persistentStoreCoordinator() takes m_stackMutex too.
    GMPersistentStoreCoordinator *coordinator = persistentStoreCoordinator();
    std::call_once(m_readersOnce, [this, coordinator] {
        if (!coordinator)
            return;
        const QList<GMPersistentStore *> stores = coordinator->persistentStores();
        // Only a library of one SQLite file can be read beside its own connection.
        if (stores.size() != 1 || !dynamic_cast<GMSQLiteStore *>(stores.first()))
            return;
        std::lock_guard lock(m_stackMutex);
        // As many idle readers as the companion's workers: fewer, and each request past them
        // opens the file and reads its schema again, and closes it after.
        m_readers =
            std::make_unique<GMLibraryReaderPool>(coordinator->managedObjectModel(), stores.first()->URL(),
                                                  std::max(8, QThread::idealThreadCount()));
    });
    std::lock_guard lock(m_stackMutex);
    return m_readers.get();
}

// The perform family

void GMDatabaseAndSyncManager::performBlock(const ContextBlock &block)
{
    GMManagedObjectContext *context = m_context.load();
    if (!block || !context)
        return;
    // The block is copied into the lambda because it may run after the caller's own object is
    // gone.
    context->perform([context, block] { block(context); });
}

void GMDatabaseAndSyncManager::performBlockAndWait(const ContextBlock &block)
{
    GMManagedObjectContext *context = m_context.load();
    if (!block || !context)
        return;
    // A reference is enough here, as the call returns only after the block has run.
    context->performAndWait([context, &block] { block(context); });
}

void GMDatabaseAndSyncManager::performBlockWithParentContext(GMManagedObjectContext *parent,
                                                             const ContextSaveBlock &block)
{
    if (!parent || !block)
        return;
    // The child lives on this stack frame, which is why performAndWait() is needed: a queued block
    // would outlast it.
    GMManagedObjectContext child(GMManagedObjectContext::PrivateQueueConcurrencyType);
    child.setParentContext(parent);
    child.performAndWait([&] {
        // A block that returns false gives up its changes: they are never saved and vanish with
        // the child.
        if (!block(&child) || !child.hasChanges())
            return;
        // Background changes reach the parent as one unrecorded step, never as the user's.
        GMUndoManager *undo = parent->undoManager();
        // Settles the parent's earlier changes while undo registration is still on, so that the
        // user's own edits keep their undo step.
        parent->processPendingChanges();
        if (undo)
            undo->disableUndoRegistration();
        child.save();
        // The child's changes have to be processed before registration is enabled again, or they
        // would be recorded as a step the user could undo. The parent itself isn't saved here.
        parent->processPendingChanges();
        if (undo)
            undo->enableUndoRegistration();
    });
}

// Returns only after the block has finished, and builds the main context if there is none yet.
void GMDatabaseAndSyncManager::performBlockInBackground(const ContextSaveBlock &block)
{
    performBlockWithParentContext(managedObjectContext(), block);
}

// Saving

void GMDatabaseAndSyncManager::save()
{
    save(ErrorHandler());
}

// Needs an existing main context; save() and flushUnsavedChanges() test for it before they come
// here. A failure is logged even when no completion was given.
void GMDatabaseAndSyncManager::saveMainContext(const ErrorHandler &completion)
{
    GMManagedObjectContext *context = m_context.load();
    GMError error;
    if (context->save(&error)) {
        if (completion)
            completion(GMError());
        return;
    }
    GMLog::plain(
        QStringLiteral("[fatal] could not save main managedObjectContext: %1").arg(error.description()));
    if (completion)
        completion(error);
}

// Changes are looked for at once, in the caller's thread. Without any, or without a context, the
// completion is called before this returns; otherwise it follows the queued save.
void GMDatabaseAndSyncManager::save(const ErrorHandler &completion)
{
    GMManagedObjectContext *context = m_context.load();
    if (context && context->hasChanges()) {
        context->perform([this, completion] { saveMainContext(completion); });
        return;
    }
    if (completion)
        completion(GMError());
}

void GMDatabaseAndSyncManager::flushUnsavedChanges(const ErrorHandler &completion)
{
    GMManagedObjectContext *context = m_context.load();
    if (!context) {
        if (completion)
            completion(GMError());
        return;
    }
    // The test for changes runs inside the queued block, unlike in save(), so it also sees what
    // blocks queued earlier have changed.
    context->perform([this, context, completion] {
        if (context->hasChanges())
            saveMainContext(completion);
        else if (completion)
            completion(GMError());
    });
}

// The delayed variant: it builds the context if necessary and leaves the save to the timer.
// Without changes no flush is scheduled.
void GMDatabaseAndSyncManager::flushUnsavedChanges()
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!context->hasChanges())
        return;
    if (!m_flushTimer)
        m_flushTimer = std::make_unique<GMRestartableTimer>();
    m_flushTimer->schedule(kCoalescedFlushDelay, [this] { doFlushUnsavedChanges(); });
}

void GMDatabaseAndSyncManager::doFlushUnsavedChanges()
{
    GMManagedObjectContext *context = m_context.load();
    // Looked at again, because the changes may have been saved by another route while the timer
    // was running.
    if (context && context->hasChanges())
        save();
}

void GMDatabaseAndSyncManager::forceFlushUnsavedChanges()
{
    // Saves in the calling thread, with neither timer nor queue, so the attempt is over when this
    // returns.
    managedObjectContext()->save();
}

// Closes the connections but keeps the coordinator and its stores as objects. The readers go
// first: SQLite clears away a write-ahead log when the last connection to the file closes, so the
// store's own should be that one.
void GMDatabaseAndSyncManager::closeStores()
{
    {
        std::lock_guard lock(m_stackMutex);
        if (m_readers)
            m_readers->close();
    }
    if (!m_coordinator)
        return;
    for (GMPersistentStore *store : m_coordinator->persistentStores()) {
        auto *sqlite = dynamic_cast<GMSQLiteStore *>(store);
        GMError error;
        // Stores of other kinds have no connection to close. A failure is logged and the loop
        // continues, so one store can't keep the others open.
        if (sqlite && !sqlite->close(&error))
            GMDataLogError(QStringLiteral("!! could not close %1: %2")
                               .arg(store->URL().toLocalFile(), error.description()));
    }
}

GMOperationQueue *GMDatabaseAndSyncManager::backgroundQueue()
{
    std::call_once(m_backgroundQueueOnce,
                   [this] { m_backgroundQueue = std::make_unique<GMOperationQueue>(); });
    return m_backgroundQueue.get();
}

// Synchronisation, neutral

void GMDatabaseAndSyncManager::updateSyncAvailable()
{
    // No identity or ubiquity container to ask for here; the answer still arrives on the main thread.
    const bool available = !ubiquitousContainerURL().isEmpty();
    // Passed on to the main thread because setSyncAvailable() emits a signal.
    GMPerformOnMainThread([this, available] { setSyncAvailable(available); });
}

void GMDatabaseAndSyncManager::applicationDidBecomeActive(const GMNotification &notification)
{
    Q_UNUSED(notification)
    updateSyncAvailable();
}

void GMDatabaseAndSyncManager::setSyncAvailable(bool available)
{
    // An unchanged value emits nothing, so refreshing at each activation doesn't disturb
    // listeners. The setters for state, progress and bytes emit on each call.
    if (m_syncAvailable == available)
        return;
    m_syncAvailable = available;
    emit syncAvailableChanged(available);
}

bool GMDatabaseAndSyncManager::isSyncEnabled() const
{
    return GMUserDefaults::standardUserDefaults().boolForKey(kGMSyncToICloudEnabled);
}

// Stores the preference only. externalResourceURL() follows it at the next call, while
// registration is left to eventuallyRegisterSyncManager().
void GMDatabaseAndSyncManager::setSyncEnabled(bool enabled, const ErrorHandler &handler)
{
    GMUserDefaults::standardUserDefaults().setBool(enabled, kGMSyncToICloudEnabled);
    if (handler)
        handler(GMError());
}

// Registers only when sync is both available and enabled. Otherwise the handler gets an error that
// tells the cases apart: -2 with state 3 when the preference is off, -1 with state 1 when sync
// isn't available. Availability is tested first, so it decides when both are missing.
void GMDatabaseAndSyncManager::eventuallyRegisterSyncManager(const ErrorHandler &handler)
{
    if (isSyncAvailable() && isSyncEnabled()) {
        registerSyncManager(handler);
        return;
    }
    GMError error;
    if (isSyncAvailable()) {
        GMLog::plain(QStringLiteral("[info] not registering sync manager as sync is disabled"));
        setSyncState(3);
        error = GMError(GMDatabaseAndSyncManagerErrorDomain, -2, QStringLiteral("Syncing is disabled"));
    } else {
        GMLog::plain(QStringLiteral("[info] not registering sync manager as iCloud seems disabled"));
        setSyncState(1);
        error = GMError(GMDatabaseAndSyncManagerErrorDomain, -1, QStringLiteral("iCloud seems disabled"));
    }
    if (handler)
        handler(error);
}

void GMDatabaseAndSyncManager::registerSyncManager(const ErrorHandler &handler)
{
    // Answers at once with an empty error, so callers that wait for the handler can go on.
    if (handler)
        handler(GMError());
}

void GMDatabaseAndSyncManager::synchronizeWithCompletion(const ErrorHandler &completion)
{
    if (completion)
        completion(GMError());
}

void GMDatabaseAndSyncManager::resetSyncData(const ErrorHandler &handler)
{
    if (handler)
        handler(GMError());
}

void GMDatabaseAndSyncManager::setSyncState(int state)
{
    m_syncState = state;
    emit syncStateChanged(state);
}

void GMDatabaseAndSyncManager::setSyncProgress(float progress)
{
    m_syncProgress = progress;
    emit syncProgressChanged(progress);
}

void GMDatabaseAndSyncManager::setBytesToDownload(quint64 bytes)
{
    m_bytesToDownload = bytes;
    emit bytesToDownloadChanged(bytes);
}

void GMDatabaseAndSyncManager::cancelPendingFlush()
{
    // The timer exists only after a first delayed flush. Cancelling drops the pending save, not
    // the changes, which stay in the context.
    if (m_flushTimer)
        m_flushTimer->cancel();
}

// All values are text, so the dictionary can be printed as it is. A date that was never set
// appears as "--".
QVariantMap GMDatabaseAndSyncManager::debugDiagnoseDictionary() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QDateTime last = lastSyncDate();
    return {{QStringLiteral("syncAvailable"), flag(isSyncAvailable())},
            {QStringLiteral("syncEnabled"), flag(isSyncEnabled())},
            {QStringLiteral("lastSyncDate"),
             last.isValid() ? isoStringRepresentation(last) : QStringLiteral("--")}};
}
