/*
 * Checks which stored answer texts count as equal under given document separators and language
 * rules, without running a test session. A tester takes its separators from the document it is
 * made with and its language rules from a later call, so the tests follow that order: fixture
 * settings, tester, language, comparisons. The helper turns one text into a variant tree and
 * matches other texts against it. The last test runs that helper on two threads that share one
 * tester, which is set up before either starts.
 */
#include "TrainingTestMain.h"
#include "data/model/WordTestSupport.h"
#include "training/LernixSilentTester.h"

#include <QThread>
#include <memory>

namespace {

// Pairs (i, j), i < j, of texts that the double-word search would list as doubles.
QStringList doubles(const LernixSilentTester &tester, const QStringList &texts)
{
    QStringList pairs;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The tree is built once for text i and then matched against each later text. Starting j
        // at i + 1 keeps a pair from being listed twice or a text from being paired with itself.
        const LernixVariantTree tree = tester.fullGenericAnswerString(texts.at(i));
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (tester.isGenericString(tree, texts.at(j)))
                pairs.append(QStringLiteral("%1-%2").arg(i).arg(j));
        }
    }
    return pairs;
}

} // namespace

class TestLernixSilentTester : public QObject
{
    Q_OBJECT

private slots:
    void storedTextsSplitByTheDocument()
    {
        WordFixture fixture;
        // The separator settings have to be in place before the tester is made, because it copies
        // them at that moment.
        fixture.settings->setBool(true, kLXPrefsUseSynonymSeparator);
        fixture.settings->setString(QStringLiteral("/"), kLXPrefSynonymSeparator);
        LernixSilentTester tester(fixture.document);
        // Null stands for no language, so case, accents, punctuation and spaces are compared
        // strictly.
        tester.setLanguageSettings(nullptr);

        // The slash splits the stored text into dog and hound, so hound matches one of the parts.
        // The tree built from hound below has to reach the same verdict as this direct comparison.
        QVERIFY(tester.isStringEqualToSynonymOfString(QStringLiteral("hound"), QStringLiteral("dog/hound")));
        QVERIFY(tester.isString(QStringLiteral("hound"), QStringLiteral("dog/hound")));
        const LernixVariantTree tree = tester.fullGenericAnswerString(QStringLiteral("hound"));
        QVERIFY(tester.isGenericStringEqualToSynonymOfString(tree, QStringLiteral("dog/hound")));
        QVERIFY(!tester.isGenericStringEqualToSynonymOfString(tree, QStringLiteral("dog/cat")));
        // An empty text is no synonym of a text with a trailing separator.
        QVERIFY(!tester.isStringEqualToSynonymOfString(QString(), QStringLiteral("dog/")));
    }

    void withoutDocumentTextsMatchWhole()
    {
        // Without a document there are no separators, so the slash is an ordinary character and
        // the stored text has to match as a whole.
        LernixSilentTester tester;
        tester.setLanguageSettings(nullptr);
        QVERIFY(!tester.isStringEqualToSynonymOfString(QStringLiteral("hound"), QStringLiteral("dog/hound")));
        QVERIFY(!tester.isString(QStringLiteral("hound"), QStringLiteral("dog/hound")));
        QVERIFY(
            tester.isStringEqualToSynonymOfString(QStringLiteral("dog/hound"), QStringLiteral("dog/hound")));
        QVERIFY(tester.isString(QStringLiteral("dog/hound"), QStringLiteral("dog/hound")));
        // Comments are not cut off either.
        QVERIFY(!tester.isString(QStringLiteral("dog"), QStringLiteral("dog; pet")));
    }

    void settingsAreCopiedWhenMade()
    {
        WordFixture fixture;
        fixture.settings->setBool(true, kLXPrefsUseSynonymSeparator);
        fixture.settings->setBool(true, kLXPrefsUseCommentsSeparator);
        fixture.settings->setString(QStringLiteral(";"), kLXPrefCommentsSeparator);
        LernixSilentTester tester(fixture.document);
        tester.setLanguageSettings(nullptr);

        // Without a stored separator the section sign separates, and making the tester
        // stored none.
        QVERIFY(tester.isString(QStringLiteral("hound"), QStringLiteral("dog\u00A7hound")));
        QVERIFY(!fixture.settings->settingWithKey(kLXPrefSynonymSeparator));
        QVERIFY(tester.isString(QStringLiteral("dog"), QStringLiteral("dog; pet")));

        // Later changes of the document do not reach a tester that may be comparing elsewhere.
        fixture.settings->setBool(false, kLXPrefsUseCommentsSeparator);
        QVERIFY(tester.isString(QStringLiteral("dog"), QStringLiteral("dog; pet")));
        // A tester made after the change reads the new value: the semicolon no longer cuts, "dog;
        // pet" is compared whole, and dog fails.
        QVERIFY(!LernixSilentTester(fixture.document)
                     .isString(QStringLiteral("dog"), QStringLiteral("dog; pet")));
    }

