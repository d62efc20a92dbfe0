/*
 * Builds a ten-thousand-word document in one store file, copies it into a second and checks the
 * copy only after that second file has been opened afresh. Each side is flattened by dump() into a
 * list of plain maps free of store-specific identifiers, so the two lists can be compared index by
 * index. The test runs in three stages with separate stacks: write the source, copy and save, then
 * reopen the target. Only the plain maps and the two paths pass from one stage to the next.
 */
#include "GMTestMain.h"
#include "ModelTestSupport.h"
#include "foundation/log/GMLog.h"
#include "model/EntityJSONFunctions.h"

#include <QTemporaryDir>
#include <algorithm>

// A whole document copied from one store file into another, as an import into the library
// does, compared through the entity JSON of every object of both trees.
class TestDocumentCopy : public QObject
{
    Q_OBJECT

    // Every object of the tree entities as entity JSON, with identifiers (its own and those of
    // related objects) replaced by sync identifiers, which a copy keeps; sorted by them.
    static QList<QVariantMap> dump(GMManagedObjectContext *context)
    {
        // Has to be complete before any relationship is translated, because an object can point to
        // one whose entity is fetched later. That is why dump() makes two passes.
        QHash<QString, QString> syncOf; // "<Entity>/<short identifier>" -> syncGlobalID
        QList<KZManagedObject *> all;
        for (const QString &entity : documentTreeEntities()) {
            GMFetchRequest request(entity);
            for (KZManagedObject *object : context->executeFetchRequest(request)) {
                all.append(object);
                const QString sync = object->stringValue(QStringLiteral("syncGlobalID"));
                // A relationship may name a parent entity as its destination, so the object is
                // entered under its own entity and every ancestor. An object with identifier 7 of
                // an entity Sub derived from Base gets the keys "Sub/7" and "Base/7".
                for (const GMEntityDescription *e = object->entity(); e; e = e->superentity())
                    syncOf.insert(
                        e->name() + QLatin1Char('/') + kzJSONStringRepresentation(object->objectID()), sync);
            }
        }
        QList<QVariantMap> result;
        for (KZManagedObject *object : all) {
            QVariantMap json = proxyForJson(object);
            json.insert(QStringLiteral("objectID"), object->stringValue(QStringLiteral("syncGlobalID")));
            json.insert(QStringLiteral("@entity"), object->entityName());
            for (const GMRelationshipDescription *relationship : object->entity()->relationships()) {
                const QString prefix = relationship->destinationEntityName() + QLatin1Char('/');
                const QVariant value = json.value(relationship->name());
                // A relationship that the entity JSON leaves out stays left out, instead of
                // turning into an unresolved "?".
                if (!value.isValid())
                    continue;
                if (relationship->isToMany()) {
                    QStringList syncs;
                    // "?" stands for an identifier with no entry in syncOf, that is, a link
                    // leading out of the fetched objects. The test looks for this mark later.
                    for (const QVariant &identifier : value.toList())
                        syncs.append(syncOf.value(prefix + identifier.toString(), QStringLiteral("?")));
                    // The order in a to-many list is not part of the comparison, so it is made the
                    // same for both stores.
                    syncs.sort();
                    json.insert(relationship->name(), syncs);
                } else {
                    json.insert(relationship->name(),
                                syncOf.value(prefix + value.toString(), QStringLiteral("?")));
                }
            }
            result.append(json);
        }
        // Fetch order may differ between the stores. Sorting by the sync identifier puts an object
        // and its copy at the same index.
        std::sort(result.begin(), result.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return a.value(QStringLiteral("objectID")).toString() <
                   b.value(QStringLiteral("objectID")).toString();
        });
        return result;
    }

private slots:
    void initTestCase()
    {
        // Every media file's bytes log the pass-through line; keep the journal quiet.
        GMLog::setSink([](int, const QString &) {});
    }
    void cleanupTestCase() { GMLog::setSink({}); }

    void tenThousandWordsWithMedia()
    {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("source.sqlite"));
        const QString targetPath = dir.filePath(QStringLiteral("target.sqlite"));
        {
            ModelStack source(sourcePath);
            DocumentTree tree(source.ctx(), 10000);
            QVERIFY(source.ctx()->save());
        }
        QList<QVariantMap> expected;
        {
            // The source is opened again from its file, so the copy starts from what was saved and
            // not from objects still in memory.
            ModelStack source(sourcePath);
            ModelStack target(targetPath);
            const auto documents = GMData::allObjectsInContext(source.ctx());
            QVERIFY(documents);
            QCOMPARE(documents->size(), 1);
            GMData *copy = documents->first()->copyToContext(target.ctx());
            QVERIFY(copy);
            QVERIFY(target.ctx()->save());
            // The maps hold values and no object pointers, so they outlive both stacks, which end
            // with this block.
            expected = dump(source.ctx());
        }
        ModelStack reopened(targetPath);
        QCOMPARE(GMWord::countOfObjectsInContext(reopened.ctx()), 10000);
        QCOMPARE(GMImageFile::countOfObjectsInContext(reopened.ctx()), 2000);
        const QList<QVariantMap> actual = dump(reopened.ctx());
        // Equal sizes also make the indexing by i further down valid for both lists.
        QCOMPARE(actual.size(), expected.size());
        // Every link resolved to an object of the tree.
        int links = 0;
        for (const QVariantMap &json : expected) {
            for (const QVariant &value : json) {
                QVERIFY(value.toString() != QLatin1String("?"));
                QVERIFY(!value.toStringList().contains(QStringLiteral("?")));
            }
            // Counts the objects that carry a "page" link; the total must match the ten thousand
            // words.
            links += json.contains(QStringLiteral("page")) ? 1 : 0;
        }
        QCOMPARE(links, 10000);
        for (qsizetype i = 0; i < actual.size(); ++i) {
            if (actual.at(i) != expected.at(i)) {
                const QVariantMap &a = actual.at(i);
                const QVariantMap &e = expected.at(i);
                // Going through the keys of both maps also catches a key present on one side only.
                // Comparing key by key lets the failure message name the entity and the attribute.
                for (const QString &key : e.keys() + a.keys())
                    QVERIFY2(a.value(key) == e.value(key),
                             qPrintable(QStringLiteral("%1 %2").arg(
                                 e.value(QStringLiteral("@entity")).toString(), key)));
            }
        }
        const auto documents = GMData::allObjectsInContext(reopened.ctx());
        GMData *document = documents->first();
        QCOMPARE(document->rootChapter()->document(), document);
        QCOMPARE(document->presets().first()->labelsToTest(), GMIndexSet::withIndexes({1, 3, 4, 5, 9}));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
GM_TEST_MAIN(TestDocumentCopy)
#include "TestDocumentCopy.moc"
