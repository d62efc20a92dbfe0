/*
 * Puts typed and expected texts through LernixAnswerComparator and checks which differences it
 * forgives. Small builders turn the names in the table columns into language settings and document
 * separators, and comparator() joins the two for direction 0. Rows in which no synonym is split
 * are checked again through a variant tree made from the typed text, on this thread and on a
 * worker. The other tests look at the parts on their own: the settings of each direction, loading
 * them from a language, the normalised text, the tree, the single passes and the hints.
 */
#include "TrainingTestMain.h"
#include "languages/GMLanguageData.h"
#include "training/LernixAnswerComparator.h"

#include <QThread>
#include <memory>

namespace {

QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Languages by how their answers are compared.
LernixComparisonSettings language(const QString &name)
{
    // The defaults make every property matter, and each name loosens them a step further: "strict"
    // nothing, "case only" the case, "loose" also accents and punctuation. German, Greek and
    // Arabic are "loose" with articles added.
    LernixComparisonSettings settings;
    if (name == QLatin1String("strict"))
        return settings;
    settings.caseSensitive = false;
    if (name == QLatin1String("case only"))
        return settings;
    if (name == QLatin1String("spaces")) {
        // Case was already switched off above, so the settings start afresh; otherwise this
        // language would ignore case along with spaces.
        settings = {};
        settings.spaceSensitive = false;
        return settings;
    }
    // Reached by "loose" and the three languages with articles. Spaces still matter to all of
    // them. A name that fits no branch stops at the assertion in a debug build.
    settings.accentSensitive = false;
    settings.punctuationSensitive = false;
    if (name == QLatin1String("German"))
        settings.determinents = {QStringLiteral("der"), QStringLiteral("die"), QStringLiteral("das")};
    else if (name == QLatin1String("Greek"))
        settings.determinents = {QStringLiteral("ο"), QStringLiteral("η"), QStringLiteral("το")};
    else if (name == QLatin1String("Arabic"))
        settings.determinents = {QStringLiteral("ال")};
    else
        Q_ASSERT(name == QLatin1String("loose"));
    return settings;
}

// A document's separators: synonyms at "/", comments after ";".
LernixTesterSettings document(const QString &name)
{
    // Both separators are filled in whatever the name, and the two flags decide whether they
    // count. Under "none" a "/" or ";" is therefore ordinary text.
    LernixTesterSettings settings;
    settings.synonymSeparator = QStringLiteral("/");
    settings.commentsSeparator = QStringLiteral(";");
    settings.useSynonymSeparator = name == QLatin1String("synonyms") || name == QLatin1String("both");
    settings.useCommentsSeparator = name == QLatin1String("comments") || name == QLatin1String("both");
    return settings;
}

// The language is stored for direction 0, which is the one a new comparator uses, so the tests
// need not choose a direction.
LernixAnswerComparator comparator(const QString &languageName, const QString &documentName)
{
    LernixAnswerComparator result(document(documentName));
    result.setLanguageSettings(language(languageName), 0);
    return result;
}

} // namespace

class TestLernixAnswerComparator : public QObject
{
    Q_OBJECT

private slots:
    void isAnswer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("right");

        auto row = [](const char *name, const char *languageName, const char *documentName,
                      const QString &typed, const QString &expected, bool right) {
            QTest::newRow(name) << QString::fromLatin1(languageName) << QString::fromLatin1(documentName)
                                << typed << expected << right;
        };

        // Normalisation: every comparison sees through these.
        row("doubled, leading spaces and ellipsis", "strict", "none", u"  der  Hund\u2026 "_qs,
            u"der Hund..."_qs, true);
        // A no-break space is turned into a plain one before anything is compared, so even the
        // strict language accepts it.
        row("no-break space", "strict", "none", u"der\u00A0Hund"_qs, u"der Hund"_qs, true);
        row("tabs at the ends", "strict", "none", u"\tHund\t"_qs, u"Hund"_qs, true);
        // Tabs are dropped at the ends only. One inside a text stays a tab and differs from a
        // space, unless the language ignores spaces, as in the next row.
        row("tab inside is not a space", "strict", "none", u"der\tHund"_qs, u"der Hund"_qs, false);
        row("tab inside, spaces do not matter", "spaces", "none", u"der\tHund"_qs, u"der Hund"_qs, true);
        // The letter and its combining accent are composed into one character first, so the way a
        // keyboard produced the accent makes no difference.
        row("decomposed equals precomposed", "strict", "none", u"e\u0301cole"_qs, u"\u00E9cole"_qs, true);
        row("decomposed accent still matters", "strict", "none", u"e\u0301cole"_qs, u"ecole"_qs, false);
        row("decomposed accent levelled", "loose", "none", u"e\u0301cole"_qs, u"ecole"_qs, true);
        // The table levels the letter with the dot; the acute left over is composed and levelled next.
        row("two accents levelled one after the other", "loose", "none", u"e\u0323\u0301"_qs, u"e"_qs, true);

