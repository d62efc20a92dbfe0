/*
 * Runs atomic stores, which load and save as a whole, through a coordinator and a context: a small
 * JSON store defined here, the base store, and the in-memory store beside them. A Stack joins
 * model, coordinator, store and context, so the tests work on objects while the JSON store deals
 * only in cache nodes. Its load() turns the file into nodes, and writeCacheNodes() writes all the
 * store's nodes back out at a save. The JSON type has to be registered before a Stack can name it.
 * The failWrites flag is shared by all instances of that class, so a test that sets it has to
 * clear it again.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "store/GMAtomicStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A whole-file store of the kind the older formats use, here over a small JSON layout.
class TestJSONStore : public GMAtomicStore
{
public:
    using GMAtomicStore::GMAtomicStore;
    static QString storeType() { return QStringLiteral("TestJSONStore"); }
    QString storeTypeName() const override { return storeType(); }
    // Static, so a test can switch it without holding the store, which the coordinator creates
    // from the type name.
    static inline bool failWrites = false;

    // Works in two passes: first a node with its attributes for each record, then the links,
    // because a record may refer to one that comes later in the array. The nodes join the store
    // only at the end, through addCacheNodes().
    bool load(GMError *error) override
    {
        QFile file(URL().toLocalFile());
        // A new store has no file yet. That counts as an empty store and not as an error, so the
        // first save can create the file.
        if (!file.exists())
            return true;
        if (!file.open(QIODevice::ReadOnly)) {
            GMError::set(error, QStringLiteral("TestJSONStore"), 1, file.errorString());
            return false;
        }
        const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
        // Maps the number a record carries in the file to the node made for it in this run. A
        // generated node gets a number of its own, so the links have to be resolved through this
        // table.
        QHash<int, GMAtomicStoreCacheNode *> byNumber;
        // Keeps the order of the records, so index i in the second pass means the same record in
        // both lists.
        QList<GMAtomicStoreCacheNode *> nodes;
        for (const QJsonValue &value : records) {
            const QJsonObject record = value.toObject();
            GMAtomicStoreCacheNode *node =
                generateItemForEntityName(record.value(QStringLiteral("entity")).toString());
            const QJsonObject attributes = record.value(QStringLiteral("attributes")).toObject();
            for (auto it = attributes.begin(); it != attributes.end(); ++it)
                node->setValue(it.value().toVariant(), it.key());
            byNumber.insert(record.value(QStringLiteral("n")).toInt(), node);
            nodes.append(node);
        }
        // To-ones are written only where no to-many stands for them; the store fills in the rest.
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QJsonObject one = records.at(i).toObject().value(QStringLiteral("toOne")).toObject();
            for (auto it = one.begin(); it != one.end(); ++it)
                nodes.at(i)->setValue(QVariant::fromValue(byNumber.value(it.value().toInt())), it.key());
            const QJsonObject many = records.at(i).toObject().value(QStringLiteral("toMany")).toObject();
            for (auto it = many.begin(); it != many.end(); ++it) {
                QList<GMAtomicStoreCacheNode *> targets;
                for (const QJsonValue &n : it.value().toArray())
                    targets.append(byNumber.value(n.toInt()));
                // Stored as a list of node pointers, the very type writeCacheNodes() looks for
                // when it tells a to-many from other values.
                nodes.at(i)->setValue(QVariant::fromValue(targets), it.key());
            }
        }
        addCacheNodes(nodes);
        return true;
    }

    // Sorts the cached values by their QVariant type: a list of nodes is a to-many, a single node
    // a to-one, the rest are attributes. Links are written as row numbers, which load() matches
    // against "n".
    bool writeCacheNodes(GMError *error) override
    {
        // Gives up before the file is opened, so the last good save stays on disk. Code 3 tells
        // this apart from code 2, a file that cannot be opened for writing.
        if (failWrites) {
            GMError::set(error, QStringLiteral("TestJSONStore"), 3, QStringLiteral("disk full"));
            return false;
        }
        QJsonArray records;
        for (GMAtomicStoreCacheNode *node : cacheNodes()) {
            QJsonObject record{{QStringLiteral("n"), int(node->objectID().row())},
                               {QStringLiteral("entity"), node->entityName()}};
            QJsonObject attributes, many, one;
            const GMEntityDescription *entity = managedObjectModel()->entityNamed(node->entityName());
            for (auto it = node->propertyCache().cbegin(); it != node->propertyCache().cend(); ++it) {
                if (it.value().metaType() == QMetaType::fromType<QList<GMAtomicStoreCacheNode *>>()) {
                    QJsonArray numbers;
                    for (GMAtomicStoreCacheNode *target : it.value().value<QList<GMAtomicStoreCacheNode *>>())
                        numbers.append(int(target->objectID().row()));
                    many.insert(it.key(), numbers);
                } else if (it.value().metaType() == QMetaType::fromType<GMAtomicStoreCacheNode *>()) {
                    // A to-one that has an inverse is left out. A word's page, for example, is
                    // carried by the page's list of words.
                    if (!entity->relationshipNamed(it.key())->inverseRelationship())
                        one.insert(it.key(),
                                   int(it.value().value<GMAtomicStoreCacheNode *>()->objectID().row()));
                } else {
                    attributes.insert(it.key(), QJsonValue::fromVariant(it.value()));
                }
            }
            record.insert(QStringLiteral("attributes"), attributes);
            record.insert(QStringLiteral("toMany"), many);
            record.insert(QStringLiteral("toOne"), one);
            records.append(record);
        }
        QFile file(URL().toLocalFile());
        // Opening for writing empties the file, so the records are built in full beforehand and
        // each save replaces the whole contents.
        if (!file.open(QIODevice::WriteOnly)) {
            GMError::set(error, QStringLiteral("TestJSONStore"), 2, file.errorString());
            return false;
        }
        file.write(QJsonDocument(records).toJson());
        return true;
    }
};

// The member order matters: members are destroyed in reverse, so the context goes before the
// coordinator it was given. The store is a plain pointer that this struct does not delete.
struct Stack
{
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator;
    std::unique_ptr<GMManagedObjectContext> context;
    GMPersistentStore *store = nullptr;
    // The url stays empty for stores that keep no file. A store that cannot be added leaves the
    // pointer null while the context is still built, so tests check it first.
    Stack(const GMManagedObjectModel *model, const QString &type, const QUrl &url = {})
    {
        coordinator = std::make_unique<GMPersistentStoreCoordinator>(model);
        store = coordinator->addPersistentStore(type, {}, url, {});
        context = std::make_unique<GMManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
    }
};

} // namespace

class TestGMAtomicStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    // Shared by the tests and removed with the test object. Each test that needs a file picks its
    // own name in it.
    QTemporaryDir m_dir;

private slots:
    // Runs ahead of the tests, because a Stack finds the JSON class by its type name alone.
    void initTestCase() { GMAtomicStore::registerStoreClass<TestJSONStore>(); }

    void storeTypesAreRegisteredByName()
    {
        const QStringList types = GMPersistentStoreCoordinator::registeredStoreTypes();
        for (const QString &type : {QStringLiteral("SQLite"), QStringLiteral("InMemory"),
                                    QStringLiteral("GMAtomicStore"), QStringLiteral("TestJSONStore")})
            QVERIFY2(types.contains(type), qPrintable(type));
        GMAtomicStore::registerStore(); // again: harmless
        QCOMPARE(GMPersistentStoreCoordinator::metadataForPersistentStoreOfType(
                     QStringLiteral("GMAtomicStore"), {}),
                 (QVariantMap{{QStringLiteral("NSStoreType"), QStringLiteral("GMAtomicStore")}}));
        // An unknown type name has to give a null store.
        Stack none(m_model.get(), QStringLiteral("NoSuchStore"));
        QVERIFY(!none.store);
    }

    void baseStoreLoadsNothingAndNumbersFromOne()
    {
        Stack stack(m_model.get(), GMAtomicStore::storeType());
        QVERIFY(stack.store);
        QCOMPARE(stack.store->type(), QStringLiteral("GMAtomicStore"));
        QCOMPARE(stack.store->metadata(),
                 (QVariantMap{{QStringLiteral("NSStoreType"), QStringLiteral("GMAtomicStore")}}));
        const QString identifier = stack.store->identifier();
        QCOMPARE(identifier.size(), 36);
        // A second request has to return the same identifier, so it cannot be made afresh for each
        // call.
        QCOMPARE(stack.store->identifier(), identifier);
        QCOMPARE(stack.context->countForFetchRequest(request("Word")), 0);
        KZManagedObject *page = insert(stack.context.get(), "Page");
        KZManagedObject *word = insert(stack.context.get(), "Word");
        KZManagedObject *image = insert(stack.context.get(), "ImageFile");
        // The row numbers are checked as a sum because the order within one save is not relied on:
        // 1, 2 and 3 add up to 6 whichever object gets which.
        QVERIFY(stack.context->save());
        // One sequence across entities.
        QCOMPARE(page->objectID().row() + word->objectID().row() + image->objectID().row(), 1 + 2 + 3);
        auto *atomic = static_cast<GMAtomicStore *>(stack.store);
        QCOMPARE(atomic->cacheNodes().size(), 3);
        QCOMPARE(atomic->cacheNodeForObjectID(word->objectID())->entityName(), QStringLiteral("Word"));
        // The new node takes the next number at once, 4 after the three saved objects, but does
        // not join cacheNodes(). This is why load() has to hand over its nodes itself.
        GMAtomicStoreCacheNode *made = atomic->generateItemForEntityName(QStringLiteral("Word"));
        QCOMPARE(made->objectID().row(), 4);
        QCOMPARE(atomic->cacheNodes().size(), 3); // not part of the store until added
    }

    // The inner block closes the first stack before the file is opened again, so the later checks
    // see only what was written. Two pages of three words make six; w00 is deleted and w10 moves
    // to page 0. That leaves w01, w02 and w10 on page 0, and w11 and w12 on page 1.
    void aWholeFileStoreRoundTripsAGraph()
    {
        const QUrl url = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("graph.json")));
        {
            Stack stack(m_model.get(), TestJSONStore::storeType(), url);
            QVERIFY(stack.store);
            KZManagedObject *document =
                insert(stack.context.get(), "Document", {{"title", QStringLiteral("Español")}});
            KZManagedObject *root =
                insert(stack.context.get(), "Chapter", {{"title", QStringLiteral("root")}});
            document->setObject(root, QStringLiteral("rootChapter"));
            for (int p = 0; p < 2; ++p) {
                KZManagedObject *page = insert(stack.context.get(), "Page",
                                               {{"title", QStringLiteral("page %1").arg(p)}, {"number", p}});
                page->setObject(root, QStringLiteral("parent"));
                // The name holds the page and then the position, so w10 is the first word of page
                // 1. Only position 1 is a double, which means w01 and w11.
                for (int w = 0; w < 3; ++w)
                    insert(stack.context.get(), "Word",
                           {{"sourceWord", QStringLiteral("w%1%2").arg(p).arg(w)},
                            {"number", w},
                            {"isDouble", w == 1}})
                        ->setObject(page, QStringLiteral("page"));
            }
            QVERIFY(stack.context->save());
            // A later save changes, moves and deletes.
            const auto words =
                stack.context->executeFetchRequest(request("Word", QStringLiteral("sourceWord == 'w00'")));
            // Checked first because first() needs a list that is not empty; a failed QCOMPARE
            // leaves the test here.
            QCOMPARE(words.size(), 1);
            stack.context->deleteObject(words.first());
            KZManagedObject *moved =
                stack.context->executeFetchRequest(request("Word", QStringLiteral("sourceWord == 'w10'")))
                    .value(0);
            moved->setObject(
                stack.context->executeFetchRequest(request("Page", QStringLiteral("number == 0"))).value(0),
                QStringLiteral("page"));
            QVERIFY(stack.context->save());
        }
        Stack stack(m_model.get(), TestJSONStore::storeType(), url);
        QVERIFY(stack.store);
        QCOMPARE(stack.context->countForFetchRequest(request("Word")), 5);
        KZManagedObject *document = stack.context->executeFetchRequest(request("Document")).value(0);
        QVERIFY(document);
        // The ñ shows that text outside ASCII survives the way through JSON.
        QCOMPARE(document->stringValue("title"), QStringLiteral("Español"));
        KZManagedObject *root = document->object(QStringLiteral("rootChapter"));
        QVERIFY(root);
        // The test set only the parent on each page, so these two children come from the inverse
        // side.
        QCOMPARE(root->objects(QStringLiteral("children")).size(), 2);
        // The file lists words under their page and writes no page for a word, so this key path
        // depends on the to-ones filled in at load.
        GMFetchRequest r = request("Word", QStringLiteral("page.number == 0"));
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("sourceWord"))});
        QStringList texts;
        for (KZManagedObject *word : stack.context->executeFetchRequest(r)) {
            texts.append(word->stringValue("sourceWord"));
            QVERIFY(word->object(QStringLiteral("page"))->objects(QStringLiteral("words")).contains(word));
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("w01"), QStringLiteral("w02"), QStringLiteral("w10")}));
        // These are w01 and w11, neither of them touched by the later save. The value has to come
        // back from JSON as something the predicate can compare with YES.
        QCOMPARE(stack.context->countForFetchRequest(request("Word", QStringLiteral("isDouble == YES"))), 2);
    }

    // A refused save has to leave no trace of an edit, a deletion or an insertion, neither in the
    // store at once nor in the file after the next good save.
    void aFailedWriteLeavesTheStoreAsBefore()
    {
        const QUrl url = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("failing.json")));
        Stack stack(m_model.get(), TestJSONStore::storeType(), url);
        QVERIFY(stack.store);
        KZManagedObject *page = insert(stack.context.get(), "Page", {{"title", QStringLiteral("p")}});
        KZManagedObject *kept = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("kept")}});
        KZManagedObject *doomed =
            insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("doomed")}});
        kept->setObject(page, QStringLiteral("page"));
        doomed->setObject(page, QStringLiteral("page"));
        QVERIFY(stack.context->save());

        kept->setValue(QStringLiteral("changed"), QStringLiteral("sourceWord"));
        stack.context->deleteObject(doomed);
        insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("new")}})
            ->setObject(page, QStringLiteral("page"));
        // Stays on for all JSON stores until it is cleared below.
        TestJSONStore::failWrites = true;
        GMError error;
        QVERIFY(!stack.context->save(&error));
        TestJSONStore::failWrites = false;
        // Code 3 is set only for failWrites, so the store's own error has come through save()
        // unchanged.
        QCOMPARE(error.code(), 3);
        // Drops the refused changes from the context, so the checks below show the state of the
        // last good save.
        stack.context->rollback();

        // Takes the context as a parameter so that the same query can run on the reopened stack
        // too.
        auto texts = [](GMManagedObjectContext *context) {
            GMFetchRequest r = request("Word", QStringLiteral("page.title == 'p'"));
            r.setSortDescriptors({GMSortDescriptor(QStringLiteral("sourceWord"))});
            QStringList result;
            for (KZManagedObject *word : context->executeFetchRequest(r))
                result.append(word->stringValue("sourceWord"));
            return result;
        };
        const QStringList before{QStringLiteral("doomed"), QStringLiteral("kept")};
        QCOMPARE(texts(stack.context.get()), before);
        // The query above sees only words on page p. This total would also catch a leftover "new"
        // without a page.
        QCOMPARE(stack.context->countForFetchRequest(request("Word")), 2);
        QCOMPARE(page->objects(QStringLiteral("words")).size(), 2);

        // The next save writes only its own change.
        insert(stack.context.get(), "Document", {{"title", QStringLiteral("d")}});
        QVERIFY(stack.context->save());
        // A second stack on the same file reads what was written, not what the first one holds in
        // memory.
        Stack reopened(m_model.get(), TestJSONStore::storeType(), url);
        QVERIFY(reopened.store);
        QCOMPARE(texts(reopened.context.get()), before);
        QCOMPARE(reopened.context->countForFetchRequest(request("Word")), 2);
        QCOMPARE(reopened.context->countForFetchRequest(request("Document")), 1);
    }

    void inMemoryStoreForTests()
    {
        Stack stack(m_model.get(), GMInMemoryStoreType);
        QVERIFY(stack.store);
        insert(stack.context.get(), "AudioFile");
        insert(stack.context.get(), "ImageFile", {{"width", 5}});
        insert(stack.context.get(), "ImageFile", {{"width", 7}});
        QVERIFY(stack.context->save());
        GMFetchRequest exact = request("File");
        // No object is a plain File: without subentities the count is 0, and with them one
        // AudioFile and two ImageFiles make 3.
        exact.setIncludesSubentities(false);
        QCOMPARE(stack.context->countForFetchRequest(exact), 0);
        QCOMPARE(stack.context->countForFetchRequest(request("File")), 3);
        // The comparison is strict, so width 5 is left out and 7 is the only match.
        GMFetchRequest wide = request("ImageFile", QStringLiteral("width > 5"));
        QCOMPARE(stack.context->executeFetchRequest(wide).value(0)->integerValue("width"), 7);
        GMFetchRequest sorted = request("ImageFile");
        // Sorts downwards, giving 7 and then 5. The limit of 1 has to apply after sorting, or the
        // result could be 5.
        sorted.setSortDescriptors({GMSortDescriptor(QStringLiteral("width"), false)});
        sorted.setFetchLimit(1);
        QCOMPARE(stack.context->executeFetchRequest(sorted).value(0)->integerValue("width"), 7);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
GM_TEST_MAIN(TestGMAtomicStore)
#include "TestGMAtomicStore.moc"
