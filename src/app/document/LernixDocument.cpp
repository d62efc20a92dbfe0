/*
 * Holds one GMData object as an open document, living either in the shared library context or in a
 * context, coordinator and undo manager of its own opened from a file. Both ways of reading end in
 * setGmData and didLoadData; for files, adoptStore builds the private objects first. Change notes
 * of a file's context mark the document edited and schedule an autosave. Saving in place goes
 * through flushUnsavedChanges, while writing elsewhere builds a new package or calls the
 * registered exporter. Closing stops the listening before the last save, and the destructor takes
 * the parts down in the order of their dependencies.
 */
#include "document/LernixDocument.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "database/ImportDocumentOperation.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMDocumentLabels.h"
#include "document/GMDocumentMedia.h"
#include "document/LernixLabel.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/files/GMFileCoordinator.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMRestartableTimer.h"
#include "foundation/values/GMUserDefaults.h"
#include "languages/GMLanguageData.h"
#include "languages/GMLanguagesManager.h"
#include "languages/LanguageFunctions.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/GMLanguage.h"
#include "model/GMSettings.h"
#include "model/media/GMFile.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMPredicate.h"
#include "store/GMSQLiteStore.h"
#include "store/GMUndoManager.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

// Not owned. Both close and the destructor clear it when it names their document, so that it does
// not dangle.
LernixDocument *s_currentDocument = nullptr;
// When set, it takes the place of the database manager's context in libraryContext(). It is not
// owned, so whoever sets it must keep it alive or set null again.
GMManagedObjectContext *s_libraryContext = nullptr;
LernixDocument::Exporter s_predecessorExporter;
LernixDocument::WindowControllerFactory s_windowControllerFactory;

// The underlying error is added only when it is valid, so callers can pass a storeError that no
// call has filled.
GMError documentError(int code, const QString &reason, const GMError &underlying = {})
{
    QVariantMap userInfo{{GMError::FailureReasonKey, reason}};
    if (underlying.isValid())
        userInfo.insert(GMError::UnderlyingErrorKey, QVariant::fromValue(underlying));
    return GMError(kLernixDocumentErrorDomain, code, {}, userInfo);
}

// While there is a library with a model, file stores are opened with that same model object; the
// shared model serves when there is none.
const GMManagedObjectModel *documentModel()
{
    if (GMManagedObjectContext *library = LernixDocument::libraryContext())
        if (const GMManagedObjectModel *model = library->managedObjectModel())
            return model;
    return GMDataModel::sharedModel();
}

// A language's code: a locale identifier it is, else the library's language of that name,
// else the catalogue's. Codes of four characters or more are names, not codes.
QString languageCodeForName(const QString &name)
{
    QString code = GMCanonicalLocaleIdentifier(name);
    if (code.isNull()) {
        if (GMManagedObjectContext *library = LernixDocument::libraryContext())
            if (GMLanguage *language = GMLanguage::findLanguageWithName(name, library))
                code = language->languageCode();
    }
    // Lengths 0 to 3 pass: "de" is returned at once, while "de_DE" with five characters goes on to
    // the catalogue. A code that is empty but not null also passes and ends the search.
    if (!code.isNull() && code.size() < 4)
        return code;
    const GMLanguageDataPtr entry = GMLanguagesManager::sharedInstance().findLanguageWithName(name);
    return entry ? entry->languageCode() : QString();
}

} // namespace

// m_alive is a token whose weak copies tell queued work whether the document still exists.
// Deletion is observed from the start, before any data is set.
LernixDocument::LernixDocument(QObject *parent) : QObject(parent), m_alive(std::make_shared<bool>(true))
{
    observeDeletion();
}

// Only controllers whose parent is the document are deleted; others in the list belong to someone
// else. windowControllers() returns a list of its own, so a deletion does not disturb the loop.
LernixDocument::~LernixDocument()
{
    // Its windows (and a paused test in them) show the document's objects: they go while the
    // context that holds those objects is still there.
    for (QObject *controller : windowControllers())
        if (controller->parent() == this)
            delete controller;
    removeObservers();
    if (s_currentDocument == this)
        s_currentDocument = nullptr;
    // This ends the title observation while the observed object and its context still exist.
    setGmData(nullptr);
    m_labels.reset();
    m_autosaveTimer.reset();
    m_media.reset();
    // The context goes before the coordinator and the undo manager it points at.
    if (m_ownContext)
        m_ownContext->setUndoManager(nullptr);
    m_ownContext.reset();
    m_coordinator.reset();
}

LernixDocument *LernixDocument::currentDocument()
{
    return s_currentDocument;
}

// Listeners of the first notification still get the former document from currentDocument(), those
// of the second get the new one. Both notifications carry the new document in userInfo; without
// one the key is absent, so listeners must not count on it.
void LernixDocument::setCurrentDocument(LernixDocument *document)
{
    if (document == s_currentDocument)
        return;
    QVariantMap userInfo;
    if (document)
        userInfo.insert(kGMKeyValueChangeNewKey, QVariant::fromValue(static_cast<QObject *>(document)));
    GMNotificationCenter::defaultCenter().post(kGMWillChangeCurrentDocument, nullptr, userInfo);
    s_currentDocument = document;
    GMNotificationCenter::defaultCenter().post(kGMDidChangeCurrentDocument, nullptr, userInfo);
}

QStringList LernixDocument::writableTypes()
{
    return {kLernixNativeType, kLernixPredecessorType};
}

