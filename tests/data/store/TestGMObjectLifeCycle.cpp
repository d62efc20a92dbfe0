/*
 * Checks when the context calls the four life cycle hooks of a managed object, and how often. An
 * object factory set on each entity of the test model makes the context build objects that count
 * their hooks in one global map. The single test writes a small graph through one stack, closes
 * it, then reopens the file in a second stack and walks through fetching, refreshing, deleting,
 * saving and resetting. Its counts build on each other, so a step moved or added changes the
 * numbers expected after it.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"

namespace {

// Keyed by entity and hook, as in "Word:fetch". It is global because the factories build the
// objects, out of the test's reach.
QMap<QString, int> g_calls;

class CountingObject : public KZManagedObject
{
public:
    void awakeFromInsert() override
    {
        KZManagedObject::awakeFromInsert();
        count("insert");
    }
    void awakeFromFetch() override
    {
        count("fetch");
        // A document read without presets makes its default one, as documents do.
        if (entityName() == QLatin1String("Document") && objects(QStringLiteral("presets")).isEmpty()) {
            // The insert happens while the document is still waking, so the context must take a
            // new object in the middle of a read.
            KZManagedObject *preset =
                managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Preset"));
            preset->setValue(QStringLiteral("Default"), QStringLiteral("presetName"));
            preset->setObject(this, QStringLiteral("document"));
        }
    }
    void willTurnIntoFault() override { count("fault"); }
    void prepareForDeletion() override { count("delete"); }

private:
    void count(const char *hook) { ++g_calls[entityName() + QLatin1Char(':') + QLatin1String(hook)]; }
};

} // namespace

class TestGMObjectLifeCycle : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = [] {
        auto model = StoreTestModel::make();
        for (GMEntityDescription *entity : model->entities())
            entity->setObjectFactory([] { return new CountingObject; });
        return model;
    }();
    QTemporaryDir m_dir;

    static int calls(const char *key) { return g_calls.value(QString::fromLatin1(key)); }

private slots:
    void hooksFireOnceAtTheirMoments()
    {
        const QString path = m_dir.filePath(QStringLiteral("hooks.sqlite"));
        {
            SQLiteStack stack(m_model.get(), path);
            KZManagedObject *document = insert(stack.context.get(), "Document");
            KZManagedObject *page = insert(stack.context.get(), "Page");
            page->setObject(document, QStringLiteral("document"));
            for (int i = 0; i < 3; ++i)
                insert(stack.context.get(), "Word")->setObject(page, QStringLiteral("page"));
            QCOMPARE(calls("Word:insert"), 3);
            QCOMPARE(calls("Document:insert"), 1);
            QVERIFY(stack.context->save());
        }
        QCOMPARE(calls("Word:fetch"), 0);
        // Drops the counts of the inserts above and of whatever the first stack called while it
        // was torn down.
        g_calls.clear();

        SQLiteStack stack(m_model.get(), path);
        auto *context = stack.context.get();
        const auto words = context->executeFetchRequest(request("Word"));
        context->executeFetchRequest(request("Word"));
        // A fetched row wakes its object when the object is first used, once.
        QCOMPARE(calls("Word:fetch"), 0);
        // Two rounds over three words make six reads, yet just three wakes.
        for (int round = 0; round < 2; ++round) {
            for (KZManagedObject *word : words)
                word->integerValue("number");
        }
        QCOMPARE(calls("Word:fetch"), 3);
        // The page behind the words is a fault until read; then it wakes once.
        KZManagedObject *page = words.first()->object(QStringLiteral("page"));
        QCOMPARE(calls("Page:fetch"), 0);
        page->stringValue("title");
        page->stringValue("title");
        QCOMPARE(calls("Page:fetch"), 1);
        // Waking may insert objects.
        KZManagedObject *document = page->object(QStringLiteral("document"));
        document->stringValue("title");
        QCOMPARE(calls("Document:fetch"), 1);
        QCOMPARE(calls("Preset:insert"), 1);
        QCOMPARE(document->objects(QStringLiteral("presets")).size(), 1);

        // Turns the word back into a fault, so the next read wakes it again: 3 + 1 = 4 fetches.
        context->refreshObject(words.first(), false);
        QCOMPARE(calls("Word:fault"), 1);
        words.first()->integerValue("number");
        QCOMPARE(calls("Word:fetch"), 4);

        context->deleteObject(page);
        QCOMPARE(calls("Page:delete"), 1);
        QCOMPARE(calls("Word:delete"), 3); // the cascade
        // Deleting the same page twice must not call the hook again.
        context->deleteObject(page);
        QCOMPARE(calls("Page:delete"), 1);
        QVERIFY(context->save());
        QCOMPARE(calls("Page:fault"), 1); // leaving the context with the save
        // One from the refresh above and three from the save: 1 + 3 = 4.
        QCOMPARE(calls("Word:fault"), 4);

        g_calls.clear();
        context->reset();
        // The document and the preset made on waking are what the context still holds.
        QCOMPARE(calls("Document:fault"), 1);
        QCOMPARE(calls("Preset:fault"), 1);
    }
};

GM_TEST_MAIN(TestGMObjectLifeCycle)
#include "TestGMObjectLifeCycle.moc"