        // Case, accents, punctuation, symbols and spaces as the language allows.
        row("case matters", "strict", "none", u"Hund"_qs, u"hund"_qs, false);
        // Two allowances are needed at once: the capitals and the accent. With "case only" the
        // accent remains and the next row fails.
        row("upper-case accented, all off", "loose", "none", u"\u00C9COLE"_qs, u"ecole"_qs, true);
        row("upper-case accented, accents matter", "case only", "none", u"\u00C9COLE"_qs, u"ecole"_qs, false);
        row("upper-case accented, same accent", "case only", "none", u"\u00C9COLE"_qs, u"\u00E9cole"_qs,
            true);
        row("punctuation matters", "strict", "none", u"Hallo!"_qs, u"Hallo"_qs, false);
        row("punctuation off", "loose", "none", u"Hello, world!"_qs, u"hello world"_qs, true);
        // Currency signs are removed even under the strict language, and the space left at the end
        // does not count.
        row("currency sign", "strict", "none", u"12 \u20AC"_qs, u"12"_qs, true);
        // Taking out the plus sign leaves two spaces in a row, which must count as one.
        row("maths sign between words", "strict", "none", u"a + b"_qs, u"a b"_qs, true);
        // This character takes two UTF-16 units, and both have to go; half of it left behind would
        // make the texts differ.
        row("emoji outside the basic plane", "strict", "none", u"Hund \U0001F415"_qs, u"Hund"_qs, true);
        row("spaces matter", "strict", "none", u"ice cream"_qs, u"icecream"_qs, false);
        row("spaces off", "spaces", "none", u"ice cream"_qs, u"icecream"_qs, true);

        // Parentheses, optional words and comments.
        row("gender mark on the expected side", "strict", "none", u"Hund"_qs, u"Hund (m)"_qs, true);
        // Bracketed parts are optional in what the user types as well as in the stored text.
        row("gender mark on the typed side", "strict", "none", u"Hund (m)"_qs, u"Hund"_qs, true);
        row("gender mark without space", "strict", "none", u"Hund(m)"_qs, u"Hund"_qs, true);
        row("article left out", "German", "none", u"Hund"_qs, u"der Hund"_qs, true);
        row("article added", "German", "none", u"der Hund"_qs, u"Hund"_qs, true);
        row("article in capitals", "German", "none", u"Hund"_qs, u"Der Hund"_qs, true);
        row("article all in capitals", "German", "none", u"DER HUND"_qs, u"Hund"_qs, true);
        // Each side loses its own article, so "Katze" meets "Katze" and the wrong article is
        // accepted.
        row("articles optional on both sides", "German", "none", u"das Katze"_qs, u"die Katze"_qs, true);
        // A text that is nothing but an article keeps it. If both were removed, "der" and "die"
        // would be two empty texts and equal.
        row("a lone article stays", "German", "none", u"der"_qs, u"die"_qs, false);
        // The typed text needs its accent and case levelled, the stored one loses its article and
        // its bracket. Neither side alone gets as far as "hauser".
        row("passes combine on both sides", "German", "none", u"H\u00E4user"_qs, u"die Hauser (pl)"_qs, true);
        row("comment after the separator", "strict", "comments", u"Hund"_qs, u"Hund; animal"_qs, true);
        row("typed comment", "strict", "comments", u"Hund; dog"_qs, u"Hund"_qs, true);
        row("comments off", "strict", "none", u"Hund"_qs, u"Hund; animal"_qs, false);