QString LernixDocument::persistentStoreTypeForFileType(const QString &type)
{
    if (type == kLernixNativeType)
        return GMSQLiteStoreType;
    if (type == kLernixOlderPackageType || type == kLernixPredecessorType ||
        type == kLernixPredecessorTypeName)
        return kLernixFileStoreType;
    if (type == kLernixXordaType)
        return kXordaFileStoreType;
    // The empty string marks an unknown type: openStore refuses it with error 23, and
    // readsWholeFileFirst answers false for it.
    return {};
}

QStringList LernixDocument::writableTypesForSaveOperation(LernixSaveOperation operation) const
{
    switch (operation) {
    case LernixSaveOperation::Save:
        return {kLernixNativeType};
    case LernixSaveOperation::SaveAs:
        return {kLernixPredecessorType};
    case LernixSaveOperation::SaveTo:
        return {kLernixNativeType, kLernixPredecessorType};
    // The autosave kinds offer no type to choose from, since autosaving goes through
    // flushUnsavedChanges, which takes none.
    case LernixSaveOperation::Autosave:
    case LernixSaveOperation::AutosaveElsewhere:
    case LernixSaveOperation::AutosaveInPlace:
        break;
    }
    return {};
}

GMManagedObjectContext *LernixDocument::libraryContext()
{
    if (s_libraryContext)
        return s_libraryContext;
    return GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext();
}

void LernixDocument::setLibraryContext(GMManagedObjectContext *context)
{
    s_libraryContext = context;
}

void LernixDocument::setPredecessorExporter(Exporter exporter)
{
    s_predecessorExporter = std::move(exporter);
}

QString LernixDocument::fileType() const
{
    return isInLibrary() ? kLernixNativeType : m_fileType;
}

// A file document's own undo manager is set on its context, so this one lookup serves library and
// file documents alike.
GMUndoManager *LernixDocument::undoManager() const
{
    return m_context ? m_context->undoManager() : nullptr;
}

void LernixDocument::setDisplayName(const QString &name)
{
    // Title notes that bring the same name stop here, so the signal means a real change.
    if (name == m_displayName)
        return;
    m_displayName = name;
    emit displayNameChanged();
}

// The list is built on the first request and again when it belongs to another data object. The
// caller must not keep the pointer: setGmData with a different object destroys the list.
GMDocumentLabels *LernixDocument::labels()
{
    if (!m_gmData)
        return nullptr;
    if (!m_labels || m_labels->data() != m_gmData)
        m_labels = std::make_unique<GMDocumentLabels>(m_gmData);
    return m_labels.get();
}

void LernixDocument::refreshDisplayName()
{
    if (m_gmData && !m_gmData->isDeleted())
        setDisplayName(m_gmData->title());
}

// m_gmData is replaced here so that the title observation, the label list and the display name
// follow the same object. The former observation ends first, even when the same object is set
// again, so one object is not observed twice.
void LernixDocument::setGmData(GMData *data)
{
    m_titleObservation.invalidate();
    // The label list lives as long as its data object.
    if (data != m_gmData)
        m_labels.reset();
    m_gmData = data;
    // Without data the display name keeps its last value, so a window that is still closing does
    // not lose its title.
    if (!data)
        return;
    setDisplayName(data->title());
    QPointer<LernixDocument> self(this);
    m_titleObservation =
        GMObserveKey(data, QStringLiteral("title"), [self](KZManagedObject *object, const QString &, bool) {
            if (self)
                self->setDisplayName(static_cast<GMData *>(object)->title());
        });
}

// The sender is left null because the constructor calls this before any context is set. The object
// ID decides whether a note concerns this document.
void LernixDocument::observeDeletion()
{
    QPointer<LernixDocument> self(this);
    const quint64 token = GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextObjectsDidChangeNotification, nullptr,
        [self](const GMNotification &note) {
            const auto deleted = note.userInfo.value(GMDeletedObjectIDsKey).value<QList<GMManagedObjectID>>();
            if (deleted.isEmpty())
                return;
            // The check and the close belong to the main thread, where the document lives;
            // the close (which saves) waits until the context has finished telling of its change.
            auto closeWhenOurs = [self, deleted] {
                if (!self || !self->m_gmData || !deleted.contains(self->m_gmData->objectID()))
                    return;
                // The data is let go before the signal: listeners of dataWasDeleted already find
                // no data object, and a second note of the same deletion fails the test above.
                self->setGmData(nullptr);
                emit self->dataWasDeleted();
                GMPerformOnMainThread([self] {
                    if (self)
                        self->close();
                });
            };
            if (GMIsMainThread())
                closeWhenOurs();
            else
                GMPerformOnMainThread(closeWhenOurs);
        });
    m_notificationObservers.append(token);
}

// This drops the observers whose tokens were kept, which is the deletion observer. The change
// observer that adoptStore adds keeps no token; close removes it through the document itself.
void LernixDocument::removeObservers()
{
    for (quint64 token : std::as_const(m_notificationObservers))
        GMNotificationCenter::defaultCenter().removeObserver(token);
    m_notificationObservers.clear();
}

// Makes a new document in the library whatever type is asked for. The object is inserted, filled
// with defaults and given a permanent ID before setGmData takes it, so a failure on the way leaves
// the document without data and without a context.
bool LernixDocument::initWithType(const QString &type, GMError *error)
{
    Q_UNUSED(type)
    GMManagedObjectContext *context = libraryContext();
    if (!context) {
        GMError::set(error, documentError(24, QStringLiteral("Could not create managed object context")));
        return false;
    }
    m_context = context;
    auto *data = GMData::insertNewObjectInContext(context);
    // A context without the library's model makes no document.
    if (!data) {
        GMError::set(error, documentError(25, QStringLiteral("Could not find data")));
        m_context = nullptr;
        return false;
    }
    data->addDefaultData();
    // The permanent ID must exist before setFileURL below, which uses the ID's URI as the
    // document's address. A temporary ID is replaced when the object is saved, and its URI would
    // then no longer find the document.
    if (!context->obtainPermanentIDsForObjects(context->insertedObjects(), error)) {
        // The context is shared with the rest of the library, so the unfinished object is taken
        // out again; otherwise a later save would keep it as a document.
        context->deleteObject(data);
        m_context = nullptr;
        return false;
    }
    setGmData(data);
    setFileURL(data->objectID().URIRepresentation());
    m_fileType = kLernixNativeType;
    return true;
}

