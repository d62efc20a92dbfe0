#include "companion/GMWebServerManager.h"
#include "companion/GMHTTPDataResponse.h"
#include "companion/GMHTTPFileResponse.h"
#include "companion/GMHTTPRestResponse.h"
#include "companion/GMRouteTable.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMLibraryReaderPool.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/csv/PageTextExport.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "interchange/lrnx/LernixPackage.h"
#include "model/EntityJSONFunctions.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QWaitCondition>
#include <atomic>
#include <chrono>

namespace {

QMutex &exporterMutex()
{
    static QMutex mutex;
    return mutex;
}

GMWebServerManager::PackageExporter &packageExporter()
{
    // The older package as a zip, written on the request's worker in the request's context.
    static GMWebServerManager::PackageExporter exporter = GMWebServerManager::olderPackageExporter();
    return exporter;
}

// The file identifier: the object identifier ("p42") without its first character.
QString fileIdentifier(const KZManagedObject *object)
{
    return object->objectID().referenceString().mid(1);
}

GMHTTPResponsePtr statusResponse(qint64 httpStatus, const QString &status)
{
    return GMHTTPRestResponse::resultWithStatus(httpStatus, QVariantMap{{QStringLiteral("status"), status}});
}

std::atomic<quint64> &generation()
{
    static std::atomic<quint64> value{1};
    return value;
}

// The last answers of the reading routes, by request, with the library state they answer and
// when they were made.
class AnswerCache
{
public:
    using Clock = std::chrono::steady_clock;
    GMHTTPResponsePtr find(const QString &key, quint64 state, std::optional<Clock::duration> maxAge)
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_answers.constFind(key);
        if (found == m_answers.constEnd() || found->state != state)
            return nullptr;
        if (maxAge && Clock::now() - found->made >= *maxAge)
            return nullptr;
        return found->response;
    }
    void keep(const QString &key, quint64 state, Clock::time_point made, const GMHTTPResponsePtr &response)
    {
        QMutexLocker lock(&m_mutex);
        if (m_answers.size() >= 256)
            m_answers.clear();
        m_answers.insert(key, {state, made, response});
    }

    // One answer being made for a key and library state: requests for the same take it rather
    // than make it again each (many at once when a page's words have grown too old).
    struct Making
    {
        quint64 state = 0;
        bool done = false;
        GMHTTPResponsePtr response;
    };
    // The answer made for the key while the caller waited, or none: the caller makes it (and
    // then hands it to finish).
    std::optional<GMHTTPResponsePtr> waitForMaking(const QString &key, quint64 state,
                                                   std::shared_ptr<Making> *making)
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            const auto found = m_making.constFind(key);
            if (found == m_making.constEnd() || (*found)->state != state) {
                *making = std::make_shared<Making>();
                (*making)->state = state;
                m_making.insert(key, *making);
                return std::nullopt;
            }
            const std::shared_ptr<Making> other = *found;
            while (!other->done)
                m_made.wait(&m_mutex);
            // One that failed to make it leaves the making to the next.
            if (other->response)
                return other->response;
        }
    }
    void finish(const QString &key, const std::shared_ptr<Making> &making, const GMHTTPResponsePtr &response)
    {
        QMutexLocker lock(&m_mutex);
        making->response = response;
        making->done = true;
        if (m_making.value(key) == making)
            m_making.remove(key);
        m_made.wakeAll();
    }

private:
    struct Kept
    {
        quint64 state;
        Clock::time_point made;
        GMHTTPResponsePtr response;
    };
    QMutex m_mutex;
    QWaitCondition m_made;
    QHash<QString, Kept> m_answers;
    QHash<QString, std::shared_ptr<Making>> m_making;
};

AnswerCache &answers()
{
    static AnswerCache cache;
    return cache;
}

std::atomic<bool> &keepsAnswers()
{
    static std::atomic<bool> value{true};
    return value;
}

std::atomic<bool> &readsStored()
{
    static std::atomic<bool> value{true};
    return value;
}

GMHTTPResponsePtr cachedAnswer(const QString &key, const std::function<GMHTTPResponsePtr()> &block)
{
    return GMWebServerManager::keptAnswer(key, block);
}

const QString kDocumentListKey = QStringLiteral("rest/files");

