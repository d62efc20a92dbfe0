/*
 * Checks the order in which a store returns rows when it sorts them itself instead of leaving that
 * to SQLite. The tests go from the inside out: stored keys sorted directly, then the decision
 * which sort descriptors can be taken on, then whole fetches compared with the same fetches sorted
 * by SQLite, and last the order of ties. SQLite's own answer is the measure wherever it can give
 * one; folded texts in the first test are held against written lists.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMSQLiteRowOrder.h"
#include "store/PredicateFunctions.h"

using namespace GMSQLiteLayout;

class TestGMSQLiteRowOrder : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;
    int m_files = 0;

    QString newPath() { return m_dir.filePath(QStringLiteral("store%1.sqlite").arg(++m_files)); }

private slots:
    // Keys of every stored kind in one column, sorted by the store as SQLite sorts them: NULL
    // first, numbers by value (an integer beside a real exactly), texts by their UTF-8 bytes or
    // folded as asked, blobs last; ties keep the order they were read in.
    void mixedKeysSortAsSQLiteSortsThem_data()
    {
        QTest::addColumn<int>("foldOptions");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<bool>("thenByRowDescending");
        QTest::addColumn<QList<qint64>>("expected");
        // The lists name rows by number. By bytes: the NULLs 2 and 13, then -1, 2.5, 3 and the two
        // large numbers, then '' before 'B' (0x42), 'a', 'b' and 'e', then 'É' (C3 89) before 'é'
        // (C3 A9), and the blob at the end.
        QTest::newRow("by bytes") << 0 << true << false
                                  << QList<qint64>{2, 13, 12, 5, 3, 9, 8, 11, 4, 14, 1, 15, 10, 7, 6};
        // Not the plain reverse of the first list: 2 still stands before 13, because turning the
        // order round must not turn round the rows whose keys are equal.
        QTest::newRow("by bytes descending, ties in their order")
            << 0 << false << false << QList<qint64>{6, 7, 10, 15, 1, 14, 4, 11, 8, 9, 3, 5, 12, 2, 13};
        // Folding case makes 'b' and 'B' equal, so 1 comes before 4 as read, and 'é' equals 'É',
        // so 7 comes before 10. Both still sort after 'e'.
        QTest::newRow("without regard to case")
            << int(GMCaseInsensitive) << true << false
            << QList<qint64>{2, 13, 12, 5, 3, 9, 8, 11, 14, 1, 4, 15, 7, 10, 6};
        // Without accents 'é', 'É' and 'e' are one key, so rows 7, 10 and 15 stand in the order
        // they were read.
        QTest::newRow("without regard to case or accents")
            << int(GMCaseInsensitive | GMDiacriticInsensitive) << true << false
            << QList<qint64>{2, 13, 12, 5, 3, 9, 8, 11, 14, 1, 4, 7, 10, 15, 6};
        // The second key runs downwards over the row number and settles each tie the other way: 13
        // before 2, 4 before 1, 10 before 7.
        QTest::newRow("ties by a second key")
            << int(GMCaseInsensitive) << true << true
            << QList<qint64>{13, 2, 12, 5, 3, 9, 8, 11, 14, 4, 1, 15, 10, 7, 6};
    }

    void mixedKeysSortAsSQLiteSortsThem()
    {
        QFETCH(int, foldOptions);
        QFETCH(bool, ascending);
        QFETCH(bool, thenByRowDescending);
        QFETCH(QList<qint64>, expected);
        GMSQLiteDatabase db;
        QVERIFY(db.open(newPath()));
        // A column without a declared kind keeps each value as it was given.
        QVERIFY(db.executeScript(QStringLiteral(
            "CREATE TABLE t (row INTEGER, k);"
            "INSERT INTO t VALUES (1, 'b'), (2, NULL), (3, 3), (4, 'B'), (5, 2.5), (6, x'00'),"
            " (7, 'é'), (8, 9007199254740993), (9, 9007199254740992.0), (10, 'É'), (11, ''), (12, -1),"
            " (13, NULL), (14, 'a'), (15, 'e');")));
        // SQLite is asked only where plain ORDER BY means the same thing, without folding and
        // without the second key. Its own second term, row, fixes the order of ties, which SQL
        // otherwise leaves open.
        if (!foldOptions && !thenByRowDescending) {
            // What SQLite itself answers for the plain order.
            GMSQLiteStatement order =
                db.prepare(ascending ? QStringLiteral("SELECT row FROM t ORDER BY k, row")
                                     : QStringLiteral("SELECT row FROM t ORDER BY k DESC, row"));
            QList<qint64> bySQLite;
            while (order.step() == GMSQLiteStatement::StepResult::Row)
                bySQLite.append(order.int64Value(0));
            QCOMPARE(bySQLite, expected);
        }
        // The first field is the column of the SELECT below: 1 is k and 0 is the row number, used
        // as a second key that runs downwards without folding.
        std::vector<RowSortKey> sortKeys{{1, foldOptions, ascending}};
        if (thenByRowDescending)
            sortKeys.push_back({0, 0, false});
        // Reading by row number fixes the order in which ties arrive, and the expected lists
        // depend on it.
        GMSQLiteStatement s = db.prepare(QStringLiteral("SELECT row, k FROM t ORDER BY row"));
        // Rows already in the list before the fetch's own stay where they are.
        std::vector<GMStoreRow> rows(2);
        // The version field serves as a label here. The two rows from before get -1 and -2, the
        // fetched ones their row number, so the final order can be read off the versions.
        rows[0].version = -1;
        rows[1].version = -2;
        std::vector<StoredKey> keys;
        while (s.step() == GMSQLiteStatement::StepResult::Row) {
            rows.emplace_back().version = s.int64Value(0);
            // The keys lie flat, row after row, with as many per row as there are sort keys: 15
            // rows with two keys make 30 entries. The two rows already in the list have no keys,
            // so the first entries belong to rows[2].
            for (const RowSortKey &key : sortKeys)
                keys.push_back(storedKey(s, key.column, key.foldOptions));
        }
        // The 2 is the place where the sorted part begins, and it has to match the number of rows
        // for which no keys were stored.
        sortRows(sortKeys, keys, rows, 2);
        QList<qint64> sorted;
        for (const GMStoreRow &row : rows)
            sorted.append(row.version);
        QCOMPARE(sorted, (QList<qint64>{-1, -2} + expected));
    }

    // Which orders the store takes on itself: keys of the entity's own table that a row reads,
    // texts folded as asked and nothing else folded; a key through a relationship, of bytes
    // not read with the row, or not stored, is left to SQLite's ORDER BY.
    void sortsTheStoreDoesItself_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QStringList>("keys"); // "/i" without regard to case
        QTest::addColumn<bool>("itself");
        QTest::addColumn<QList<int>>("foldOptions");
        QTest::newRow("a number") << "Kinds" << QStringList{"i16"} << true << QList<int>{0};
        // The request to ignore case is dropped for a number: the expected fold option is 0, the
        // same as without "/i".
        QTest::newRow("a number without regard to case")
            << "Kinds" << QStringList{"i16/i"} << true << QList<int>{0};
        QTest::newRow("a text folded, then a date")
            << "Kinds" << QStringList{"s/i", "date"} << true << QList<int>{int(GMCaseInsensitive), 0};
        QTest::newRow("the row's own number") << "Word" << QStringList{""} << true << QList<int>{0};
        QTest::newRow("an attribute of a subentity")
            << "Source" << QStringList{"selected"} << true << QList<int>{0};
        QTest::newRow("through a relationship")
            << "Word" << QStringList{"page.number"} << false << QList<int>{};
        QTest::newRow("a to-one") << "Word" << QStringList{"page"} << false << QList<int>{};
        QTest::newRow("bytes") << "Kinds" << QStringList{"bytes"} << false << QList<int>{};
        // One key that cannot be taken on is enough to refuse the whole order, although i32 alone
        // would be possible.
        QTest::newRow("a transformed value")
            << "Kinds" << QStringList{"i32", "transformed"} << false << QList<int>{};
        QTest::newRow("a transient attribute") << "Kinds" << QStringList{"scratch"} << false << QList<int>{};
        QTest::newRow("an unknown key") << "Kinds" << QStringList{"nothing"} << false << QList<int>{};
        QTest::newRow("no order") << "Kinds" << QStringList{} << false << QList<int>{};
    }

    void sortsTheStoreDoesItself()
    {
        QFETCH(QString, entity);
        QFETCH(QStringList, keys);
        QFETCH(bool, itself);
        QFETCH(QList<int>, foldOptions);
        // The schema comes from the model alone, with no file behind it: the decision depends on
        // the entity's layout and not on stored rows.
        const GMSQLiteStore::Schema schema(m_model.get());
        QList<GMSortDescriptor> descriptors;
        // The key is a copy because chop shortens it: "s/i" loses its last two characters and
        // becomes "s", while the list fetched from the test data stays as it is.
        for (QString key : keys) {
            const bool folded = key.endsWith(QStringLiteral("/i"));
            if (folded)
                key.chop(2);
            descriptors.append(GMSortDescriptor(key, true,
                                                folded ? GMSortDescriptor::Comparison::CaseInsensitive
                                                       : GMSortDescriptor::Comparison::Default));
        }
        std::vector<RowSortKey> sortKeys;
        QCOMPARE(rowSortKeys(schema, descriptors, m_model->entityNamed(entity), &sortKeys), itself);
        // For a refused order only the answer counts; nothing is expected of what the list of sort
        // keys then holds.
        if (!itself)
            return;
        QList<int> folds;
        for (const RowSortKey &key : sortKeys) {
            QVERIFY(key.column >= 0);
            folds.append(key.foldOptions);
        }
        QCOMPARE(folds, foldOptions);
    }

    // Whole rows without a window are sorted by the store itself, with one by SQLite: both
    // orders must be SQLite's (NULL first, numbers by value even where a damaged file holds a
    // real or a text in an integer column, texts by their UTF-8 bytes or folded as asked).
    void sortedRowsComeInSQLitesOrder_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QStringList>("keys"); // "-" descending, "/i" without regard to case
        QTest::newRow("small integers") << "Kinds" << QStringList{"i16", "i32"};
        QTest::newRow("small integers descending") << "Kinds" << QStringList{"-i16", "i32"};
        QTest::newRow("large integers, a real and a text among them") << "Kinds" << QStringList{"i64", "i32"};
        QTest::newRow("integers with a text among them") << "Kinds" << QStringList{"-i32"};
        QTest::newRow("texts by bytes") << "Kinds" << QStringList{"s", "i32"};
        QTest::newRow("texts by bytes descending") << "Kinds" << QStringList{"-s", "i32"};
        QTest::newRow("texts folded") << "Kinds" << QStringList{"s/i", "i32"};
        QTest::newRow("reals") << "Kinds" << QStringList{"d", "i32"};
        QTest::newRow("floats descending") << "Kinds" << QStringList{"-f", "i32"};
        QTest::newRow("booleans, then dates") << "Kinds" << QStringList{"b", "-date", "i32"};
        QTest::newRow("the row's own number") << "Kinds" << QStringList{"-"};
        QTest::newRow("an attribute of a subentity") << "Source" << QStringList{"-selected", "number"};
        QTest::newRow("through a relationship") << "Word" << QStringList{"page.number", "sourceWord"};
    }

    void sortedRowsComeInSQLitesOrder()
    {
        QFETCH(QString, entity);
        QFETCH(QStringList, keys);
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            // U+FFFD and the emoji are there to tell byte order from UTF-16 order. In UTF-8 they
            // begin with EF and F0, so the emoji sorts last; in UTF-16 the emoji begins with D83D,
            // which is below FFFD, and would come first.
            const QList<QVariant> texts{QString::fromUtf8("b"), QVariant(),
                                        QString::fromUtf8(""),  QString::fromUtf8("B"),
                                        QString::fromUtf8("é"), QString::fromUtf8("\uFFFD"),
                                        QString::fromUtf8("😀"), QString::fromUtf8("a"),
                                        QString::fromUtf8("É"), QString::fromUtf8("ab")};
            const QList<QVariant> small{3, QVariant(), -2, 3, 0, 7, -2, QVariant(), 1, 3};
            const QList<QVariant> reals{0.5, -1.0, QVariant(), 1e300,      -1e-300,
                                        2.0, 0.5,  -7.25,      QVariant(), 3.0};
            const QList<QVariant> flags{true, false,      QVariant(), true, false,
                                        true, QVariant(), false,      true, true};
            const QDateTime day(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC);
            // i32 is 0, 10 and so on to 90, different in every row, so as a last key it settles
            // all ties. The other columns repeat values and have gaps on purpose: i16 holds 3
            // three times, -2 twice and two NULLs.
            for (int i = 0; i < 10; ++i) {
                KZManagedObject *row = insert(stack.context.get(), "Kinds",
                                              {{"i32", i * 10},
                                               {"i16", small.at(i)},
                                               {"i64", i % 3 ? QVariant(qlonglong(i - 5) << 50) : QVariant()},
                                               {"s", texts.at(i)},
                                               {"d", reals.at(i)},
                                               {"f", reals.at(9 - i)},
                                               {"b", flags.at(i)}});
                // Rows 0, 4 and 8 get no date; the others get noon plus i % 5 hours, so that rows
                // 1 and 6 share one o'clock.
                if (i % 4)
                    row->setValue(day.addSecs(3600 * (i % 5)), QStringLiteral("date"));
            }
            QList<KZManagedObject *> pages;
            // The numbers come out as 0, 2, 4, 1, 3. Places 0, 2 and 4 are pages, of which the
            // middle one alone is selected; the two chapters leave that attribute unset, so a sort
            // of all sources by it meets NULLs.
            for (int i = 0; i < 5; ++i) {
                KZManagedObject *page =
                    insert(stack.context.get(), i % 2 ? "Chapter" : "Page", {{"number", (7 * i) % 5}});
                if (!(i % 2)) {
                    page->setValue(i == 2, QStringLiteral("selected"));
                    pages.append(page);
                }
            }
            // Words 0, 4 and 8 have no page, so the path page.number gives NULL for them. The
            // texts count down from w8 to w0, against the order of insertion, so the second key
            // has work to do.
            for (int i = 0; i < 9; ++i)
                insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("w%1").arg(8 - i)}})
                    ->setObject(i % 4 ? pages.at(i % 3) : nullptr, QStringLiteral("page"));
            GMError error;
            QVERIFY2(stack.context->save(&error), qPrintable(error.description()));
        }
        {
            // What a damaged or foreign file can hold: kinds its columns do not declare.
            GMSQLiteDatabase db;
            QVERIFY(db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite));
            // Row 3 had NULL in i64. The fraction keeps SQLite from storing the number as an
            // integer, and its place is between the integers of row 7 (2251799813685248) and row 8
            // (3377699720531968).
            QVERIFY(db.execute(QStringLiteral("UPDATE Kinds SET i64 = 2500000000000000.5 WHERE i32 = 30")));
            QVERIFY(db.execute(QStringLiteral("UPDATE Kinds SET i64 = 'many', i32 = 'x' WHERE i32 = 50")));
        }
        QList<GMSortDescriptor> sort;
        for (QString key : keys) {
            const bool descending = key.startsWith(QLatin1Char('-'));
            const bool folded = key.endsWith(QStringLiteral("/i"));
            // Cuts the marks off both ends: "-date" becomes "date", "s/i" becomes "s", and "-"
            // alone becomes the empty key, which stands for the row's own number.
            key = key.mid(descending ? 1 : 0, key.size() - (descending ? 1 : 0) - (folded ? 2 : 0));
            sort.append(GMSortDescriptor(key, !descending,
                                         folded ? GMSortDescriptor::Comparison::CaseInsensitive
                                                : GMSortDescriptor::Comparison::Default));
        }
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest whole{entity};
        whole.setSortDescriptors(sort);
        GMFetchRequest windowed = whole;
        // The limit is far above the number of rows, so it drops none of them. It changes who does
        // the sorting, not what is fetched.
        windowed.setFetchLimit(1000);
        GMError error;
        const auto sortedHere = stack.context->executeFetchRequest(whole, &error);
        QVERIFY2(!sortedHere.isEmpty(), qPrintable(error.description()));
        SQLiteStack other(m_model.get(), path);
        const auto sortedBySQLite = other.context->executeFetchRequest(windowed, &error);
        QCOMPARE(sortedHere.size(), sortedBySQLite.size());
        QStringList here, bySQLite;
        for (qsizetype i = 0; i < sortedHere.size(); ++i) {
            // The two lists hold objects of different contexts, whose pointers cannot be equal.
            // The URIs can, because both stacks opened the same file.
            here.append(sortedHere.at(i)->objectID().URIString());
            bySQLite.append(sortedBySQLite.at(i)->objectID().URIString());
        }
        QCOMPARE(here, bySQLite);
    }

    // Equal keys keep the order the rows were saved in.
    void rowsOfEqualKeysKeepTheirStoredOrder()
    {
        const QString path = newPath();
        QStringList saved;
        {
            SQLiteStack stack(m_model.get(), path);
            for (int i = 0; i < 40; ++i)
                insert(stack.context.get(), "Word",
                       {{"sourceWord", QStringLiteral("w%1").arg(i)}, {"right", i % 3 ? 1 : 0}});
            QVERIFY(stack.context->save());
            // The expected order is built by two passes over the same numbers: w0, w3 up to w39
            // with the value 0, then w1, w2, w4 and so on with the value 1. Each group keeps the
            // order of insertion, as a stable sort would.
            for (int i = 0; i < 40; ++i) {
                if (i % 3 == 0)
                    saved.append(QStringLiteral("w%1").arg(i));
            }
            for (int i = 0; i < 40; ++i) {
                if (i % 3)
                    saved.append(QStringLiteral("w%1").arg(i));
            }
        }
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest r = request("Word");
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("right"))});
        QStringList fetched;
        for (KZManagedObject *word : stack.context->executeFetchRequest(r))
            fetched.append(word->stringValue(QStringLiteral("sourceWord")));
        QCOMPARE(fetched, saved);
    }
};

GM_TEST_MAIN(TestGMSQLiteRowOrder)
#include "TestGMSQLiteRowOrder.moc"