        // Synonyms.
        row("one of three synonyms", "strict", "synonyms", u"hound"_qs, u"dog/hound/cur"_qs, true);
        // Each typed synonym has to be among the stored ones, but not all of the stored ones are
        // needed. In the next row "cat" is not stored, so the right "dog" does not help.
        row("two of three synonyms", "strict", "synonyms", u"dog/cur"_qs, u"dog/hound/cur"_qs, true);
        row("a right and a wrong synonym", "strict", "synonyms", u"dog/cat"_qs, u"dog/hound/cur"_qs, false);
        // Split at the slash, neither "dog" nor "cat" is "dogcat". Compared whole, the slash goes
        // as punctuation and both read "dogcat".
        row("whole texts equal where synonyms do not", "loose", "synonyms", u"dog/cat"_qs, u"dogcat"_qs,
            true);
        row("separators off: one synonym is not enough", "strict", "none", u"hound"_qs, u"dog/hound/cur"_qs,
            false);
        row("separators off: the whole text", "strict", "none", u"dog/hound/cur"_qs, u"dog/hound/cur"_qs,
            true);
        // The slash inside the brackets does not split, so the synonyms are "to go (away/off)" and
        // "to leave", and the first also counts as "to go". For the same reason "off" is no
        // synonym in the next row.
        row("separator inside brackets", "strict", "synonyms", u"to go"_qs, u"to go (away/off)/to leave"_qs,
            true);
        row("bracketed alternative alone", "strict", "synonyms", u"off"_qs, u"to go (away/off)/to leave"_qs,
            false);
        // Each synonym has a comment of its own: split at the slash first, the text leaves "dog"
        // and "hound". Cutting at the first semicolon would lose "hound".
        row("synonyms and comments", "loose", "both", u"Hound"_qs, u"dog; pet/hound; hunting"_qs, true);

        // Empty answers and empty synonyms.
        row("empty against a trailing separator", "strict", "synonyms", u""_qs, u"car/"_qs, false);
        row("empty against a trailing comment separator", "strict", "comments", u""_qs, u"car;"_qs, false);
        // Without its bracket the stored text would be empty, yet typing nothing is not accepted
        // for it. An empty answer is right only where the stored text is empty too.
        row("empty against a parenthesised part", "strict", "none", u""_qs, u"(m)"_qs, false);
        row("empty against a text", "strict", "synonyms", u""_qs, u"car"_qs, false);
        row("empty against empty", "strict", "synonyms", u""_qs, u""_qs, true);
        row("spaces against empty", "strict", "synonyms", u"   "_qs, u""_qs, true);
        row("separator alone", "strict", "synonyms", u"/"_qs, u"car/"_qs, false);
        // The empty synonym after the typed slash is ignored, and "car" decides.
        row("typed trailing separator", "strict", "synonyms", u"car/"_qs, u"car"_qs, true);
        row("punctuation against a trailing separator", "loose", "synonyms", u"?"_qs, u"car/"_qs, false);
        // Expected synonyms all empty: the whole texts decide.
        row("punctuation against empty, punctuation off", "loose", "synonyms", u"!"_qs, u""_qs, true);
        // The strict language keeps the exclamation mark, so the typed text is not empty.
        row("punctuation against empty, punctuation matters", "strict", "synonyms", u"!"_qs, u""_qs, false);
        // Both texts consist of punctuation alone and become empty when compared whole, so they
        // are equal.
        row("punctuation against separators alone", "loose", "synonyms", u"!"_qs, u"/"_qs, true);
        row("a word against separators alone", "loose", "synonyms", u"car"_qs, u"/"_qs, false);

        // Cyrillic.
        row("Cyrillic accent off", "loose", "none", u"\u0401\u043B\u043A\u0430"_qs,
            u"\u0435\u043B\u043A\u0430"_qs, true);
        row("Cyrillic accent matters", "case only", "none", u"\u0401\u043B\u043A\u0430"_qs,
            u"\u0435\u043B\u043A\u0430"_qs, false);
        row("Cyrillic case off", "case only", "none", u"МОСКВА"_qs, u"москва"_qs, true);
        row("Cyrillic case matters", "strict", "none", u"МОСКВА"_qs, u"москва"_qs, false);
        row("Cyrillic synonym", "strict", "synonyms", u"дом"_qs, u"здание/дом"_qs, true);

