/*
 * Sets up libraries that synchronise through one shared file system and turns what they hold into
 * sorted text that tests can compare. A Library joins an SQLite stack, a delegate and a
 * GMSyncDataSet; its attach and merge start asynchronous work and run the event loop until the
 * completion arrives. Merged changes come back through the delegate into the library's context, at
 * once or when the test lets them go. Wrapping file systems can delay a transfer, and the dumps
 * read stores and change logs afresh. A library has to be closed before its log is read.
 */
#pragma once

#include "GMTestMain.h"
#include "data/store/StoreTestModel.h"
#include "data/sync/LogPropertiesText.h"
#include "foundation/events/GMNotificationCenter.h"
#include "sync/GMCloudFileSystem.h"
#include "sync/GMSyncDataSet.h"
#include "sync/GMSyncEngine.h"
#include "sync/GMSyncFileSystems.h"
#include "sync/GMSyncState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

// Libraries on one shared file system, as the synchronisation tests set them up and look at
// them.

inline const GMManagedObjectModel *model()
{
    // Built on the first call and kept until the program ends, so the plain pointer stays valid
    // for each library that uses it.
    static const std::unique_ptr<GMManagedObjectModel> shared = StoreTestModel::make();
    return shared.get();
}

// Merged changes reach the library's context as the manager brings them in.
class MergingDelegate : public GMSyncDataSetDelegate
{
public:
    // Not owned. Library sets it before the data set gets this delegate, and it is used without a
    // null check.
    GMManagedObjectContext *context = nullptr;
    QList<GMError> detachments;
    // Merged changes held back, as the library's context takes them only on a later turn.
    bool holding = false;
    QList<QVariantMap> held;
    // With holding set, the changes are queued and the context goes on showing its old state,
    // which lets a test edit objects in between.
    void dataSetDidSaveMergedChanges(GMSyncDataSetInterface *, const GMNotification &saved) override
    {
        if (holding)
            held << saved.userInfo;
        else
            context->mergeChangesFromContextDidSaveUserInfo(saved.userInfo);
    }
    void letGo()
    {
        holding = false;
        // The queue is emptied before the replay and holding is already off, so changes that
        // arrive meanwhile go straight to the context and do not disturb the list being walked.
        for (const QVariantMap &userInfo : std::exchange(held, {}))
            context->mergeChangesFromContextDidSaveUserInfo(userInfo);
    }
    QStringList globalIdentifiersForManagedObjects(GMSyncDataSetInterface *,
                                                   const QList<KZManagedObject *> &objects) override
    {
        QStringList ids;
        // One entry per object, in the order given. An object without an identifier yields an
        // empty text rather than being skipped, which would shift the entries after it.
        for (KZManagedObject *object : objects)
            ids << object->value(QStringLiteral("syncGlobalID")).toString();
        return ids;
    }
    bool shouldSaveMergedChanges(GMSyncDataSetInterface *, GMManagedObjectContext *,
                                 GMManagedObjectContext *) override
    {
        return true;
    }
    void dataSetDidDetachWithError(GMSyncDataSetInterface *, const GMError &error) override
    {
        detachments << error;
    }
};

// The file systems a test can share between libraries.
struct Backend
{
    // Virtual because a test may hold and delete a backend through this base.
    virtual ~Backend() = default;
    virtual std::shared_ptr<GMCloudFileSystem> fileSystem() = 0;
    // A folder or an address, for a child process to reach the same storage.
    virtual QString location() const = 0;
    // Where the files end up on disk, to look at them as stored.
    virtual QString storagePath() const = 0;
};

struct FolderBackend : Backend
{
    // The folder is deleted with the backend, so the backend has to outlive the libraries that use
    // it.
    QTemporaryDir dir;
    std::shared_ptr<GMCloudFileSystem> fileSystem() override
    {
        // Each call makes a new file system object over the same folder; what libraries share are
        // the files, not the object.
        return GMSyncFileSystems::makeFolderFileSystem(dir.path());
    }
    QString storagePath() const override { return dir.path(); }
    QString location() const override { return dir.path(); }
};

// Hands every call on; the test file systems below change one of them.
class ForwardingFileSystem : public GMCloudFileSystem
{
public:
    // Shares ownership of the inner file system, so the wrapper can be handed on without the test
    // keeping the inner one alive.
    explicit ForwardingFileSystem(std::shared_ptr<GMCloudFileSystem> inner) : m_inner(std::move(inner)) {}
    bool fileExists(const QString &p, bool *d, GMError *e) override { return m_inner->fileExists(p, d, e); }
    bool createDirectory(const QString &p, GMError *e) override { return m_inner->createDirectory(p, e); }
    bool contentsOfDirectory(const QString &p, QStringList *n, GMError *e) override
    {
        return m_inner->contentsOfDirectory(p, n, e);
    }
    bool uploadData(const QByteArray &data, const QString &p, GMError *e) override
    {
        return m_inner->uploadData(data, p, e);
    }
    bool downloadData(const QString &p, QByteArray *d, GMError *e) override
    {
        return m_inner->downloadData(p, d, e);
    }
    bool removeItem(const QString &p, GMError *e) override { return m_inner->removeItem(p, e); }

private:
    std::shared_ptr<GMCloudFileSystem> m_inner;
};

