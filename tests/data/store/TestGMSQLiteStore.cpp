/*
 * Exercises the store from end to end through contexts and coordinators: a test writes with one
 * stack, often closes it, and reads the file with another, so that what it compares comes from the
 * file and not from objects in memory. Some tests go round the store between the two, with a plain
 * database connection or by writing over pages, to make files that are damaged, foreign or changed
 * by another writer. They cover values, faults and relationship lists, texts read in bulk,
 * identifiers and row numbers, refused files, failed saves and changes of model. The tests share
 * one model but take a new path for each file, so they do not depend on each other's data.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "TablePageDamage.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMValueTransformer.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMFetchedRow.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <limits>
#include <mutex>

namespace {

// Stores a list of numbers as "1,3,4" text, counting its uses.
class ListTransformer : public GMValueTransformer
{
public:
    // The counters belong to the class because the transformer itself is handed to a registry and
    // used from there. They let a test show that both directions ran.
    static inline int forward = 0;
    static inline int reverse = 0;
    QVariant transformedValue(const QVariant &value) const override
    {
        ++forward;
        QStringList parts;
        for (const QVariant &n : value.toList())
            parts.append(n.toString());
        // The result is bytes, not text: the list 1, 3, 4 becomes the five bytes "1,3,4", which
        // the reverse direction splits at the commas and turns back into ints.
        return parts.join(QLatin1Char(',')).toUtf8();
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        ++reverse;
        QVariantList list;
        for (const QByteArray &part : value.toByteArray().split(','))
            list.append(part.toInt());
        return list;
    }
};

} // namespace

class TestGMSQLiteStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;
    int m_files = 0;

    QString newPath() { return m_dir.filePath(QStringLiteral("store%1.sqlite").arg(++m_files)); }

    // A new SQLite file or a store kept in memory.
    bool addStoreOfKind(GMPersistentStoreCoordinator &coordinator, const QString &type)
    {
        // An in-memory store has no file, so it gets an empty URL; the SQLite kind takes a new
        // path on each call.
        return coordinator.addPersistentStore(
            type, {}, type == GMSQLiteStoreType ? QUrl::fromLocalFile(newPath()) : QUrl(), {});
    }

    // The _data functions of several tests call this, so each of those tests runs twice, once for
    // each kind of store.
    static void bothStoreKinds()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("SQLite") << GMSQLiteStoreType;
        QTest::newRow("in memory") << GMInMemoryStoreType;
    }

private slots:
    // Qt Test runs this before the other tests, so the transformer can be found by its name before
    // the first store is opened.
    void initTestCase()
    {
        GMValueTransformer::setValueTransformer(std::make_shared<ListTransformer>(),
                                                QStringLiteral("TestListTransformer"));
    }

    void everyAttributeKindSurvivesReopening()
    {
        const QString path = newPath();
        const QDateTime date = QDateTime(QDate(2014, 3, 9), QTime(17, 5, 0, 250), Qt::UTC);
        // The length is given because the first byte is zero: from the pointer alone QByteArray
        // would stop there and be empty. The ten bytes include the zero that ends the literal.
        const QByteArray bytes("\x00\x01\xff media", 10);
        const QVariantList transformed{1, 3, 4, 5, 9};
        {
            SQLiteStack stack(m_model.get(), path);
            QVERIFY(stack.store);
            // The numbers sit at the edges of their kinds: the lowest 16-bit value, the highest
            // 32-bit value, and 2 to the power 40, which would be lost if it passed through 32
            // bits.
            insert(stack.context.get(), "Kinds",
                   {{"i16", -32768},
                    {"i32", 2147483647},
                    {"i64", qlonglong(1) << 40},
                    {"f", 0.5f},
                    {"d", 1.0 / 3},
                    {"dec", 2.25},
                    {"s", QStringLiteral("Grüße, Здравствуйте, 你好")},
                    {"b", true},
                    {"date", date},
                    {"bytes", bytes},
                    {"transformed", transformed},
                    {"scratch", QStringLiteral("not kept")}});
            // A null QString counts as no value, so this row has nothing set and is the one
            // expected to read empty throughout.
            insert(stack.context.get(), "Kinds", {{"s", QString()}});
            insert(stack.context.get(), "Kinds",
                   {{"i16", 0},
                    {"i64", qlonglong(0)},
                    {"f", 0.0f},
                    {"d", 0.0},
                    {"b", false},
                    {"date", GMClock::referenceDate()}});
            GMError error;
            QVERIFY2(stack.context->save(&error), qPrintable(error.description()));
        }
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest r = request("Kinds");
        // The places used below follow from this order: no i16 at all, then -32768, then 0.
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("i16"))});
        const auto objects = stack.context->executeFetchRequest(r);
        QCOMPARE(objects.size(), 3);
        KZManagedObject *empty = objects.at(0); // nil sorts first
        KZManagedObject *full = objects.at(1);
        // Zeros are values, not NULL.
        KZManagedObject *zeros = objects.at(2);
        QCOMPARE(zeros->value("i16"), QVariant(0));
        QCOMPARE(zeros->value("i64"), QVariant(qlonglong(0)));
        QCOMPARE(zeros->value("f"), QVariant(0.0f));
        QCOMPARE(zeros->value("d"), QVariant(0.0));
        QCOMPARE(zeros->value("b"), QVariant(false));
        QCOMPARE(zeros->value("date").toDateTime(), GMClock::referenceDate());
        QVERIFY(!zeros->value("i32").isValid());
        QCOMPARE(full->value("i16"), QVariant(-32768));
        QCOMPARE(full->value("i32"), QVariant(2147483647));
        QCOMPARE(full->value("i64"), QVariant(qlonglong(1) << 40));
        QCOMPARE(full->value("f"), QVariant(0.5f));
        QCOMPARE(full->value("d").toDouble(), 1.0 / 3);
        QCOMPARE(full->value("dec").toDouble(), 2.25);
        QCOMPARE(full->value("s").toString(), QStringLiteral("Grüße, Здравствуйте, 你好"));
        QCOMPARE(full->value("b"), QVariant(true));
        QCOMPARE(full->value("date").toDateTime(), date);
        QCOMPARE(full->value("bytes").toByteArray(), bytes);
        QCOMPARE(full->value("transformed").toList(), transformed);
        // Of the three rows only the full one has a text, so the filter leaves one dictionary. It
        // shows that a dictionary fetch, which does not go through an object, also turns the
        // stored bytes back into the list.
        GMFetchRequest raw = request("Kinds", QStringLiteral("s != nil"));
        raw.setResultType(GMFetchRequestResultType::Dictionary);
        raw.setPropertiesToFetch({QStringLiteral("transformed")});
        QCOMPARE(stack.context->executeFetchRequestForDictionaries(raw)
                     .value(0)
                     .value(QStringLiteral("transformed"))
                     .toList(),
                 transformed);
        QVERIFY(ListTransformer::forward > 0 && ListTransformer::reverse > 0);
        QVERIFY(!full->value("scratch").isValid());
        // Goes through all attributes of the entity instead of a written list, so an attribute
        // added to the model later is checked without a change here.
        for (const QString &key : empty->entity()->attributeNames())
            QVERIFY2(!empty->value(key).isValid(), qPrintable(key));
        // The typed getters give 0 and false for a missing value, so they cannot tell it from a
        // stored zero. The test of NULL above therefore uses value().
        QCOMPARE(empty->integerValue("i32"), 0);
        QVERIFY(!empty->boolValue("b"));
    }

    // New rows are written many to a statement: around the size of those groups, with the texts
    // of neighbouring rows, entities mixed and join-table members, every row reads back as saved.
    // Rows handed over value by value are the rows a dictionary fetch makes maps of, read from
    // the file or, with unsaved changes, from the objects.
    void visitedRowsAreTheDictionaryRows_data()
    {
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("from the file") << false;
        QTest::newRow("with an unsaved row") << true;
    }

    void visitedRowsAreTheDictionaryRows()
    {
        QFETCH(bool, unsaved);
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            insert(stack.context.get(), "Kinds",
                   {{"i16", 7},
                    {"s", QStringLiteral("Grüße")},
                    {"date", QDateTime(QDate(2014, 3, 9), QTime(17, 5, 1, 250), Qt::UTC)},
                    {"f", 0.1f},
                    {"d", -2.0 / 3.0}});
            insert(stack.context.get(), "Kinds", {{"s", QString()}});
            insert(stack.context.get(), "Kinds", {{"i16", 0}, {"s", QStringLiteral("")}, {"b", false}});
            // The text is a mark for the UPDATE below, which finds this row by it and then writes
            // over it.
            insert(stack.context.get(), "Kinds", {{"s", QStringLiteral("damaged")}});
            GMError error;
            QVERIFY2(stack.context->save(&error), qPrintable(error.description()));
            // Bytes another writer left: a byte-order mark and a byte that is no UTF-8.
            GMSQLiteDatabase db;
            QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite));
            // The bytes are a byte-order mark (EF BB BF), "a", the stray byte FF and "b". The CAST
            // makes SQLite keep them as text without checking that they are UTF-8.
            QVERIFY(db.execute(
                QStringLiteral("UPDATE Kinds SET s = CAST(x'EFBBBF61FF62' AS TEXT) WHERE s = 'damaged'")));
        }
        SQLiteStack stack(m_model.get(), path);
        // An unsaved object means the file alone can no longer answer, so the same comparison then
        // runs over rows taken from objects.
        if (unsaved)
            insert(stack.context.get(), "Kinds", {{"i16", 9}, {"s", QStringLiteral("neu")}});
        GMFetchRequest r = request("Kinds");
        r.setResultType(GMFetchRequestResultType::Dictionary);
        // The order matters: the callbacks get values by place, and the numbers used below count
        // in this list, with 0 for s, 1 for the object ID, 3 for i16, 4 for date, 5 for b, 6 for f
        // and 7 for d. The unknown key "nothing" still takes up place 2.
        const QStringList names{QStringLiteral("s"),   QStringLiteral("objectID"), QStringLiteral("nothing"),
                                QStringLiteral("i16"), QStringLiteral("date"),     QStringLiteral("b"),
                                QStringLiteral("f"),   QStringLiteral("d")};
        r.setPropertiesToFetch(names);
        QList<QVariantMap> visited;
        GMError error;
        QVERIFY(stack.context->visitFetchedValues(
            r,
            [&](const QVariant *values) {
                QVariantMap row;
                // Places without a value are left out of the map, because the dictionaries it is
                // compared with have no entry for them either.
                for (qsizetype i = 0; i < names.size(); ++i)
                    if (values[i].isValid())
                        row.insert(names[i], values[i]);
                visited.append(row);
            },
            &error));
        QVERIFY(!error.isValid());
        const QList<QVariantMap> dictionaries = stack.context->executeFetchRequestForDictionaries(r);
        // Four rows were saved; the fifth is the unsaved one, which the fetch includes.
        QCOMPARE(dictionaries.size(), unsaved ? 5 : 4);
        QCOMPARE(visited, dictionaries);

        // Read as the visitor asks: the same values, texts as their UTF-8 bytes, whole numbers
        // and saved rows as numbers.
        QList<QVariantMap> read;
        QVERIFY(stack.context->visitFetchedRows(
            r,
            [&](const GMFetchedRow &fetched) {
                QVariantMap row;
                for (qsizetype i = 0; i < names.size(); ++i)
                    if (const QVariant value = fetched.value(i); value.isValid())
                        row.insert(names[i], value);
                const QUtf8StringView bytes = fetched.text(0);
                // A null view stands for no text and an empty one for a stored empty text. The
                // rows with QString() and with "" differ in just this.
                row.insert(QStringLiteral("s bytes"),
                           bytes.isNull() ? QVariant() : QVariant(QByteArray(bytes.data(), bytes.size())));
                const std::optional<qint64> i16 = fetched.integer(3);
                row.insert(QStringLiteral("i16 number"), i16 ? QVariant(*i16) : QVariant());
                const std::optional<qint64> b = fetched.integer(5);
                row.insert(QStringLiteral("b number"), b ? QVariant(*b) : QVariant());
                // For the object ID the number is that of the saved row. An unsaved object has a
                // temporary ID and no row, so nothing is expected there.
                const std::optional<qint64> own = fetched.integer(1);
                row.insert(QStringLiteral("row"), own ? QVariant(*own) : QVariant());
                // Not a text, not a number.
                row.insert(QStringLiteral("date as text"), !fetched.text(4).isNull());
                row.insert(QStringLiteral("date as number"), fetched.integer(4).has_value());
                // Dates and floating-point numbers read as what their values hold, nothing else.
                row.insert(QStringLiteral("date read"), fetched.date(4));
                // These places are f and d. A float widens to double without change, so 0.1f is
                // expected as roughly 0.100000001, the value the float holds, and not as 0.1.
                for (const qsizetype place : {6, 7}) {
                    const std::optional<double> number = fetched.real(place);
                    row.insert(names[place] + QStringLiteral(" read"),
                               number ? QVariant(*number) : QVariant());
                }
                // Asking a place for the wrong kind must give nothing and not a conversion: no
                // date from a number or a text, no real from an integer, a date, a text or an
                // object ID.
                row.insert(QStringLiteral("not dates or reals"),
                           fetched.date(3).isValid() || fetched.date(0).isValid() || fetched.real(3) ||
                               fetched.real(4) || fetched.real(0) || fetched.real(1));
                read.append(row);
            },
            &error));
        QVERIFY(!error.isValid());
        QList<QVariantMap> expected;
        // Each row is a copy, so the readings the visitor is expected to give can be worked out
        // from the dictionary's values and added without changing the dictionaries.
        for (QVariantMap row : dictionaries) {
            const QVariant text = row.value(QStringLiteral("s"));
            row.insert(QStringLiteral("s bytes"),
                       text.isValid() ? QVariant(text.toString().toUtf8()) : QVariant());
            for (const char *key : {"i16", "b"}) {
                const QVariant value = row.value(QString::fromLatin1(key));
                row.insert(QString::fromLatin1(key) + QStringLiteral(" number"),
                           value.isValid() ? QVariant(value.toLongLong()) : QVariant());
            }
            const auto objectID = row.value(QStringLiteral("objectID")).value<GMManagedObjectID>();
            row.insert(QStringLiteral("row"),
                       objectID.isTemporaryID() ? QVariant() : QVariant(qint64(objectID.row())));
            row.insert(QStringLiteral("date as text"), false);
            row.insert(QStringLiteral("date as number"), false);
            row.insert(QStringLiteral("date read"), row.value(QStringLiteral("date")).toDateTime());
            for (const char *key : {"f", "d"}) {
                const QVariant value = row.value(QString::fromLatin1(key));
                row.insert(QString::fromLatin1(key) + QStringLiteral(" read"),
                           value.isValid() ? QVariant(value.toDouble()) : QVariant());
            }
            row.insert(QStringLiteral("not dates or reals"), false);
            expected.append(row);
        }
        QCOMPARE(read, expected);
        // Makes sure the damaged text was among the rows: its byte-order mark is gone and FF has
        // become U+FFFD, the bytes EF BF BD. The literal is split before "b" because a hexadecimal
        // escape would otherwise swallow that letter as another digit.
        QVERIFY(std::any_of(read.cbegin(), read.cend(), [](const QVariantMap &row) {
            return row.value(QStringLiteral("s bytes")).toByteArray() == QByteArray("a\xEF\xBF\xBD"
                                                                                    "b");
        }));
    }

    void rowsSavedTogetherReadBackAsSaved_data()
    {
        QTest::addColumn<int>("words");
        // 63, 64 and 65 lie on either side of 64, 128 is exactly two times that, and 130 leaves a
        // short rest of two. A mistake at the seam between two groups would show in one of them.
        for (int n : {1, 2, 63, 64, 65, 128, 130, 300})
            QTest::addRow("%d words", n) << n;
    }

    void rowsSavedTogetherReadBackAsSaved()
    {
        QFETCH(int, words);
        // The eight texts begin with no value and an empty one, then go through scripts with one
        // to four UTF-8 bytes per character and end with one above 200 characters.
        const QStringList texts{QString(),
                                QStringLiteral(""),
                                QStringLiteral("Haus"),
                                QStringLiteral("Grüße"),
                                QStringLiteral("Здравствуйте"),
                                QStringLiteral("καλημέρα"),
                                QStringLiteral("你好世界"),
                                QStringLiteral("a \U0001F600 and a much longer text than the others, %1")
                                    .arg(QString(200, u'x'))};
        // The texts repeat every eight words, and the second text runs three places ahead: word 0
        // has no source text but "Grüße" as its target. Neighbouring rows thus differ in length,
        // so bytes bound to the wrong row would be noticed.
        const auto textOf = [&texts](int i) { return texts.at(i % texts.size()); };
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            auto *context = stack.context.get();
            KZManagedObject *page = insert(context, "Page", {{"title", QStringLiteral("one")}});
            KZManagedObject *repetition = insert(context, "HistoryRepetition", {{"repetitionCount", words}});
            for (int i = 0; i < words; ++i) {
                KZManagedObject *word = insert(context, "Word", {{"number", i}});
                word->setValue(textOf(i), QStringLiteral("sourceWord"));
                word->setValue(textOf(i + 3), QStringLiteral("targetWord"));
                // The remainders decide the relationships: every third word lies on the page,
                // every fifth has a picture of its own, and every second belongs to the
                // repetition. Word 0 has all three, word 1 none.
                if (i % 3 == 0)
                    word->setObject(page, QStringLiteral("page"));
                if (i % 5 == 0)
                    word->setObject(insert(context, "ImageFile", {{"width", i}}),
                                    QStringLiteral("imageFile"));
                if (i % 2 == 0)
                    repetition->addObject(word, QStringLiteral("words"));
            }
            GMError error;
            QVERIFY2(context->save(&error), qPrintable(error.description()));
        }
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest sorted = request("Word");
        sorted.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        const auto fetched = stack.context->executeFetchRequest(sorted);
        QCOMPARE(fetched.size(), words);
        for (int i = 0; i < words; ++i) {
            KZManagedObject *word = fetched.at(i);
            QCOMPARE(word->integerValue("number"), i);
            // isValid is compared as well as the text, because toString gives an empty string both
            // for no value and for a stored empty one.
            const QVariant source = word->value(QStringLiteral("sourceWord"));
            QCOMPARE(source.isValid(), !textOf(i).isNull());
            QCOMPARE(source.toString(), textOf(i));
            QCOMPARE(word->stringValue("targetWord"), textOf(i + 3));
            QCOMPARE(word->object(QStringLiteral("page")) != nullptr, i % 3 == 0);
            KZManagedObject *image = word->object(QStringLiteral("imageFile"));
            QCOMPARE(image != nullptr, i % 5 == 0);
            if (image)
                QCOMPARE(image->integerValue("width"), i);
            // The test does not set this attribute, yet each word is expected to have one, 36
            // characters long, which is the length of a UUID written without braces.
            QCOMPARE(word->value(QStringLiteral("syncGlobalID")).toString().size(), 36);
        }
        const auto repetitions = stack.context->executeFetchRequest(request("HistoryRepetition"));
        QCOMPARE(repetitions.size(), 1);
        // The counts are divisions rounded up, as word 0 belongs to each group. For 64 words they
        // are 65 / 2 = 32 in the repetition, 66 / 3 = 22 on the page and 68 / 5 = 13 with a
        // picture.
        QCOMPARE(repetitions.first()->objects(QStringLiteral("words")).size(), (words + 1) / 2);
        KZManagedObject *page = stack.context->executeFetchRequest(request("Page")).value(0);
        QVERIFY(page);
        QCOMPARE(page->objects(QStringLiteral("words")).size(), (words + 2) / 3);
        GMFetchRequest exact = request("Word", QStringLiteral("imageFile != nil"));
        exact.setIncludesSubentities(false);
        QCOMPARE(stack.context->countForFetchRequest(exact), (words + 4) / 5);
    }

    void faultsReadTheirRowsInBatches()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            KZManagedObject *page = insert(stack.context.get(), "Page", {{"title", QStringLiteral("p")}});
            // 600 words are more than two batches of 256, so there are faults left before and
            // after the batch that the first access reads.
            for (int i = 0; i < 600; ++i)
                insert(stack.context.get(), "Word",
                       {{"sourceWord", QStringLiteral("w%1").arg(i)}, {"number", i}})
                    ->setObject(page, QStringLiteral("page"));
            QVERIFY(stack.context->save());
        }
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest r = request("Word", QStringLiteral("page.title == 'p'"));
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        r.setReturnsObjectsAsFaults(true);
        const auto words = stack.context->executeFetchRequest(r);
        QCOMPARE(words.size(), 600);
        QVERIFY(std::all_of(words.cbegin(), words.cend(), [](KZManagedObject *w) { return w->isFault(); }));
        // One value read from word 10 fills 256 rows, places 10 to 265. The batch starts at the
        // word that was asked for and runs on in the order of the fetch, so word 9 stays a fault
        // although it is the nearest neighbour.
        QCOMPARE(words.at(10)->integerValue("number"), 10);
        // Its neighbours of the same fetch came along; the ones before and far after did not.
        QVERIFY(!words.at(11)->isFault());
        QVERIFY(!words.at(265)->isFault());
        QVERIFY(words.at(266)->isFault());
        QVERIFY(words.at(9)->isFault());
        // Reads all the words, which turns the remaining faults into objects and shows that each
        // batch puts its rows into the right ones.
        for (int i = 0; i < 600; ++i) {
            QCOMPARE(words.at(i)->stringValue("sourceWord"), QStringLiteral("w%1").arg(i));
            QCOMPARE(words.at(i)->object(QStringLiteral("page"))->stringValue("title"), QStringLiteral("p"));
        }
        // Changed and fetched again: the change stands.
        words.at(0)->setValue(QStringLiteral("changed"), QStringLiteral("sourceWord"));
        // The context gives back the object it already has, with its unsaved text, instead of
        // writing the stored row over it.
        const auto again = stack.context->executeFetchRequest(r);
        QCOMPARE(again.first()->stringValue("sourceWord"), QStringLiteral("changed"));
        QVERIFY(stack.context->save());
    }

    // Faults are made from the IDs a store hands over in runs of one entity: with chapters and
    // pages mixed by the order, each fault is of its own entity, in the order asked, and reads
    // its row; unsaved changes are taken into account as with whole objects.
    void faultsOfMixedEntitiesComeInTheirOrder_data() { bothStoreKinds(); }

    void faultsOfMixedEntitiesComeInTheirOrder()
    {
        QFETCH(QString, type);
        GMPersistentStoreCoordinator coordinator(m_model.get());
        QVERIFY(addStoreOfKind(coordinator, type));
        GMManagedObjectContext writer;
        writer.setPersistentStoreCoordinator(&coordinator);
        // Numbers 0..29 given out so that chapters and pages alternate in short runs.
        for (int i = 0; i < 30; ++i)
            insert(&writer, (i % 5 == 1 || i % 5 == 2 || i % 7 == 0) ? "Chapter" : "Page",
                   {{"number", (i * 11) % 30}, {"title", QStringLiteral("t%1").arg((i * 11) % 30)}});
        QVERIFY(writer.save());

        GMManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(&coordinator);
        // The filter drops one of the 30 numbers, which leaves 29 sources. The fetch of whole
        // objects gives the answer that the faults are measured against.
        GMFetchRequest whole = request("Source", QStringLiteral("number != 13"));
        whole.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"), false)});
        const auto expected = reader.executeFetchRequest(whole);
        QCOMPARE(expected.size(), 29);
        QStringList expectedEntities;
        for (KZManagedObject *source : expected)
            expectedEntities.append(source->entity()->name());
        QVERIFY(expectedEntities.contains(QStringLiteral("Chapter")) &&
                expectedEntities.contains(QStringLiteral("Page")));

        GMManagedObjectContext faulting;
        faulting.setPersistentStoreCoordinator(&coordinator);
        // An unsaved change moves one source out of the answer and one into it.
        GMFetchRequest all = request("Source");
        // In ascending order the place equals the number, so mine.at(13) is the source with the
        // number 13 until the next line changes it.
        all.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        const auto mine = faulting.executeFetchRequest(all);
        // Number 13 becomes 100 and passes the filter; the former 14 becomes 13 and drops out. One
        // comes in and one goes, so the count stays 29 although the file alone would give another
        // answer.
        mine.at(13)->setValue(100, QStringLiteral("number"));
        mine.at(14)->setValue(13, QStringLiteral("number"));
        GMFetchRequest faults = whole;
        faults.setReturnsObjectsAsFaults(true);
        // A context of its own, with no objects yet: in one that already holds the sources, the
        // fetch would return those and not new faults.
        GMManagedObjectContext fresh;
        fresh.setPersistentStoreCoordinator(&coordinator);
        const auto got = fresh.executeFetchRequest(faults);
        QCOMPARE(got.size(), expected.size());
        // A store that filters and orders hands IDs over; one that does not, whole rows.
        const bool storeSorts = type == GMSQLiteStoreType;
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got.at(i)->isFault(), storeSorts);
            QCOMPARE(got.at(i)->objectID(), expected.at(i)->objectID());
            QCOMPARE(got.at(i)->entity()->name(), expectedEntities.at(i));
        }
        // A loop of its own, after all states have been checked, because reading a title fills the
        // fault and can fill others from the same fetch with it.
        for (qsizetype i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i)->stringValue(QStringLiteral("title")),
                     expected.at(i)->stringValue(QStringLiteral("title")));
        const auto changed = faulting.executeFetchRequest(faults);
        QCOMPARE(changed.size(), 29);
        QCOMPARE(changed.first(), mine.at(13)); // now 100, first in descending order
        QVERIFY(!changed.contains(mine.at(14)));
        QVERIFY(changed.contains(mine.at(13)));

        // Without a filter or an order every store hands IDs over (in an order of its own).
        GMManagedObjectContext plain;
        plain.setPersistentStoreCoordinator(&coordinator);
        const auto rows = plain.executeFetchRequest(request("Source"));
        GMFetchRequest unordered = request("Source");
        unordered.setReturnsObjectsAsFaults(true);
        GMManagedObjectContext another;
        another.setPersistentStoreCoordinator(&coordinator);
        const auto unorderedFaults = another.executeFetchRequest(unordered);
        QCOMPARE(unorderedFaults.size(), 30);
        QVERIFY(std::all_of(unorderedFaults.begin(), unorderedFaults.end(),
                            [](const KZManagedObject *source) { return source->isFault(); }));
        // One line per source with its ID, entity and title. The lines are sorted because neither
        // fetch asked for an order, so the two lists may differ in theirs.
        const auto described = [](const QList<KZManagedObject *> &sources) {
            QStringList lines;
            for (KZManagedObject *source : sources)
                lines.append(source->objectID().URIString() + QLatin1Char(' ') + source->entity()->name() +
                             QLatin1Char(' ') + source->stringValue(QStringLiteral("title")));
            lines.sort();
            return lines;
        };
        QCOMPARE(described(unorderedFaults), described(rows));
    }

    // Texts read for a list of words without filling them: what each word reads, unsaved
    // edits, insertions and deletions included, for faults spread over the file in another
    // order than its rows, in the SQLite file and in a store kept in memory.
    void textsAreReadAsTheWordsReadThem_data() { bothStoreKinds(); }

    void textsAreReadAsTheWordsReadThem()
    {
        QFETCH(QString, type);
        GMPersistentStoreCoordinator coordinator(m_model.get());
        QVERIFY(addStoreOfKind(coordinator, type));
        GMManagedObjectContext writer;
        writer.setPersistentStoreCoordinator(&coordinator);
        const QStringList samples = {u"Ärger"_qs, u"собака"_qs, u"🐕 dog"_qs, u""_qs, u"日本語"_qs};
        QList<KZManagedObject *> written;
        // Words whose number divides by 7 get no second text. The others take one of the samples,
        // one of them empty, so both missing and empty texts are read.
        for (int i = 0; i < 500; ++i) {
            QVariantMap values{{"number", i}, {"sourceWord", QStringLiteral("w%1").arg(i)}};
            if (i % 7 != 0)
                values.insert("targetWord", samples.at(i % samples.size()));
            written.append(insert(&writer, "Word", values));
        }
        QVERIFY(writer.save());
        // Gaps in the rows, wider than one pass along the table reads through.
        for (int i = 100; i < 300; ++i)
            writer.deleteObject(written.at(i));
        QVERIFY(writer.save());

        GMManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(&coordinator);
        GMFetchRequest r = request("Word");
        // With the numbers descending and 100 to 299 deleted, the places 0 to 199 hold the words
        // 499 down to 300, and the places after them 99 down to 0. Place 99 is therefore word 400.
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"), false)});
        r.setReturnsObjectsAsFaults(true);
        QList<KZManagedObject *> words = reader.executeFetchRequest(r);
        QCOMPARE(words.size(), 300);
        // One row gone from the store since, one word edited, one deleted and one inserted
        // unsaved; the edited and the inserted read as they are now, the others as stored.
        writer.deleteObject(written.at(400));
        QVERIFY(writer.save());
        // Three unsaved changes at known places: 10 is edited, 20 is deleted but stays in the
        // list, and the new word goes to the end at place 300.
        words.at(10)->setValue(QStringLiteral("edited"), QStringLiteral("targetWord"));
        reader.deleteObject(words.at(20));
        words.append(insert(&reader, "Word", {{"sourceWord", QStringLiteral("new")}}));

        const auto faults = [&words] {
            return std::count_if(words.cbegin(), words.cend(),
                                 [](KZManagedObject *w) { return w->isFault(); });
        };
        // Counted before and after the reading: equal numbers show that the texts were fetched
        // without filling a single fault.
        const auto faultsBefore = faults();
        // A word in memory reads its own values though its row is gone; a fault reads nothing.
        const bool goneIsFault = words.at(99)->isFault();
        // With the SQLite file the removed word has to be a fault still. A store in memory may
        // have given it whole, in which case it keeps its values; the expectations below allow for
        // both.
        QVERIFY(goneIsFault || type != GMSQLiteStoreType);
        QHash<qsizetype, QStringList> read;
        const QStringList keys = {"targetWord", "number", "sourceWord", "nothing"};
        // The callback gets one view per key, in the order of the keys. A view does not own its
        // characters, so they are copied into the list at once. A failed check in here leaves the
        // callback, not the test function.
        QVERIFY(reader.readTexts(words, keys, [&](qsizetype index, const QAnyStringView *texts) {
            QVERIFY(!read.contains(index));
            for (int k = 0; k < keys.size(); ++k)
                read[index].append(texts[k].toString());
        }));
        QCOMPARE(faults(), faultsBefore);
        // Row 401 held word 400, listed 99th from the top.
        QCOMPARE(words.at(99)->objectID(), written.at(400)->objectID());
        // The deleted word and a fault whose row is gone get no call at all. That differs from a
        // call with empty texts, which is why the test asks whether the place was seen.
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (i == 20 || (i == 99 && goneIsFault)) {
                QVERIFY2(!read.contains(i), qPrintable(QString::number(i)));
                continue;
            }
            KZManagedObject *word = words.at(i);
            // A number and an unknown key both read as empty texts. QString compares null and
            // empty as equal, so this does not tell a missing text from an empty one. Asking the
            // words themselves fills their faults, which is why it comes after the count above.
            QCOMPARE(read.value(i), (QStringList{word->stringValue("targetWord"), QString(),
                                                 word->stringValue("sourceWord"), QString()}));
        }
        QCOMPARE(read.value(10).first(), u"edited"_qs);
        QCOMPARE(read.value(words.size() - 1).at(2), u"new"_qs);
        QCOMPARE(read.value(1).at(2), u"w498"_qs);
    }

    // Texts read in parts at once are the texts read in one go: each word once, in memory as it
    // is now, the saved ones as stored, several parts read side by side from a store file.
    void textsReadInPartsAreTheTextsReadInOne_data() { bothStoreKinds(); }

    void textsReadInPartsAreTheTextsReadInOne()
    {
        QFETCH(QString, type);
        GMPersistentStoreCoordinator coordinator(m_model.get());
        QVERIFY(addStoreOfKind(coordinator, type));
        GMManagedObjectContext writer;
        writer.setPersistentStoreCoordinator(&coordinator);
        constexpr int kWords = 12000;
        for (int i = 0; i < kWords; ++i)
            insert(&writer, "Word",
                   {{"number", i},
                    {"sourceWord", QStringLiteral("w%1").arg(i)},
                    {"targetWord", i % 5 == 0 ? u"\u00C4rger \u0441\u043E\u0431\u0430\u043A\u0430"_qs
                                              : QStringLiteral("t%1").arg(i)}});
        QVERIFY(writer.save());

        GMManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(&coordinator);
        GMFetchRequest r = request("Word");
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"), false)});
        r.setReturnsObjectsAsFaults(true);
        QList<KZManagedObject *> words = reader.executeFetchRequest(r);
        QCOMPARE(words.size(), kWords);
        // These places count down from 11999: place 7 is word 11992 and place 9000 is word 2999.
        words.at(7)->setValue(QStringLiteral("edited"), QStringLiteral("targetWord"));
        reader.deleteObject(words.at(9000));
        words.append(insert(&reader, "Word", {{"sourceWord", QStringLiteral("new")}}));
        // The same word twice in the list is read for both places.
        words.append(words.at(100));

        const QStringList keys = {"sourceWord", "targetWord"};
        QHash<qsizetype, QStringList> inOne;
        // Reading in one go gives the measure for the parts: 12002 places less the deleted one,
        // with the new word at 12000 and the repeated one at 12001.
        QVERIFY(reader.readTexts(words, keys, [&](qsizetype index, const QAnyStringView *texts) {
            inOne[index] = {texts[0].toString(), texts[1].toString()};
        }));
        // Four parts large enough for readers of their own; eight too small for them.
        for (const size_t count : {size_t(4), size_t(8)}) {
            // The callback can run on several threads at once, so the mutex guards all that it
            // collects. It notes a repeated place in a flag and checks nothing itself, because a
            // failed check on another thread could not end the test function.
            std::mutex mutex;
            QHash<qsizetype, QStringList> inParts;
            QSet<size_t> parts;
            QSet<Qt::HANDLE> threads;
            bool twice = false;
            QVERIFY(reader.readTextsInParts(
                words, keys, count, [&](size_t part, qsizetype index, const QAnyStringView *texts) {
                    // The texts are copied before the lock is taken: the copy is local to the
                    // call, and the readers need to wait for each other only while they store it.
                    const QStringList read = {texts[0].toString(), texts[1].toString()};
                    std::lock_guard<std::mutex> lock(mutex);
                    twice = twice || inParts.contains(index);
                    inParts[index] = read;
                    parts.insert(part);
                    threads.insert(QThread::currentThreadId());
                }));
            QVERIFY(!twice);
            QCOMPARE(inParts.size(), words.size() - 1);
            QVERIFY(!inParts.contains(9000));
            QCOMPARE(inParts, inOne);
            QCOMPARE(inParts.value(7).at(1), u"edited"_qs);
            QCOMPARE(inParts.value(words.size() - 2).at(0), u"new"_qs);
            QCOMPARE(inParts.value(words.size() - 1), inParts.value(100));
            // In descending order word 5 stands at place 11994. It divides by 5, so it has the
            // text that is not ASCII.
            QCOMPARE(inParts.value(kWords - 1 - 5).at(1),
                     u"\u00C4rger \u0441\u043E\u0431\u0430\u043A\u0430"_qs);
            // The store in memory gives its words whole: they are read from memory, as one part.
            QCOMPARE(qsizetype(parts.size()), type == GMSQLiteStoreType ? qsizetype(count) : 1);
            // More than one thread is expected in one case out of four: the SQLite store with four
            // large parts. With eight small parts the part numbers still differ but a single
            // thread reads them.
            QCOMPARE(threads.size() > 1, type == GMSQLiteStoreType && count == 4);
        }
    }

    // The words of a page come in no promised order, so their texts are sorted and joined with
    // spaces before they are compared. A page without words gives an empty string.
    static QString titles(const QList<KZManagedObject *> &words)
    {
        QStringList list;
        for (const KZManagedObject *word : words)
            list.append(word->stringValue("sourceWord"));
        list.sort();
        return list.join(QLatin1Char(' '));
    }

    // The words of pages fetched together are read for all of them at once (more pages than
    // one read takes); each page lists its own words, with the unsaved moves, deletions and
    // insertions made before.
    void toManyListsOfPagesFetchedTogether()
    {
        // Page p has p % 3 words, so pages 0, 3, 6 and so on have none. An empty list must come
        // out empty even when it is read together with full ones.
        constexpr int kPages = 4100;
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            for (int p = 0; p < kPages; ++p) {
                KZManagedObject *page = insert(stack.context.get(), "Page", {{"number", p}});
                for (int w = 0; w < p % 3; ++w)
                    insert(stack.context.get(), "Word",
                           {{"sourceWord", QStringLiteral("%1.%2").arg(p).arg(w)}})
                        ->setObject(page, QStringLiteral("page"));
            }
            QVERIFY(stack.context->save());
        }
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest r = request("Page");
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        // As faults, the pages come without anything read for their words, so the changes below
        // are made before any list exists in memory.
        r.setReturnsObjectsAsFaults(true);
        const auto pages = stack.context->executeFetchRequest(r);
        QCOMPARE(pages.size(), kPages);
        // Finds a word by its text through a fetch; no match would give a null pointer, as
        // value(0) of an empty list does.
        const auto word = [&](const char *text) {
            return stack.context
                ->executeFetchRequest(
                    request("Word", QStringLiteral("sourceWord == %@"), {QString::fromLatin1(text)}))
                .value(0);
        };
        // Three unsaved changes that the lists must take in: 1.0 moves from page 1 to page 2, page
        // 5 loses one of its two words, and page 4000 gains a new one beside its single stored
        // word.
        word("1.0")->setObject(pages.at(2), QStringLiteral("page"));
        stack.context->deleteObject(word("5.1"));
        insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("new")}})
            ->setObject(pages.at(4000), QStringLiteral("page"));
        // This page has no row yet and is not part of the fetched list, so the read for all the
        // pages cannot answer for it.
        KZManagedObject *added = insert(stack.context.get(), "Page", {{"number", kPages}});

        QCOMPARE(titles(pages.at(3000)->objects(QStringLiteral("words"))), QString());
        QCOMPARE(titles(pages.at(2)->objects(QStringLiteral("words"))), QStringLiteral("1.0 2.0 2.1"));
        QCOMPARE(titles(pages.at(1)->objects(QStringLiteral("words"))), QString());
        QCOMPARE(titles(pages.at(5)->objects(QStringLiteral("words"))), QStringLiteral("5.0"));
        QCOMPARE(titles(pages.at(4000)->objects(QStringLiteral("words"))), QStringLiteral("4000.0 new"));
        QCOMPARE(titles(added->objects(QStringLiteral("words"))), QString());
        // Starts after the pages checked by hand and leaves out 4000. For each other page the
        // words are worked out from its number: page 8 must list 8.0 and 8.1.
        for (int p = 6; p < kPages; ++p) {
            if (p == 4000)
                continue;
            QStringList expected;
            for (int w = 0; w < p % 3; ++w)
                expected.append(QStringLiteral("%1.%2").arg(p).arg(w));
            QCOMPARE(titles(pages.at(p)->objects(QStringLiteral("words"))), expected.join(QLatin1Char(' ')));
            QCOMPARE(pages.at(p)->integerValue("number"), p);
        }
        QVERIFY(stack.context->save());
        SQLiteStack reopened(m_model.get(), path);
        // Two stored words and the moved one. The count comes from the file through a new stack,
        // so it shows that the move itself was saved.
        QCOMPARE(reopened.context->countForFetchRequest(request("Word", QStringLiteral("page.number == 2"))),
                 3);
    }

    // However many pages ask for their words at once, on either side of each width the store
    // asks for them in, every page gets its own words and only those.
    void toManyListsOfAnyNumberOfPages_data()
    {
        QTest::addColumn<int>("pages");
        // The counts go in pairs, 1 and 2, 16 and 17, 256 and 257: the second of each is one page
        // more than the width before it can hold.
        for (const int pages : {1, 2, 16, 17, 256, 257})
            QTest::addRow("%d", pages) << pages;
    }
    void toManyListsOfAnyNumberOfPages()
    {
        QFETCH(int, pages);
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            for (int p = 0; p < pages; ++p) {
                KZManagedObject *page = insert(stack.context.get(), "Page", {{"number", p}});
                // Each page has one to three words and none is empty, so a page that was left out
                // of a read shows as a missing list.
                for (int w = 0; w < 1 + p % 3; ++w)
                    insert(stack.context.get(), "Word",
                           {{"sourceWord", QStringLiteral("%1.%2").arg(p).arg(w)}})
                        ->setObject(page, QStringLiteral("page"));
            }
            QVERIFY(stack.context->save());
        }
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest r = request("Page");
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        r.setReturnsObjectsAsFaults(true);
        const auto fetched = stack.context->executeFetchRequest(r);
        QCOMPARE(fetched.size(), pages);
        for (int p = 0; p < pages; ++p) {
            QStringList expected;
            for (int w = 0; w < 1 + p % 3; ++w)
                expected.append(QStringLiteral("%1.%2").arg(p).arg(w));
            QCOMPARE(titles(fetched.at(p)->objects(QStringLiteral("words"))),
                     expected.join(QLatin1Char(' ')));
        }
    }

    // Faults of rows another writer removed: reading gives nothing, changing and saving still
    // work, and the rows of other faults of the same fetch come as before.
    void faultsOfRemovedRowsReadEmpty()
    {
        const QString path = newPath();
        SQLiteStack writer(m_model.get(), path);
        KZManagedObject *page = insert(writer.context.get(), "Page", {{"title", QStringLiteral("p")}});
        for (int i = 0; i < 3; ++i)
            insert(writer.context.get(), "Word",
                   {{"sourceWord", QStringLiteral("w%1").arg(i)}, {"number", i}})
                ->setObject(page, QStringLiteral("page"));
        QVERIFY(writer.context->save());

        // A second coordinator on the same file while the first stays open. The reader learns
        // nothing of the deletion that follows, so its faults point to a row that is gone.
        SQLiteStack reader(m_model.get(), path);
        GMFetchRequest r = request("Word");
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        r.setReturnsObjectsAsFaults(true);
        const auto words = reader.context->executeFetchRequest(r);
        QCOMPARE(words.size(), 3);
        // An object made from an ID alone is a fault: nothing has been read for the page yet, so
        // its list of words is later read after the deletion.
        KZManagedObject *pageFault = reader.context->objectWithID(page->objectID());
        QVERIFY(pageFault && pageFault->isFault());

        const auto written =
            writer.context->executeFetchRequest(request("Word", QStringLiteral("number == 1")));
        QCOMPARE(written.size(), 1);
        writer.context->deleteObject(written.first());
        QVERIFY(writer.context->save());

        KZManagedObject *gone = words.at(1);
        // Reading turns the fault into an object without values instead of leaving it a fault, so
        // it is not looked up again for the page that is asked for next.
        QVERIFY(!gone->value(QStringLiteral("sourceWord")).isValid());
        QVERIFY(!gone->isFault());
        QVERIFY(!gone->object(QStringLiteral("page")));
        QCOMPARE(words.at(0)->stringValue("sourceWord"), QStringLiteral("w0"));
        QCOMPARE(words.at(2)->stringValue("sourceWord"), QStringLiteral("w2"));
        QCOMPARE(pageFault->objects(QStringLiteral("words")).size(), 2);
        QCOMPARE(pageFault->stringValue("title"), QStringLiteral("p"));
        // The save must succeed although the context still holds the object without a row: what
        // was changed is another word, whose row exists.
        QVERIFY(words.at(0)->setValue(QStringLiteral("kept"), QStringLiteral("sourceWord")));
        QVERIFY(reader.context->save());

        SQLiteStack again(m_model.get(), path);
        QStringList stored;
        for (KZManagedObject *word : again.context->executeFetchRequest(r))
            stored.append(word->stringValue("sourceWord"));
        QCOMPARE(stored, (QStringList{QStringLiteral("kept"), QStringLiteral("w2")}));
    }

    // Lists of every length make new statements; past the cache's bound the oldest go and
    // every answer stays right.
    void manyDifferentStatementsStayCorrect()
    {
        SQLiteStack stack(m_model.get(), newPath());
        // The three columns repeat after 70, 7 and 5 values, so the same list matches a different
        // number of words in each.
        for (int i = 0; i < 70; ++i)
            insert(stack.context.get(), "Word", {{"number", i}, {"right", i % 7}, {"label", i % 5}});
        QVERIFY(stack.context->save());
        // The first round makes 64 list lengths for each of three columns, 192 different
        // conditions. The second asks them all again, when early statements may have left the
        // cache and must be made anew.
        for (int round = 0; round < 2; ++round) {
            for (const char *key : {"number", "right", "label"}) {
                for (int n = 1; n <= 64; ++n) {
                    QVariantList values;
                    for (int v = 0; v < n; ++v)
                        values.append(v);
                    const QString format = QString::fromLatin1(key) + QStringLiteral(" IN %@");
                    GMError error;
                    const qint64 count =
                        stack.context->countForFetchRequest(request("Word", format, {values}), &error);
                    QVERIFY2(!error.isValid(), qPrintable(error.description()));
                    // A word matches when its value is below n, as the list holds 0 to n - 1. For
                    // "right" and n = 3 that is three of every seven words, 30 of the 70; from n =
                    // 7 on it is all of them.
                    const int modulo = QByteArray(key) == "number" ? 70 : QByteArray(key) == "right" ? 7 : 5;
                    qint64 expected = 0;
                    for (int i = 0; i < 70; ++i)
                        expected += (i % modulo) < n ? 1 : 0;
                    QCOMPARE(count, expected);
                }
            }
        }
    }

    void bytesAreReadOnFirstAccess()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            insert(stack.context.get(), "ImageFile", {{"data", QByteArray("old")}, {"width", 3}});
            QVERIFY(stack.context->save());
        }
        SQLiteStack stack(m_model.get(), path);
        const auto files = stack.context->executeFetchRequest(request("ImageFile"));
        QCOMPARE(files.size(), 1);
        // Reading another attribute fills the object from its row, so what is read later for the
        // bytes cannot be explained by a fault that was still waiting.
        QCOMPARE(files.first()->integerValue("width"), 3);
        // Changed behind the fetched object: it shows the new bytes, so the row did not carry them.
        QVERIFY(stack.sqlite()->executeSQL(QStringLiteral("UPDATE File SET data = x'6E6577'")));
        QCOMPARE(files.first()->dataValue("data"), QByteArray("new"));
    }

    void identifiersAndURIs()
    {
        const QString path = newPath();
        QString uuid;
        QString pageURI;
        {
            SQLiteStack stack(m_model.get(), path);
            KZManagedObject *page = insert(stack.context.get(), "Page", {{"title", QStringLiteral("one")}});
            KZManagedObject *word = insert(stack.context.get(), "Word");
            // Before the save an ID is temporary and its text begins with "t"; after it the same
            // object has an ID of "p" and its row number.
            QVERIFY(page->objectID().isTemporaryID());
            QVERIFY(page->objectID().referenceString().startsWith(QLatin1Char('t')));
            // A temporary ID's URI finds the unsaved object.
            const GMManagedObjectID temporary = stack.coordinator->managedObjectIDForURIRepresentation(
                QUrl(QStringLiteral("x-coredata://%1/Page/%2")
                         .arg(stack.store->identifier(), page->objectID().referenceString())));
            QCOMPARE(stack.context->existingObjectWithID(temporary), page);
            QCOMPARE(temporary, page->objectID());
            QCOMPARE(qHash(temporary), qHash(page->objectID()));
            // Keys that only look like it name nothing here: another number written with a leading
            // zero, or a key another process made.
            const QString key = page->objectID().referenceString();
            const QString number = key.section(QLatin1Char('-'), -1);
            for (const QString &other : {key.chopped(number.size()) + QLatin1Char('0') + number,
                                         QStringLiteral("tELSEWHERE-") + number}) {
                const GMManagedObjectID stranger = stack.coordinator->managedObjectIDForURIRepresentation(
                    QUrl(QStringLiteral("x-coredata://%1/Page/%2").arg(stack.store->identifier(), other)));
                QVERIFY2(stranger.isTemporaryID(), qPrintable(other));
                QVERIFY(stranger != page->objectID());
                // A key that is not known is kept word for word in a temporary ID. It equals no
                // other ID here and leads to no object.
                QCOMPARE(stranger.referenceString(), other);
                QVERIFY(!stack.context->existingObjectWithID(stranger));
            }
            QVERIFY(stack.context->save());
            QCOMPARE(page->objectID().referenceString(), QStringLiteral("p1"));
            // Row numbers are counted for each table, so a page and a word can both be p1. The IDs
            // still differ, because the entity is part of them.
            QCOMPARE(word->objectID().referenceString(), QStringLiteral("p1"));
            QVERIFY(page->objectID() != word->objectID());
            uuid = stack.store->identifier();
            QCOMPARE(uuid.size(), 36);
            pageURI = page->objectID().URIString();
            QCOMPARE(pageURI, QStringLiteral("x-coredata://%1/Page/p1").arg(uuid));
        }
        SQLiteStack stack(m_model.get(), path);
        QCOMPARE(stack.store->identifier(), uuid);
        const GMManagedObjectID id = stack.coordinator->managedObjectIDForURIRepresentation(QUrl(pageURI));
        QVERIFY(id.isValid());
        KZManagedObject *page = stack.context->existingObjectWithID(id);
        QVERIFY(page);
        QCOMPARE(page->stringValue("title"), QStringLiteral("one"));
        // The abstract parent's name reaches the same row, as the right class.
        const GMManagedObjectID viaSource = stack.coordinator->managedObjectIDForURIRepresentation(
            QUrl(QStringLiteral("x-coredata://%1/Source/p1").arg(uuid)));
        // The ID is settled to the row's real entity when the URI is read. The two are therefore
        // equal, and the context gives back the one page object instead of a second for the same
        // row.
        QCOMPARE(viaSource, id);
        QCOMPARE(stack.context->objectWithID(viaSource), page);
        QVERIFY(!stack.coordinator
                     ->managedObjectIDForURIRepresentation(
                         QUrl(QStringLiteral("x-coredata://%1/Nothing/p1").arg(uuid)))
                     .isValid());
        GMError error;
        // This URI is well formed and names a known entity, so it gives an ID; that the row is
        // missing shows when the object is asked for, as a null result with an error.
        QVERIFY(
            !stack.context->existingObjectWithID(stack.coordinator->managedObjectIDForURIRepresentation(QUrl(
                                                     QStringLiteral("x-coredata://%1/Page/p99").arg(uuid))),
                                                 &error));
        QVERIFY(error.isValid());
        // IDs are values: hashable, equal across copies.
        QSet<GMManagedObjectID> set{id, viaSource, page->objectID()};
        QCOMPARE(set.size(), 1);
    }

    void rowNumbersAreNeverReused()
    {
        const QString path = newPath();
        SQLiteStack stack(m_model.get(), path);
        QList<KZManagedObject *> words;
        for (int i = 0; i < 3; ++i)
            words.append(insert(stack.context.get(), "Word", {{"number", i}}));
        QVERIFY(stack.context->save());
        QCOMPARE(words.last()->objectID().referenceString(), QStringLiteral("p3"));
        // Deletes the word with the highest number, 3. Taking the largest key in use plus one
        // would now give 3 again, and an old URI would lead to another word; the counter goes on
        // to 4.
        stack.context->deleteObject(words.last());
        QVERIFY(stack.context->save());
        KZManagedObject *next = insert(stack.context.get(), "Word");
        QVERIFY(stack.context->save());
        QCOMPARE(next->objectID().referenceString(), QStringLiteral("p4"));
        // A new stack has to go on from the count in the file, since it has no memory of the
        // numbers given out: 5 follows 4.
        SQLiteStack reopened(m_model.get(), path);
        KZManagedObject *later = insert(reopened.context.get(), "Word");
        QVERIFY(reopened.context->save());
        QCOMPARE(later->objectID().referenceString(), QStringLiteral("p5"));
    }

    void damagedOrForeignFilesAreErrors_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("sql");
        QTest::newRow("text file") << QByteArray("just some text, no database at all") << QString();
        // The length is given because SQLite's 16-byte signature ends with a zero byte, where a
        // plain string would stop. The signature is right and all that follows is not, so the file
        // passes for a database at first sight.
        QTest::newRow("damaged header")
            << QByteArray("SQLite format 3\0garbage garbage garbage", 40) << QString();
        QTest::newRow("foreign database")
            << QByteArray() << QStringLiteral("CREATE TABLE people (name TEXT)");
    }

    void damagedOrForeignFilesAreErrors()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, sql);
        const QString path = newPath();
        // The rows come in two kinds: without SQL the contents are written to a file as they are,
        // with SQL a real store is made and then altered.
        if (sql.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Repeated so that the file is longer than a database header: 40 bytes become 8000.
            file.write(contents.repeated(200));
        } else {
            // A database of somebody else's: our store would be made beside its tables.
            const QString other = newPath();
            {
                SQLiteStack stack(m_model.get(), other);
                QVERIFY(stack.sqlite()->executeSQL(QStringLiteral("DROP TABLE Z_METADATA")));
                QVERIFY(stack.sqlite()->executeSQL(sql));
            }
            // The copy is made after the inner stack has closed. While a connection is open, saved
            // changes can still be in the write-ahead log beside the file, and copying the file
            // alone would leave them behind.
            QFile::copy(other, path);
        }
        GMError error;
        SQLiteStack stack(m_model.get(), path, &error);
        QVERIFY(!stack.store);
        QCOMPARE(error.domain(), QStringLiteral("NSCocoaErrorDomain"));
        QVERIFY(error.code() == 259 || error.code() == 256);
        // A store that failed to open must not stay with the coordinator, where later fetches and
        // saves would reach it.
        QVERIFY(stack.coordinator->persistentStores().isEmpty());
    }

    // A saved store with three words, then damaged by hand.
    QString damagedStore(const QString &sql)
    {
        // Returns the path, or an empty string when a step fails. The caller checks for that,
        // because Qt's test macros return without a value and cannot be used in a function that
        // has a result.
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            for (int i = 0; i < 3; ++i)
                insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("w%1").arg(i)}});
            // The page makes sure that a second entity has a row as well, beside the words that
            // most of the damage is aimed at.
            insert(stack.context.get(), "Page", {{"title", QStringLiteral("p")}});
            if (!stack.context->save())
                return {};
        }
        // "root of <table>": garbage over the table's first page.
        if (sql.startsWith(QLatin1String("root of "))) {
            // The name follows the eight characters of "root of ", so "root of Word" gives "Word".
            // The first page in the list is the table's root, which any reading of the table has
            // to pass.
            const QList<qint64> pages = GMTablePages(path, sql.mid(8));
            return !pages.isEmpty() && GMOverwritePages(path, {pages.first()}) ? path : QString();
        }
        GMSQLiteDatabase db;
        if (!db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite))
            return {};
        return db.execute(sql) ? path : QString();
    }

    void damagedStoresAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("entity table damaged") << QStringLiteral("root of Z_ENTITIES");
        QTest::newRow("word table damaged") << QStringLiteral("root of Word");
        // The number of entities stays right and the codes too; one name is unknown to the model
        // and one of the model's names is missing.
        QTest::newRow("entity row renamed")
            << QStringLiteral("UPDATE Z_ENTITIES SET Z_NAME = 'Wort' WHERE Z_NAME = 'Word'");
        QTest::newRow("entity row missing") << QStringLiteral("DELETE FROM Z_ENTITIES WHERE Z_NAME = 'Word'");
        QTest::newRow("entity codes shifted") << QStringLiteral("UPDATE Z_ENTITIES SET Z_ENT = Z_ENT + 100");
        QTest::newRow("entity of an unknown root")
            << QStringLiteral("UPDATE Z_ENTITIES SET Z_ROOT = 'Page' WHERE Z_NAME = 'Word'");
        // Each code here exists in the entity table, but it belongs to an entity that is kept in
        // another table. A check for unknown codes alone would let these rows through.
        QTest::newRow("rows with another table's code")
            << QStringLiteral("UPDATE Word SET Z_ENT = (SELECT Z_ENT FROM Z_ENTITIES WHERE Z_NAME = 'Page')");
        // SQLite keeps a text in a number column when it cannot convert it, so the file itself is
        // intact and the value has to be checked by the store.
        QTest::newRow("row count not a number")
            << QStringLiteral("UPDATE Z_ENTITIES SET Z_MAX = 'many' WHERE Z_NAME = 'Word'");
    }

    // Each used to open as an empty store and report success; the next save then failed on
    // a unique key or reused numbers.
    void damagedStoresAreRefused()
    {
        // Each damage is made through its own connection or by writing over a page, and all of
        // them are closed before this open, which has to find the damage by itself.
        QFETCH(QString, sql);
        const QString path = damagedStore(sql);
        QVERIFY(!path.isEmpty());
        GMError error;
        SQLiteStack stack(m_model.get(), path, &error);
        QVERIFY(!stack.store);
        QCOMPARE(error.domain(), QStringLiteral("NSCocoaErrorDomain"));
        QCOMPARE(error.code(), 259);
        QVERIFY(stack.coordinator->persistentStores().isEmpty());
    }

    // Garbage inside a large table, away from the pages an open reads: the open does not see
    // it, the check of every table's pages does, and says it is damage (not a busy file).
    void damageInsideATableIsFoundByTheWholeCheck()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            // 2000 rows do not fit on one page, so the table gets a root with pages of rows below
            // it. Damage can then be placed where an open does not look.
            for (int i = 0; i < 2000; ++i)
                insert(stack.context.get(), "Word",
                       {{"sourceWord", QStringLiteral("word number %1").arg(i)}, {"number", i}});
            QVERIFY(stack.context->save());
            GMError error;
            // The check has to pass on the undamaged file first; otherwise its failure below would
            // prove nothing about the overwritten page.
            QVERIFY2(stack.sqlite()->checkTablePages(&error), qPrintable(error.description()));
        }
        const QList<qint64> pages = GMTablePages(path, QStringLiteral("Word"));
        // The root, and below it the first page of rows.
        QVERIFY(pages.size() > 2);
        QVERIFY(GMOverwritePages(path, {pages.at(1)}));
        GMError error;
        SQLiteStack stack(m_model.get(), path, &error);
        QVERIFY2(stack.store, qPrintable(error.description()));
        QVERIFY(!stack.sqlite()->checkTablePages(&error));
        QCOMPARE(error.code(), 259);
        QVERIFY2(error.description().contains(QLatin1String("Word")), qPrintable(error.description()));
        // SQLite may report an extended code, which holds the primary code in its low eight bits.
        // The mask leaves that: 267, one of the extended forms, gives 267 & 255 = 11.
        QCOMPARE(error.userInfo().value(GMSQLiteErrorCodeKey).toInt() & 0xff, 11); // SQLITE_CORRUPT
    }

    // A foreign or damaged file can hold kinds a column does not declare: each reads as SQLite
    // converts it to the attribute's kind, and only a NULL reads as no value.
    void undeclaredKindsReadAsTheAttributesKind()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            insert(stack.context.get(), "Kinds", {{"i32", 7}, {"f", 1.5}, {"s", QStringLiteral("text")}});
            QVERIFY(stack.context->save());
            GMSQLiteDatabase db;
            QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite));
            // Each value is of another kind than its column declares. SQLite stores them all the
            // same, because a column's type only suggests a conversion that is made where nothing
            // is lost.
            QVERIFY(
                db.execute(QStringLiteral("UPDATE Kinds SET i16 = 'x', i32 = '12abc', i64 = 2.75, d = '2.5', "
                                          "s = 42, b = 'yes', f = NULL, dec = x'31'")));
        }
        SQLiteStack stack(m_model.get(), path);
        const auto rows = stack.context->executeFetchRequest(request("Kinds"));
        QCOMPARE(rows.size(), 1);
        KZManagedObject *kinds = rows.first();
        // The conversions follow SQLite's casts: 'x' has no leading digits and gives 0, '12abc'
        // gives 12, 2.75 is cut to 2, 42 becomes the text "42", 'yes' counts as 0 and so as false,
        // and the byte 31 is the text "1" and gives 1.0.
        QCOMPARE(kinds->value(QStringLiteral("i16")), QVariant(0));
        QCOMPARE(kinds->value(QStringLiteral("i32")), QVariant(12));
        QCOMPARE(kinds->value(QStringLiteral("i64")), QVariant(qlonglong(2)));
        QCOMPARE(kinds->value(QStringLiteral("d")), QVariant(2.5));
        QCOMPARE(kinds->value(QStringLiteral("s")), QVariant(QStringLiteral("42")));
        QCOMPARE(kinds->value(QStringLiteral("b")), QVariant(false));
        QCOMPARE(kinds->value(QStringLiteral("dec")), QVariant(1.0));
        // Two ways to have no value: f held 1.5 and was set to NULL from outside, and the date was
        // not set at all.
        QVERIFY(!kinds->value(QStringLiteral("f")).isValid());
        QVERIFY(!kinds->value(QStringLiteral("date")).isValid());
    }

    // Another writer can damage a row after the open checked the file: the fetch that meets
    // it fails as damaged and hands out none of the rows read before it.
    void aRowOfAnUnknownEntityFailsTheFetch()
    {
        const QString path = newPath();
        SQLiteStack stack(m_model.get(), path);
        QVERIFY(stack.store);
        for (int i = 1; i <= 3; ++i)
            insert(stack.context.get(), "Word",
                   {{"sourceWord", QStringLiteral("w%1").arg(i)}, {"number", i}});
        QVERIFY(stack.context->save());
        {
            GMSQLiteDatabase db;
            QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite));
            // The damaged word is the third in the order of the fetch below, so two good rows come
            // before it, and the test can show that they are held back.
            QVERIFY(db.execute(QStringLiteral("UPDATE Word SET Z_ENT = 999 WHERE sourceWord = 'w3'")));
        }
        // A context of its own, because the first one already holds the three words as objects.
        // Here an object that appears can only come from the failing fetch.
        GMManagedObjectContext fresh;
        fresh.setPersistentStoreCoordinator(stack.coordinator.get());
        GMFetchRequest words = request("Word");
        words.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        GMError error;
        QVERIFY(fresh.executeFetchRequest(words, &error).isEmpty());
        QCOMPARE(error.code(), 259);
        QVERIFY2(error.description().contains(QLatin1String("unknown entity")),
                 qPrintable(error.description()));
        QVERIFY(fresh.registeredObjects().isEmpty());
    }

    // The entity table says that 0 numbers have been given out while rows 1 to 3 exist. Going by
    // the count alone, the new word would get number 1 and clash with a stored row; it must get 4,
    // the first number above both the count and the rows.
    void aRowCountBehindTheRowsHandsOutNoNumberInUse()
    {
        const QString path =
            damagedStore(QStringLiteral("UPDATE Z_ENTITIES SET Z_MAX = 0 WHERE Z_NAME = 'Word'"));
        QVERIFY(!path.isEmpty());
        SQLiteStack stack(m_model.get(), path);
        QVERIFY(stack.store);
        KZManagedObject *word = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("new")}});
        GMError error;
        QVERIFY2(stack.context->save(&error), qPrintable(error.description()));
        QCOMPARE(word->objectID().referenceString(), QStringLiteral("p4"));
        QCOMPARE(stack.context->countForFetchRequest(request("Word")), 4);
    }

    // Row numbers run out at the largest 64-bit key: a save past it would wrap to a negative
    // key. It is refused with an error, and the file keeps its rows and its count.
    void aRowCountAtItsLargestRefusesTheSave_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("words");
        QTest::addColumn<QString>("saved");
        // The largest key is 9223372036854775807, so a count one below it leaves exactly one
        // number: one new word still fits, two do not.
        QTest::newRow("the last number")
            << QStringLiteral("UPDATE Z_ENTITIES SET Z_MAX = 9223372036854775806 "
                              "WHERE Z_NAME = 'Word'")
            << 1 << QStringLiteral("p9223372036854775807");
        QTest::newRow("one past the last")
            << QStringLiteral("UPDATE Z_ENTITIES SET Z_MAX = 9223372036854775806 "
                              "WHERE Z_NAME = 'Word'")
            << 2 << QString();
        QTest::newRow("count at the largest")
            << QStringLiteral("UPDATE Z_ENTITIES SET Z_MAX = 9223372036854775807 WHERE Z_NAME = 'Word'") << 1
            << QString();
        // The count itself is still low in this case; it is the row's own key that uses up the
        // numbers. The store has to look at both.
        QTest::newRow("a row at the largest key")
            << QStringLiteral("UPDATE Word SET Z_PK = 9223372036854775807 WHERE sourceWord = 'w2'") << 1
            << QString();
    }
    void aRowCountAtItsLargestRefusesTheSave()
    {
        QFETCH(QString, sql);
        QFETCH(int, words);
        QFETCH(QString, saved);
        const QString path = damagedStore(sql);
        QVERIFY(!path.isEmpty());
        // Gives the stored count, the number of rows and the smallest key as one text, read
        // through a connection of its own. The smallest key is included because a number that
        // wrapped round would show there as negative.
        const auto rowCount = [&path] {
            GMSQLiteDatabase db;
            if (!db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly))
                return QStringLiteral("unreadable");
            GMSQLiteStatement s =
                db.prepare(QStringLiteral("SELECT (SELECT Z_MAX FROM Z_ENTITIES WHERE Z_NAME = 'Word'), "
                                          "count(*), min(Z_PK) FROM Word"));
            if (s.step() != GMSQLiteStatement::StepResult::Row)
                return QStringLiteral("unreadable");
            return QStringLiteral("%1 %2 %3").arg(s.int64Value(0)).arg(s.int64Value(1)).arg(s.int64Value(2));
        };
        const QString before = rowCount();
        SQLiteStack stack(m_model.get(), path);
        QVERIFY(stack.store);
        QList<KZManagedObject *> added;
        for (int i = 0; i < words; ++i)
            added.append(
                insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("new%1").arg(i)}}));
        // The page has numbers left and could be saved alone. It is part of the same save, so it
        // makes the refusal cover more than the entity that ran out.
        insert(stack.context.get(), "Page", {{"title", QStringLiteral("new page")}});
        GMError error;
        const bool ok = stack.context->save(&error);
        if (!saved.isEmpty()) {
            QVERIFY2(ok, qPrintable(error.description()));
            QCOMPARE(added.first()->objectID().referenceString(), saved);
            return;
        }
        QVERIFY(!ok);
        QCOMPARE(error.code(), 134030);
        QVERIFY2(error.description().contains(QLatin1String("no row numbers left for entity Word")),
                 qPrintable(error.description()));
        // A refused save leaves the new object with its temporary ID, as it has no row that a
        // permanent one could name.
        QVERIFY(added.first()->objectID().isTemporaryID());
        // The context goes first, since it works through the coordinator, and the store pointer is
        // cleared before the coordinator closes the store it points to. The file is then read
        // again with no connection of this stack open.
        stack.context.reset();
        stack.store = nullptr;
        stack.coordinator.reset();
        QCOMPARE(rowCount(), before);
    }

    // Not a number and infinity are refused on floating attributes; the stored value stays.
    void nonFiniteNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<double>("value");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("float not a number") << "f" << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("float infinity") << "f" << inf;
        QTest::newRow("float minus infinity") << "f" << -inf;
        QTest::newRow("double not a number") << "d" << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("double infinity") << "d" << inf;
        QTest::newRow("double minus infinity") << "d" << -inf;
    }
    void nonFiniteNumbersAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(double, value);
        const QString path = newPath();
        GMManagedObjectID id;
        {
            SQLiteStack stack(m_model.get(), path);
            KZManagedObject *kinds = insert(stack.context.get(), "Kinds", {{"f", 1.5}, {"d", 2.5}});
            QVERIFY(stack.context->save());
            const QVariant before = kinds->value(key);
            // The value is tried as a double and as a float, as both can carry infinity and
            // not-a-number. A refused setValue returns false and leaves the object unchanged, so
            // the context has nothing to save.
            QVERIFY(!kinds->setValue(value, key));
            QVERIFY(!kinds->setValue(QVariant(float(value)), key));
            QCOMPARE(kinds->value(key), before);
            QVERIFY(!stack.context->hasChanges());
            id = kinds->objectID();
        }
        // Reads both numbers from the file again. 1.5 and 2.5 are exact in binary, so they can be
        // compared without a tolerance.
        SQLiteStack reopened(m_model.get(), path);
        KZManagedObject *stored = reopened.context->existingObjectWithID(id);
        QVERIFY(stored);
        QCOMPARE(stored->value(QStringLiteral("f")), QVariant(1.5f));
        QCOMPARE(stored->value(QStringLiteral("d")), QVariant(2.5));
    }

    void storesOfANewerModelAreRefused()
    {
        const QString path = newPath();
        auto newer = StoreTestModel::make(2);
        {
            SQLiteStack stack(newer.get(), path);
            // Uses an attribute and an entity that the second model has and the first lacks, so an
            // open with the older model would have data it could not name.
            insert(stack.context.get(), "Word", {{"declension", QStringLiteral("strong")}});
            insert(stack.context.get(), "Tag", {{"name", QStringLiteral("t")}});
            QVERIFY(stack.context->save());
        }
        // The refusal must not depend on whether the store may be written to: opening to read
        // alone could misread a newer file as well.
        for (const bool readOnly : {false, true}) {
            GMPersistentStoreCoordinator coordinator(m_model.get());
            QVariantMap options;
            if (readOnly)
                options.insert(GMStoreKeys::ReadOnlyOption, true);
            GMError error;
            QVERIFY(!coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), options,
                                                    &error));
            QCOMPARE(error.code(), 134100);
            // The error carries both models, so a message can name the versions: the source is the
            // model the file was written with, the destination the one it was to be opened with.
            QCOMPARE(error.userInfo()
                         .value(QStringLiteral("sourceModel"))
                         .toMap()
                         .value(QStringLiteral("versionIdentifiers"))
                         .toStringList(),
                     QStringList{QStringLiteral("Glossmere 2")});
            QCOMPARE(error.userInfo()
                         .value(QStringLiteral("destinationModel"))
                         .toMap()
                         .value(QStringLiteral("versionIdentifiers"))
                         .toStringList(),
                     QStringList{QStringLiteral("Glossmere 1")});
        }
        // The version was not rewritten downwards and the newer model still reads everything.
        GMError error;
        // Reads the version from the file without adding it to a coordinator, so no open can have
        // changed it just before the check.
        QCOMPARE(GMPersistentStoreCoordinator::metadataForPersistentStoreOfType(
                     GMSQLiteStoreType, QUrl::fromLocalFile(path), &error)
                     .value(QStringLiteral("NSStoreModelVersionIdentifiers"))
                     .toStringList(),
                 QStringList{QStringLiteral("Glossmere 2")});
        SQLiteStack stack(newer.get(), path);
        QCOMPARE(
            stack.context->countForFetchRequest(request("Word", QStringLiteral("declension == 'strong'"))),
            1);
        QCOMPARE(stack.context->countForFetchRequest(request("Tag")), 1);
    }

    void truncatedStoreFailsWithoutACrash()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            for (int i = 0; i < 3000; ++i)
                insert(stack.context.get(), "Word",
                       {{"sourceWord", QStringLiteral("word number %1").arg(i)}});
            QVERIFY(stack.context->save());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 16384);
        // Half the file is cut off after the stack has closed, so the database header still speaks
        // of pages that no longer exist.
        QVERIFY(file.resize(file.size() / 2));
        file.close();
        GMError error;
        SQLiteStack stack(m_model.get(), path, &error);
        // Two outcomes are right, as it depends on the pages that were lost: the open fails with
        // an error, or it succeeds and the fetch that reaches the missing pages fails.
        if (!stack.store) {
            QVERIFY(error.isValid());
            return;
        }
        GMFetchRequest r = request("Word");
        const auto words = stack.context->executeFetchRequest(r, &error);
        QVERIFY(error.isValid());
        QVERIFY(words.isEmpty());
        // A count that fails gives -1 and not 0, so a caller can tell a damaged store from an
        // empty one.
        QCOMPARE(stack.context->countForFetchRequest(r, &error), -1);
    }

    void failedSaveChangesNothing()
    {
        const QString path = newPath();
        SQLiteStack stack(m_model.get(), path);
        KZManagedObject *page = insert(stack.context.get(), "Page", {{"title", QStringLiteral("p")}});
        KZManagedObject *kept = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("kept")}});
        kept->setObject(page, QStringLiteral("page"));
        QVERIFY(stack.context->save());
        // A constraint error half-way through the save.
        QVERIFY(stack.sqlite()->executeSQL(
            QStringLiteral("CREATE TRIGGER fail BEFORE INSERT ON Word WHEN NEW.sourceWord = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'injected'); END")));
        // The save has to carry three changes: one changed word and two new ones, of which a
        // single one sets off the trigger.
        kept->setValue(QStringLiteral("changed"), QStringLiteral("sourceWord"));
        KZManagedObject *fine = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("fine")}});
        KZManagedObject *boom = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("boom")}});
        fine->setObject(page, QStringLiteral("page"));
        boom->setObject(page, QStringLiteral("page"));
        GMError error;
        // RAISE(ABORT) undoes just the statement that set it off. What the same save wrote before
        // it stays in the open transaction, so the store itself has to roll that back for the file
        // to be unchanged.
        QVERIFY(!stack.context->save(&error));
        QVERIFY(error.isValid());
        QVERIFY(error.localizedDescription().contains(QStringLiteral("injected")));
        // The file is as before the save ...
        {
            SQLiteStack other(m_model.get(), path);
            const auto words = other.context->executeFetchRequest(request("Word"));
            QCOMPARE(words.size(), 1);
            QCOMPARE(words.first()->stringValue("sourceWord"), QStringLiteral("kept"));
        }
        // ... and the context still holds every change, so fixing the cause and saving works.
        QVERIFY(stack.context->hasChanges());
        QCOMPARE(stack.context->insertedObjects().size(), 2);
        QCOMPARE(kept->changedKeys(), QStringList{QStringLiteral("sourceWord")});
        // The relationship keeps its unsaved members too: the stored word and the two that could
        // not be saved.
        QCOMPARE(page->objects(QStringLiteral("words")).size(), 3);
        // The trigger looks for the text 'boom', so with another text the same objects can be
        // saved without inserting them again.
        boom->setValue(QStringLiteral("defused"), QStringLiteral("sourceWord"));
        QVERIFY2(stack.context->save(&error), qPrintable(error.description()));
        SQLiteStack other(m_model.get(), path);
        GMFetchRequest r = request("Word", QStringLiteral("page.title == 'p'"));
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("sourceWord"))});
        QStringList texts;
        for (KZManagedObject *word : other.context->executeFetchRequest(r))
            texts.append(word->stringValue("sourceWord"));
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("changed"), QStringLiteral("defused"), QStringLiteral("fine")}));
    }

    void savingIntoARemovedStoreFails()
    {
        const QString first = newPath();
        const QString second = newPath();
        SQLiteStack stack(m_model.get(), first);
        // Both stores belong to one coordinator, so after the first is removed there is still a
        // place where the word could be written by mistake.
        GMPersistentStore *other =
            stack.coordinator->addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(second), {});
        QVERIFY(other);
        KZManagedObject *word = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("one")}});
        QVERIFY(stack.context->save());
        // Shows which of the two stores the word was saved in, as the rest of the test depends on
        // its being the first.
        QCOMPARE(word->objectID().storeIdentifier(), stack.store->identifier());

        // The word's own file goes away mid-run; its change must not land in the other one.
        QVERIFY(stack.coordinator->removePersistentStore(stack.store));
        word->setValue(QStringLiteral("changed"), QStringLiteral("sourceWord"));
        GMError error;
        QVERIFY(!stack.context->save(&error));
        QCOMPARE(error.domain(), QStringLiteral("NSCocoaErrorDomain"));
        QCOMPARE(error.code(), 134030);
        QVERIFY(stack.context->hasChanges());
        // A new stack on the second file finds no word: the change was refused, not sent to the
        // store that was left.
        SQLiteStack reader(m_model.get(), second);
        QVERIFY(reader.context->executeFetchRequest(request("Word")).isEmpty());
    }

    // Left open at exit, the data stayed in the write-ahead log and the next open replayed it.
    void closingWritesTheLogIntoTheFile()
    {
        const QString path = newPath();
        SQLiteStack stack(m_model.get(), path);
        for (int i = 0; i < 200; ++i)
            insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("w%1").arg(i)}});
        QVERIFY(stack.context->save());
        // The saved rows are still in the log at this point. Without this check the test would
        // pass even if there had been nothing for the close to write back.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        GMError error;
        QVERIFY2(stack.sqlite()->close(&error), qPrintable(error.description()));
        // Either result means that nothing is left to replay: SQLite normally deletes the log when
        // the last connection closes, but an empty file is as good.
        QVERIFY(!QFileInfo(path + QStringLiteral("-wal")).exists() ||
                QFileInfo(path + QStringLiteral("-wal")).size() == 0);
        // Closed: later work fails with an error instead of crashing.
        insert(stack.context.get(), "Word");
        QVERIFY(!stack.context->save(&error));
        QVERIFY(error.isValid());
        QCOMPARE(stack.context->countForFetchRequest(request("Page"), &error), -1);
        // Everything is in the file itself.
        QFile::remove(path + QStringLiteral("-wal"));
        // Both side files are removed before reopening, so the rows can come from nowhere but the
        // main file. The word inserted after the close was not saved, which leaves 200.
        QFile::remove(path + QStringLiteral("-shm"));
        SQLiteStack reopened(m_model.get(), path);
        QCOMPARE(reopened.context->countForFetchRequest(request("Word")), 200);
    }

    void metadataIsStoredWithTheStore()
    {
        const QString path = newPath();
        QString uuid;
        {
            SQLiteStack stack(m_model.get(), path);
            uuid = stack.store->identifier();
            // The map is a copy. The new key is added to it and the whole is set again, so the
            // keys the store needs, such as its identifier, stay in place.
            QVariantMap metadata = stack.coordinator->metadataForPersistentStore(stack.store);
            QCOMPARE(metadata.value(QStringLiteral("NSStoreUUID")).toString(), uuid);
            metadata.insert(QStringLiteral("GMDocumentTitle"), QStringLiteral("Español"));
            stack.coordinator->setMetadata(metadata, stack.store);
            insert(stack.context.get(), "Document");
            QVERIFY(stack.context->save());
        }
        GMError error;
        // Reads the metadata through the static function, without a coordinator or a stack: this
        // is how a caller can look at a file before deciding to open it.
        const QVariantMap read = GMPersistentStoreCoordinator::metadataForPersistentStoreOfType(
            GMSQLiteStoreType, QUrl::fromLocalFile(path), &error);
        QCOMPARE(read.value(QStringLiteral("NSStoreUUID")).toString(), uuid);
        QCOMPARE(read.value(QStringLiteral("NSStoreType")).toString(), GMSQLiteStoreType);
        QCOMPARE(read.value(QStringLiteral("GMDocumentTitle")).toString(), QStringLiteral("Español"));
        QCOMPARE(read.value(QStringLiteral("NSStoreModelVersionIdentifiers")).toStringList(),
                 QStringList{QStringLiteral("Glossmere 1")});
    }

    void toManyWithoutInverseUsesAJoinTable()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            KZManagedObject *repetition =
                insert(stack.context.get(), "HistoryRepetition", {{"repetitionCount", 2}});
            for (int i = 0; i < 3; ++i)
                repetition->addObject(insert(stack.context.get(), "Word", {{"number", i}}),
                                      QStringLiteral("words"));
            QVERIFY(stack.context->save());
            // Takes one word out after the first save, so the second save has to delete a stored
            // membership and not just leave out a new one.
            repetition->removeObject(repetition->objects(QStringLiteral("words")).first(),
                                     QStringLiteral("words"));
            QVERIFY(stack.context->save());
        }
        SQLiteStack stack(m_model.get(), path);
        const auto repetitions = stack.context->executeFetchRequest(request("HistoryRepetition"));
        QCOMPARE(repetitions.size(), 1);
        QCOMPARE(repetitions.first()->objects(QStringLiteral("words")).size(), 2);
        // Leaving the relationship does not delete the word itself: two are still members, and all
        // three rows exist.
        QCOMPARE(stack.context->countForFetchRequest(request("Word")), 3);
    }

    void olderStoresGainWhatTheModelAdds()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("old")}, {"number", 4}});
            QVERIFY(stack.context->save());
        }
        auto newer = StoreTestModel::make(2);
        {
            GMError error;
            // Opening the older file with the newer model is where the missing column and the new
            // table are added; the test asks for no separate step.
            SQLiteStack stack(newer.get(), path, &error);
            QVERIFY2(stack.store, qPrintable(error.description()));
            KZManagedObject *word = stack.context->executeFetchRequest(request("Word")).value(0);
            QVERIFY(word);
            QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("old"));
            QCOMPARE(word->integerValue("number"), 4);
            // The row is older than the attribute, so the attribute has no value, and an empty
            // text would not do.
            QVERIFY(!word->value(QStringLiteral("declension")).isValid());
            word->setValue(QStringLiteral("weak"), QStringLiteral("declension"));
            insert(stack.context.get(), "Tag", {{"name", QStringLiteral("new entity")}});
            QVERIFY(stack.context->save());
            // After the save the file carries the version of the newer model, and from then on the
            // older model is refused.
            QCOMPARE(stack.coordinator->metadataForPersistentStore(stack.store)
                         .value(QStringLiteral("NSStoreModelVersionIdentifiers"))
                         .toStringList(),
                     QStringList{QStringLiteral("Glossmere 2")});
        }
        SQLiteStack stack(newer.get(), path);
        QCOMPARE(stack.context->executeFetchRequest(request("Word", QStringLiteral("declension == 'weak'")))
                     .size(),
                 1);
        QCOMPARE(stack.context->countForFetchRequest(request("Tag")), 1);
        KZManagedObject *word = insert(stack.context.get(), "Word");
        QVERIFY(stack.context->save());
        // The word table goes on counting from the single row it had before the new model was
        // applied, so adding to a table does not restart its numbers.
        QCOMPARE(word->objectID().referenceString(), QStringLiteral("p2"));
    }

    // Gives the text an index was created with, or an empty string when there is none by that
    // name. Parameters are counted from 1 and result columns from 0, hence bindText(1) and
    // textValue(0).
    static QString indexSQL(GMSQLiteDatabase &db, const QString &name)
    {
        GMSQLiteStatement s = db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"));
        s.bindText(1, name);
        return s.step() == GMSQLiteStatement::StepResult::Row ? s.textValue(0) : QString();
    }

    // EXPLAIN QUERY PLAN describes the steps SQLite would take without running the query. Column 3
    // holds the description of a step, where the name of a used index appears; the lines are
    // joined so that one search covers them all.
    static QString queryPlan(GMSQLiteDatabase &db, const QString &sql)
    {
        GMSQLiteStatement s = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        QStringList details;
        while (s.step() == GMSQLiteStatement::StepResult::Row)
            details.append(s.textValue(3));
        return details.join(QLatin1Char('\n'));
    }

    // Rows without a picture stay out of its index; looking a word up by its picture still goes
    // through the index, and a store that has the whole index keeps it.
    void mostlyEmptyToOnesAreIndexedWhereSet()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            KZManagedObject *image = insert(stack.context.get(), "ImageFile", {{"width", 3}});
            KZManagedObject *pictured =
                insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("a")}});
            pictured->setValue(QVariant::fromValue(image), QStringLiteral("imageFile"));
            for (int i = 0; i < 3; ++i)
                insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("w%1").arg(i)}});
            QVERIFY(stack.context->save());
        }
        {
            GMSQLiteDatabase db;
            QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite));
            QVERIFY2(
                indexSQL(db, QStringLiteral("Word_imageFile_INDEX")).contains(QStringLiteral("IS NOT NULL")),
                qPrintable(indexSQL(db, QStringLiteral("Word_imageFile_INDEX"))));
            QVERIFY(!indexSQL(db, QStringLiteral("Word_page_INDEX")).isEmpty());
            // The page of a word is usually set, so its index covers all rows and has no WHERE.
            QVERIFY(!indexSQL(db, QStringLiteral("Word_page_INDEX")).contains(QStringLiteral("WHERE")));
            // SQLite uses a partial index when the query implies the index's condition. A
            // comparison with = cannot be true for NULL, so it implies IS NOT NULL, and the lookup
            // needs no extra term.
            const QString plan =
                queryPlan(db, QStringLiteral("SELECT Z_PK, Z_ENT FROM Word WHERE imageFile = ?"));
            QVERIFY2(plan.contains(QStringLiteral("Word_imageFile_INDEX")), qPrintable(plan));
        }
        {
            SQLiteStack stack(m_model.get(), path);
            KZManagedObject *image = stack.context->executeFetchRequest(request("ImageFile")).value(0);
            QVERIFY(image);
            // Going from the picture to its word is the lookup that the index serves: the
            // picture's row does not name the word, so the word table is searched by imageFile.
            const auto *word = image->value(QStringLiteral("word")).value<KZManagedObject *>();
            QVERIFY(word);
            QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("a"));
            QCOMPARE(stack.context->countForFetchRequest(request("Word", QStringLiteral("imageFile == nil"))),
                     3);
            QCOMPARE(stack.context->countForFetchRequest(request("Word", QStringLiteral("imageFile != nil"))),
                     1);
        }

        // A store made before keeps its whole index.
        {
            GMSQLiteDatabase db;
            QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite));
            // Puts a whole index in place of the partial one under the same name, which is what a
            // store from before would hold.
            QVERIFY(db.execute(QStringLiteral("DROP INDEX Word_imageFile_INDEX")));
            QVERIFY(db.execute(QStringLiteral("CREATE INDEX Word_imageFile_INDEX ON Word (imageFile)")));
        }
        {
            SQLiteStack stack(m_model.get(), path);
            // The open and a save with a new word give the store the chance to rebuild the index,
            // so that the comparison below shows it does not.
            insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("later")}});
            QVERIFY(stack.context->save());
        }
        GMSQLiteDatabase db;
        QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite));
        // SQLite keeps the text of the CREATE INDEX statement, so an exact match means the index
        // was neither dropped nor made anew with a condition.
        QCOMPARE(indexSQL(db, QStringLiteral("Word_imageFile_INDEX")),
                 QStringLiteral("CREATE INDEX Word_imageFile_INDEX ON Word (imageFile)"));
    }

    void storesThatCannotBeMigratedNameBothVersions()
    {
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            insert(stack.context.get(), "Word", {{"number", 4}});
            QVERIFY(stack.context->save());
        }
        auto incompatible = StoreTestModel::make(3);
        GMError error;
        SQLiteStack stack(incompatible.get(), path, &error);
        QVERIFY(!stack.store);
        // The code differs from the 134100 expected when an older model meets a newer store: there
        // the store is refused for its version, here the way from one model to the other is
        // missing.
        QCOMPARE(error.code(), 134140);
        QCOMPARE(error.userInfo()
                     .value(QStringLiteral("sourceModel"))
                     .toMap()
                     .value(QStringLiteral("versionIdentifiers"))
                     .toStringList(),
                 QStringList{QStringLiteral("Glossmere 1")});
        QCOMPARE(error.userInfo()
                     .value(QStringLiteral("destinationModel"))
                     .toMap()
                     .value(QStringLiteral("versionIdentifiers"))
                     .toStringList(),
                 QStringList{QStringLiteral("Glossmere 3")});
        // Nothing was changed: the store still opens with its own model.
        SQLiteStack again(m_model.get(), path);
        QVERIFY(again.store);
        // The failed attempt must leave the tables and the version as they were, or the model that
        // wrote the file could no longer open it and find its row.
        QCOMPARE(again.context->countForFetchRequest(request("Word")), 1);
    }
};

GM_TEST_MAIN(TestGMSQLiteStore)
#include "TestGMSQLiteStore.moc"