        // Greek.
        row("Greek tonos and case off", "loose", "none", u"ΚΑΛΗΜΕΡΑ"_qs, u"καλημέρα"_qs, true);
        row("Greek tonos matters", "case only", "none", u"ΚΑΛΗΜΕΡΑ"_qs, u"καλημέρα"_qs, false);
        // A capital sigma has two small forms. At the end of a word it has to become the final
        // one, or "καλός" would not be met.
        row("Greek final sigma in capitals", "loose", "none", u"ΚΑΛΟΣ ΔΡΟΜΟΣ"_qs, u"καλός δρόμος"_qs, true);
        row("Greek initial sigma in capitals", "loose", "none", u"ΣΟΦΙΑ"_qs, u"σοφία"_qs, true);
        // The capitals become "οδος" with the final sigma, while the stored text ends in the
        // ordinary one, and the two count as different letters.
        row("Greek capital sigma at the end is the final one", "case only", "none", u"ΟΔΟΣ"_qs, u"οδοσ"_qs,
            false);
        row("Greek article", "Greek", "none", u"σπίτι"_qs, u"το σπίτι"_qs, true);
        // Unicode treats this sign as equivalent to the semicolon, so normalising makes them the
        // same even under the strict language.
        row("Greek question mark is the semicolon", "strict", "none", u"τι\u037E"_qs, u"τι;"_qs, true);

        // Chinese and Japanese.
        row("ideographic spaces at the ends", "strict", "none", u"\u3000東京\u3000"_qs, u"東京"_qs, true);
        row("ideographic full stop matters", "strict", "none", u"東京。"_qs, u"東京"_qs, false);
        row("ideographic full stop off", "loose", "none", u"東京。"_qs, u"東京"_qs, true);
        row("star symbol", "strict", "none", u"東京★"_qs, u"東京"_qs, true);
        // The voicing mark of a kana is treated like an accent: ignored by "loose", significant
        // under "case only".
        row("voiced kana, accents off", "loose", "none", u"が"_qs, u"か"_qs, true);
        row("voiced kana, accents matter", "case only", "none", u"が"_qs, u"か"_qs, false);
        row("Chinese synonym", "strict", "synonyms", u"您好"_qs, u"你好/您好"_qs, true);
        row("Chinese reading in parentheses", "strict", "none", u"书"_qs, u"书 (shū)"_qs, true);

        // Arabic.
        row("Arabic madda off", "loose", "none", u"\u0622\u0645\u0646"_qs, u"\u0627\u0645\u0646"_qs, true);
        row("Arabic madda matters", "case only", "none", u"\u0622\u0645\u0646"_qs, u"\u0627\u0645\u0646"_qs,
            false);
        row("Arabic question mark off", "loose", "none", u"ماذا؟"_qs, u"ماذا"_qs, true);
        row("Arabic question mark matters", "strict", "none", u"ماذا؟"_qs, u"ماذا"_qs, false);
        // The article is written together with its noun. Only an article standing as a word of its
        // own is optional, so the stored text keeps it.
        row("Arabic joined article is part of the word", "Arabic", "none", u"كتاب"_qs, u"الكتاب"_qs, false);
        row("Arabic synonym", "strict", "synonyms", u"بيت"_qs, u"منزل/بيت"_qs, true);

