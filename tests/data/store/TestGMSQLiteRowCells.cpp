/*
 * Tests rows that are kept as raw cells and turned into values on first use, against rows whose
 * values are read at once. The tests of the row reader share one file, written before they run,
 * and open it twice: as a stack for its store object and as a plain read-only database for the
 * statement. The codes in the file's entity table complete the schema, the schema supplies the
 * select list, and the reader takes each row the statement steps to. The last test goes through
 * ordinary fetches instead and writes a file of its own.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMSQLiteRowCells.h"

using namespace GMSQLiteLayout;

class TestGMSQLiteRowCells : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;
    int m_files = 0;
    QString m_rowsPath;

    // The counter goes up before it is used, so the first file is store1.sqlite and no two calls
    // share a path. The files go with the temporary directory when the test object is destroyed.
    QString newPath() { return m_dir.filePath(QStringLiteral("store%1.sqlite").arg(++m_files)); }

    // The layout of the store's file with the codes the store gave its entities.
    bool readSchema(GMSQLiteDatabase &db, GMSQLiteStore::Schema *schema)
    {
        // One pass fills both directions, entity to code and code to entity. A name the model
        // lacks ends the reading with false, and so does a table that yields no rows, since an
        // empty map would let no row be recognised.
        GMSQLiteStatement s = db.prepare(QStringLiteral("SELECT Z_ENT, Z_NAME FROM Z_ENTITIES"));
        while (s.step() == GMSQLiteStatement::StepResult::Row) {
            const GMEntityDescription *entity = m_model->entityNamed(s.textValue(1));
            if (!entity)
                return false;
            schema->entities[entity].code = s.intValue(0);
            schema->byCode.insert(s.intValue(0), entity);
        }
        return !schema->byCode.isEmpty();
    }

private slots:
    void initTestCase()
    {
        m_rowsPath = newPath();
        SQLiteStack stack(m_model.get(), m_rowsPath);
        auto *context = stack.context.get();
        insert(context, "Kinds",
               {{"i16", -32768},
                {"i32", 2147483647},
                {"i64", qlonglong(1) << 40},
                {"f", 0.5f},
                {"d", 1.0 / 3},
                {"dec", 2.25},
                {"s", QStringLiteral("Grüße, Здравствуйте, καλημέρα, 你好")},
                {"b", true},
                {"date", QDateTime(QDate(2014, 3, 9), QTime(17, 5, 0, 250), Qt::UTC)},
                {"bytes", QByteArray("\x00\x01\xff media", 10)}});
        // An empty text, a zero and a false are values, while the row inserted next has none at
        // all. Both are needed to see that cells keep "empty" apart from NULL.
        insert(context, "Kinds", {{"s", QStringLiteral("")}, {"i16", 0}, {"b", false}});
        insert(context, "Kinds");
        KZManagedObject *chapter = insert(context, "Chapter", {{"title", QStringLiteral("root")}});
        KZManagedObject *page = insert(context, "Page", {{"number", 1}});
        page->setObject(chapter, QStringLiteral("parent"));
        // The remainders mix the to-ones: word 0 has a picture, word 1 a page, word 3 both, words
        // 2 and 4 neither. The texts grow from 0 to 160 letters of two UTF-8 bytes each, so the
        // last takes 320 bytes.
        for (int i = 0; i < 5; ++i) {
            KZManagedObject *word =
                insert(context, "Word", {{"number", i}, {"sourceWord", QString(i * 40, u'ж')}});
            if (i % 2)
                word->setObject(page, QStringLiteral("page"));
            if (i % 3 == 0)
                word->setObject(insert(context, "ImageFile", {{"width", i}}), QStringLiteral("imageFile"));
        }
        GMError error;
        QVERIFY2(context->save(&error), qPrintable(error.description()));
    }

    // A row kept as cells makes, when it is first used, the values its read would have made at
    // once: every attribute kind, empty values and empty texts, to-ones set and not, sub-entities
    // sharing a table, bytes left unloaded. The cells are made with the statement's own bytes
    // and used only after it has moved on.
    void keptRowsMakeTheValuesTheirReadMakes_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<int>("rows");
        QTest::newRow("every attribute kind") << "Kinds" << 3;
        QTest::newRow("texts and to-ones") << "Word" << 5;
        QTest::newRow("sub-entities of one table") << "Source" << 2;
        QTest::newRow("bytes and a to-one back") << "File" << 2;
    }

    void keptRowsMakeTheValuesTheirReadMakes()
    {
        QFETCH(QString, entity);
        QFETCH(int, rows);
        SQLiteStack stack(m_model.get(), m_rowsPath);
        QVERIFY(stack.store);
        GMSQLiteDatabase db;
        QVERIFY(db.open(m_rowsPath, GMSQLiteDatabase::OpenMode::ReadOnly));
        GMSQLiteStore::Schema schema(m_model.get());
        QVERIFY(readSchema(db, &schema));
        const GMSQLiteStore::Schema::TableInfo &table = *schema.info(m_model->entityNamed(entity)).table;
        GMSQLiteStatement s = db.prepare(QStringLiteral("SELECT %1 FROM %2 t0 ORDER BY t0.Z_PK")
                                             .arg(table.selectList, quoted(table.name)));
        QVERIFY(s.isValid());
        RowReader reader(schema, *stack.store);
        std::vector<GMStoreRow> read, kept;
        while (s.step() == GMSQLiteStatement::StepResult::Row) {
            // Both forms are made from the same step, because the statement holds one row at a
            // time. The reference from emplace_back is used at once; the next emplace_back may
            // move the vector's rows.
            QVERIFY(reader.read(s, &read.emplace_back()));
            QVERIFY(reader.keep(s, &kept.emplace_back()));
        }
        // SQLite's pointers to column bytes end with the next step or with the statement.
        // Finalizing before the first makeValues means that cells which merely pointed into the
        // statement could not give the right values below.
        s.finalize();
        QCOMPARE(int(kept.size()), rows);
        for (size_t i = 0; i < kept.size(); ++i) {
            const GMStoreRow &row = kept[i];
            QCOMPARE(row.objectID, read[i].objectID);
            QCOMPARE(row.version, read[i].version);
            // A kept row carries its ID and version at once but has cells in place of values, so
            // an empty list here shows that nothing was converted early.
            QVERIFY(row.values.empty());
            QVERIFY(row.cells);
            GMValueSlots made;
            row.cells->makeValues(&made);
            // One slot is made for each property of the row's own entity, which for Source is the
            // sub-entity the row belongs to and not the entity that was asked for.
            QCOMPARE(qsizetype(made.size()), row.objectID.entity()->propertyCount());
            QVariantList madeValues, readValues;
            for (const GMValueSlot &slot : made)
                madeValues.append(slot.toVariant());
            for (const GMValueSlot &slot : read[i].values)
                readValues.append(slot.toVariant());
            QCOMPARE(madeValues, readValues);
        }
    }

    // A row whose entity code the model does not know is neither read nor kept.
    void aRowOfAnUnknownEntityIsRefused()
    {
        SQLiteStack stack(m_model.get(), m_rowsPath);
        GMSQLiteDatabase db;
        QVERIFY(db.open(m_rowsPath, GMSQLiteDatabase::OpenMode::ReadOnly));
        GMSQLiteStore::Schema schema(m_model.get());
        QVERIFY(readSchema(db, &schema));
        const GMSQLiteStore::Schema::TableInfo &table =
            *schema.info(m_model->entityNamed(QStringLiteral("Kinds"))).table;
        // A copy, because replace changes the string in place and the table's own list must stay
        // as it is. The literal 999 takes the place of the entity code column, so each row claims
        // an entity the schema has no code for while its other columns stay real.
        QString selectList = table.selectList;
        GMSQLiteStatement s =
            db.prepare(QStringLiteral("SELECT %1 FROM %2 t0")
                           .arg(selectList.replace(QStringLiteral("t0.Z_ENT"), QStringLiteral("999")),
                                quoted(table.name)));
        QVERIFY(s.isValid());
        RowReader reader(schema, *stack.store);
        QCOMPARE(s.step(), GMSQLiteStatement::StepResult::Row);
        GMStoreRow row;
        QVERIFY(!reader.read(s, &row));
        QVERIFY(!reader.keep(s, &row));
        QVERIFY(!row.cells);
    }

    // A fetch keeps its rows together until each is used: rows of every size, short ones side by
    // side and very long ones among them, read back whole, whichever is used first or not at all.
    void fetchedRowsOfEverySizeReadBackWhole()
    {
        const QString path = newPath();
        const QList<int> sizes{0, 1, 7, 300, 3000, 12000, 40000, 70000};
        // The number at the end makes each text unique and non-empty even at size 0, and its
        // brackets are not ASCII: text(27, 3) is "bbb 27 ⟨∂⟩".
        const auto text = [](int n, int size) {
            return QString(size, QChar(u'a' + n % 26)) + QStringLiteral(" %1 ⟨∂⟩").arg(n);
        };
        constexpr int kWords = 240;
        {
            SQLiteStack stack(m_model.get(), path);
            for (int n = 0; n < kWords; ++n) {
                // Sizes go round in eights, so each occurs 30 times among the 240 words and a
                // 70000 letter text is followed by one of no letters.
                const int size = sizes.at(n % sizes.size());
                insert(stack.context.get(), "Word",
                       {{"number", n},
                        {"sourceWord", text(n, size)},
                        {"targetWord", n % 3 ? QVariant(text(n + 1, size / 2)) : QVariant()},
                        {"lastAnswered", QDateTime::fromSecsSinceEpoch(1700000000 + n, Qt::UTC)}});
            }
            QVERIFY(stack.context->save());
        }
        // Each direction gets a new stack, so the second pass cannot be answered from objects the
        // first one filled.
        for (const bool backwards : {false, true}) {
            SQLiteStack stack(m_model.get(), path);
            GMFetchRequest sorted = request("Word");
            // The numbers run from 0 without gaps, so sorting by them makes the place in the list
            // equal to n, from which the expected texts are worked out again.
            sorted.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
            const auto words = stack.context->executeFetchRequest(sorted);
            QCOMPARE(words.size(), kWords);
            // Every third word is left unused: it goes with its context.
            for (int k = 0; k < kWords; ++k) {
                const int n = backwards ? kWords - 1 - k : k;
                if (n % 3 == 2)
                    continue;
                KZManagedObject *word = words.at(n);
                const int size = sizes.at(n % sizes.size());
                QCOMPARE(word->integerValue("number"), n);
                QCOMPARE(word->stringValue("sourceWord"), text(n, size));
                QCOMPARE(word->value("targetWord"), n % 3 ? QVariant(text(n + 1, size / 2)) : QVariant());
                QCOMPARE(word->dateValue("lastAnswered"),
                         QDateTime::fromSecsSinceEpoch(1700000000 + n, Qt::UTC));
            }
        }
    }
};

GM_TEST_MAIN(TestGMSQLiteRowCells)
#include "TestGMSQLiteRowCells.moc"
