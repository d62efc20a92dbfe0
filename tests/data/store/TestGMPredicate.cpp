/*
 * Checks the text side of predicates: format strings are parsed, printed back in one normal form
 * and, apart from one test that opens a store, evaluated on plain maps. The data functions feed
 * rows to the test of the same name, where a good format must print as expected and a bad one must
 * leave a predicate that carries its own error. Such a failed predicate matches nothing, and the
 * store test shows that fetches, counts and a child context report its error instead of returning
 * rows. The last test covers the escaping of wildcards for LIKE.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "store/PredicateFunctions.h"

// Lets a whole argument list travel through a test data column, which holds its values as
// QVariant.
Q_DECLARE_METATYPE(GMPredicate::Arguments)

class TestGMPredicate : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;

private slots:
    void parsing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<GMPredicate::Arguments>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("key path") << "page.document == %@" << GMPredicate::Arguments{QStringLiteral("d")}
                                  << "page.document == \"d\"";
        // A single = is read as == and printed that way, so both spellings end as one form.
        QTest::newRow("single =") << "word = nil" << GMPredicate::Arguments{} << "word == nil";
        // The list is one argument: it fills one %@ and prints in braces.
        QTest::newRow("&& and <=") << "page IN %@ && right <= 0" << GMPredicate::Arguments{QVariantList{1, 2}}
                                   << "page IN {1, 2} AND right <= 0";
        QTest::newRow("NULL and OR") << "lastAnswered == NULL OR lastAnswered <= %@"
                                     << GMPredicate::Arguments{QDateTime(QDate(2020, 1, 2), QTime(3, 4),
                                                                         Qt::UTC)}
                                     << "lastAnswered == nil OR lastAnswered <= 2020-01-02T03:04:00.000Z";
        QTest::newRow("LIKE[cd]") << "name LIKE[cd] %@" << GMPredicate::Arguments{QStringLiteral("a*")}
                                  << "name LIKE[cd] \"a*\"";
        // The printed form puts brackets round what NOT negates, so it covers the whole IN
        // comparison.
        QTest::newRow("NOT self IN") << "NOT self IN %@" << GMPredicate::Arguments{QVariantList{}}
                                     << "NOT (SELF IN {})";
        QTest::newRow("!= nil") << "ghostData != nil" << GMPredicate::Arguments{} << "ghostData != nil";
        QTest::newRow("YES") << "isDouble == YES" << GMPredicate::Arguments{} << "isDouble == YES";
        QTest::newRow("quotes and %d")
            << "page.title == '___dummy___' AND number == %d" << GMPredicate::Arguments{7}
            << "page.title == \"___dummy___\" AND number == 7";
        // %K puts in a key path and %@ a value, so of the two texts the first prints bare and the
        // second in quotes.
        QTest::newRow("%K") << "%K == %@"
                            << GMPredicate::Arguments{QStringLiteral("title"), QStringLiteral("x")}
                            << "title == \"x\"";
        // AND binds tighter than OR, so the printed form must keep the brackets; without them a
        // languageCode other than 'all' would match by itself.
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
        // The number of arguments must fit the placeholders exactly: one too few fails, and so
        // does one too many in the next row.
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
        // The brackets are balanced here, so it is the depth alone that gets the text refused.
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
        // The error is also kept in the predicate, for callers that passed no error pointer.
        QCOMPARE(predicate.parseError().code(), 2048);
        // A failed parse matches nothing, alone or combined.
        QVERIFY(!predicate.evaluate(QVariantMap{{QStringLiteral("a"), 1}}));
        // NOT must not turn the failure into a match on everything.
        QVERIFY(!GMPredicate::notPredicate(predicate).evaluate(QVariantMap{}));
        // With a true side the OR would match each record if the failure were not carried up.
        QVERIFY(GMPredicate::orPredicate({GMPredicate::truePredicate(), predicate}).isParseFailure());
    }

    void nestingWithinTheLimitParses()
    {
        // Half the limit leaves room for the NOT inside the brackets.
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
        // The second row puts an unsaved word into the context, so a fetch has more than stored
        // rows to weigh and must refuse the predicate there as well.
        QTest::newRow("saved rows only") << false;
        QTest::newRow("with unsaved changes") << true;
    }

    void failedParsesAreRefusedByFetchesAndCounts()
    {
        QFETCH(bool, pending);
        SQLiteStack stack(m_model.get(), m_dir.filePath(QStringLiteral("predicates.sqlite")));
        if (pending)
            insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("unsaved")}});
        GMFetchRequest r{QStringLiteral("Word")};
        // No error pointer is given, so the failure can reach the fetches below only through the
        // predicate itself.
        r.setPredicate(GMPredicate::format(QStringLiteral("sourceWord == 'x' AND")));
        QVERIFY(r.predicate().isParseFailure());
        GMError error;
        QVERIFY(stack.context->executeFetchRequest(r, &error).isEmpty());
        QCOMPARE(error.code(), 2048);
        // Cleared before the next call, so that the code left by the last one cannot make its
        // check pass.
        error = GMError();
        // A refused count is -1, which no real count can be; 0 would read as no matches.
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
        // A key path steps into a nested map: inner, then level, gives 3.
        QVERIFY(GMPredicate::format(QStringLiteral("inner.level >= 3")).evaluate(setting));
        // A key the map lacks reads as nil.
        QVERIFY(GMPredicate::format(QStringLiteral("missing == nil")).evaluate(setting));
        // An empty text is a value, not nil.
        const GMPredicate named = GMPredicate::format(QStringLiteral("name != nil && name != ''"));
        QVERIFY(!named.evaluate(QVariantMap{{QStringLiteral("name"), QStringLiteral("")}}));
        // Here name != nil refuses the record; in the check above it was name != ''.
        QVERIFY(!named.evaluate(QVariantMap{}));
        QVERIFY(named.evaluate(QVariantMap{{QStringLiteral("name"), QStringLiteral("x")}}));
        QVERIFY(GMPredicate::format(QStringLiteral("name == ''"))
                    .evaluate(QVariantMap{{QStringLiteral("name"), QStringLiteral("")}}));
    }

    void escapedLikePatternMatchesOnlyItself()
    {
        // The C++ literal stands for a text with both wildcards and one backslash, and all three
        // must be taken literally.
        const QString pattern = GMPredicate::escapedLikePattern(QStringLiteral("a*b?\\"));
        QVERIFY(GMLikeMatch(QStringLiteral("a*b?\\"), pattern, 0));
        // Live wildcards would let * take xx and ? take z here.
        QVERIFY(!GMLikeMatch(QStringLiteral("axxbz\\"), pattern, 0));
        // The star added in front is not escaped and still works: it takes up "Prefix ", which
        // makes an ends-with search out of literal text.
        QVERIFY(GMLikeMatch(QStringLiteral("Prefix a*b?\\"), QStringLiteral("*") + pattern, 0));
    }
};

GM_TEST_MAIN(TestGMPredicate)
#include "TestGMPredicate.moc"