bool LernixDocument::readFromURL(const QUrl &url, const QString &type, GMError *error)
{
    m_fileType = type;
    // An x-coredata URL is the URI of an object in the library. Any other URL is taken as a file
    // that gets a store and a context of its own.
    if (url.scheme() == QLatin1String("x-coredata"))
        return readLibraryDocument(url, error);
    setFileURL(url);
    return configurePersistentStoreCoordinatorForURL(url, type, {}, {}, error);
}

bool LernixDocument::readLibraryDocument(const QUrl &url, GMError *error)
{
    GMManagedObjectContext *context = libraryContext();
    GMPersistentStoreCoordinator *coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    // Without a context there is no coordinator and the ID stays invalid, which makes the lookup
    // below skip the null context.
    const GMManagedObjectID objectID =
        coordinator ? coordinator->managedObjectIDForURIRepresentation(url) : GMManagedObjectID();
    // A document deleted elsewhere (another device) leaves a URI that names nothing.
    auto *data =
        objectID.isValid() ? dynamic_cast<GMData *>(context->existingObjectWithID(objectID)) : nullptr;
    if (!data || data->isDeleted()) {
        GMError::set(error, documentError(25, QStringLiteral("Could not find data")));
        return false;
    }
    // The context, the URL and the data are set only after the object was found, so a failed
    // lookup does not bind the document to the library.
    m_context = context;
    setFileURL(url);
    m_fileType = kLernixNativeType;
    setGmData(data);
    // This comes before didLoadData, which looks for the library's languages by name to get their
    // codes.
    for (const QString &name : {data->sourceLanguage(), data->targetLanguage()})
        if (!name.isEmpty())
            GMLanguage::eventuallyAddLanguage(name, context);
    didLoadData();
    return true;
}

namespace {

QVariantMap storeOpeningOptions(const QVariantMap &storeOptions)
{
    // The caller's options are copied first and the two migration options are put in after, so
    // they override the same keys given by the caller. A store of an older model is then migrated
    // as it is opened.
    QVariantMap options = storeOptions;
    options.insert(GMMigratePersistentStoresAutomaticallyOption, true);
    options.insert(GMInferMappingModelAutomaticallyOption, true);
    return options;
}

// Touches nothing of a context or of the document, so that it may run on any thread.
std::unique_ptr<GMPersistentStoreCoordinator> openStore(const GMManagedObjectModel *model,
                                                        const QString &storeType,
                                                        const QString &configuration, const QUrl &storeURL,
                                                        const QVariantMap &options, GMError *error)
{
    auto coordinator = std::make_unique<GMPersistentStoreCoordinator>(model);
    // It stays unset when the store type is empty, because the coordinator is then not asked at
    // all; error 23 is reported without an underlying error in that case.
    GMError storeError;
    if (storeType.isEmpty() ||
        !coordinator->addPersistentStore(storeType, configuration, storeURL, options, &storeError)) {
        GMError::set(error,
                     documentError(23, QStringLiteral("Could not create persistent store"), storeError));
        return nullptr;
    }
    return coordinator;
}

} // namespace

bool LernixDocument::readsWholeFileFirst(const QString &type)
{
    // A native package's database is read as it is needed: opening it is quick.
    return !persistentStoreTypeForFileType(type).isEmpty() && !isNativeType(type);
}

// Prepares the slow part of a read for another thread. The model is fetched now, in the calling
// thread, because documentModel() goes through the library; the returned function holds its own
// copies of the rest. Its coordinator goes to the readFromURL overload that takes one. The stop
// flag travels in the store options. No package is prepared here, so this suits the types for
// which readsWholeFileFirst is true.
LernixDocument::StoreReader LernixDocument::storeReaderForURL(const QUrl &url, const QString &type,
                                                              const GMCancellationFlag &stop)
{
    QVariantMap options = storeOpeningOptions({});
    stop.addToOptions(&options);
    return [model = documentModel(), storeType = persistentStoreTypeForFileType(type), url,
            options](GMError *error) { return openStore(model, storeType, {}, url, options, error); };
}

bool LernixDocument::readFromURL(const QUrl &url, const QString &type,
                                 std::unique_ptr<GMPersistentStoreCoordinator> read, GMError *error)
{
    m_fileType = type;
    setFileURL(url);
    // The reader reported its own error where it ran; here a null coordinator can only give the
    // general error 23.
    if (!read) {
        GMError::set(error, documentError(23, QStringLiteral("Could not create persistent store")));
        return false;
    }
    return adoptStore(std::move(read), url, type, error);
}

bool LernixDocument::configurePersistentStoreCoordinatorForURL(const QUrl &url, const QString &type,
                                                               const QString &configuration,
                                                               const QVariantMap &storeOptions,
                                                               GMError *error)
{
    QVariantMap options = storeOpeningOptions(storeOptions);
    // For a native package preparePackage changes this to the database inside the folder; other
    // types are opened at the URL itself. adoptStore still gets the package URL, because it
    // derives the media folder from it.
    QUrl storeURL = url;
    if (isNativeType(type) && !preparePackage(url, &options, &storeURL, error))
        return false;
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator = openStore(
        documentModel(), persistentStoreTypeForFileType(type), configuration, storeURL, options, error);
    return coordinator && adoptStore(std::move(coordinator), url, type, error);
}

