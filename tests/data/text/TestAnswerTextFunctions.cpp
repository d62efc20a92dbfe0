/*
 * Pins down the text functions used on answers: splitting into synonyms, deleting words,
 * parentheses and characters, trimming, and naming copies. Nearly all of it is table-driven, with
 * each row giving an input and its exact result, odd spacing included. Several functions come in
 * two forms, one changing its argument and one returning a new string. Synonyms are tested through
 * FakeSettings, which supplies the switch and the separator, and the scanning functions are also
 * called directly on a GMScanner.
 */
#include "GMTestMain.h"
#include "text/AnswerTextFunctions.h"

#include <QVariantMap>

namespace {

// Answers as the document settings do: a text default is stored when the key holds no text.
class FakeSettings
{
public:
    QVariantMap values;

    bool boolForKey(const QString &key) const { return values.value(key).toBool(); }
    // Not const, because a default that gets used is written back into values. A null default
    // gives a null string and stores nothing.
    QString stringForKey(const QString &key, const QString &defaultValue)
    {
        const QVariant value = values.value(key);
        // Asks for the stored type and does not convert: toString() would turn the number 3 into
        // "3" and make it the separator.
        if (value.typeId() == QMetaType::QString)
            return value.toString();
        if (defaultValue.isNull())
            return {};
        values.insert(key, defaultValue);
        return defaultValue;
    }
};

} // namespace

class TestAnswerTextFunctions : public QObject
{
    Q_OBJECT

private slots:
    // The text is split at separators that stand outside brackets. Pieces are not trimmed in
    // general, but white space that follows a bracketed part is lost.
    void synonyms_data()
    {
        QTest::addColumn<bool>("useSeparator");
        QTest::addColumn<QVariant>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        const QVariant slash = QStringLiteral("/");
        const QVariant none;
        QTest::newRow("switched off") << false << slash << "a/b" << QStringList{"a/b"};
        QTest::newRow("two") << true << slash << "a/b" << QStringList{"a", "b"};
        QTest::newRow("trailing separator") << true << slash << "a/" << QStringList{"a", ""};
        QTest::newRow("no separator in text") << true << slash << "a" << QStringList{"a"};
        QTest::newRow("empty pieces kept") << true << slash << "/a//b" << QStringList{"", "a", "", "b"};
        QTest::newRow("inside brackets")
            << true << slash << "to go (away/off)/to leave" << QStringList{"to go (away/off)", "to leave"};
        // Unlike "a/" above, a separator that ends the text right after a bracketed part leaves no
        // empty last piece.
        QTest::newRow("brackets and trailing separator") << true << slash << "x (y)/" << QStringList{"x (y)"};
        // The space after the closing bracket is skipped before the next scan and not put back, so
        // "(a)" and "b" run together.
        QTest::newRow("skipped white space dropped")
            << true << slash << "(a) b/c" << QStringList{"(a)b", "c"};
        // The space before "{" belongs to the plain text "a " and stays; the one between the two
        // groups is dropped.
        QTest::newRow("curly and square")
            << true << slash << "a {b/c} [d/e]/f" << QStringList{"a {b/c}[d/e]", "f"};
        // One nested group per level: text after it ends the group's turn.
        QTest::newRow("after nested group")
            << true << slash << "a {b (c/d) e/f}/g" << QStringList{"a {b (c/d)e", "f}", "g"};
        // With no closing bracket the group runs to the end of the text, so both slashes in it are
        // protected.
        QTest::newRow("unclosed bracket takes the rest")
            << true << slash << "a (b/c/d" << QStringList{"a (b/c/d"};
        QTest::newRow("close bracket alone is text") << true << slash << "a)/b" << QStringList{"a)", "b"};
        QTest::newRow("default section sign") << true << none << "a\u00A7b" << QStringList{"a", "b"};
        // The stored 3 is no text, so the section sign applies as the default, and the slash in
        // "b/c" is ordinary text.
        QTest::newRow("number counts as no separator text")
            << true << QVariant(3) << "a\u00A7b/c" << QStringList{"a", "b/c"};
        QTest::newRow("empty separator")
            << true << QVariant(QStringLiteral("")) << "a/b" << QStringList{"a/b"};
        QTest::newRow("two-character separator") << true << QVariant(QStringLiteral("//")) << "a//b (c//d)//e"
                                                 << QStringList{"a", "b (c//d)", "e"};
        QTest::newRow("russian") << true << QVariant(QStringLiteral(";")) << "идти (прочь;вон);уходить"
                                 << QStringList{"идти (прочь;вон)", "уходить"};
        QTest::newRow("greek") << true << slash << "πάω/φεύγω" << QStringList{"πάω", "φεύγω"};
        QTest::newRow("arabic") << true << slash << "ذهب (إلى/من)/غادر"
                                << QStringList{"ذهب (إلى/من)", "غادر"};
        // The brackets here are ASCII and protect the inner separator; the next row has the same
        // text with fullwidth ones.
        QTest::newRow("japanese separator")
            << true << QVariant(QStringLiteral("、")) << "行く(いく、ゆく)、去る"
            << QStringList{"行く(いく、ゆく)", "去る"};
        // Only the three ASCII brackets protect a separator.
        QTest::newRow("fullwidth brackets do not protect")
            << true << QVariant(QStringLiteral("、")) << "行く（いく、ゆく）、去る"
            << QStringList{"行く（いく", "ゆく）", "去る"};
    }

