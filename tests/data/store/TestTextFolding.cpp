/*
 * Checks case- and accent-blind folding at three levels that have to agree: the folding functions
 * themselves, predicates that use them, and sort orders. Predicates and sorts run both in memory
 * and against an SQLite file, so a difference between the two ways shows up as a failure. For the
 * store's half, one stack saves the words and is closed, and a second stack opens the same file.
 * Texts of several hundred thousand code units run through the same checks as the short ones.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "store/GMSortDescriptor.h"
#include "store/PredicateFunctions.h"

#include <algorithm>

namespace {

// Long texts of the same characters as the short ones: folded character by character they must
// give what folding the whole text gives.
QString repeated(const QString &piece, int times)
{
    // size() counts UTF-16 units, so the reserved room is exact and the text grows without
    // reallocation, even for characters that take two units.
    QString text;
    text.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

QString longAccentedText()
{
    // Six units 50000 times and a tail of five make 300005 units. The tail occurs once, so a
    // search for it has to get through the whole text.
    return repeated(u"\u00C9l\u00E8ve "_qs, 50000) + u"\u00D1and\u00FA"_qs;
}

QString longJamoText()
{
    // Each piece is a consonant, a vowel and a character of two UTF-16 units, so syllables must
    // compose and surrogate pairs must stay whole wherever the text is worked on. The last
    // consonant has no vowel after it and stays a single jamo.
    return repeated(u"\u3131\u314F\U0001D400"_qs, 100000) + u"\u3131"_qs;
}

} // namespace

// Case- and accent-blind texts, as predicates, sorts and searches compare them: folded once,
// in time that grows with the text, to the same text as before.
class TestTextFolding : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();

private slots:
    void foldsAsBefore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("folded");
        // Plain ints, because the options column is declared as int and QTest insists that the
        // streamed type matches the column.
        constexpr int c = GMCaseInsensitive;
        constexpr int d = GMDiacriticInsensitive;
        constexpr int cd = GMCaseInsensitive | GMDiacriticInsensitive;
        QTest::newRow("accents") << u"\u00C9l\u00E8ve"_qs << cd << u"eleve"_qs;
        QTest::newRow("accents, case kept") << u"\u00C9l\u00E8ve"_qs << d << u"Eleve"_qs;
        QTest::newRow("case, accents kept") << u"\u00C9l\u00E8ve"_qs << c << u"\u00E9l\u00E8ve"_qs;
        QTest::newRow("combining mark") << u"e\u0301cole"_qs << cd << u"ecole"_qs;
        // With case alone the mark stays a character of its own: the result is e and U+0301, not
        // the composed letter.
        QTest::newRow("combining mark, case only") << u"E\u0301cole"_qs << c << u"e\u0301cole"_qs;
        // The capital sharp s folds to the small one, one character to one, and not to a double s.
        QTest::newRow("capital sharp s") << u"STRA\u1E9EE"_qs << cd << u"stra\u00DFe"_qs;
        QTest::newRow("sharp s stays") << u"Stra\u00DFe"_qs << cd << u"stra\u00DFe"_qs;
        // Ignoring accents also resolves compatibility characters, so the ligature becomes two
        // letters. With case alone, as in the next row, it stays whole.
        QTest::newRow("ligature fi") << u"\uFB01anc\u00E9e"_qs << cd << u"fiancee"_qs;
        QTest::newRow("ligature fi, case only") << u"\uFB01"_qs << c << u"\uFB01"_qs;
        QTest::newRow("full width") << u"\uFF21\uFF42\uFF43"_qs << cd << u"abc"_qs;
        QTest::newRow("full width, case only") << u"\uFF21"_qs << c << u"\uFF41"_qs;
        QTest::newRow("superscripts") << u"x\u00B2 \u2077"_qs << cd << u"x2 7"_qs;
        // One character becomes three, D, Z and a caron; the caron is dropped and the letters are
        // lowered only if case is ignored too, as the following row shows.
        QTest::newRow("DZ with caron") << u"\u01C4emal"_qs << cd << u"dzemal"_qs;
        QTest::newRow("DZ with caron, accents only") << u"\u01C4emal"_qs << d << u"DZemal"_qs;
        QTest::newRow("dotted capital I") << u"\u0130stanbul"_qs << cd << u"istanbul"_qs;
        // All forms of sigma end as U+03C3, including the final form, so a word's last letter
        // matches the same letter elsewhere.
        QTest::newRow("greek sigmas") << u"\u0386\u03A3\u03A3\u039F\u03A3 \u03C2"_qs << cd
                                      << u"\u03B1\u03C3\u03C3\u03BF\u03C3 \u03C3"_qs;
        QTest::newRow("cyrillic short i") << u"\u0419\u043E\u0434"_qs << cd << u"\u0438\u043E\u0434"_qs;
        QTest::newRow("square kg") << u"\u338F"_qs << cd << u"kg"_qs;
        QTest::newRow("circled one") << u"\u2460"_qs << cd << u"1"_qs;
        // The two compatibility jamo map to U+1100 and U+1161, the first consonant and first
        // vowel, which compose to the first syllable, U+AC00. A final U+11A8 moves that on by one
        // to U+AC01, as in the next two rows.
        QTest::newRow("compatibility jamo compose") << u"\u3131\u314F"_qs << cd << u"\uAC00"_qs;
        QTest::newRow("conjoining jamo compose") << u"\u1100\u1161\u11A8"_qs << cd << u"\uAC01"_qs;
        QTest::newRow("syllable takes final jamo") << u"\uAC00\u11A8"_qs << cd << u"\uAC01"_qs;
        QTest::newRow("vowel jamo alone") << u"a\u1161"_qs << cd << u"a\u1161"_qs;
        // The mark would keep the jamo apart if composing came first. The expected syllable needs
        // the marks removed before anything is composed.
        QTest::newRow("mark between jamo") << u"\u1100\u0301\u1161"_qs << cd << u"\uAC00"_qs;
        QTest::newRow("beyond the first plane") << u"\U0001D400\U0001D41B"_qs << cd << u"ab"_qs;
        QTest::newRow("emoji stays") << u"\U0001F600\u00C9"_qs << cd << u"\U0001F600e"_qs;
        QTest::newRow("angstrom sign") << u"\u00C5ngstr\u00F6m \u212B"_qs << cd << u"angstrom a"_qs;
        // Unicode gives these letters no decomposition, so there is no mark to drop and they stay
        // distinct from d, o and l.
        QTest::newRow("strokes are no accents") << u"\u0111\u00F8\u0142"_qs << cd << u"\u0111\u00F8\u0142"_qs;
        QTest::newRow("ae and oe stay") << u"\u00E6\u0153"_qs << cd << u"\u00E6\u0153"_qs;
        QTest::newRow("long s with dots") << u"\u1E9B\u0323"_qs << cd << u"s"_qs;
        QTest::newRow("plain ASCII") << u"Plain TEXT"_qs << cd << u"plain text"_qs;
        QTest::newRow("plain ASCII, accents only") << u"Plain TEXT"_qs << d << u"Plain TEXT"_qs;
        QTest::newRow("empty") << u""_qs << cd << u""_qs;
        QTest::newRow("long accented")
            << longAccentedText() << cd << repeated(u"eleve "_qs, 50000) + u"nandu"_qs;
        // Each piece of four units folds to two, a syllable and an a; the lone consonant at the
        // end becomes U+1100.
        QTest::newRow("long jamo beyond the first plane")
            << longJamoText() << cd << repeated(u"\uAC00a"_qs, 100000) + u"\u1100"_qs;
        QTest::newRow("long marks only") << repeated(u"\u0301"_qs, 300000) << cd << u""_qs;
    }
    void foldsAsBefore()
    {
        QFETCH(QString, text);
        QFETCH(int, options);
        QFETCH(QString, folded);
        QCOMPARE(GMFoldString(text, options), folded);
        // Added after another text, as the word list keeps its texts back to back.
        QString texts = u"\u1100"_qs;
        // The text already there ends in a consonant jamo, which could join a following vowel.
        // Appending must leave it alone and add just what folding the new text by itself gives.
        GMAppendFoldedString(texts, text, options);
        QCOMPARE(texts, u"\u1100"_qs + folded);
    }

    // Each predicate once in the store's SQL and once on the text in memory.
    void predicatesMatchAsBefore_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        // Rows give the format as a plain literal; the pattern travels separately and is bound to
        // %@ later, so its characters need no quoting in the format.
        const auto row = [](const char *name, const QString &text, const char *format, const QString &pattern,
                            bool matches) {
            QTest::newRow(name) << text << QString::fromLatin1(format) << pattern << matches;
        };
        const QString eleve = u"\u00C9l\u00E8ve"_qs;
        row("accents and case", eleve, "sourceWord CONTAINS[cd] %@", u"LEV"_qs, true);
        row("case keeps accents", eleve, "sourceWord CONTAINS[c] %@", u"leve"_qs, false);
        row("case", eleve, "sourceWord CONTAINS[c] %@", u"\u00C9L\u00C8"_qs, true);
        // Without the accents the text is still "Eleve", so a small first letter fails while the
        // capital in the next row matches.
        row("accents keep case", eleve, "sourceWord ==[d] %@", u"eleve"_qs, false);
        row("accents", eleve, "sourceWord ==[d] %@", u"Eleve"_qs, true);
        row("neither", eleve, "sourceWord CONTAINS %@", u"lev"_qs, false);
        row("combining mark", u"e\u0301cole"_qs, "sourceWord ==[cd] %@", u"\u00C9COLE"_qs, true);
        row("ligature", u"\uFB01anc\u00E9e"_qs, "sourceWord BEGINSWITH[cd] %@", u"FIAN"_qs, true);
        row("full width", u"\uFF21\uFF42\uFF43"_qs, "sourceWord ==[cd] %@", u"abc"_qs, true);
        row("superscripts", u"x\u00B2 \u2077"_qs, "sourceWord ==[cd] %@", u"X2 7"_qs, true);
        row("DZ with caron", u"\u01C4emal"_qs, "sourceWord LIKE[cd] %@", u"dz*"_qs, true);
        row("dotted capital I", u"\u0130stanbul"_qs, "sourceWord BEGINSWITH[cd] %@", u"ist"_qs, true);
        row("final sigma", u"\u0386\u03A3\u03A3\u039F\u03A3 \u03C2"_qs, "sourceWord ENDSWITH[cd] %@",
            u"\u03A3"_qs, true);
        row("sigmas alike", u"\u0386\u03A3\u03A3\u039F\u03A3"_qs, "sourceWord ==[cd] %@",
            u"\u03B1\u03C3\u03C3\u03BF\u03C2"_qs, true);
        row("cyrillic short i", u"\u0419\u043E\u0434"_qs, "sourceWord BEGINSWITH[cd] %@", u"\u0438\u043E"_qs,
            true);
        row("square kg", u"\u338F"_qs, "sourceWord ==[cd] %@", u"KG"_qs, true);
        row("compatibility jamo", u"\u3131\u314F"_qs, "sourceWord ==[cd] %@", u"\uAC00"_qs, true);
        row("conjoining jamo", u"\u1100\u1161\u11A8"_qs, "sourceWord ==[cd] %@", u"\uAC01"_qs, true);
        // The stored syllable and final jamo are two characters, but fold to the single one
        // searched for, so matching has to work on the folded text as a whole.
        row("syllable and final", u"\uAC00\u11A8"_qs, "sourceWord CONTAINS[cd] %@", u"\uAC01"_qs, true);
        row("beyond the first plane", u"\U0001D400\U0001D41B"_qs, "sourceWord ==[cd] %@", u"AB"_qs, true);
        row("emoji", u"\U0001F600\u00C9"_qs, "sourceWord ENDSWITH[cd] %@", u"e"_qs, true);
        row("angstrom", u"\u00C5ngstr\u00F6m \u212B"_qs, "sourceWord ==[cd] %@", u"ANGSTROM A"_qs, true);
        row("strokes", u"\u0111\u00F8\u0142"_qs, "sourceWord CONTAINS[cd] %@", u"d"_qs, false);
        row("ae", u"\u00E6\u0153"_qs, "sourceWord CONTAINS[cd] %@", u"ae"_qs, false);
        // Folding keeps the sharp s on one side and two s on the other, so these differ even with
        // both options on.
        row("sharp s is no ss", u"Stra\u00DFe"_qs, "sourceWord ==[cd] %@", u"STRASSE"_qs, false);
        row("capital sharp s", u"STRA\u1E9EE"_qs, "sourceWord ==[c] %@", u"stra\u00DFe"_qs, true);
        row("empty text", u""_qs, "sourceWord CONTAINS[cd] %@", u"a"_qs, false);
        row("long, at the end", longAccentedText(), "sourceWord CONTAINS[cd] %@", u"\u00D1ANDU"_qs, true);
        row("long, like", longAccentedText(), "sourceWord LIKE[cd] %@", u"*nandu"_qs, true);
        row("long, beginning", longAccentedText(), "sourceWord BEGINSWITH[cd] %@", u"ELEVE \u00C9L"_qs, true);
        // The folded text ends in "nandu", so the search almost succeeds at the very end and still
        // has to report no match.
        row("long, absent", longAccentedText(), "sourceWord CONTAINS[cd] %@", u"nandux"_qs, false);
        row("long jamo", longJamoText(), "sourceWord ENDSWITH[cd] %@", u"\uAC00A\u1100"_qs, true);
        // The pattern spells the same text with conjoining jamo and a small bold a instead of the
        // capital. The two differ in every piece and become equal only once both are folded.
        row("long jamo, equal", longJamoText(), "sourceWord ==[cd] %@",
            repeated(u"\u1100\u1161\U0001D41A"_qs, 100000) + u"\u3131"_qs, true);
    }
    void predicatesMatchAsBefore()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        const GMPredicate predicate = GMPredicate::format(format, {pattern});
        QVERIFY(predicate.isValid());
        QCOMPARE(predicate.evaluate(QVariantMap{{QStringLiteral("sourceWord"), text}}), matches);

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("texts.sqlite"));
        {
            SQLiteStack stack(m_model.get(), path);
            insert(stack.context.get(), "Word", {{QStringLiteral("sourceWord"), text}, {"number", 1}});
            QVERIFY(stack.context->save());
        }
        // A new stack on the saved file: the word has to come from the database, as no object of
        // the first context is left.
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest r = request("Word");
        r.setPredicate(predicate);
        // Checked before counting, so that the count below stands for a predicate the store says
        // it can evaluate itself.
        QVERIFY(stack.store->canEvaluateRequest(r, m_model->entityNamed(QStringLiteral("Word"))));
        GMError error;
        // The file holds exactly one word, so the count is 1 for a match and 0 otherwise. The
        // error is checked as well, since a failed count must not pass for "no match".
        QCOMPARE(stack.context->countForFetchRequest(r, &error), qint64(matches ? 1 : 0));
        QVERIFY(!error.isValid());
    }

    // Sorted case and accents aside, once by the store and once in memory (unsaved words).
    void sortsAsBefore()
    {
        // The index of each text is also its number. Folded, 1 to 3 all read "ecole" and 4 and 5
        // read "apple"; 8 and 9 share 200000 letters e and differ only in the last character.
        const QStringList texts = {u"z\u00E8bre"_qs,
                                   u"Ecole"_qs,
                                   u"\u00E9cole"_qs,
                                   u"\u00C9COLE"_qs,
                                   u"\uFF21pple"_qs,
                                   u"apple"_qs,
                                   u"\u01C4emal"_qs,
                                   u"\u0111ak"_qs,
                                   repeated(u"\u00C9"_qs, 200000) + u"b"_qs,
                                   repeated(u"e\u0301"_qs, 200000) + u"a"_qs};
        // Words that fold alike tie on the first descriptor; the number then settles their order,
        // which makes the expected list the only right one.
        const QList<GMSortDescriptor> order = {
            GMSortDescriptor(QStringLiteral("sourceWord"), true,
                             GMSortDescriptor::Comparison::CaseAndDiacriticInsensitive),
            GMSortDescriptor(QStringLiteral("number"))};
        // In folded order: apple twice, dzemal, ecole three times, the long text ending in a, the
        // one ending in b, zebre, and last the d with stroke, whose code lies beyond z.
        const QList<qint64> expected = {4, 5, 6, 1, 2, 3, 9, 8, 0, 7};
        const auto numbers = [](const QList<KZManagedObject *> &words) {
            QList<qint64> result;
            for (const KZManagedObject *word : words)
                result.append(word->value(QStringLiteral("number")).toLongLong());
            return result;
        };
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sorted.sqlite"));
        {
            SQLiteStack stack(m_model.get(), path);
            for (int i = 0; i < texts.size(); ++i)
                insert(stack.context.get(), "Word",
                       {{QStringLiteral("sourceWord"), texts.at(i)}, {"number", i}});
            GMFetchRequest r = request("Word");
            r.setSortDescriptors(order);
            // Fetched before the save, so the words are sorted in memory; the fetch after
            // reopening the file has to give the same order.
            QCOMPARE(numbers(stack.context->executeFetchRequest(r)), expected);
            QVERIFY(stack.context->save());
        }
        SQLiteStack stack(m_model.get(), path);
        GMFetchRequest r = request("Word");
        r.setSortDescriptors(order);
        QCOMPARE(numbers(stack.context->executeFetchRequest(r)), expected);

        bool comparable = false;
        // Item 9 spells its accents as separate marks and item 8 does not. Folded they agree up to
        // the last character, where a comes before b, hence -1.
        QCOMPARE(GMCompareValues(texts.at(9), texts.at(8), GMCaseInsensitive | GMDiacriticInsensitive,
                                 &comparable),
                 -1);
        QVERIFY(comparable);
        QVERIFY(GMValuesEqual(texts.at(1), texts.at(3), GMCaseInsensitive | GMDiacriticInsensitive));
        // Equal with accents ignored, different with case alone: "ecole" against the same word
        // with its accent.
        QVERIFY(!GMValuesEqual(texts.at(1), texts.at(3), GMCaseInsensitive));
    }
};

GM_TEST_MAIN(TestTextFolding)
#include "TestTextFolding.moc"