// Holds the first download of media bytes until the test lets it go (or half a minute has
// passed, so that a failing test ends), as a slow server does in the middle of a merge.
class HeldFileSystem : public ForwardingFileSystem
{
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    // Set by the test to arm the next matching download; the download that gets caught clears it
    // again.
    std::atomic<bool> hold = false;
    std::atomic<bool> goneOn = false;
    // Acquired by the test to learn that a download has arrived and is being held. The other
    // semaphore is released by the test to let it continue.
    QSemaphore waiting;
    QSemaphore release;
    bool downloadData(const QString &p, QByteArray *d, GMError *e) override
    {
        // The path is tested first, so other downloads leave the hold armed. exchange reads and
        // clears the flag in one step: if two threads come here together, one of them stops and
        // the other passes.
        if (p.contains(QStringLiteral("/data/")) && hold.exchange(false)) {
            waiting.release();
            // Blocks the calling thread, so the release has to come from another one. The result
            // is not looked at: goneOn becomes true after a release and after the 30 seconds
            // alike.
            release.tryAcquire(1, 30000);
            goneOn = true;
        }
        return ForwardingFileSystem::downloadData(p, d, e);
    }
};

// One library: its store, its context and its data set over a shared file system.
struct Library
{
    QString path;
    std::unique_ptr<SQLiteStack> stack;
    MergingDelegate delegate;
    // Works on the coordinator owned by the stack, and must therefore go before it.
    std::unique_ptr<GMSyncDataSet> dataSet;

    Library(const QString &storePath, const std::shared_ptr<GMCloudFileSystem> &fileSystem,
            const GMManagedObjectModel *storeModel = model())
        : path(storePath)
    {
        stack = std::make_unique<SQLiteStack>(storeModel, storePath);
        // As the library's own context: a save that meets merged changes keeps its own edits.
        context()->setMergePolicy(GMMergePolicyType::MergeByPropertyObjectTrump);
        delegate.context = context();
        // The shared storage is wrapped so that this library reads and writes through the zip
        // layer. Libraries meant to exchange data need the same data set name here, which logDump
        // also relies on for its path.
        dataSet = std::make_unique<GMSyncDataSet>(
            QStringLiteral("SyncedData"), QUrl::fromLocalFile(storePath),
            GMSyncEngine::makeZipFileSystem(fileSystem), stack->coordinator.get());
        dataSet->setDelegate(&delegate);
    }
    ~Library() { close(); }
    // Can be called more than once: the destructor calls it again after an explicit close and
    // finds both pointers empty. After it, context() must not be used, since the stack is gone.
    void close()
    {
        if (dataSet)
            dataSet->dismantle();
        dataSet.reset();
        stack.reset();
    }
    GMManagedObjectContext *context() { return stack->context.get(); }

