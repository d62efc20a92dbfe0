/*
 * Copies one document, read from a file or from another context, into the library. run() lets
 * openSource() prepare a context holding the source, copies the document into a background
 * context, points the outline and presets at the copy, then saves and flushes. step() is called in
 * between to report progress and to honour a stop. Up to the save the copy exists only in the
 * background context, so leaving early adds nothing to the library. For a file, the coordinator
 * and source context, and for a database also its private copy, stay members, because the source
 * objects need them while they are read.
 */
#include "database/ImportDocumentOperation.h"

#include "archive/PropertyListFunctions.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMExportDatabaseOperation.h"
#include "database/GMImportDatabaseOperation.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/lrnx/LernixAtomicStore.h"
#include "interchange/xml/XordaAtomicStore.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

const QString LernixDocumentErrorDomain = QStringLiteral("LernixDocumentErrorDomain");

namespace {

// The total handed to the progress handler; it has to match the highest number run() passes to
// step().
constexpr int kSteps = 3;

// The codes in use are 510 for an unknown kind of file, 511 for no document found, 512 for a
// failed copy and 513 for a stopped import.
GMError importError(int code, const QString &description)
{
    return GMError(LernixDocumentErrorDomain, code, description);
}

} // namespace

ImportDocumentOperation::ImportDocumentOperation(const QUrl &documentURL, const QVariantMap &fileInfo,
                                                 GMDatabaseAndSyncManager *manager)
    : m_importDocumentURL(documentURL), m_fileInfo(fileInfo),
      m_manager(manager ? manager : GMDatabaseAndSyncManager::sharedInstance())
{}

// Keeps the ID and the context, not the object, since openSource() looks the document up again in
// a context of its own. Null data leaves both unset, which is reported there as 511.
ImportDocumentOperation::ImportDocumentOperation(GMData *data, GMDatabaseAndSyncManager *manager)
    : m_sourceDocumentManagedObjectID(data ? data->objectID() : GMManagedObjectID()),
      m_sourceDocumentManagedObjectContext(data ? data->managedObjectContext() : nullptr),
      m_manager(manager ? manager : GMDatabaseAndSyncManager::sharedInstance())
{}

ImportDocumentOperation::~ImportDocumentOperation()
{
    // The source objects go before the store they came from.
    m_sourceManagedObjectContext.reset();
    m_sourceCoordinator.reset();
    // Destroying the temporary folder deletes the copied database, so the coordinator that has it
    // open must be gone by then.
    m_privateCopy.reset();
}