    void noSettingsMakeEverythingMatter()
    {
        LernixSilentTester tester;
        tester.setLanguageSettings(nullptr);
        // The four pairs differ in one respect each, in turn case, accent, punctuation and
        // spacing, so a failing line names the rule that has loosened.
        QVERIFY(!tester.isString(QStringLiteral("Hund"), QStringLiteral("hund")));
        QVERIFY(!tester.isString(QStringLiteral("\u00E9cole"), QStringLiteral("ecole")));
        QVERIFY(!tester.isString(QStringLiteral("Hund!"), QStringLiteral("Hund")));
        QVERIFY(!tester.isString(QStringLiteral("ice cream"), QStringLiteral("icecream")));
        // What no setting governs still holds.
        QVERIFY(tester.isString(QStringLiteral("12 \u20AC"), QStringLiteral("12")));
        // The part in brackets is dropped even with neither a document nor a language.
        QVERIFY(tester.isString(QStringLiteral("Hund"), QStringLiteral("Hund (m)")));
    }

    void languageByName()
    {
        WordFixture fixture;
        GMLanguage *german = GMLanguage::insertNewObjectInContext(fixture.stack.ctx());
        german->setName(QStringLiteral("Deutsch"));
        german->setCaseSensitive(false);
        german->setAccentSensitive(false);
        german->setPunctuationSensitive(true);
        german->setSpaceSensitive(true);
        german->setFacultativeDeterminents(QStringLiteral("der, die, das"));

        LernixSilentTester tester;
        // Set to 1 first, so that the check below shows setLanguage putting the direction back to
        // 0.
        tester.setDirection(1);
        tester.setLanguage(QStringLiteral("Deutsch"), fixture.stack.ctx());
        QCOMPARE(tester.direction(), 0);
        // "die" is dropped as a facultative determinent and the umlaut is ignored, which leaves
        // Hute on both sides. The next line adds only an exclamation mark and fails, since
        // punctuation still counts here.
        QVERIFY(tester.isString(QStringLiteral("H\u00FCte"), QStringLiteral("die Hute")));
        QVERIFY(!tester.isString(QStringLiteral("Hute!"), QStringLiteral("die Hute")));

        // A name the library does not know loads no language: everything matters.
        tester.setLanguage(QStringLiteral("Klingonisch"), fixture.stack.ctx());
        // This pair matched above. It fails now because the rules of the language loaded before
        // must not linger after a failed lookup.
        QVERIFY(!tester.isString(QStringLiteral("H\u00FCte"), QStringLiteral("die Hute")));
        QVERIFY(!tester.isString(QStringLiteral("hute"), QStringLiteral("Hute")));
    }

    void doubleWordSearchOnWorkerThreads()
    {
        WordFixture fixture;
        fixture.settings->setBool(true, kLXPrefsUseCommentsSeparator);
        fixture.settings->setString(QStringLiteral(";"), kLXPrefCommentsSeparator);
        LernixComparisonSettings german;
        german.caseSensitive = false;
        german.accentSensitive = false;
        german.punctuationSensitive = false;
        german.determinents = {QStringLiteral("der"), QStringLiteral("die"), QStringLiteral("das")};
        // Made and set up on the main thread, as the search does before it starts.
        LernixSilentTester tester(fixture.document);
        tester.setLanguageSettings(german);

        const QStringList texts{QStringLiteral("der Hund"), QStringLiteral("Hund (m)"),
                                QStringLiteral("Katze"),    QStringLiteral("die Katze; Tier"),
                                QStringLiteral("Maus"),     QStringLiteral("M\u00E4use")};
        // "der Hund" loses its article and "Hund (m)" its bracket, giving 0-1; "die Katze; Tier"
        // is cut at the semicolon and loses its article, giving 2-3. Without accents "Mäuse" is
        // still one letter longer than "Maus", so 4-5 is absent.
        const QStringList expected{QStringLiteral("0-1"), QStringLiteral("2-3")};

        QStringList first;
        QStringList second;
        // Both lambdas capture by reference: they read the same tester and texts, while each
        // writes to a list of its own, so no lock is needed.
        std::unique_ptr<QThread> one(QThread::create([&] { first = doubles(tester, texts); }));
        std::unique_ptr<QThread> two(QThread::create([&] { second = doubles(tester, texts); }));
        one->start();
        two->start();
        // The lists are read only after both waits have succeeded, since a thread may be writing
        // to its list until then.
        QVERIFY(one->wait(QDeadlineTimer(30000)));
        QVERIFY(two->wait(QDeadlineTimer(30000)));
        QCOMPARE(first, expected);
        QCOMPARE(second, expected);
    }
};

// The Q_OBJECT class is declared in a .cpp, so the output of moc is included after it, where the
// class is already known.
GM_TRAINING_TEST_MAIN(TestLernixSilentTester)
#include "TestLernixSilentTester.moc"