// Builds the context and the undo manager in local variables and moves them into the members only
// once a data object and its root chapter are found. A failed open thus leaves the document's
// store, context and data as they were, though its deletion observer is already gone.
bool LernixDocument::adoptStore(std::unique_ptr<GMPersistentStoreCoordinator> coordinator, const QUrl &url,
                                const QString &type, GMError *error)
{
    auto context = std::make_unique<GMManagedObjectContext>(GMManagedObjectContext::MainQueueConcurrencyType);
    // When a save meets a conflict, the values changed in this context win over those in the
    // store, property by property.
    context->setMergePolicy(GMMergePolicyType::MergeByPropertyObjectTrump);
    context->setPersistentStoreCoordinator(coordinator.get());
    auto undoManager = std::make_unique<GMUndoManager>();
    context->setUndoManager(undoManager.get());

    // A file document does not close itself when its data object is deleted.
    removeObservers();

    const auto documents = GMData::allObjectsInContext(context.get());
    if (!documents || documents->isEmpty()) {
        GMLog::plain(QStringLiteral("no gmData!"));
        GMError::set(error, documentError(25, QStringLiteral("Could not find data")));
        return false;
    }
    if (documents->size() > 1)
        GMLog::plain(QStringLiteral("!! more than one gmData !!"));
    // With several data objects the first one becomes the document; the others stay in the store
    // and are only logged.
    GMData *data = documents->first();
    // A data object that lost the link to its root chapter is mended by search: a chapter without
    // parent, number and title counts as a root, and the first one found is linked. Only when
    // there is none does the open fail, with error 501.
    if (!data->rootChapter()) {
        GMLog::plain(QStringLiteral("[error] no root chapter in gmData. Trying to find one"));
        const auto roots = GMChapter::allObjectsInContext(
            context.get(),
            GMPredicate::format(QStringLiteral("parent == nil AND number == nil AND title == nil")),
            QList<GMSortDescriptor>());
        if (!roots || roots->isEmpty()) {
            GMLog::plain(QStringLiteral("[error] no root chapter found"));
            GMError::set(error, GMError(kGMErrorDomain, 501,
                                        GMLocalizedString("Document does not contain chapters information")));
            return false;
        }
        data->setRootChapter(roots->first());
    }

    m_coordinator = std::move(coordinator);
    m_ownUndoManager = std::move(undoManager);
    m_ownContext = std::move(context);
    m_context = m_ownContext.get();
    // Only a native package gets a media folder and a file coordinator. For other types both stay
    // null, so the code that uses them has to test for that.
    if (isNativeType(type)) {
        m_fileCoordinator = std::make_unique<GMFileCoordinator>();
        m_media = std::make_unique<GMDocumentMedia>(m_context, GMDocumentMediaFolderPath(url.toLocalFile()),
                                                    m_fileCoordinator.get());
    }
    m_autosaveTimer = std::make_unique<GMRestartableTimer>();
    setGmData(data);
    didLoadData();
    // What loading worked out is told now, before anyone listens: it is no edit of the user's.
    m_context->processPendingChanges();
    // For types other than the native one this makes hasChangesToWrite depend on m_edited: a file
    // that was opened and closed without an edit is not written, even though loading filled in
    // codes or settings. The reset of m_edited must come after those changes were told.
    m_writesOnlyWhenEdited = !isNativeType(type);
    m_edited = false;
    QPointer<LernixDocument> self(this);
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextObjectsDidChangeNotification, m_context, [self](const GMNotification &) {
            if (self)
                self->contextDidChange();
        });
    return true;
}

// Turns a package URL into the URL of the database inside it and makes the folders that are
// missing, so it serves for existing packages and new ones. The options are changed only for an
// item in iCloud.
bool LernixDocument::preparePackage(const QUrl &url, QVariantMap *options, QUrl *storeURL, GMError *error)
{
    // No item lives in iCloud here; the metadata is still read as the design does.
    const bool ubiquitous = false;
    // The package opened, and the one its metadata is read from when the document has a file.
    QList<QUrl> packages{url};
    if (!m_fileURL.isEmpty() && m_fileURL != url)
        packages.append(m_fileURL);
    for (const QUrl &packageURL : std::as_const(packages)) {
        // This test comes before the metadata is read and before any folder is made, so a package
        // with a linked part is refused with error 21 while nothing has been followed or created.
        if (const QString link = GMDocumentPackageLink(packageURL.toLocalFile()); !link.isEmpty()) {
            GMLog::plain(QStringLiteral("!! package part is a link: %1").arg(link));
            GMError::set(error, documentError(21, QStringLiteral("The package links to files outside it")));
            return false;
        }
    }
    const std::optional<QVariantMap> metadata =
        loadMetadataOfDocumentAtURL(m_fileURL.isEmpty() ? url : m_fileURL);
    if (ubiquitous && metadata)
        *options = persistentStoreOptions(*options, GMDocumentContentName(*metadata), url);
    else if (ubiquitous)
        GMLog::plain(QStringLiteral("no metadata for ubiquitous item"));

    const QString package = url.toLocalFile();
    QDir fileManager;
    // mkdir makes a single level, so the folder around the package must already exist, and the
    // package has to be made before the store folder within it.
    if (!QFileInfo::exists(package) && !fileManager.mkdir(package)) {
        GMLog::plain(QStringLiteral("!! could not create package dir: %1").arg(package));
        GMError::set(error, documentError(20, QStringLiteral("Could not create file package")));
        return false;
    }
    const QString storeFolder = GMDocumentStoreFolderPath(package);
    if (!QFileInfo::exists(storeFolder) && !fileManager.mkdir(storeFolder)) {
        GMError::set(error, documentError(21, QStringLiteral("Could not create file package")));
        return false;
    }
    *storeURL = QUrl::fromLocalFile(GMDocumentStorePath(package));
    return true;
}