// Each document's recounted words, images and audio, with the library state they were counted
// in: the list asked again of an unchanged library counts nothing (three queries a document).
class DocumentCounts
{
public:
    struct Counts
    {
        qint64 words;
        qint64 images;
        qint64 audio;
    };
    std::optional<Counts> find(const GMManagedObjectID &document, quint64 state)
    {
        QMutexLocker lock(&m_mutex);
        if (state != m_state)
            return std::nullopt;
        const auto found = m_counts.constFind(document);
        return found == m_counts.constEnd() ? std::nullopt : std::optional<Counts>(*found);
    }
    void keep(const GMManagedObjectID &document, quint64 state, const Counts &counts)
    {
        QMutexLocker lock(&m_mutex);
        if (state != m_state) {
            m_counts.clear();
            m_state = state;
        }
        m_counts.insert(document, counts);
    }

private:
    QMutex m_mutex;
    quint64 m_state = 0;
    QHash<GMManagedObjectID, Counts> m_counts;
};

DocumentCounts &documentCounts()
{
    static DocumentCounts counts;
    return counts;
}

// As updateCounts leaves the document, from the counts of the same library state if there are.
void recount(GMData *document)
{
    const quint64 state = GMWebServerManager::libraryGeneration();
    if (const auto kept = documentCounts().find(document->objectID(), state)) {
        if (document->words() != kept->words)
            document->setWords(kept->words);
        if (document->images() != kept->images)
            document->setImages(kept->images);
        if (document->audio() != kept->audio)
            document->setAudio(kept->audio);
        return;
    }
    document->updateCounts();
    // Counted while the library stayed as it was, or not kept.
    if (GMWebServerManager::libraryGeneration() == state && !document->objectID().isTemporaryID())
        documentCounts().keep(document->objectID(), state,
                              {document->words(), document->images(), document->audio()});
}

// The key of a CSV answer; none for a zip, made for each request, or a missing identifier.
std::optional<QString> csvKey(const GMHTTPRequest &request)
{
    QString fileId = request.queryParameters.value(QStringLiteral("fileId"));
    if (fileId.isEmpty() || fileId == QLatin1String("nan"))
        return std::nullopt;
    if (!fileId.startsWith(u'p'))
        fileId.prepend(u'p');
    const QString fileName = request.pathParameters.value(QStringLiteral("fileName"));
    if (QFileInfo(fileName).suffix().toLower() != QLatin1String("csv"))
        return std::nullopt;
    const int format = request.queryParameters.value(QStringLiteral("format")).toInt();
    const bool comments = GMQueryBoolValue(request.queryParameters.value(QStringLiteral("comments")));
    const bool pageNames = GMQueryBoolValue(request.queryParameters.value(QStringLiteral("pageNames")));
    return QStringLiteral("csv ") + fileId + u' ' + QString::number(format) + u' ' +
           QString::number(int(comments)) + u' ' + QString::number(int(pageNames));
}

GMHTTPResponsePtr keptDocumentFile(const GMHTTPRequest &request)
{
    // The key is not worth making on the socket's thread when nothing is kept.
    if (!keepsAnswers().load())
        return nullptr;
    const std::optional<QString> key = csvKey(request);
    return key ? GMWebServerManager::keptAnswerIfAny(*key) : nullptr;
}

} // namespace

quint64 GMWebServerManager::libraryGeneration()
{
    // The main context's own count moves at the moment of each change, on whatever thread
    // asks, so no answer is kept or given across a change not yet announced; the generation
    // adds the saves and merges the library announces.
    GMDatabaseAndSyncManager *manager = GMDatabaseAndSyncManager::sharedInstance();
    const quint64 changes =
        manager->isManagedObjectContextInitialized() ? manager->managedObjectContext()->changeSerial() : 0;
    return generation().load() + changes;
}

void GMWebServerManager::libraryDidChange()
{
    generation().fetch_add(1);
}

void GMWebServerManager::setKeepsAnswers(bool keeps)
{
    keepsAnswers().store(keeps);
}

void GMWebServerManager::setReadsStoredValues(bool reads)
{
    readsStored().store(reads);
}

bool GMWebServerManager::readsStoredValues()
{
    return readsStored().load();
}

GMHTTPResponsePtr GMWebServerManager::keptAnswerIfAny(const QString &key,
                                                      std::optional<std::chrono::milliseconds> maxAge)
{
    if (!keepsAnswers().load())
        return nullptr;
    return answers().find(key, libraryGeneration(), maxAge);
}

