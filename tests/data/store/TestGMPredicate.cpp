#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "store/PredicateFunctions.h"

#include <algorithm>

Q_DECLARE_METATYPE(GMPredicate::Arguments)

class TestGMPredicate : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;
    QString m_path;
    QList<GMManagedObjectID> m_pages;
    QList<GMManagedObjectID> m_documents;
    QList<GMManagedObjectID> m_words;
    QDateTime m_when = QDateTime(QDate(2020, 5, 1), QTime(12, 0), Qt::UTC);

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
                KZManagedObject *page =
                    insert(context, "Page", {{"title", QStringLiteral("p%1").arg(d * 2 + p)}});
                page->setObject(document, QStringLiteral("document"));
                pages.append(page);
            }
        }
        struct Row
        {
            const char *source;
            const char *target;
            QVariant label;
            QVariant right;
            bool mark;
            int days;
        };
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
            word->setValue(float(i) / 10, QStringLiteral("persistentDifficulty"));
            if (row.days != 0)
                word->setValue(m_when.addDays(row.days), QStringLiteral("lastAnswered"));
            if (i != 9)
                word->setObject(pages.at(i % pages.size()), QStringLiteral("page"));
            if (i % 4 == 1)
                word->setObject(insert(context, "ImageFile"), QStringLiteral("imageFile"));
        }
        QVERIFY(context->save());
        for (KZManagedObject *page : pages)
            m_pages.append(page->objectID());
        for (KZManagedObject *document : context->executeFetchRequest(request("Document")))
            m_documents.append(document->objectID());
        for (KZManagedObject *word : context->executeFetchRequest(request("Word")))
            m_words.append(word->objectID());
        std::sort(m_documents.begin(), m_documents.end(),
                  [](const auto &a, const auto &b) { return a.row() < b.row(); });
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<GMPredicate::Arguments>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("key path") << "page.document == %@" << GMPredicate::Arguments{QStringLiteral("d")}
                                  << "page.document == \"d\"";
        QTest::newRow("single =") << "word = nil" << GMPredicate::Arguments{} << "word == nil";
        QTest::newRow("&& and <=") << "page IN %@ && right <= 0" << GMPredicate::Arguments{QVariantList{1, 2}}
                                   << "page IN {1, 2} AND right <= 0";
        QTest::newRow("NULL and OR") << "lastAnswered == NULL OR lastAnswered <= %@"
                                     << GMPredicate::Arguments{QDateTime(QDate(2020, 1, 2), QTime(3, 4),
                                                                         Qt::UTC)}
                                     << "lastAnswered == nil OR lastAnswered <= 2020-01-02T03:04:00.000Z";
        QTest::newRow("LIKE[cd]") << "name LIKE[cd] %@" << GMPredicate::Arguments{QStringLiteral("a*")}
                                  << "name LIKE[cd] \"a*\"";
        QTest::newRow("NOT self IN") << "NOT self IN %@" << GMPredicate::Arguments{QVariantList{}}
                                     << "NOT (SELF IN {})";
        QTest::newRow("!= nil") << "ghostData != nil" << GMPredicate::Arguments{} << "ghostData != nil";
        QTest::newRow("YES") << "isDouble == YES" << GMPredicate::Arguments{} << "isDouble == YES";
        QTest::newRow("quotes and %d")
            << "page.title == '___dummy___' AND number == %d" << GMPredicate::Arguments{7}
            << "page.title == \"___dummy___\" AND number == 7";
        QTest::newRow("%K") << "%K == %@"
                            << GMPredicate::Arguments{QStringLiteral("title"), QStringLiteral("x")}
                            << "title == \"x\"";
        QTest::newRow("grouping")
            << "name != nil && name != '' && (languageCode == nil or languageCode != 'all')"
            << GMPredicate::Arguments{}
            << "name != nil AND name != \"\" AND (languageCode == nil OR languageCode != \"all\")";
        QTest::newRow("literal list") << "label IN {1, 3}" << GMPredicate::Arguments{} << "label IN {1, 3}";
        QTest::newRow("CONTAINS[c]") << "title CONTAINS[c] 'x'" << GMPredicate::Arguments{}
                                     << "title CONTAINS[c] \"x\"";
    }

    void parsing()
    {
        QFETCH(QString, format);
        QFETCH(GMPredicate::Arguments, arguments);
        QFETCH(QString, expected);
        GMError error;
        const GMPredicate predicate = GMPredicate::format(format, arguments, &error);
        QVERIFY2(predicate.isValid(), qPrintable(error.description()));
        QCOMPARE(predicate.predicateFormat(), expected);
    }

    void parseErrors_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("argumentCount");
        QTest::newRow("no right side") << "sourceWord ==" << 0;
        QTest::newRow("no left side") << "== 3" << 0;
        QTest::newRow("open bracket") << "(a == 1" << 0;
        QTest::newRow("missing argument") << "a == %@" << 0;
        QTest::newRow("extra argument") << "a == 1" << 1;
        QTest::newRow("unknown operator") << "a === b" << 0;
        QTest::newRow("unterminated text") << "a == 'x" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("two decimal points") << "number == 1.2.3" << 0;
        QTest::newRow("bare dot number") << "number == 1..5" << 0;
        // A stored predicate text must not be able to exhaust the stack.
        QTest::newRow("15000 brackets")
            << QStringLiteral("(").repeated(15000) + QStringLiteral("a == 1") << 0;
        QTest::newRow("15000 balanced brackets")
            << QStringLiteral("(").repeated(15000) + QStringLiteral("a == 1") +
                   QStringLiteral(")").repeated(15000)
            << 0;
        QTest::newRow("30000 NOTs") << QStringLiteral("NOT ").repeated(30000) + QStringLiteral("a == 1") << 0;
        QTest::newRow("30000 bangs") << QStringLiteral("!").repeated(30000) + QStringLiteral("a == 1") << 0;
        QTest::newRow("nested lists") << QStringLiteral("a IN ") + QStringLiteral("{").repeated(20000) << 0;
    }

    void parseErrors()
    {
        QFETCH(QString, format);
        QFETCH(int, argumentCount);
        GMPredicate::Arguments arguments;
        for (int i = 0; i < argumentCount; ++i)
            arguments.append(i);
        GMError error;
        const GMPredicate predicate = GMPredicate::format(format, arguments, &error);
        QVERIFY(!predicate.isValid());
        QCOMPARE(error.code(), 2048);
        QVERIFY(predicate.isParseFailure());
        QCOMPARE(predicate.parseError().code(), 2048);
        // A failed parse matches nothing, alone or combined.
        QVERIFY(!predicate.evaluate(QVariantMap{{QStringLiteral("a"), 1}}));
        QVERIFY(!GMPredicate::notPredicate(predicate).evaluate(QVariantMap{}));
        QVERIFY(GMPredicate::orPredicate({GMPredicate::truePredicate(), predicate}).isParseFailure());
    }

    void nestingWithinTheLimitParses()
    {
        const int depth = GMPredicate::kMaximumDepth / 2;
        const QString text = QStringLiteral("(").repeated(depth) + QStringLiteral("NOT a == 1") +
                             QStringLiteral(")").repeated(depth);
        GMError error;
        const GMPredicate predicate = GMPredicate::format(text, {}, &error);
        QVERIFY2(predicate.isValid(), qPrintable(error.description()));
        QVERIFY(predicate.evaluate(QVariantMap{{QStringLiteral("a"), 2}}));
        QVERIFY(!predicate.evaluate(QVariantMap{{QStringLiteral("a"), 1}}));
    }

    void failedParsesAreRefusedByFetchesAndCounts_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::newRow("saved rows only") << false;
        QTest::newRow("with unsaved changes") << true;
    }

    void failedParsesAreRefusedByFetchesAndCounts()
    {
        QFETCH(bool, pending);
        SQLiteStack stack(m_model.get(), m_path);
        if (pending)
            insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("unsaved")}});
        GMFetchRequest r{QStringLiteral("Word")};
        r.setPredicate(GMPredicate::format(QStringLiteral("sourceWord == 'x' AND")));
        QVERIFY(r.predicate().isParseFailure());
        GMError error;
        QVERIFY(stack.context->executeFetchRequest(r, &error).isEmpty());
        QCOMPARE(error.code(), 2048);
        error = GMError();
        QCOMPARE(stack.context->countForFetchRequest(r, &error), qint64(-1));
        QCOMPARE(error.code(), 2048);
        error = GMError();
        QVERIFY(stack.context->executeFetchRequestForObjectIDs(r, &error).isEmpty());
        QCOMPARE(error.code(), 2048);
        error = GMError();
        QVERIFY(stack.context->executeFetchRequestForDictionaries(r, &error).isEmpty());
        QCOMPARE(error.code(), 2048);
        // A child context asks its parent the same way.
        GMManagedObjectContext child;
        child.setParentContext(stack.context.get());
        error = GMError();
        QCOMPARE(child.countForFetchRequest(r, &error), qint64(-1));
        QCOMPARE(error.code(), 2048);
    }

    void evaluatesPlainRecords()
    {
        const QVariantMap setting{{QStringLiteral("entityName"), QStringLiteral("Setting")},
                                  {QStringLiteral("name"), QStringLiteral("font")},
                                  {QStringLiteral("inner"), QVariantMap{{QStringLiteral("level"), 3}}}};
        QVERIFY(GMPredicate::format(QStringLiteral("entityName == 'Setting' AND name == %@"),
                                    {QStringLiteral("font")})
                    .evaluate(setting));
        QVERIFY(!GMPredicate::format(QStringLiteral("entityName == 'Language'")).evaluate(setting));
        QVERIFY(GMPredicate::format(QStringLiteral("inner.level >= 3")).evaluate(setting));
        QVERIFY(GMPredicate::format(QStringLiteral("missing == nil")).evaluate(setting));
        // An empty text is a value, not nil.
        const GMPredicate named = GMPredicate::format(QStringLiteral("name != nil && name != ''"));
        QVERIFY(!named.evaluate(QVariantMap{{QStringLiteral("name"), QStringLiteral("")}}));
        QVERIFY(!named.evaluate(QVariantMap{}));
        QVERIFY(named.evaluate(QVariantMap{{QStringLiteral("name"), QStringLiteral("x")}}));
        QVERIFY(GMPredicate::format(QStringLiteral("name == ''"))
                    .evaluate(QVariantMap{{QStringLiteral("name"), QStringLiteral("")}}));
    }

    void escapedLikePatternMatchesOnlyItself()
    {
        const QString pattern = GMPredicate::escapedLikePattern(QStringLiteral("a*b?\\"));
        QVERIFY(GMLikeMatch(QStringLiteral("a*b?\\"), pattern, 0));
        QVERIFY(!GMLikeMatch(QStringLiteral("axxbz\\"), pattern, 0));
        QVERIFY(GMLikeMatch(QStringLiteral("Prefix a*b?\\"), QStringLiteral("*") + pattern, 0));
    }

    // The same predicate, once compiled to SQL and once evaluated on the objects.
    void sqlAndMemoryAgree_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("argument");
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
        row("like escaped", "sourceWord LIKE[c] %@", "escaped", true, 1);
        row("like one char", "sourceWord LIKE '?ebra'", "", true, 1);
        row("contains greek", "sourceWord CONTAINS[cd] 'ΕΛΛ'", "", true, 1);
        row("beginswith cyrillic", "sourceWord BEGINSWITH[c] 'мос'", "", true, 1);
        row("endswith cjk", "targetWord ENDSWITH '京'", "", true, 1);
        row("nil", "targetWord == nil", "", true, 2);
        row("not nil", "targetWord != nil", "", true, 10);
        row("not equal keeps nil", "targetWord != 'street'", "", true, 11);
        row("not of nil", "NOT (label == 3)", "", true, 10);
        row("in list", "label IN {1, 3}", "", true, 5);
        row("not in list", "NOT label IN {1}", "", true, 9);
        row("in with nil", "label IN {nil, 9}", "", true, 3);
        row("in long list", "label IN %@", "many", true, 10);
        row("not in long list", "NOT label IN %@", "many", true, 2);
        row("compare", "right <= 0", "", true, 5);
        row("compare nil is false", "NOT (right > 1)", "", true, 8);
        row("or", "right > 1 OR mark == YES", "", true, 5);
        row("date or nil", "lastAnswered == NULL OR lastAnswered <= %@", "date", true, 7);
        row("key path", "page.document == %@", "document", true, 5);
        row("key path title", "page.title == 'p1' AND (sourceWord != nil OR targetWord != nil)", "", true, 2);
        row("objects in", "page IN %@ && right <= 0", "pages", true, 2);
        row("no page", "page = nil", "", true, 1);
        row("not self in", "NOT self IN %@", "words", true, 9);
        row("bool", "isDouble == YES", "", true, 4);
        row("bool as number", "mark == 1", "", true, 3);
        row("float", "persistentDifficulty >= 0.5", "", true, 7);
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
        QStringList bySQL;
        for (const auto &id : sqlStack.context->executeFetchRequestForObjectIDs(r, &error))
            bySQL.append(id.referenceString());
        QVERIFY(!error.isValid());
        QCOMPARE(sqlStack.context->countForFetchRequest(r), qint64(bySQL.size()));

        SQLiteStack memoryStack(m_model.get(), m_path);
        QStringList inMemory;
        for (KZManagedObject *word : memoryStack.context->executeFetchRequest(request("Word"))) {
            if (predicate.evaluate(word))
                inMemory.append(word->objectID().referenceString());
        }
        bySQL.sort();
        inMemory.sort();
        QCOMPARE(bySQL, inMemory);
        QCOMPARE(bySQL.size(), expectedCount);
    }
};

GM_TEST_MAIN(TestGMPredicate)
#include "TestGMPredicate.moc"