        // Long lists of synonyms: the last is levelled like the first.
        QStringList dogs;
        QStringList words;
        // The numbers run from 0 to 39. "Wort39" is right only if the last synonym loses its
        // article, accent and bracket as well; "Wort40" must fail although it begins like "der
        // Wört4 (m)" once that is levelled.
        for (int i = 0; i < 40; ++i) {
            dogs << QStringLiteral("Hund%1").arg(i);
            words << QStringLiteral("der Wört%1 (m)").arg(i);
        }
        row("case of the 40th synonym", "case only", "synonyms", u"hund39"_qs, dogs.join(u'/'), true);
        row("article and accent of the 40th synonym", "German", "synonyms", u"Wort39"_qs, words.join(u'/'),
            true);
        row("no such synonym among 40", "German", "synonyms", u"Wort40"_qs, words.join(u'/'), false);
    }

    void isAnswer()
    {
        QFETCH(QString, language);
        QFETCH(QString, document);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(bool, right);

        // The table names the settings, so a comparator is built afresh for every row.
        const LernixAnswerComparator tester = comparator(language, document);
        QCOMPARE(tester.isAnswer(typed, expected), right);

        // Where no synonym is split, a tree made once of the typed text finds the same.
        if (document != QLatin1String("synonyms") && document != QLatin1String("both") &&
            !LernixAnswerComparator::genericAnswerString(typed).isEmpty()) {
            QCOMPARE(tester.isAnswerString(typed, expected), right);
            // Same question by way of the tree: the variants of the typed text are made first, and
            // the stored text is then looked for among them.
            QCOMPARE(tester.isGenericString(tester.fullGenericAnswerString(typed), expected), right);

            // The double-word search compares so on a thread of its own.
            bool onWorker = !right;
            // The result starts as the opposite of what is expected, so a worker that never wrote
            // it would fail the row. It is read only after wait has returned.
            std::unique_ptr<QThread> worker(QThread::create(
                [&] { onWorker = tester.isGenericString(tester.fullGenericAnswerString(typed), expected); }));
            worker->start();
            QVERIFY(worker->wait(QDeadlineTimer(30000)));
            QCOMPARE(onWorker, right);
        }
    }

    void directionsHaveTheirOwnSettings()
    {
        LernixAnswerComparator tester;
        tester.setLanguageSettings(language(QStringLiteral("strict")), 0);
        // Direction 1 forgives case and direction 0 does not, so the same pair of texts shows
        // which one is in use.
        tester.setLanguageSettings(language(QStringLiteral("loose")), 1);
        QVERIFY(!tester.isAnswer(QStringLiteral("HUND"), QStringLiteral("hund")));
        tester.setDirection(1);
        QVERIFY(tester.isAnswer(QStringLiteral("HUND"), QStringLiteral("hund")));
        // A direction that does not exist changes nothing.
        tester.setLanguageSettings(language(QStringLiteral("strict")), 2);
        // The strict settings were offered for direction 2; direction 1 is still chosen and still
        // ignores case.
        QVERIFY(tester.isAnswer(QStringLiteral("HUND"), QStringLiteral("hund")));
    }

    void languageSettings()
    {
        GMLanguageData german;
        german.setCaseSensitive(false);
        german.setAccentSensitive(true);
        german.setPunctuationSensitive(false);
        german.setSpaceSensitive(true);
        // The words are separated by commas, and the spaces and the tab around them are trimmed: "
        // der " is loaded as "der".
        german.setFacultativeDeterminents(QStringLiteral(" der ,die,\tdas"));

        LernixAnswerComparator tester;
        tester.setLanguageSettings(&german, 0);
        const LernixComparisonSettings &loaded = tester.comparisonSettings(0);
        QVERIFY(!loaded.caseSensitive);
        QVERIFY(loaded.accentSensitive);
        QVERIFY(!loaded.punctuationSensitive);
        QVERIFY(loaded.spaceSensitive);
        QCOMPARE(loaded.determinents, QStringList({"der", "die", "das"}));
        // Needs three of the loaded settings together: case and punctuation ignored, and "der"
        // optional.
        QVERIFY(tester.isAnswer(QStringLiteral("Hund!"), QStringLiteral("der hund")));

        // Without a language every property matters again.
        tester.setLanguageSettings(nullptr, 0);
        // Passing no language puts back the defaults, which also removes the articles, so the same
        // answer is now wrong.
        QVERIFY(tester.comparisonSettings(0) == LernixComparisonSettings());
        QVERIFY(!tester.isAnswer(QStringLiteral("Hund!"), QStringLiteral("der hund")));

        // An empty list gives one empty word, which removes nothing.
        german.setFacultativeDeterminents(QStringLiteral(""));
        tester.setLanguageSettings(&german, 0);
        QCOMPARE(tester.comparisonSettings(0).determinents, QStringList({""}));
        // Case is still ignored for this language, and nothing else differs between the two texts.
        QVERIFY(tester.isAnswer(QStringLiteral("der Hund"), QStringLiteral("der hund")));
    }

    void genericAnswerString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised");

        // A null text comes back as an empty one that is not null, as the last check of the test
        // demands for every row.
        QTest::newRow("null") << QString() << u""_qs;
        QTest::newRow("runs of spaces") << u"  a   b  "_qs << u"a b"_qs;
        QTest::newRow("tabs inside stay") << u"a\t\tb"_qs << u"a\t\tb"_qs;
        QTest::newRow("no-break space joins a run") << u"a \u00A0 b"_qs << u"a b"_qs;
        QTest::newRow("ellipsis") << u"wait\u2026"_qs << u"wait..."_qs;
        QTest::newRow("composed") << u"A\u030A"_qs << u"\u00C5"_qs;
        // Spaces and tabs are taken from the ends, a line break is not.
        QTest::newRow("line break is not trimmed") << u"a\n"_qs << u"a\n"_qs;
        QTest::newRow("jamo composed") << u"\u1100\u1161\u11A8"_qs << u"\uAC01"_qs;
        // Canonical order puts the dot below before the acute. The dot then joins the letter, and
        // the acute stays separate because no single character has both marks on an "e".
        QTest::newRow("marks reordered") << u"e\u0301\u0323"_qs << u"\u1EB9\u0301"_qs;
        // 250000 characters come down to 150000 in this row. The two after it have no space
        // anywhere, so nothing divides the text into words.
        QTest::newRow("long, composed")
            << repeated(u"e\u0301 A\u030A"_qs, 50000) << repeated(u"\u00E9 \u00C5"_qs, 50000);
        QTest::newRow("long, no spaces")
            << repeated(u"\u304B\u3099"_qs, 100000) << repeated(u"\u304C"_qs, 100000);
        QTest::newRow("long, jamo") << repeated(u"\u1100\u1161\u11A8"_qs, 100000)
                                    << repeated(u"\uAC01"_qs, 100000);
    }

    void genericAnswerString()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalised);
        const QString result = LernixAnswerComparator::genericAnswerString(text);
        QCOMPARE(result, normalised);
        QVERIFY(!result.isNull());
    }

    void variantTree()
    {
        const LernixAnswerComparator tester = comparator(QStringLiteral("German"), QStringLiteral("none"));
        // The root holds the normalised text, and each list below it follows another order of
        // levelling. If punctuation goes first, the brackets vanish but their "m" stays, giving
        // "der hund m" and "hund m". If the bracketed part and the article go first, "Hund" is
        // left and then "hund".
        const LernixVariantTree tree = tester.fullGenericAnswerString(QStringLiteral(" Der  Hund (m)"));
        const QString dump = u"[\"Der Hund (m)\", [\"der hund m\", \"hund m\"], [\"Hund\", \"hund\"]]"_qs;
        QCOMPARE(tree.debugDump(), dump);
        // No pass changes this word, so the tree has a single text and no branches.
        QVERIFY(tester.fullGenericAnswerString(QStringLiteral("hund")).isLeaf());

        // One tree against many stored texts.
        QVERIFY(tester.isGenericString(tree, QStringLiteral("HUND")));
        // The stored text is levelled too: without "das" and "(n)" it is "Hund", which the tree
        // contains.
        QVERIFY(tester.isGenericString(tree, QStringLiteral("das Hund (n)")));
        QVERIFY(!tester.isGenericString(tree, QStringLiteral("Katze")));
        // A tree without any text matches nothing, and a null stored text is matched by no tree.
        QVERIFY(!tester.isGenericString(LernixVariantTree(), QStringLiteral("Hund")));
        QVERIFY(!tester.isGenericString(tree, QString()));

        // A stored text whose synonyms are all empty is compared whole, as the typed answer is.
        const LernixAnswerComparator loose = comparator(QStringLiteral("loose"), QStringLiteral("synonyms"));
        // The exclamation mark goes as punctuation, so an empty text meets an empty stored one. A
        // real word does not become empty and fails against the lone separator.
        QVERIFY(loose.isGenericStringEqualToWord(loose.fullGenericAnswerString(QStringLiteral("!")), u""_qs));
        QVERIFY(
            !loose.isGenericStringEqualToWord(loose.fullGenericAnswerString(QStringLiteral("car")), u"/"_qs));
    }

    void passes()
    {
        const LernixAnswerComparator tester =
            comparator(QStringLiteral("German"), QStringLiteral("comments"));
        // Pass 0 levels case, punctuation and symbols but keeps the article. Removing the euro
        // sign leaves the space before it at the end.
        QCOMPARE(tester.genericAnswerString(QStringLiteral("Die Straße, 5 \u20AC"), 0),
                 QStringLiteral("die straße 5 "));
        // Pass 1 takes away the comment, the bracketed part and the article and keeps the
        // capitals. The space that stood before the bracket remains.
        QCOMPARE(tester.genericAnswerString(QStringLiteral("die Straße (f); road"), 1),
                 QStringLiteral("Straße "));
        // There is no pass 2, so the text comes back as it was.
        QCOMPARE(tester.genericAnswerString(QStringLiteral("die Straße"), 2), QStringLiteral("die Straße"));
    }

    void hint_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("correct");
        QTest::addColumn<QString>("hint");

        // A hint is the part of the correct answer already reached plus one more character, so
        // with nothing typed it is the first letter.
        QTest::newRow("nothing typed") << u""_qs << u"dog"_qs << u"d"_qs;
        QTest::newRow("first letter typed") << u"d"_qs << u"dog"_qs << u"do"_qs;
        // The letters are taken from the correct answer, so typed capitals are replaced by "do"
        // before the "g" is added.
        QTest::newRow("case does not count") << u"DO"_qs << u"dog"_qs << u"dog"_qs;
        // Only "d" agrees. The wrong letter is dropped and replaced by the next right one.
        QTest::newRow("wrong letter") << u"dx"_qs << u"dog"_qs << u"do"_qs;
        QTest::newRow("all typed") << u"dog"_qs << u"dog"_qs << u"dog"_qs;
        // A space alone would tell the user nothing, so it is added together with the letter after
        // it.
        QTest::newRow("space skipped") << u"ice"_qs << u"ice cream"_qs << u"ice c"_qs;
        // With nothing typed, each synonym offers its first letter, joined by the separator.
        QTest::newRow("each synonym") << u""_qs << u"dog/hound"_qs << u"d/h"_qs;
        // "do" fits "dog", which grows to three letters. "hound" would give only "h", and such
        // single letters are left out once another synonym has a longer hint.
        QTest::newRow("single letters dropped") << u"do"_qs << u"dog/hound"_qs << u"dog"_qs;
        // Each typed synonym grows on its own: "dog" is complete and "h" becomes "ho".
        QTest::newRow("two typed synonyms") << u"dog/h"_qs << u"dog/hound"_qs << u"dog/ho"_qs;
        // An empty synonym adds neither a letter nor a separator.
        QTest::newRow("no hint at an empty synonym") << u""_qs << u"dog/"_qs << u"d"_qs;
        // The combining accent belongs to its letter, so one step gives two code units here.
        QTest::newRow("letter with its mark") << u""_qs << u"e\u0301cole"_qs << u"e\u0301"_qs;
        // This character is a surrogate pair; cutting after one code unit would show half a
        // character.
        QTest::newRow("outside the basic plane") << u""_qs << u"\U0002000Bx"_qs << u"\U0002000B"_qs;
        QTest::newRow("Cyrillic") << u"мо"_qs << u"Москва"_qs << u"Мос"_qs;
        // Capitals without an accent match, and the hint is again written with the small letters
        // of the correct answer.
        QTest::newRow("Greek") << u"ΚΑΛ"_qs << u"καλημέρα"_qs << u"καλη"_qs;
        QTest::newRow("Chinese") << u"東"_qs << u"東京"_qs << u"東京"_qs;
        QTest::newRow("Arabic") << u"ك"_qs << u"كتاب"_qs << u"كت"_qs;
    }

    void hint()
    {
        QFETCH(QString, typed);
        QFETCH(QString, correct);
        QFETCH(QString, hint);
        const LernixAnswerComparator tester =
            comparator(QStringLiteral("strict"), QStringLiteral("synonyms"));
        QCOMPARE(tester.hintForAnswer(typed, correct), hint);
    }

    void hintGrowsOneCharacterAPress()
    {
        const LernixAnswerComparator tester = comparator(QStringLiteral("strict"), QStringLiteral("none"));
        QString field;
        QStringList shown;
        for (int press = 0; press < 4; ++press) {
            // Each hint becomes the next typed text, as when the user presses the button again.
            // The third press goes from "la" to "la m", passing over the space.
            field = tester.hintForAnswer(field, QStringLiteral("la mer"));
            shown.append(field);
        }
        QCOMPARE(shown, QStringList({"l", "la", "la m", "la me"}));
    }
};

GM_TRAINING_TEST_MAIN(TestLernixAnswerComparator)
#include "TestLernixAnswerComparator.moc"