GMHTTPResponsePtr GMWebServerManager::keptAnswer(const QString &key,
                                                 const std::function<GMHTTPResponsePtr()> &block,
                                                 std::optional<std::chrono::milliseconds> maxAge)
{
    if (!keepsAnswers().load())
        return block();
    const quint64 state = libraryGeneration();
    if (GMHTTPResponsePtr kept = answers().find(key, state, maxAge))
        return kept;
    std::shared_ptr<AnswerCache::Making> making;
    if (std::optional<GMHTTPResponsePtr> madeMeanwhile = answers().waitForMaking(key, state, &making))
        return *madeMeanwhile;
    const auto made = AnswerCache::Clock::now();
    GMHTTPResponsePtr response;
    try {
        response = block();
    } catch (...) {
        answers().finish(key, making, nullptr);
        throw;
    }
    if (response && response->status() == 200 && libraryGeneration() == state)
        answers().keep(key, state, made, response);
    answers().finish(key, making, response);
    return response;
}

void GMWebServerManager::registerDataHandlersOnManager(GMRouteTable &table)
{
    // Only the library's own context: a request's context changes what it recounts, and that
    // is never kept.
    static bool observing = false;
    if (!observing) {
        observing = true;
        GMManagedObjectContext *library = GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext();
        for (const QString &name :
             {GMManagedObjectContextObjectsDidChangeNotification, GMManagedObjectContextDidSaveNotification})
            GMNotificationCenter::defaultCenter().addObserver(
                GMDatabaseAndSyncManager::sharedInstance(), name, library,
                [](const GMNotification &) { libraryDidChange(); });
    }
    table.addReadingRoute(QStringLiteral("rest/files"), documentList,
                          [](const GMHTTPRequest &) { return keptAnswerIfAny(kDocumentListKey); });
    // An export waits however long it takes, as large documents with media need.
    table.addReadingRoute(QStringLiteral("file"), documentFile, keptDocumentFile,
                          GMRouteTable::TimeLimit::None);
    table.addReadingRoute(QStringLiteral("file/:fileName"), documentFile, keptDocumentFile,
                          GMRouteTable::TimeLimit::None);
    registerEntityHandlersOnManager(table);
    registerDebugHandlersOnManager(table);
}

GMHTTPResponsePtr GMWebServerManager::performCoreDataBlock(const ContextBlock &block)
{
    std::unique_ptr<GMManagedObjectContext> context =
        GMDatabaseAndSyncManager::sharedInstance()->createBackgroundManagedObjectContext();
    if (!context)
        return errorResponse(500, QStringLiteral("The library is not open."), 500);
    GMHTTPResponsePtr response;
    context->performAndWait([&] { response = block(context.get()); });
    return response;
}

GMHTTPResponsePtr GMWebServerManager::performReadingBlock(const ContextBlock &block)
{
    GMDatabaseAndSyncManager *manager = GMDatabaseAndSyncManager::sharedInstance();
    GMManagedObjectContext *library = manager->managedObjectContext();
    // A change made after this look reaches the answer or not, as with a request sent a moment
    // earlier; either way the answer is not kept, since the change moves the generation on.
    if (library && !library->hasChanges())
        if (GMLibraryReaderPool *readers = manager->libraryReaders())
            if (std::unique_ptr<GMLibraryReaderPool::Lease> lease = readers->acquire()) {
                GMHTTPResponsePtr response;
                lease->context()->performAndWait([&] { response = block(lease->context()); });
                return response;
            }
    return performCoreDataBlock(block);
}

GMWebServerManager::PackageExporter GMWebServerManager::olderPackageExporter()
{
    return [](GMData *document, const QString &zipPath, GMError *error) {
        return LernixExportOperation::exportDocument(document, QUrl::fromLocalFile(zipPath), true, error);
    };
}

void GMWebServerManager::setPackageExporter(PackageExporter exporter)
{
    QMutexLocker lock(&exporterMutex());
    packageExporter() = std::move(exporter);
}

GMHTTPResponsePtr GMWebServerManager::documentList(const GMHTTPRequest &)
{
    return cachedAnswer(kDocumentListKey, [] {
        return performReadingBlock([](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
            const auto documents =
                GMData::allObjectsInContext(context, GMPredicate(), QList<GMSortDescriptor>());
            if (!documents)
                return errorResponse(500, QStringLiteral("The documents could not be read."), 500);
            QVariantList files;
            for (GMData *document : *documents) {
                recount(document);
                files.append(QVariantMap{{QStringLiteral("fileId"), fileIdentifier(document)},
                                         {QStringLiteral("info"), document->fileInfo()}});
            }
            return GMHTTPRestResponse::resultWithJSON(QVariantMap{{QStringLiteral("files"), files}});
        });
    });
}