std::optional<QVariantMap> LernixDocument::loadMetadataOfDocumentAtURL(const QUrl &url)
{
    // The import reads the same file of a package the same way.
    return ImportDocumentOperation::loadMetadataOfDocumentAtURL(url);
}

QVariantMap LernixDocument::persistentStoreOptions(const QVariantMap &options, const QString &contentName,
                                                   const QUrl &fileURL)
{
    Q_UNUSED(fileURL)
    QVariantMap result = options;
    // The content name becomes one component of the path below, so an empty name, or one that is
    // not a plain file name, leaves the options as they came.
    if (contentName.isEmpty() || !GMFile::isPlainFileName(contentName))
        return result;
    const QString logs = QDir(GMDatabaseAndSyncManager::ubiquitousContainerURL().toLocalFile())
                             .filePath(QStringLiteral("GlossmereTransactionLogs/%1").arg(contentName));
    QDir().mkpath(logs);
    result.insert(kGMUbiquitousContentNameKey, contentName);
    result.insert(kGMUbiquitousContentURLKey, QUrl::fromLocalFile(logs));
    return result;
}

// Brings derived values up to date after a read: language codes, hierarchy paths, difficulty
// limits and settings. It uses m_gmData without a test, so setGmData must have been called with an
// object first.
void LernixDocument::didLoadData()
{
    GMData *data = m_gmData;
    for (const auto &[nameKey, codeKey] :
         {std::pair{QStringLiteral("sourceLanguage"), QStringLiteral("sourceLanguageCode")},
          std::pair{QStringLiteral("targetLanguage"), QStringLiteral("targetLanguageCode")}}) {
        const QString code = languageCodeForName(data->value(nameKey).toString());
        // A null value and an empty code both read as empty text, so the null states are compared
        // as well. Writing only on a difference keeps the context free of needless changes.
        if (data->value(codeKey).toString() != code || data->value(codeKey).isNull() != code.isNull())
            data->setValue(code.isNull() ? QVariant() : QVariant(code), codeKey);
    }
    data->fixHierarchyPaths();
    QPointer<LernixDocument> self(this);
    // The limits are worked out half a second later from the event loop. By then the document may
    // be gone or its data deleted, so both are tested again.
    QTimer::singleShot(500, this, [self] {
        if (self && self->m_gmData)
            self->m_gmData->calculateDifficultyLimits();
    });
    // Data without settings starts with a copy of the user's defaults. The new object goes into
    // the data's own context, because a relationship cannot join objects of two contexts.
    if (!data->settings()) {
        auto *settings = GMSettings::insertNewObjectInContext(data->managedObjectContext());
        settings->setSettingsFromUserDefaults();
        data->setSettings(settings);
    }
    // Only a missing value is filled in; a stored false is valid and stays.
    if (!data->settings()->objectForKey(QStringLiteral("dimTestBackground")).isValid())
        data->settings()->setBool(true, QStringLiteral("dimTestBackground"));
}

void LernixDocument::contextDidChange()
{
    m_edited = true;
    // A delay of zero or less turns autosaving off, and the timer exists only for documents opened
    // from a file. The edited mark above is set in either case, since the save on closing depends
    // on it.
    if (m_autosaveDelay <= 0 || !m_autosaveTimer || m_closed)
        return;
    QPointer<LernixDocument> self(this);
    // Each change schedules the save anew. The callback tests m_closed again because the document
    // may have been closed while the timer was waiting.
    m_autosaveTimer->schedule(m_autosaveDelay, [self] {
        if (self && !self->m_closed)
            self->autosaveWithImplicitCancellability(true, {});
    });
}

// True means that a save may go ahead, not that there is something to save: with
// m_writesOnlyWhenEdited off it is true even for an unchanged context, so both flushes still ask
// the context itself.
bool LernixDocument::hasChangesToWrite()
{
    if (!m_writesOnlyWhenEdited || !m_context)
        return true;
    // Changes are told at the next turn of the event loop; those made just now count too.
    m_context->processPendingChanges();
    return m_edited;
}

// Queues the save on the context and reports on the main thread. When there is nothing to write,
// the completion still comes, with an unset error, and later rather than within this call.
void LernixDocument::flushUnsavedChanges(ErrorHandler completion)
{
    GMManagedObjectContext *context = m_context;
    if (!context || !hasChangesToWrite()) {
        if (completion)
            GMPerformOnMainThread([completion] { completion({}); });
        return;
    }
    // The queued block may run after the document was deleted. The token is tested before the
    // context is touched, because a file document's context goes with the document. When it has
    // expired, nothing is saved and the completion gets an unset error.
    std::weak_ptr<bool> alive = m_alive;
    context->perform([this, context, completion, alive] {
        GMError error;
        if (!alive.expired() && context->hasChanges()) {
            // A failed save leaves m_edited as it was, so the next flush tries again.
            if (!context->save(&error))
                GMLog::plain(QStringLiteral("[fatal] could not save main managedObjectContext: %1")
                                 .arg(error.description()));
            else
                m_edited = false;
        }
        if (completion)
            GMPerformOnMainThread([completion, error] { completion(error); });
    });
}