std::optional<QVariantMap> ImportDocumentOperation::loadMetadataOfDocumentAtURL(const QUrl &url)
{
    // A URL that is not local, a missing file and a list whose root is no dictionary all give the
    // same empty result, so the caller simply goes on without metadata.
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = QDir(url.toLocalFile()).filePath(QStringLiteral("DocumentMetadata.plist"));
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const QVariant plist = GMPropertyListWithContentsOfFile(path, 1024 * 1024);
    if (plist.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return plist.toMap();
}

bool ImportDocumentOperation::fixRelationshipOfSource(GMSource *source, GMData *document)
{
    // Iterative: an outline read from a file may be deep.
    QSet<GMSource *> seen;
    // Used as a stack: the last node added is visited first. The order does not matter, as each
    // node gets the same document.
    QList<GMSource *> pending{source};
    while (!pending.isEmpty()) {
        GMSource *current = pending.takeLast();
        if (!current)
            continue;
        // If chapter A holds B and B holds A, the walk sets A, then B, and stops on meeting A
        // again. A node listed under two parents stops it too. Nodes already visited keep the new
        // document, so the caller has to discard the changes.
        if (seen.contains(current))
            return false;
        seen.insert(current);
        // QVariant records the static type of the pointer, so the cast makes it hold a
        // KZManagedObject pointer and not a GMData one.
        current->setValue(QVariant::fromValue(static_cast<KZManagedObject *>(document)),
                          QStringLiteral("document"));
        if (auto *chapter = dynamic_cast<GMChapter *>(current))
            pending.append(chapter->children());
    }
    return true;
}

bool ImportDocumentOperation::step(int number, GMError *error)
{
    // Once the operation is cancelled the handler is no longer asked. Without a handler only
    // cancelling stops the import.
    if (isCancelled() || (m_progressHandler && !m_progressHandler(number, kSteps))) {
        GMError::set(error, importError(513, QStringLiteral("The import was stopped.")));
        return false;
    }
    return true;
}

bool ImportDocumentOperation::openSource(GMData **source, GMError *error)
{
    *source = nullptr;
    // An empty URL means the operation was created from a document that is already open.
    if (m_importDocumentURL.isEmpty()) {
        if (!m_sourceDocumentManagedObjectContext || !m_sourceDocumentManagedObjectID.isValid()) {
            GMError::set(error, importError(511, QStringLiteral("There is no document to import.")));
            return false;
        }
        m_sourceManagedObjectContext =
            std::make_unique<GMManagedObjectContext>(GMManagedObjectContext::PrivateQueueConcurrencyType);
        // The new context is a child of the one that holds the open document, so the document can
        // be found by its ID without opening a store.
        m_sourceManagedObjectContext->setParentContext(m_sourceDocumentManagedObjectContext);
        m_sourceManagedObjectContext->performAndWait([&] {
            *source = dynamic_cast<GMData *>(
                m_sourceManagedObjectContext->existingObjectWithID(m_sourceDocumentManagedObjectID));
        });
        if (!*source) {
            GMError::set(error, importError(511, QStringLiteral("The document to import was not found.")));
            return false;
        }
        return true;
    }

    const QString path = m_importDocumentURL.toLocalFile();
    // Lower case makes "Latin.GLOSM" count as a native package too.
    const QString extension = QFileInfo(path).suffix().toLower();
    QString storeType;
    QString storeFile = path;
    if (extension == QLatin1String("glosm")) {
        storeType = GMSQLiteStoreType;
        // "StoreContent" wins when it exists. Otherwise "Latin.glosm" leads to
        // "Latin.glosm/StoreContent.nosync/persistentStore", and whether that is there shows only
        // when the file is checked.
        const QString folder = QDir(path).exists(QStringLiteral("StoreContent"))
                                   ? QStringLiteral("StoreContent")
                                   : QStringLiteral("StoreContent.nosync");
        storeFile = QDir(path).filePath(folder + QStringLiteral("/persistentStore"));
    } else if (extension == QLatin1String("lrnx")) {
        storeType = LernixAtomicStore::storeType();
    } else if (extension == QLatin1String("xorda")) {
        storeType = XordaAtomicStore::storeType();
    } else {
        GMError::set(error,
                     importError(510, QStringLiteral("The file “%1” is of no kind that can be imported.")
                                          .arg(QFileInfo(path).fileName())));
        return false;
    }
    GMDataLogInfo(QStringLiteral("ii importing %1 at URL %2").arg(storeType, storeFile));
    if (storeType == GMSQLiteStoreType) {
        // A database from elsewhere: checked read-only, then opened as a private snapshot, so
        // that nothing in it runs and opening (and migrating) never changes the file.
        if (!GMImportDatabaseOperation::checkForeignDatabase(storeFile, error))
            return false;
        m_privateCopy = std::make_unique<QTemporaryDir>(
            QDir(GMTemporaryDirectory()).filePath(QStringLiteral("import-XXXXXX")));
        const QString copy = QDir(m_privateCopy->path()).filePath(QStringLiteral("persistentStore"));
        if (!m_privateCopy->isValid() || !GMExportDatabaseOperation::snapshotDatabase(storeFile, copy, error))
            return false;
        // From here on the store is opened on the snapshot; only the metadata is still read from
        // the package itself.
        storeFile = copy;
    }
    // The file stores this import opens; registering again is harmless.
    GMDatabaseAndSyncManager::registerStoreClasses();
    LernixAtomicStore::registerStore();
    XordaAtomicStore::registerStore();
    QVariantMap options{{QStringLiteral("NSMigratePersistentStoresAutomaticallyOption"), true},
                        {QStringLiteral("NSInferMappingModelAutomaticallyOption"), true}};
    if (const auto metadata = loadMetadataOfDocumentAtURL(m_importDocumentURL)) {
        const QString name =
            metadata->value(QStringLiteral("NSPersistentStoreUbiquitousContentNameKey")).toString();
        // The name is passed on only when the package has one, so a package without it opens with
        // the two migration options alone.
        if (!name.isEmpty())
            options.insert(QStringLiteral("NSPersistentStoreUbiquitousContentNameKey"), name);
    }
    m_sourceCoordinator = std::make_unique<GMPersistentStoreCoordinator>(m_manager->managedObjectModel());
    if (!m_sourceCoordinator->addPersistentStore(storeType, {}, QUrl::fromLocalFile(storeFile), options,
                                                 error))
        return false;
    m_sourceManagedObjectContext =
        std::make_unique<GMManagedObjectContext>(GMManagedObjectContext::PrivateQueueConcurrencyType);
    m_sourceManagedObjectContext->setPersistentStoreCoordinator(m_sourceCoordinator.get());
    std::optional<QList<GMData *>> documents;
    m_sourceManagedObjectContext->performAndWait(
        [&] { documents = GMData::allObjectsInContext(m_sourceManagedObjectContext.get()); });
    // A fetch that failed and a store without documents are reported alike, as 511.
    if (!documents || documents->isEmpty()) {
        GMError::set(
            error,
            importError(511,
                        QStringLiteral("The file “%1” holds no document.").arg(QFileInfo(path).fileName())));
        return false;
    }
    // More than one document is no error: the first one fetched is imported and the number is
    // logged.
    if (documents->size() > 1)
        GMDataLogInfo(
            QStringLiteral("[info] more than one data (%1) in %2").arg(documents->size()).arg(storeFile));
    *source = documents->first();
    return true;
}

bool ImportDocumentOperation::run(GMError *error)
{
    std::unique_ptr<GMManagedObjectContext> target = m_manager->createBackgroundManagedObjectContext();
    GMData *source = nullptr;
    if (!openSource(&source, error) || !step(1, error))
        return false;

    GMData *copy = nullptr;
    bool copied = false;
    bool cyclic = false;
    bool saved = false;
    GMError saveError;
    const bool fromFile = !m_importDocumentURL.isEmpty();
    // The copy reads from one context and writes to the other, so it runs inside the blocks of
    // both. A return in the inner block leaves only that block; the flags tell the code below how
    // far it got.
    m_sourceManagedObjectContext->performAndWait([&] {
        target->performAndWait([&] {
            // The package's languages (their switches and entries) come along by name; a
            // language the library has already keeps the library's switches.
            GMLanguage::mergeLanguagesIntoContext(
                GMLanguage::languagesInContext(m_sourceManagedObjectContext.get()), target.get());
            copy = source->copyToContext(target.get());
            // Leaves copied false, which becomes the 512 error after the blocks.
            if (!copy)
                return;
            copied = true;
            // File information is replaced only when the caller supplied some.
            if (!m_fileInfo.isEmpty())
                copy->setFileInfo(m_fileInfo);
            // Only a file has a name to give; for an open document the copy is left as
            // copyToContext() made it.
            if (fromFile)
                copy->setFileName(QFileInfo(m_importDocumentURL.toLocalFile()).fileName());
            copy->updateLanguages();
            // Has to come before the save, because a cyclic outline must not reach the library.
            if (!fixRelationshipOfSource(copy->rootChapter(), copy)) {
                cyclic = true;
                return;
            }
            for (GMPreset *preset : copy->presets())
                preset->setValue(QVariant::fromValue(static_cast<KZManagedObject *>(copy)),
                                 QStringLiteral("document"));
        });
    });
    // Tested before copied, which is already true when a cycle is found.
    if (cyclic) {
        GMError::set(error, importError(512, QStringLiteral("The document's outline holds a chapter inside "
                                                            "itself: it cannot be imported.")));
        target->performAndWait([&] { target->rollback(); });
        return false;
    }
    if (!copied) {
        GMError::set(error, importError(512, QStringLiteral("The document could not be copied.")));
        return false;
    }
    // The last point at which a stop has an effect: the copy is still unsaved and goes away with
    // the target context.
    if (!step(2, error))
        return false;
    target->performAndWait([&] {
        // Asked for before the save, so that the ID read further down is the lasting one.
        target->obtainPermanentIDsForObjects({copy});
        saved = target->save(&saveError);
    });
    if (!saved) {
        GMError::set(error, saveError);
        return false;
    }
    GMManagedObjectID copyID;
    target->performAndWait([&] {
        copyID = copy->objectID();
        target->refreshObject(copy, false);
    });
    m_manager->performBlockAndWait([this](GMManagedObjectContext *) { m_manager->flushUnsavedChanges({}); });
    // Set only after save and flush, so a failed or stopped import leaves the ID unset.
    m_documentManagedObjectID = copyID;
    // The answer is ignored: the document is already saved, so this call only reports the last
    // step.
    step(3, nullptr);
    return true;
}

void ImportDocumentOperation::main()
{
    GMError error;
    // run() can return false without filling the error, for example when the temporary folder
    // could not be created. The general 512 error below then makes sure that a failure is still
    // reported with a valid error.
    if (run(&error))
        finish();
    else
        finishWithError(error.isValid()
                            ? error
                            : importError(512, QStringLiteral("The document could not be imported.")));
}
