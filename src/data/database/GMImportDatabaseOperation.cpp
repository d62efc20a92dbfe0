#include "database/GMImportDatabaseOperation.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMExportDatabaseOperation.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/InterchangePaths.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMWord.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "model/media/GMMovieFile.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

bool fail(GMError *error, int code, const QString &description)
{
    GMError::set(error, GMLibraryExportErrorDomain, code, description);
    return false;
}

qint64 singleInteger(GMSQLiteDatabase &db, const QString &sql, QString *text = nullptr)
{
    GMSQLiteStatement statement = db.prepare(sql);
    if (!statement.isValid() || statement.step() != GMSQLiteStatement::StepResult::Row)
        return -1;
    if (text)
        *text = statement.textValue(0);
    return statement.int64Value(0);
}

// The bytes of media the exported library kept beside its store, taken into the copies. The
// names come from the export: they are read only from inside its media folder.
void takeInExternalMedia(GMData *copy, const QString &externalFolder)
{
    const QFileInfo folder(externalFolder);
    if (!folder.isDir() || folder.isSymLink())
        return;
    for (GMWord *word : copy->allWords()) {
        for (GMFile *file : QList<GMFile *>{word->sourceAudioFile(), word->targetAudioFile(),
                                            word->imageFile(), word->movieFile()}) {
            if (!file || !file->data().isEmpty() || !file->isStoredExternal() ||
                !GMFile::isPlainFileName(file->ghostData()))
                continue;
            const QString path = safeJoin(externalFolder, file->ghostData());
            QFile media(path);
            if (path.isEmpty() || QFileInfo(path).isSymLink() || !media.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = media.readAll();
            if (bytes.isEmpty() || media.error() != QFileDevice::NoError)
                continue;
            file->setData(bytes);
            file->setGhostData(QString());
        }
    }
}

} // namespace

GMImportDatabaseOperation::GMImportDatabaseOperation(GMDatabaseAndSyncManager *manager)
    : m_manager(manager ? manager : GMDatabaseAndSyncManager::sharedInstance())
{}

bool GMImportDatabaseOperation::checkForeignDatabase(const QString &path, GMError *error)
{
    GMSQLiteDatabase db;
    if (!db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly))
        return fail(error, 10, QStringLiteral("The export's library cannot be opened."));
    // Nothing in the file may run code of its own: the schema is not trusted, and triggers
    // and views (where such code would hide) are refused outright.
    db.distrustSchema();
    QString check;
    singleInteger(db, QStringLiteral("PRAGMA quick_check"), &check);
    if (check.isEmpty())
        check = db.lastErrorMessage();
    const qint64 hidden = singleInteger(
        db, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')"));
    // An empty or cut-off file passes the check and would open as a new, empty store.
    const qint64 metadata = singleInteger(
        db,
        QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'Z_METADATA'"));
    db.close();
    if (check != QLatin1String("ok"))
        return fail(error, 12, QStringLiteral("The export's library is damaged: %1").arg(check));
    if (hidden != 0)
        return fail(error, 11,
                    QStringLiteral("The export's library holds triggers or views and is not read."));
    if (metadata != 1)
        return fail(error, 13, QStringLiteral("“%1” holds no library.").arg(QFileInfo(path).dir().dirName()));
    return true;
}

bool GMImportDatabaseOperation::run(GMError *error)
{
    const QString exported = m_exportedFileURL.toLocalFile();
    const QString store = QDir(exported).filePath(kGMLibraryStoreFileName);
    if (!QFileInfo(store).isFile())
        return fail(error, 13, QStringLiteral("“%1” holds no library.").arg(QFileInfo(exported).fileName()));
    if (!checkForeignDatabase(store, error))
        return false;
    // A private copy: opening may migrate the store, and the export stays as it was.
    QTemporaryDir copyFolder(QDir(GMTemporaryDirectory()).filePath(QStringLiteral("import-XXXXXX")));
    const QString copy = QDir(copyFolder.path()).filePath(kGMLibraryStoreFileName);
    // A snapshot, not a file copy: a log beside the store would otherwise be left behind.
    if (!copyFolder.isValid() || !GMExportDatabaseOperation::snapshotDatabase(store, copy, error))
        return false;

    GMPersistentStoreCoordinator coordinator(m_manager->managedObjectModel());
    const QVariantMap options{{QStringLiteral("NSMigratePersistentStoresAutomaticallyOption"), true},
                              {QStringLiteral("NSInferMappingModelAutomaticallyOption"), true}};
    if (!coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(copy), options, error))
        return false;
    GMManagedObjectContext source(GMManagedObjectContext::PrivateQueueConcurrencyType);
    source.setPersistentStoreCoordinator(&coordinator);
    GMManagedObjectContext target(GMManagedObjectContext::PrivateQueueConcurrencyType);
    target.setPersistentStoreCoordinator(m_manager->persistentStoreCoordinator());
    QObject observer;
    GMDatabaseAndSyncManager *manager = m_manager;
    GMNotificationCenter::defaultCenter().addObserver(
        &observer, GMManagedObjectContextDidSaveNotification, &target,
        [manager](const GMNotification &notification) {
            manager->performBlock([notification](GMManagedObjectContext *main) {
                main->mergeChangesFromContextDidSaveNotification(notification);
            });
        });
    const QString externalFolder = QDir(exported).filePath(kExternalDataDirectoryName);
    bool saved = false;
    source.performAndWait([&] {
        const auto documents = GMData::allObjectsInContext(&source);
        target.performAndWait([&] {
            // Languages belong to no document: they are taken in by name, before any copy
            // could add one of a name with the catalogue's switches.
            GMLanguage::mergeLanguagesIntoContext(GMLanguage::languagesInContext(&source), &target);
            for (GMData *document : documents.value_or(QList<GMData *>())) {
                if (isCancelled())
                    break;
                if (GMData *copied = document->copyToContext(&target))
                    takeInExternalMedia(copied, externalFolder);
            }
            // A stop asked for before the one save keeps the library as it was.
            if (isCancelled())
                fail(error, 14, QStringLiteral("The import was stopped."));
            else
                saved = target.save(error);
            if (!saved)
                target.rollback();
        });
    });
    GMNotificationCenter::defaultCenter().removeObserver(&observer);
    return saved;
}

void GMImportDatabaseOperation::main()
{
    GMError error;
    if (run(&error))
        finish();
    else
        finishWithError(error);
}