// What the desktop's search index shows of a package: its store keeps the document's title,
// authors and languages in its metadata, where the search-index importer reads them.
static void updateSearchAttributes(GMPersistentStoreCoordinator *coordinator, const GMData *data)
{
    // Only an SQLite store gets these attributes; for a store of another kind the cast gives null
    // and nothing is done.
    auto *store = coordinator && !coordinator->persistentStores().isEmpty()
                      ? dynamic_cast<GMSQLiteStore *>(coordinator->persistentStores().first())
                      : nullptr;
    if (!store || !data)
        return;
    QVariantMap metadata = coordinator->metadataForPersistentStore(store);
    const QVariantMap before = metadata;
    // An empty value removes its key instead of storing it empty, so an author who was deleted
    // from the document does not linger in the metadata.
    const auto put = [&metadata](const QString &key, const QVariant &value, bool present) {
        if (present)
            metadata.insert(key, value);
        else
            metadata.remove(key);
    };
    put(QStringLiteral("kMDItemDisplayName"), data->title(), !data->title().isEmpty());
    put(QStringLiteral("kMDItemAuthors"), QStringList{data->author()}, !data->author().isEmpty());
    QStringList languages;
    // A document whose source and target language are the same lists that language once.
    for (const QString &language : {data->sourceLanguage(), data->targetLanguage()})
        if (!language.isEmpty() && !languages.contains(language))
            languages << language;
    put(QStringLiteral("kMDItemLanguages"), languages, !languages.isEmpty());
    if (metadata != before)
        coordinator->setMetadata(metadata, store);
}

// The save has finished, or failed, when this returns; closing and copying a package depend on
// that. True is also the answer when there was nothing to write.
bool LernixDocument::flushUnsavedChanges(GMError *error)
{
    if (!m_context || !hasChangesToWrite())
        return true;
    // The metadata is set before the save so that it is written along with it. The library's store
    // is left out, since its metadata does not belong to one document.
    if (!isInLibrary() && m_context->hasChanges())
        updateSearchAttributes(m_coordinator.get(), m_gmData);
    bool saved = true;
    // The call waits for the block, so the block may use the local variables by reference.
    m_context->performAndWait([&] {
        GMError saveError;
        if (m_context->hasChanges() && !m_context->save(&saveError)) {
            GMLog::plain(QStringLiteral("[fatal] could not save main managedObjectContext: %1")
                             .arg(saveError.description()));
            GMError::set(error, saveError);
            saved = false;
        }
    });
    // The mark is cleared after success only, so that edits which failed to be saved still count
    // as unwritten.
    if (saved)
        m_edited = false;
    return saved;
}

void LernixDocument::autosaveWithImplicitCancellability(bool cancellable, ErrorHandler completion)
{
    Q_UNUSED(cancellable)
    flushUnsavedChanges(std::move(completion));
}

void LernixDocument::saveToURL(const QUrl &url, const QString &type, LernixSaveOperation operation,
                               ErrorHandler completion)
{
    // These are the cases in which writeSafelyToURL saves in place. The two conditions must stay
    // alike, or the same save would go different ways when asked for with and without a
    // completion.
    const bool flushes = url.scheme() == QLatin1String("x-coredata") ||
                         (type == kLernixOlderPackageType && operation == LernixSaveOperation::Save) ||
                         isOwnPackage(url, type);
    if (flushes) {
        flushUnsavedChanges(std::move(completion));
        return;
    }
    // The other writes run now and report later, as a save does.
    GMError error;
    writeSafelyToURL(url, type, operation, &error);
    if (completion)
        GMPerformOnMainThread([completion, error] { completion(error); });
}

// Chooses the way of writing, and the order matters. The document's own place is saved in its open
// store; the predecessor type goes to the exporter, but only for Save As and Save To; a native
// type at another local path becomes a new package. For example, a native document saved to its
// own URL is flushed, while the same document saved to another folder reaches writePackage.
// Whatever is left gets error 23.
bool LernixDocument::writeSafelyToURL(const QUrl &url, const QString &type, LernixSaveOperation operation,
                                      GMError *error)
{
    if (url.scheme() == QLatin1String("x-coredata") ||
        (type == kLernixOlderPackageType && operation == LernixSaveOperation::Save) ||
        isOwnPackage(url, type))
        return flushUnsavedChanges(error);
    if (type == kLernixPredecessorType &&
        (operation == LernixSaveOperation::SaveAs || operation == LernixSaveOperation::SaveTo))
        return exportPredecessor(url, error);
    if (isNativeType(type) && url.isLocalFile())
        return writePackage(url, error);
    GMError::set(error, documentError(23, QStringLiteral("Could not create persistent store")));
    return false;
}

// The package the store is open in is saved in place, however its path is spelled: a new
// package renamed over it would leave the open store writing into a removed file.
bool LernixDocument::isOwnPackage(const QUrl &url, const QString &type) const
{
    if (type != m_fileType || !url.isLocalFile() || !m_fileURL.isLocalFile())
        return false;
    if (url == m_fileURL)
        return true;
    // Canonical paths resolve links and dots, so "/docs/./a" and "/docs/a" compare equal when the
    // file exists. For a missing file the canonical path is empty; testing for that keeps two
    // missing files from counting as the same package.
    const QString own = QFileInfo(m_fileURL.toLocalFile()).canonicalFilePath();
    return !own.isEmpty() && QFileInfo(url.toLocalFile()).canonicalFilePath() == own;
}