GMHTTPResponsePtr GMWebServerManager::documentFile(const GMHTTPRequest &request)
{
    QString fileId = request.queryParameters.value(QStringLiteral("fileId"));
    if (fileId.isEmpty() || fileId == QLatin1String("nan"))
        return statusResponse(404, QStringLiteral("fileId missing"));
    if (!fileId.startsWith(u'p'))
        fileId.prepend(u'p');
    const int format = request.queryParameters.value(QStringLiteral("format")).toInt();
    const bool comments = GMQueryBoolValue(request.queryParameters.value(QStringLiteral("comments")));
    const bool pageNames = GMQueryBoolValue(request.queryParameters.value(QStringLiteral("pageNames")));
    // A zip is made for each request and removed once sent; text answers are kept.
    if (const std::optional<QString> key = csvKey(request))
        return cachedAnswer(*key, [&] { return documentFileIn(fileId, true, format, comments, pageNames); });
    return documentFileIn(fileId, false, format, comments, pageNames);
}

GMHTTPResponsePtr GMWebServerManager::documentFileIn(const QString &fileId, bool csv, int format,
                                                     bool comments, bool pageNames)
{
    // A zip is written with the library's media, which only its own context finds.
    const auto perform = csv ? performReadingBlock : performCoreDataBlock;
    return perform([&](GMManagedObjectContext *context) -> GMHTTPResponsePtr {
        GMData *document = nullptr;
        GMError error;
        const GMManagedObjectID objectID =
            kzJSONManagedObjectIDForEntity(fileId, GMData::classEntityName(), context);
        if (objectID.isValid())
            document = dynamic_cast<GMData *>(context->existingObjectWithID(objectID, &error));
        if (!document) {
            GMLog::plain(QStringLiteral("[error] error: %1").arg(error.description()));
            return statusResponse(404, QStringLiteral("document not found"));
        }
        if (csv) {
            const QList<GMPage *> pages = document->allPages();
            // On a reader the words are read in one fetch and written from their stored bytes.
            std::optional<QByteArray> text =
                readsStoredValues() ? exportUTF8FromStoredPages(pages, format, comments, pageNames)
                                    : std::nullopt;
            if (!text) {
                // Each page's words in one read: put in order one by one, 500 words were 500 queries.
                for (GMPage *page : pages) {
                    GMFetchRequest words(GMWord::classEntityName());
                    words.setPredicate(GMPredicate::comparison(QStringLiteral("page"),
                                                               GMPredicate::Operator::Equal,
                                                               QVariant::fromValue<KZManagedObject *>(page)));
                    context->executeFetchRequest(words);
                }
                text = exportStringfromPages(pages, format, comments, pageNames).toUtf8();
            }
            auto response = GMHTTPDataResponse::resultWithStatus(200, QStringLiteral("text/csv"), *text);
            response->setHeaderValue("attachment", "Content-Disposition");
            return response;
        }

        PackageExporter exporter;
        {
            QMutexLocker lock(&exporterMutex());
            exporter = packageExporter();
        }
        // Each request its own private folder: same-titled documents never share a file, and
        // no title names a place outside it.
        auto folder = std::make_unique<QTemporaryDir>(
            QDir(GMTemporaryDirectory()).filePath(QStringLiteral("file-XXXXXX")));
        if (!exporter || !folder->isValid())
            return statusResponse(501, QStringLiteral("error"));
        const QString path =
            QDir(folder->path())
                .filePath(LernixPackageFileName(document->title()).left(120) + QStringLiteral(".lrnx.zip"));
        GMError exportError;
        if (!exporter(document, path, &exportError) || !QFileInfo(path).isFile()) {
            GMLog::plain(QStringLiteral("[error] export failed: %1").arg(exportError.description()));
            return statusResponse(501, QStringLiteral("error"));
        }
        folder->setAutoRemove(false);
        auto response = GMHTTPFileResponse::responseWithFilePath(path);
        response->setRemovesFolderAfterSending(folder->path());
        return response;
    });
}

GMHTTPResponsePtr GMWebServerManager::errorResponse(int statusCode, const QString &description,
                                                    qint64 httpStatus)
{
    QVariantMap body{{QStringLiteral("status"), QStringLiteral("ERROR")},
                     {QStringLiteral("statusCode"), QString::number(statusCode)}};
    if (!description.isEmpty())
        body.insert(QStringLiteral("error"), description);
    return GMHTTPRestResponse::resultWithStatus(httpStatus, body);
}

GMHTTPResponsePtr GMWebServerManager::cutOffResponse()
{
    return errorResponse(503, QStringLiteral("The request took too long."), 503);
}

QMutex &GMWebServerManager::changeMutex()
{
    static QMutex mutex;
    return mutex;
}