    GMError await(const std::function<void(const GMSyncDataSetInterface::Completion &)> &call)
    {
        bool done = false;
        GMError result;
        call([&](const GMError &error) {
            result = error;
            done = true;
        });
        QElapsedTimer timer;
        timer.start();
        // The loop keeps events flowing, as the completion may depend on them. It ends with the
        // completion or after 60 seconds; a call that completes at once never enters it.
        while (!done && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // A timeout is reported as an error like any other, so a test that checks the result fails
        // there instead of hanging.
        if (!done)
            return GMError(QStringLiteral("test"), -1, QStringLiteral("timed out"));
        // Merged changes arrive on a later turn.
        QCoreApplication::processEvents();
        return result;
    }
    GMError attach()
    {
        return await([this](const auto &done) { dataSet->attach(done); });
    }
    GMError merge()
    {
        return await([this](const auto &done) { dataSet->merge(done); });
    }

    KZManagedObject *word(const QString &source)
    {
        // value(0) gives a null pointer when nothing matches, where indexing an empty list would
        // be out of bounds. Of several matches the first is returned.
        return context()
            ->executeFetchRequest(request("Word", QStringLiteral("sourceWord == %@"), {source}))
            .value(0);
    }
    KZManagedObject *page(const QString &title)
    {
        return context()
            ->executeFetchRequest(request("Page", QStringLiteral("title == %@"), {title}))
            .value(0);
    }
    bool save() { return context()->save(); }

    // What the store holds, read afresh from the file.
    QString dump()
    {
        // A context of its own holds none of the library's unsaved edits, so the text shows what
        // was saved.
        GMManagedObjectContext fresh;
        fresh.setPersistentStoreCoordinator(stack->coordinator.get());
        QStringList lines;
        for (KZManagedObject *page : fresh.executeFetchRequest(request("Page")))
            lines << QStringLiteral("page %1: %2 words")
                         .arg(page->stringValue(QStringLiteral("title")))
                         .arg(page->objects(QStringLiteral("words")).size());
        for (KZManagedObject *word : fresh.executeFetchRequest(request("Word"))) {
            KZManagedObject *page = word->object(QStringLiteral("page"));
            KZManagedObject *image = word->object(QStringLiteral("imageFile"));
            // For the first library this gives lines such as "word vino = wine #2 on Food image
            // -". A picture appears as the first eight hex digits of its SHA-1, a missing page or
            // picture as a dash.
            lines << QStringLiteral("word %1 = %2 #%3 on %4 image %5")
                         .arg(word->stringValue(QStringLiteral("sourceWord")),
                              word->stringValue(QStringLiteral("targetWord")))
                         .arg(word->integerValue(QStringLiteral("number")))
                         .arg(page ? page->stringValue(QStringLiteral("title")) : QStringLiteral("-"),
                              image ? QString::fromLatin1(
                                          QCryptographicHash::hash(image->dataValue(QStringLiteral("data")),
                                                                   QCryptographicHash::Sha1)
                                              .toHex()
                                              .left(8))
                                    : QStringLiteral("-"));
        }
        // The fetches ask for no order, so sorting is what makes equal stores give equal texts.
        lines.sort();
        return lines.join(QLatin1Char('\n'));
    }
};

inline QByteArray imageBytes(char fill, int size)
{
    // The size is appended in digits, so the result is a little longer than asked: 'p' and 70000
    // give 70005 bytes. Pictures of different size or fill thus differ in content.
    return QByteArray(size, fill) + QByteArray::number(size);
}

// Every object that travels, read afresh from the file, by its synchronisation name: its
// values (bytes by their hash) and the names of the objects it links to. Objects named in
// leaveOut are not listed. With a context, what that context shows instead.
inline QString storeDump(Library &library, const QSet<QString> &leaveOut = {},
                         GMManagedObjectContext *shown = nullptr)
{
    GMManagedObjectContext ownContext;
    ownContext.setPersistentStoreCoordinator(library.stack->coordinator.get());
    GMManagedObjectContext &fresh = shown ? *shown : ownContext;
    QStringList lines;
    for (GMEntityDescription *entity : library.stack->coordinator->managedObjectModel()->entities()) {
        // Abstract entities have no objects of their own, and objects without a synchronisation
        // name have nothing by which two libraries could match them.
        if (entity->isAbstract() || !entity->attributeNamed(QStringLiteral("syncGlobalID")))
            continue;
        GMFetchRequest fetch(entity->name());
        // Otherwise an object of a subentity would be listed twice, once under its parent entity
        // and once under its own.
        fetch.setIncludesSubentities(false);
        for (KZManagedObject *object : fresh.executeFetchRequest(fetch)) {
            const QString gid = object->stringValue(QStringLiteral("syncGlobalID"));
            // Made by reading a document, never saved: not the library's.
            if (object->isInserted() || leaveOut.contains(gid))
                continue;
            QStringList values;
            for (const GMPropertyDescription &property : entity->properties()) {
                const QString &key = property.name();
                // The name already stands at the head of the line, and transient values are not
                // stored, so a difference in them says nothing about the file.
                if (key == QStringLiteral("syncGlobalID") || key == QStringLiteral("ghostData") ||
                    (property.attribute && property.attribute->isTransient()))
                    continue;
                if (property.relationship) {
                    // Links are written as the targets' synchronisation names. An empty link gives
                    // "key=[]". A target named in leaveOut is still written here, since that set
                    // only drops the object's own line.
                    QStringList targets;
                    if (property.relationship->isToMany()) {
                        for (KZManagedObject *target : object->objects(key))
                            targets << target->stringValue(QStringLiteral("syncGlobalID"));
                    } else if (KZManagedObject *target = object->object(key)) {
                        targets << target->stringValue(QStringLiteral("syncGlobalID"));
                    }
                    // To-many links come in no fixed order, so the names are sorted before they
                    // are joined.
                    targets.sort();
                    values << QStringLiteral("%1=[%2]").arg(key, targets.join(QLatin1Char(',')));
                } else if (property.attribute->attributeType() == GMAttributeType::Binary) {
                    values << QStringLiteral("%1=#%2").arg(
                        key, QString::fromLatin1(
                                 QCryptographicHash::hash(object->dataValue(key), QCryptographicHash::Sha1)
                                     .toHex()
                                     .left(8)));
                } else {
                    const QVariant value = object->value(key);
                    // A text never set, as a context holds it before it is read back: none.
                    const bool none = value.isNull() || (value.metaType() == QMetaType::fromType<QString>() &&
                                                         value.toString().isNull());
                    // An absent value prints as "nil" and an empty text as nothing after the
                    // equals sign, so the two stay apart. Dates print as milliseconds since the
                    // epoch, which do not depend on the time zone they are held in.
                    values << QStringLiteral("%1=%2").arg(
                        key, none ? QStringLiteral("nil")
                             : value.metaType() == QMetaType::fromType<QDateTime>()
                                 ? QString::number(value.toDateTime().toMSecsSinceEpoch())
                                 : value.toString());
                }
            }
            lines << QStringLiteral("%1 %2 %3").arg(entity->name(), gid, values.join(QLatin1Char(' ')));
        }
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

// The change log a library keeps beside its store, object by object; read once the library
// is closed.
inline QString logDump(const QString &storePath, const QSet<QString> &leaveOut = {})
{
    GMSyncState state;
    GMError error;
    // The path repeats the data set name from the Library constructor. On failure the error text
    // is returned in place of the log, so a comparison fails and shows the reason.
    if (!state.open(
            QDir(storePath + QStringLiteral(".sync/SyncedData")).filePath(QStringLiteral("state.sqlite")),
            &error))
        return error.description();
    QStringList lines;
    state.forEachObject([&](const GMSyncState::ObjectRecord &object) {
        if (leaveOut.contains(object.gid))
            return true;
        const QStringList properties = logPropertiesText(object.properties);
        // Gives the name, the entity, a mark if deleted, then clock and device of the object's
        // version and its properties. Lines stay in the order in which the log hands out its
        // objects, unlike the sorted store dumps.
        lines << QStringLiteral("%1 %2%3 %4/%5 %6")
                     .arg(object.gid, object.entity, object.deleted ? QStringLiteral(" deleted") : QString())
                     .arg(object.version.clock)
                     .arg(object.version.device, properties.join(QLatin1Char(' ')));
        return true;
    });
    // Asked before the log is closed. Any change still waiting adds a last line, so two logs with
    // the same objects differ if one has not sent everything.
    const bool sentAll = state.outgoing(1).isEmpty();
    state.close();
    return lines.join(QLatin1Char('\n')) + (sentAll ? QString() : QStringLiteral("\nchanges not sent"));
}

// A document with two pages, three words and a picture.
inline void fillFirstLibrary(Library &library)
{
    // Nothing is saved here: the caller saves before dump or storeDump can show these objects.
    GMManagedObjectContext *context = library.context();
    KZManagedObject *document = insert(context, "Document", {{"title", "Italian"}});
    KZManagedObject *chapter = insert(context, "Chapter", {{"title", "Root"}});
    document->setObject(chapter, QStringLiteral("rootChapter"));
    KZManagedObject *food = insert(context, "Page", {{"title", "Food"}});
    KZManagedObject *travel = insert(context, "Page", {{"title", "Travel"}});
    food->setObject(chapter, QStringLiteral("parent"));
    travel->setObject(chapter, QStringLiteral("parent"));
    KZManagedObject *pane =
        insert(context, "Word", {{"sourceWord", "pane"}, {"targetWord", "bread"}, {"number", 1}});
    KZManagedObject *vino =
        insert(context, "Word", {{"sourceWord", "vino"}, {"targetWord", "wine"}, {"number", 2}});
    KZManagedObject *treno =
        insert(context, "Word", {{"sourceWord", "treno"}, {"targetWord", "train"}, {"number", 3}});
    // The words are linked from their own side; two go to Food and one to Travel, which dump later
    // counts from the pages' side.
    pane->setObject(food, QStringLiteral("page"));
    vino->setObject(food, QStringLiteral("page"));
    treno->setObject(travel, QStringLiteral("page"));
    // With its appended digits the picture has 70005 bytes. Only the first word links to it, so
    // the other two cover the case of no picture.
    KZManagedObject *image = insert(context, "ImageFile", {{"data", imageBytes('p', 70000)}, {"width", 120}});
    pane->setObject(image, QStringLiteral("imageFile"));
}

// A macro, because QVERIFY2 returns from the function it stands in: within a helper function the
// test itself would go on after a failure. The loop that runs once makes it a single statement, so
// it also works in an if without braces.
#define QVERIFY_ATTACHED(library)                                                                            \
    do {                                                                                                     \
        const GMError attachError = (library).attach();                                                      \
        QVERIFY2(!attachError.isValid(), qPrintable(attachError.description()));                             \
    } while (0)

// The pointer itself is const as well, which gives each source file that includes this header its
// own copy and avoids a clash when they are linked.
const char *const kChildArgument = "--sync-child";