bool LernixDocument::exportPredecessor(const QUrl &url, GMError *error)
{
    // The exporter comes from outside through setPredecessorExporter; until one is set, every
    // export fails with error 510.
    if (!s_predecessorExporter) {
        GMError::set(error, GMError(kLernixDocumentErrorDomain, 510,
                                    GMLocalizedString("This format cannot be written here.")));
        return false;
    }
    return s_predecessorExporter(m_gmData, url, error);
}

// A copy of a file document's package elsewhere: its saved store (so its changes are saved
// first) and the outside media it still names, written beside the destination and renamed
// over it.
bool LernixDocument::writePackage(const QUrl &url, GMError *error)
{
    if (isInLibrary())
        return writeLibraryPackage(url, error);
    // A package can be copied only from an open SQLite store and with a file coordinator, so
    // documents opened from the other types end here with error 23.
    auto *store = m_coordinator && !m_coordinator->persistentStores().isEmpty()
                      ? dynamic_cast<GMSQLiteStore *>(m_coordinator->persistentStores().first())
                      : nullptr;
    if (!store || !m_fileCoordinator) {
        GMError::set(error, documentError(23, QStringLiteral("Could not create persistent store")));
        return false;
    }
    if (!flushUnsavedChanges(error))
        return false;
    const QString sourceMedia = m_media ? m_media->folderPath() : QString();
    // Nothing else of this process reads the package while it is copied, nor the destination
    // while it is replaced.
    bool written = false;
    // Two results are kept apart: coordinationError tells that access to the files was not
    // granted, while written and writeError tell how the copy itself went once access was there.
    GMError writeError;
    const auto write = [&](const QUrl &, const QUrl &destination) {
        written = GMWriteDocumentPackageSafely(
            destination.toLocalFile(),
            [store, sourceMedia](const QString &package, GMError *fillError) {
                // Here the package is the folder being filled, not the final destination. A false
                // return reports the failure through fillError.
                if (!QDir().mkdir(GMDocumentStoreFolderPath(package))) {
                    GMError::set(fillError,
                                 documentError(21, QStringLiteral("Could not create file package")));
                    return false;
                }
                GMError storeError;
                if (!store->copyInto(GMDocumentStorePath(package), &storeError)) {
                    GMError::set(
                        fillError,
                        documentError(23, QStringLiteral("Could not create persistent store"), storeError));
                    return false;
                }
                const QDir media(sourceMedia);
                // A document without a media folder is complete with its store alone.
                if (sourceMedia.isEmpty() || !media.exists())
                    return true;
                const QString targetMedia = GMDocumentMediaFolderPath(package);
                if (!QDir().mkdir(targetMedia)) {
                    GMError::set(fillError,
                                 documentError(21, QStringLiteral("Could not create file package")));
                    return false;
                }
                // Plain files directly in the media folder are copied; links and subfolders are
                // left out. One file that cannot be copied fails the whole package, so no copy
                // passes as complete with a medium missing.
                for (const QString &name :
                     media.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
                    if (!QFile::copy(media.filePath(name), QDir(targetMedia).filePath(name))) {
                        GMError::set(fillError,
                                     documentError(21, QStringLiteral("Could not create file package")));
                        return false;
                    }
                }
                return true;
            },
            &writeError);
    };
    GMError coordinationError;
    if (!m_fileCoordinator->coordinateReadingAndWriting(
            m_fileURL, 0, url, GMFileCoordinator::WritingForReplacing, &coordinationError, write)) {
        GMError::set(error, coordinationError);
        return false;
    }
    if (!written)
        GMError::set(error, writeError);
    return written;
}

// A library document has no store of its own: its package gets a new store holding a copy of
// the document as the window shows it (unsaved edits included), with the library's outside
// media read into the copy, since the package cannot reach the library's media folder.
bool LernixDocument::writeLibraryPackage(const QUrl &url, GMError *error)
{
    GMData *data = m_gmData;
    if (!data || !url.isLocalFile()) {
        GMError::set(error, documentError(23, QStringLiteral("Could not create persistent store")));
        return false;
    }
    // Read once, before the package is filled: it names the folder and the file coordinator
    // through which the library's outside media are reached.
    const GMLibraryMedia libraryMedia = GMFile::libraryMedia();
    const auto fill = [data, libraryMedia](const QString &package, GMError *fillError) {
        if (!QDir().mkdir(GMDocumentStoreFolderPath(package))) {
            GMError::set(fillError, documentError(21, QStringLiteral("Could not create file package")));
            return false;
        }
        GMPersistentStoreCoordinator coordinator(documentModel());
        GMError storeError;
        GMPersistentStore *store = coordinator.addPersistentStore(
            GMSQLiteStoreType, {}, QUrl::fromLocalFile(GMDocumentStorePath(package)), {}, &storeError);
        // It returns false so that each check below can return its result directly. It holds
        // storeError by reference and so reports what the latest call left there, or no underlying
        // error when that call left none.
        const auto storeFailed = [&] {
            GMError::set(fillError,
                         documentError(23, QStringLiteral("Could not create persistent store"), storeError));
            return false;
        };
        if (!store)
            return storeFailed();
        // Declared after the coordinator, so it is destroyed before the coordinator it points at,
        // on each way out of this function.
        GMManagedObjectContext context(GMManagedObjectContext::MainQueueConcurrencyType);
        context.setPersistentStoreCoordinator(&coordinator);
        GMData *copy = data->copyToContext(&context);
        if (!copy)
            return storeFailed();
        if (const auto files = GMFile::allObjectsInContext(&context)) {
            for (GMFile *file : *files) {
                if (!file->isStoredExternal())
                    continue;
                const QByteArray bytes = file->dataFromExternalFileWithBaseURL(
                    libraryMedia.externalResourceURL, &storeError, libraryMedia.fileCoordinator);
                // Null means that the medium could not be read, which fails the whole package; an
                // empty array that is not null passes as a file without bytes.
                if (bytes.isNull())
                    return storeFailed();
                file->setData(bytes);
                file->setValue(QVariant(), QStringLiteral("ghostData"));
            }
        }
        // Set before the save below, so that the new store gets its title, author and languages
        // together with its content.
        updateSearchAttributes(&coordinator, copy);
        auto *sqlite = dynamic_cast<GMSQLiteStore *>(store);
        // The log is written into the store file before the package takes the destination's place.
        if (!context.save(&storeError) || (sqlite && !sqlite->close(&storeError)))
            return storeFailed();
        return true;
    };
    return GMWriteDocumentPackageSafely(url.toLocalFile(), fill, error);
}

