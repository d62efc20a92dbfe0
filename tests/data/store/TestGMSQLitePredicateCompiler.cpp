/*
 * Checks that a predicate or sort order gives the right SQL, and that this SQL picks the same
 * words as evaluating the predicate in memory. The first groups compile against a schema built
 * from the model alone and compare the text, bound values and joins, or expect a refusal. The last
 * group needs the database that initTestCase fills once: each case runs through the store in one
 * stack and object by object in another, then compares the IDs. Its expected counts come from the
 * twelve rows written there, so a changed row can shift many cases.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "store/GMSQLitePredicateCompiler.h"

#include <algorithm>

using namespace GMSQLiteLayout;

// Needed so that a list of sort descriptors can be a test data column.
Q_DECLARE_METATYPE(GMSortDescriptor)

class TestGMSQLitePredicateCompiler : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;
    QString m_path;
    // In the order of insertion, p0 to p3. IDs are kept rather than objects, since the objects
    // belong to the stack that made them.
    QList<GMManagedObjectID> m_pages;
    QList<GMManagedObjectID> m_documents;
    QList<GMManagedObjectID> m_words;
    // The middle of the lastAnswered dates: the rows count their days from here.
    QDateTime m_when = QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC);

    // The arguments a case names: a date, a long list of numbers, a text.
    GMPredicate::Arguments arguments(const QString &argument) const
    {
        // 100 seconds after the start of 2001 in UTC, which is the 100.0 that the date case
        // expects as its bound value.
        if (argument == QLatin1String("date"))
            return {QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40), Qt::UTC)};
        if (argument == QLatin1String("many")) {
            QVariantList numbers;
            for (int i = 0; i < 100; ++i)
                numbers.append(i);
            return {numbers};
        }
        if (argument == QLatin1String("text"))
            return {QStringLiteral("Zebra")};
        return {};
    }

private slots:
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("predicates.sqlite"));
        SQLiteStack stack(m_model.get(), m_path);
        auto *context = stack.context.get();
        QList<KZManagedObject *> pages;
        for (int d = 0; d < 2; ++d) {
            KZManagedObject *document =
                insert(context, "Document", {{"title", QStringLiteral("doc%1").arg(d)}});
            for (int p = 0; p < 2; ++p) {
                // Numbers the pages through both documents: doc0 gets p0 and p1, doc1 gets p2 and
                // p3.
                KZManagedObject *page =
                    insert(context, "Page", {{"title", QStringLiteral("p%1").arg(d * 2 + p)}});
                page->setObject(document, QStringLiteral("document"));
                pages.append(page);
            }
        }
        // A null pointer or null QVariant stands for nil, and 0 days means no lastAnswered at all.
        struct Row
        {
            const char *source;
            const char *target;
            QVariant label;
            QVariant right;
            bool mark;
            int days;
        };
        // The position of a row matters as well as its content: the loop below derives number,
        // isDouble, difficulty, page and image from it.
        const QList<Row> rows{
            {"Straße", "street", 1, 0, false, -10},
            {"Café", "coffee", 3, 2, true, 10},
            {"CAFÉ", nullptr, QVariant(), 1, false, 0},
            {"école", "school", 0, QVariant(), false, -1},
            {"Москва", "Moscow", 2, 5, true, 100},
            {"ελληνικά", "Greek", 3, 0, false, -100},
            {"東京", "東京", 1, 3, false, 1},
            {"a*b", "star", 4, 0, true, 2},
            {"axxb", "no star", 4, 1, false, 3},
            {nullptr, nullptr, 9, 0, false, -5},
            {"Zebra", "zebra", QVariant(), 0, false, 0},
            {"multi word", "x", 1, 2, false, -2},
        };
        for (int i = 0; i < rows.size(); ++i) {
            const Row &row = rows.at(i);
            KZManagedObject *word = insert(context, "Word", {{"number", i}, {"mark", row.mark ? 1 : 0}});
            if (row.source)
                word->setValue(QString::fromUtf8(row.source), QStringLiteral("sourceWord"));
            if (row.target)
                word->setValue(QString::fromUtf8(row.target), QStringLiteral("targetWord"));
            word->setValue(row.label, QStringLiteral("label"));
            word->setValue(row.right, QStringLiteral("right"));
            word->setValue(i % 3 == 0, QStringLiteral("isDouble"));
            // Runs from 0.0 to 1.1 in tenths; words 5 to 11 reach 0.5, which makes the seven of
            // the float case.
            word->setValue(float(i) / 10, QStringLiteral("persistentDifficulty"));
            if (row.days != 0)
                word->setValue(m_when.addDays(row.days), QStringLiteral("lastAnswered"));
            // Word 9 stays without a page, so the key path cases meet a nil in the middle of the
            // path.
            if (i != 9)
                word->setObject(pages.at(i % pages.size()), QStringLiteral("page"));
            if (i % 4 == 1)
                word->setObject(insert(context, "ImageFile"), QStringLiteral("imageFile"));
        }
        QVERIFY(context->save());
        // Taken after the save, so the IDs name stored rows that later stacks can find.
        for (KZManagedObject *page : pages)
            m_pages.append(page->objectID());
        for (KZManagedObject *document : context->executeFetchRequest(request("Document")))
            m_documents.append(document->objectID());
        for (KZManagedObject *word : context->executeFetchRequest(request("Word")))
            m_words.append(word->objectID());
        // The fetch asks for no order, yet the document case needs doc0 first: its pages hold five
        // words, those of doc1 six.
        std::sort(m_documents.begin(), m_documents.end(),
                  [](const auto &a, const auto &b) { return a.row() < b.row(); });
    }

    // The WHERE of a fetch of words: the SQL made, its values only as bound parameters, and the
    // joins a key path through a to-one needs.
    void predicatesAsSQL_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::addColumn<QStringList>("joins");
        auto row = [](const char *name, const char *format, const char *argument, const char *sql,
                      const QVariantList &binds, const QStringList &joins = {}) {
            QTest::newRow(name) << QString::fromUtf8(format) << QString::fromLatin1(argument)
                                << QString::fromUtf8(sql) << binds << joins;
        };
        // IS rather than =, as IS gives true or false even when a side is NULL, where = gives
        // NULL.
        row("equal", "sourceWord == 'Haus'", "", R"(t0."sourceWord" IS ?)", {QStringLiteral("Haus")});
        // With IS NOT, a word without a sourceWord counts as different; != would give NULL and
        // lose it.
        row("not equal", "sourceWord != 'Haus'", "", R"(t0."sourceWord" IS NOT ?)", {QStringLiteral("Haus")});
        // In these cases the first number follows the operator, with 0 for ==, 7 for LIKE and 9
        // for BEGINSWITH, and the second the flags, with 1 for [c], 3 for [cd] and 0 for none.
        row("equal without regard to case", "sourceWord ==[c] 'STRAßE'", "",
            R"(gm_match(0, 1, t0."sourceWord", ?))", {QStringLiteral("STRAßE")});
        row("nil", "targetWord == nil", "", R"(t0."targetWord" IS NULL)", {});
        row("a number", "right <= 3", "", R"(t0."right" <= ?)", {qlonglong(3)});
        // NULL > 1 is NULL in SQL, and NOT of it is NULL again, so the word would be lost. The
        // guard turns the inner part into 0 and NOT makes that 1, as in memory, where nil > 1 is
        // false and its negation true.
        row("a comparison under NOT leaves NULL out", "NOT (right > 1)", "",
            R"(NOT ((t0."right" IS NOT NULL AND t0."right" > ?)))", {qlonglong(1)});
        // IN never matches a NULL, so nil leaves the list and becomes a test of its own; just 1
        // and 3 are bound.
        row("a list with nil", "label IN {1, nil, 3}", "", R"((t0."label" IN (?, ?)) OR t0."label" IS NULL)",
            {qlonglong(1), qlonglong(3)});
        // One parameter instead of a hundred, so the SQL text does not grow with the list. The
        // bound value given here is a marker that the test replaces with the JSON text.
        row("a long list as one JSON value", "label IN %@", "many",
            R"((t0."label" IN (SELECT value FROM json_each(?))))", {QStringLiteral("many")});
        row("and, with a folded prefix", "right > 1 AND sourceWord BEGINSWITH[cd] 'éc'", "",
            R"((t0."right" > ?) AND (gm_match(9, 3, t0."sourceWord", ?)))",
            {qlonglong(1), QStringLiteral("éc")});
        row("a pattern", "sourceWord LIKE 'a*b'", "", R"(gm_match(7, 0, t0."sourceWord", ?))",
            {QStringLiteral("a*b")});
        row("a date as seconds from 2001", "lastAnswered < %@", "date", R"(t0."lastAnswered" < ?)", {100.0});
        // Nothing contains nil, so the whole comparison shrinks to the constant 0 and binds no
        // value.
        row("contains nil matches nothing", "sourceWord CONTAINS nil", "", "0", {});
        // A LEFT JOIN keeps words without a page, whose title then reads as NULL; an inner join
        // would drop them before the WHERE is weighed.
        row("through a to-one", "page.title == 'p1'", "", R"(t1."title" IS ?)", {QStringLiteral("p1")},
            {QStringLiteral(R"(LEFT JOIN "Source" t1 ON t1.Z_PK = t0."page")")});
        row("true", "TRUEPREDICATE", "", "1", {});
    }

    void predicatesAsSQL()
    {
        QFETCH(QString, format);
        QFETCH(QString, argument);
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        QFETCH(QStringList, joins);
        if (argument == QLatin1String("many")) {
            QStringList numbers;
            for (int i = 0; i < 100; ++i)
                numbers.append(QString::number(i));
            // Builds [0,1,...,99], the JSON text expected as the one bound value.
            binds = {QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']')};
        }
        GMError error;
        const GMPredicate predicate = GMPredicate::format(format, arguments(argument), &error);
        QVERIFY2(predicate.isValid(), qPrintable(error.description()));
        const GMSQLiteStore::Schema schema(m_model.get());
        Query query;
        Compiler compiler(schema, QStringLiteral("STORE"), query);
        QString where;
        QVERIFY(compiler.predicate(predicate, m_model->entityNamed(QStringLiteral("Word")), &where));
        QCOMPARE(where, sql);
        QCOMPARE(query.binds, binds);
        QCOMPARE(query.joins, joins);
    }

    // What SQL cannot say as memory says it is refused: the fetch then filters in memory.
    void predicatesSQLCannotSayAreRefused_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("argument");
        // The same comparison with the key on the left does compile; a constant there is refused.
        QTest::newRow("a constant first") << "%@ == sourceWord"
                                          << "text";
        QTest::newRow("a key the model does not have") << "nextReview <= %@"
                                                       << "date";
        QTest::newRow("a text operator on a number") << "right CONTAINS '1'"
                                                     << "";
        QTest::newRow("a text for a number") << "right == 'three'"
                                             << "";
        QTest::newRow("through a to-many") << "page.words.number == 1"
                                           << "";
        QTest::newRow("bytes") << "imageFile.data == nil"
                               << "";
        QTest::newRow("a failed parse") << "sourceWord == 'x' AND"
                                        << "";
    }

    void predicatesSQLCannotSayAreRefused()
    {
        QFETCH(QString, format);
        QFETCH(QString, argument);
        // Validity is not checked, since the last case is meant to fail its parse and must be
        // refused here too.
        const GMPredicate predicate = GMPredicate::format(format, arguments(argument));
        const GMSQLiteStore::Schema schema(m_model.get());
        Query query;
        Compiler compiler(schema, QStringLiteral("STORE"), query);
        QString where;
        QVERIFY(!compiler.predicate(predicate, m_model->entityNamed(QStringLiteral("Word")), &where));
    }

    // The ORDER BY of a fetch: texts folded in SQL as asked, keys through a to-one joined; a
    // key of bytes cannot be ordered by.
    void sortDescriptorsAsSQL_data()
    {
        QTest::addColumn<QList<GMSortDescriptor>>("descriptors");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("joins");
        QTest::newRow("a number") << QList<GMSortDescriptor>{GMSortDescriptor(QStringLiteral("number"))}
                                  << true << R"( ORDER BY t0."number" ASC)" << QStringList{};
        // The page number decides only between words whose folded texts are equal, so the order of
        // the two keys must be kept.
        QTest::newRow("a folded text descending, then through a to-one")
            << QList<GMSortDescriptor>{GMSortDescriptor(QStringLiteral("sourceWord"), false,
                                                        GMSortDescriptor::Comparison::CaseInsensitive),
                                       GMSortDescriptor(QStringLiteral("page.number"))}
            << true << R"( ORDER BY gm_fold(t0."sourceWord", 1) DESC, t1."number" ASC)"
            << QStringList{QStringLiteral(R"(LEFT JOIN "Source" t1 ON t1.Z_PK = t0."page")")};
        // An empty list is a success with empty text, so no ORDER BY is added.
        QTest::newRow("none") << QList<GMSortDescriptor>{} << true << QString() << QStringList{};
        QTest::newRow("bytes") << QList<GMSortDescriptor>{GMSortDescriptor(QStringLiteral("imageFile.data"))}
                               << false << QString() << QStringList{};
    }

    void sortDescriptorsAsSQL()
    {
        QFETCH(QList<GMSortDescriptor>, descriptors);
        QFETCH(bool, ok);
        QFETCH(QString, sql);
        QFETCH(QStringList, joins);
        const GMSQLiteStore::Schema schema(m_model.get());
        Query query;
        Compiler compiler(schema, QStringLiteral("STORE"), query);
        QString order;
        QCOMPARE(compiler.orderBy(descriptors, m_model->entityNamed(QStringLiteral("Word")), &order), ok);
        if (!ok)
            return;
        QCOMPARE(order, sql);
        QCOMPARE(query.joins, joins);
        QVERIFY(query.binds.isEmpty());
    }

    // The same predicate, once compiled to SQL and once evaluated on the objects.
    void sqlAndMemoryAgree_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("argument");
        // Whether the store can run the case as SQL. The cases with false must still find the same
        // words through the fetch.
        QTest::addColumn<bool>("inSQL");
        QTest::addColumn<int>("expectedCount");
        auto row = [](const char *name, const char *format, const char *argument, bool sql, int count) {
            QTest::newRow(name) << QString::fromUtf8(format) << QString::fromLatin1(argument) << sql << count;
        };
        row("equal", "sourceWord == 'Straße'", "", true, 1);
        row("equal folded", "sourceWord ==[c] 'STRAßE'", "", true, 1);
        row("equal [cd]", "sourceWord ==[cd] 'ECOLE'", "", true, 1);
        row("like [cd]", "sourceWord LIKE[cd] 'cafe'", "", true, 2);
        row("like wildcard", "sourceWord LIKE 'a*b'", "", true, 2);
        // The pattern is escaped this time, so axxb falls out and a*b alone is left.
        row("like escaped", "sourceWord LIKE[c] %@", "escaped", true, 1);
        row("like one char", "sourceWord LIKE '?ebra'", "", true, 1);
        row("contains greek", "sourceWord CONTAINS[cd] 'ΕΛΛ'", "", true, 1);
        row("beginswith cyrillic", "sourceWord BEGINSWITH[c] 'мос'", "", true, 1);
        row("endswith cjk", "targetWord ENDSWITH '京'", "", true, 1);
        row("nil", "targetWord == nil", "", true, 2);
        row("not nil", "targetWord != nil", "", true, 10);
        // Twelve words less the one with street; the two without a targetWord stay in.
        row("not equal keeps nil", "targetWord != 'street'", "", true, 11);
        row("not of nil", "NOT (label == 3)", "", true, 10);
        row("in list", "label IN {1, 3}", "", true, 5);
        row("not in list", "NOT label IN {1}", "", true, 9);
        row("in with nil", "label IN {nil, 9}", "", true, 3);
        row("in long list", "label IN %@", "many", true, 10);
        // The labels present all lie between 0 and 99, so what is left is the two words without
        // one.
        row("not in long list", "NOT label IN %@", "many", true, 2);
        row("compare", "right <= 0", "", true, 5);
        // Four words are above 1; the other eight include word 3, whose right is nil.
        row("compare nil is false", "NOT (right > 1)", "", true, 8);
        row("or", "right > 1 OR mark == YES", "", true, 5);
        // Words 2 and 10 have no date, and 0, 3, 5, 9 and 11 lie before the argument: 2 + 5 = 7.
        row("date or nil", "lastAnswered == NULL OR lastAnswered <= %@", "date", true, 7);
        // Page p0 holds words 0, 4 and 8, and p1 holds 1 and 5; word 9 would be next but has no
        // page.
        row("key path", "page.document == %@", "document", true, 5);
        row("key path title", "page.title == 'p1' AND (sourceWord != nil OR targetWord != nil)", "", true, 2);
        // Of the five words on p0 and p1, just 0 and 5 have a right of 0.
        row("objects in", "page IN %@ && right <= 0", "pages", true, 2);
        row("no page", "page = nil", "", true, 1);
        row("not self in", "NOT self IN %@", "words", true, 9);
        row("bool", "isDouble == YES", "", true, 4);
        row("bool as number", "mark == 1", "", true, 3);
        row("float", "persistentDifficulty >= 0.5", "", true, 7);
        // Without flags the order goes by character code: Café and CAFÉ come before M, while lower
        // case a*b and axxb come after it.
        row("string order", "sourceWord < 'M'", "", true, 2);
        row("to-one present", "imageFile != nil", "", true, 3);
        row("true", "TRUEPREDICATE", "", true, 12);
        row("constant first", "%@ == sourceWord", "text", false, 1);
        row("unmodelled key", "nextReview <= %@", "date", false, 0);
    }

    void sqlAndMemoryAgree()
    {
        QFETCH(QString, format);
        QFETCH(QString, argument);
        QFETCH(bool, inSQL);
        QFETCH(int, expectedCount);
        // Hides the member function of the same name. Here "date" means m_when, and the document,
        // page and word IDs exist only once initTestCase has run.
        GMPredicate::Arguments arguments;
        if (argument == QLatin1String("escaped"))
            arguments.append(GMPredicate::escapedLikePattern(QStringLiteral("A*B")));
        else if (argument == QLatin1String("date"))
            arguments.append(m_when);
        else if (argument == QLatin1String("document"))
            arguments.append(m_documents.first());
        else if (argument == QLatin1String("pages"))
            arguments.append(m_pages.mid(0, 2));
        else if (argument == QLatin1String("words"))
            arguments.append(m_words.mid(0, 3));
        else if (argument == QLatin1String("many")) {
            QVariantList numbers;
            for (int i = 0; i < 100; ++i)
                numbers.append(i);
            arguments.append(numbers);
        } else if (argument == QLatin1String("text"))
            arguments.append(QStringLiteral("Zebra"));
        GMError error;
        const GMPredicate predicate = GMPredicate::format(format, arguments, &error);
        QVERIFY2(predicate.isValid(), qPrintable(error.description()));

        SQLiteStack sqlStack(m_model.get(), m_path);
        GMFetchRequest r = request("Word");
        r.setPredicate(predicate);
        QCOMPARE(sqlStack.store->canEvaluateRequest(r, m_model->entityNamed(QStringLiteral("Word"))), inSQL);
        // IDs are compared as text, since the two sides come from different stacks.
        QStringList bySQL;
        for (const auto &id : sqlStack.context->executeFetchRequestForObjectIDs(r, &error))
            bySQL.append(id.referenceString());
        QVERIFY(!error.isValid());
        QCOMPARE(sqlStack.context->countForFetchRequest(r), qint64(bySQL.size()));

        // A second stack, so the memory side starts from the file and not from what the first has
        // loaded.
        SQLiteStack memoryStack(m_model.get(), m_path);
        QStringList inMemory;
        for (KZManagedObject *word : memoryStack.context->executeFetchRequest(request("Word"))) {
            if (predicate.evaluate(word))
                inMemory.append(word->objectID().referenceString());
        }
        // Neither fetch asks for an order, so both lists are sorted before they are compared.
        bySQL.sort();
        inMemory.sort();
        QCOMPARE(bySQL, inMemory);
        // Two empty or equally wrong lists would agree with each other; the fixed count catches
        // that.
        QCOMPARE(bySQL.size(), expectedCount);
    }
};

GM_TEST_MAIN(TestGMSQLitePredicateCompiler)
#include "TestGMSQLitePredicateCompiler.moc"