    void synonyms()
    {
        QFETCH(bool, useSeparator);
        QFETCH(QVariant, separator);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);

        FakeSettings settings;
        settings.values.insert(kLXPrefsUseSynonymSeparator, useSeparator);
        // An invalid variant means the key is left unset, which is what leads to the default
        // separator.
        if (separator.isValid())
            settings.values.insert(kLXPrefSynonymSeparator, separator);
        QCOMPARE(synonymsWithSettings(text, settings), expected);
    }

    void deeplyNestedBracketsDoNotExhaustTheStack()
    {
        // Recursing once per bracket would go 100000 levels deep here. As none of them closes, the
        // slash stays protected and the whole text comes back as one piece.
        const QString text = QString(100000, QLatin1Char('(')) + QStringLiteral("a/b");
        const QStringList synonyms = synonymsWithSeparator(text, true, QStringLiteral("/"));
        QCOMPARE(synonyms.size(), 1);
        QCOMPARE(synonyms.first(), text);
    }

    // Follows one scanner through "(a(b)c)d/e"; each call goes on where the last one stopped, so
    // the order matters.
    void scanningComponents()
    {
        GMScanner scanner(QStringLiteral("(a(b)c)d/e"));
        QString component;
        QVERIFY(scanBrackettedComponent(scanner, &component));
        // The outer group takes "a" and the nested "(b)", and ends there because text follows the
        // nested group. Its own closing bracket is left for the next scan.
        QCOMPARE(component, QStringLiteral("(a(b)"));
        QVERIFY(scanUnbrackettedComponent(scanner, &component, QStringLiteral("/")));
        // A closing bracket without an open one is plain text, so this piece runs up to the slash.
        QCOMPARE(component, QStringLiteral("c)d"));
        QVERIFY(scanUnbrackettedComponent(scanner, &component, QStringLiteral("/")));
        // The slash is in neither piece: the scanner has moved past it.
        QCOMPARE(component, QStringLiteral("e"));
        QVERIFY(!scanUnbrackettedComponent(scanner, &component, QStringLiteral("/")));
        QVERIFY(!scanBrackettedComponent(scanner, &component));

        QCOMPARE(stringWithOpenBrackets(), QStringLiteral("({["));
        QVERIFY(openBracketCharacterSet().contains(QChar(u'{')));
        QVERIFY(!openBracketCharacterSet().contains(QChar(u')')));
        // The fullwidth bracket is not in the set, which is why it protects nothing in the
        // synonyms table.
        QVERIFY(!openBracketCharacterSet().contains(QChar(u'（')));
    }

    // A word goes only where it stands alone, and the white space around it goes with it. The last
    // column is the return value, which tells whether anything was deleted.
    void deleteWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("deleted");

        QTest::newRow("article") << "the"
                                 << "the house"
                                 << "house" << true;
        // Deleting would leave nothing, so a text that is just the word is kept.
        QTest::newRow("word alone stays") << "the"
                                          << "the"
                                          << "the" << false;
        QTest::newRow("inside a word") << "the"
                                       << "theory"
                                       << "theory" << false;
        QTest::newRow("end of a word") << "the"
                                       << "bathe"
                                       << "bathe" << false;
        QTest::newRow("any case") << "the"
                                  << "THE house"
                                  << "house" << true;
        // White space goes on both sides and no space is put in its place, so "a" and "b" join.
        QTest::newRow("neighbours joined") << "the"
                                           << "a the b"
                                           << "ab" << true;
        QTest::newRow("at the end") << "the"
                                    << "house the"
                                    << "house" << true;
        // The first "the" is deleted; the second is then the whole text and stays. The result is
        // still true.
        QTest::newRow("last one stays") << "the"
                                        << "the the"
                                        << "the" << true;
        // The "the" in "bathe" has a letter before it and is passed over; the search goes on to
        // the one standing alone.
        QTest::newRow("inner occurrence passed over") << "the"
                                                      << "bathe the house"
                                                      << "bathehouse" << true;
        // A word that ends in an apostrophe may be followed directly by a letter.
        QTest::newRow("word ending in apostrophe") << "l'"
                                                   << "l'arbre vert"
                                                   << "arbre vert" << true;
        // Here no further word follows "arbre", and the article is kept, unlike in the row above.
        QTest::newRow("apostrophe word alone") << "l'"
                                               << "l'arbre"
                                               << "l'arbre" << false;
        QTest::newRow("tab is white space") << "der"
                                            << "der\tHund"
                                            << "Hund" << true;
        // A line break does not count as the white space that sets a word apart, so "der" is not
        // standing alone.
        QTest::newRow("line break is not") << "der"
                                           << "der\nHund"
                                           << "der\nHund" << false;
        QTest::newRow("empty word") << ""
                                    << "the house"
                                    << "the house" << false;
        QTest::newRow("russian") << "в"
                                 << "в доме"
                                 << "доме" << true;
        QTest::newRow("russian upper case") << "в"
                                            << "В доме"
                                            << "доме" << true;
        // The first letter of "вход" matches too, but has letters after it; only the last one
        // goes, with the space before it.
        QTest::newRow("russian inside word") << "в"
                                             << "вход в"
                                             << "вход" << true;
        QTest::newRow("greek") << "το"
                               << "Το σπίτι"
                               << "σπίτι" << true;
        QTest::newRow("greek inside word") << "ο"
                                           << "ουρανός"
                                           << "ουρανός" << false;
        QTest::newRow("arabic") << "في"
                                << "في البيت"
                                << "البيت" << true;
        // The article is written as part of the word and has a letter after it, so it is left
        // alone.
        QTest::newRow("arabic attached article") << "ال"
                                                 << "البيت الكبير"
                                                 << "البيت الكبير" << false;
        // A space follows, but the letter before it is enough to keep it.
        QTest::newRow("japanese particle between letters") << "の"
                                                           << "私の 本"
                                                           << "私の 本" << false;
        QTest::newRow("chinese measure word") << "个"
                                              << "一 个 人"
                                              << "一人" << true;
        // A letter outside the basic plane is one letter, not two surrogates.
        QTest::newRow("supplementary letter before") << "a"
                                                     << "\U00020000a b"
                                                     << "\U00020000a b" << false;
        // A combining mark after the occurrence belongs to the word it is in.
        QTest::newRow("combining mark after") << "e"
                                              << "e\u0301 x"
                                              << "e\u0301 x" << false;
    }

    void deleteWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, deleted);

        QString result = text;
        // The leading :: is needed: inside the class the plain name finds the test slot and not
        // the free function.
        QCOMPARE(::deleteWord(result, word), deleted);
        QCOMPARE(result, expected);
    }

    // The words are applied in list order, each to the result of the one before.
    void deleteWords_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // "to" goes first and leaves "a house"; then "a" goes and leaves "house".
        QTest::newRow("two words") << QStringList{"to", "a"} << "to a house"
                                   << "house";
        // Deleting "a" first joins its neighbours, and "to" no longer stands alone.
        QTest::newRow("order matters") << QStringList{"a", "to"} << "to a house"
                                       << "tohouse";
        // After "a" the text is "an apple". The "a" at the start of "an" and "apple" is not a word
        // by itself, so "an" is still there to be deleted.
        QTest::newRow("article before article") << QStringList{"a", "an"} << "a an apple"
                                                << "apple";
        QTest::newRow("german articles") << QStringList{"der", "die", "das"} << "die Katze"
                                         << "Katze";
        QTest::newRow("nothing to delete") << QStringList{"le", "la"} << "lapin"
                                           << "lapin";
        QTest::newRow("no words") << QStringList{} << "a house"
                                  << "a house";
    }

    void deleteWords()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, text);
        QFETCH(QString, expected);

        QString result = text;
        ::deleteWords(result, words);
        QCOMPARE(result, expected);
        // Both forms agree on these rows because none of the results has outer white space; the
        // returning form also trims, as the next test shows.
        QCOMPARE(stringByDeletingWords(text, words), expected);
    }

    void stringByDeletingWordsTrimsSpacesAndTabsOnly()
    {
        // "the" does not occur in the text, so the trimming does not depend on a deletion.
        QCOMPARE(stringByDeletingWords(QStringLiteral(" \thouse\t "), {QStringLiteral("the")}),
                 QStringLiteral("house"));
        QCOMPARE(stringByDeletingWords(QStringLiteral("house\n"), {QStringLiteral("the")}),
                 QStringLiteral("house\n"));
        // Even with an empty word list the ends are trimmed, and the ideographic and no-break
        // spaces count too; the line break above does not.
        QCOMPARE(stringByDeletingWords(QStringLiteral("\u3000家\u00A0"), {}), QStringLiteral("家"));
    }

    // An opening parenthesis is paired with the first closing one after it, and this is repeated
    // along the text.
    void deleteParenthesis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("at the end") << "to go (away)"
                                    << "to go";
        QTest::newRow("at the start") << "(informal) hi"
                                      << "hi";
        // With white space on both sides both spaces go, so the neighbours join.
        QTest::newRow("between spaces") << "a (b) c"
                                        << "ac";
        QTest::newRow("between letters") << "a(b)c"
                                         << "ac";
        // Here only one side has a space and text stands on both, so the space is kept.
        QTest::newRow("space on one side") << "a(b) c"
                                           << "a c";
        QTest::newRow("unclosed") << "a (b"
                                  << "a (b";
        // The closing one comes before the opening one, so they do not make a pair.
        QTest::newRow("close before open") << "a) (b"
                                           << "a) (b";
        // "(b (c)" is removed with the spaces around it, and "d) e" is joined to "a". The closing
        // parenthesis left over has no partner and stays.
        QTest::newRow("nested pairs with the first close") << "a (b (c) d) e"
                                                           << "ad) e";
        QTest::newRow("two parts") << "(to) go (away)"
                                   << "go";
        // Nothing is held back here, unlike deleteWord, which keeps a word that is the whole text.
        QTest::newRow("whole text") << "(x)"
                                    << "";
        QTest::newRow("other brackets stay") << "a [b] {c}"
                                             << "a [b] {c}";
        QTest::newRow("russian") << "идти (разг.)"
                                 << "идти";
        QTest::newRow("greek") << "πηγαίνω (μτβ.) μακριά"
                               << "πηγαίνωμακριά";
        QTest::newRow("arabic") << "(فعل) ذهب"
                                << "ذهب";
        QTest::newRow("fullwidth parentheses stay") << "行く（いく）"
                                                    << "行く（いく）";
        QTest::newRow("chinese") << "去(qù)"
                                 << "去";
    }

    void deleteParenthesis()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);

        QString result = text;
        ::deleteParenthesis(result);
        QCOMPARE(result, expected);
    }

    void deletingCharacters()
    {
        const GMCharacterSet punctuation = GMCharacterSet::fromString(QStringLiteral(".,!?"));
        QCOMPARE(stringByDeletingCharactersInSet(QStringLiteral("Hello, world!"), punctuation),
                 QStringLiteral("Hello world"));
        // This set holds the space, the tab and the ideographic space, but not the line break,
        // which stays.
        QCOMPARE(stringByDeletingCharactersInSet(QStringLiteral("a b\tc\u3000d\ne"),
                                                 GMCharacterSet::whitespaceCharacterSet()),
                 QStringLiteral("abcd\ne"));
        QString text = QStringLiteral("...");
        deleteCharactersInSet(text, punctuation);
        QCOMPARE(text, QString());
        QCOMPARE(stringByDeletingCharactersInSet(QStringLiteral("кот"), punctuation), QStringLiteral("кот"));
    }

    void trimming()
    {
        // Trimming takes line breaks as well, unlike the set used in deletingCharacters.
        QCOMPARE(stringByTrimmingWhitespace(QStringLiteral(" \t\n слово \r\n")), QStringLiteral("слово"));
        // U+2028, the line separator, counts as a line break here.
        QCOMPARE(stringByTrimmingWhitespace(QStringLiteral("\u3000漢字\u2028")), QStringLiteral("漢字"));
        QCOMPARE(stringByTrimmingWhitespace(QStringLiteral("a b")), QStringLiteral("a b"));
        QCOMPARE(stringByTrimmingWhitespace(QStringLiteral(" \n ")), QString());
    }

    // The first choice is "Copy of" and the name; if that is taken, a number from #1 upwards is
    // added.
    void nameOfCopy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free") << "Deck" << QStringList{} << "Copy of Deck";
        QTest::newRow("taken once") << "Deck" << QStringList{"Copy of Deck"} << "Copy of Deck #1";
        QTest::newRow("taken twice") << "Deck" << QStringList{"Copy of Deck", "Copy of Deck #1"}
                                     << "Copy of Deck #2";
        // The lowest free number is taken, not the one after the highest.
        QTest::newRow("gap") << "Deck" << QStringList{"Copy of Deck", "Copy of Deck #2"} << "Copy of Deck #1";
        // Only the names of copies are compared, so the original's own name does not lead to a
        // number.
        QTest::newRow("original taken only") << "Deck" << QStringList{"Deck"} << "Copy of Deck";
        // The markers must come through as plain text: filling the number into a pattern that
        // already holds the name would replace the "%1" in it.
        QTest::newRow("marker in name")
            << "Deck %1 %i %@" << QStringList{"Copy of Deck %1 %i %@"} << "Copy of Deck %1 %i %@ #1";
        QTest::newRow("russian") << "Колода" << QStringList{"Copy of Колода"} << "Copy of Колода #1";
    }

    void nameOfCopy()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QCOMPARE(nameOfCopyWithExistingNames(name, existing), expected);
    }
};

GM_TEST_MAIN(TestAnswerTextFunctions)
#include "TestAnswerTextFunctions.moc"