bool LernixDocument::revertToContentsOfURL(const QUrl &url, const QString &type, GMError *error)
{
    // Only a file document can be reverted, and only to its own URL. A rollback in the library's
    // context would also throw away unsaved changes of other documents there.
    Q_UNUSED(type)
    if (isInLibrary() || !m_ownContext || url != m_fileURL) {
        GMError::set(error, GMError(kLernixDocumentErrorDomain, 26,
                                    GMLocalizedString("This document cannot be reverted.")));
        return false;
    }
    // The ID is noted before the rollback, and the data object is fetched again by it afterwards,
    // because the old pointer need not be good any more.
    const GMManagedObjectID dataID = m_gmData ? m_gmData->objectID() : GMManagedObjectID();
    // Ended before the rollback so that the title going back is not told midway; setGmData below
    // starts a new observation and sets the name.
    m_titleObservation.invalidate();
    m_ownContext->rollback();
    m_edited = false;
    // The recorded steps belong to changes the rollback has discarded, so undoing them would act
    // on a state that no longer exists.
    if (m_ownUndoManager)
        m_ownUndoManager->removeAllActions();
    setGmData(dynamic_cast<GMData *>(m_ownContext->existingObjectWithID(dataID)));
    return m_gmData != nullptr;
}

void LernixDocument::moveToURL(const QUrl &url, const ErrorHandler &completion)
{
    GMDataLogVerbose(QStringLiteral("moveToURL:%1").arg(url.toString()));
    // No file is moved here; only the title follows the last part of the URL, with its percent
    // encoding resolved, so "My%20Words" gives "My Words". The title observation then changes the
    // display name.
    if (m_gmData)
        m_gmData->setTitle(QUrl::fromPercentEncoding(url.fileName(QUrl::FullyEncoded).toUtf8()));
    if (completion)
        completion({});
}

// Runs once; further calls return at m_closed. The signal goes out first, while the data and the
// context are still in use. The cast null pointer in the flush selects the overload that saves
// before it returns, not the one that queues the save.
void LernixDocument::close()
{
    if (m_closed)
        return;
    emit documentWillClose();
    // The user's last changes are noted before the document stops listening.
    if (m_writesOnlyWhenEdited && m_context)
        m_context->processPendingChanges();
    removeObservers();
    // This also removes the change observer added in adoptStore, so nothing that follows can set
    // m_edited or start another autosave.
    GMNotificationCenter::defaultCenter().removeObserver(this);
    if (m_autosaveTimer)
        m_autosaveTimer->cancel();
    // The counts are renewed after the listening has stopped. For a type written only when edited,
    // m_edited therefore still tells of the user's edits alone, and new counts by themselves do
    // not cause the file to be written.
    if (m_gmData)
        m_gmData->updateCounts();
    // The save runs now: after the close nothing of the document may be left to do.
    flushUnsavedChanges(static_cast<GMError *>(nullptr));
    if (m_media)
        m_media->documentWillClose();
    if (isInLibrary())
        GMDatabaseAndSyncManager::sharedInstance()->initiateVacuumOfUnneededRemoteFiles();
    m_closed = true;
    // Going through setCurrentDocument tells listeners of the change; the destructor only clears
    // the pointer.
    if (s_currentDocument == this)
        setCurrentDocument(nullptr);
}

void LernixDocument::setWindowControllerFactory(WindowControllerFactory factory)
{
    s_windowControllerFactory = std::move(factory);
}

void LernixDocument::makeWindowControllers()
{
    if (s_windowControllerFactory)
        if (QObject *controller = s_windowControllerFactory(this))
            addWindowController(controller);
}

void LernixDocument::addWindowController(QObject *controller)
{
    // The list does not own the controllers. It holds guarded pointers, so one deleted elsewhere
    // turns null and windowControllers() skips it.
    if (controller && !m_windowControllers.contains(controller))
        m_windowControllers.append(controller);
}

QList<QObject *> LernixDocument::windowControllers() const
{
    QList<QObject *> controllers;
    for (const QPointer<QObject> &controller : m_windowControllers)
        if (controller)
            controllers.append(controller);
    return controllers;
}

// This is the earliest added controller that still exists; when the first is deleted, the next one
// takes its place.
QObject *LernixDocument::mainWindowController() const
{
    const QList<QObject *> controllers = windowControllers();
    return controllers.isEmpty() ? nullptr : controllers.first();
}

bool LernixDocument::useCustomEncoding() const
{
    return GMUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("CustomStringEncoding"));
}

quint32 LernixDocument::stringEncoding() const
{
    // Any stored value wins, even zero; the fallback serves only when there is none.
    // useCustomEncoding() is not consulted here.
    const QVariant value =
        GMUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("ExportStringEncoding"));
    // The platform's default C-string encoding here is UTF-8.
    return value.isValid() ? quint32(GMUserDefaults::integerFromValue(value)) : 4u;
}
