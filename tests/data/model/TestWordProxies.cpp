/*
 * Tests two wrappers that stand in for a GMWord and pass reads and counted answers on to it.
 * GMDirectedWord adds a direction, while GMSynonymWord can put its own source or target text over
 * the word's. They can be stacked, so a call on the outermost one has to find its way to the
 * stored word at the bottom. The tests also fix which wrapper keeps the thing it wraps alive,
 * which one only notices its loss, and what is answered after that.
 */
#include "GMTestMain.h"
#include "WordTestSupport.h"

#include "model/GMDirectedWord.h"
#include "model/GMSynonymWord.h"
#include "text/AnswerTextFunctions.h"
#include "text/WordMarkupFunctions.h"

#include <QGuiApplication>
#include <QTextDocument>

// The stand-ins of a test: a word asked in one direction and a word asked for one synonym.
class TestWordProxies : public QObject
{
    Q_OBJECT

private slots:
    void directedWordPassesOn()
    {
        WordFixture fixture;
        GMWord *word = fixture.word(QStringLiteral("Haus"), QStringLiteral("house / home"));
        word->setComment(QStringLiteral("building"));
        word->setLabel(3);
        const auto directed = GMDirectedWord::directedWordWithWord(word, 1);
        QCOMPARE(directed->sourceWord(), QStringLiteral("Haus"));
        QCOMPARE(directed->comment(), QStringLiteral("building"));
        QCOMPARE(directed->label(), 3);
        QCOMPARE(directed->direction(), 1);
        QVERIFY(directed->respondsToDirection());
        // word() gives what is wrapped directly and gmWord() the stored word at the bottom; with
        // no second wrapper in between, both are the same object.
        QCOMPARE(directed->word(), word);
        QCOMPARE(directed->gmWord(), word);
        // Reading by key has to agree with the getters above. The direction belongs to the wrapper
        // and not to the word, yet it answers to its key in the same way.
        QCOMPARE(directed->value(QStringLiteral("comment")).toString(), QStringLiteral("building"));
        QCOMPARE(directed->value(QStringLiteral("direction")).toLongLong(), 1);

        // Edits and counts made on the wrapper land in the word, so they are checked through the
        // word's own getters.
        QVERIFY(directed->setValue(QStringLiteral("edited"), QStringLiteral("comment")));
        QCOMPARE(word->comment(), QStringLiteral("edited"));
        directed->incrementWrong();
        QCOMPARE(word->wrong(), 1);
        QVERIFY(directed->description().contains(QStringLiteral("direction: 1")));
        QVERIFY(directed->description().contains(QStringLiteral("Haus - house / home")));
    }

    void synonymOverWord()
    {
        WordFixture fixture;
        GMWord *word = fixture.word(QStringLiteral("Haus"), QStringLiteral("house / home"));
        word->setComment(QStringLiteral("building"));
        GMSynonymWord synonym(word);
        QCOMPARE(synonym.targetWord(), QStringLiteral("house / home"));
        // Until this call the synonym answers with the full text of the word; from here on its own
        // text hides it.
        synonym.setTargetWord(QStringLiteral("home"));
        QCOMPARE(synonym.targetWord(), QStringLiteral("home"));
        // The override has to hold for reading by key too, or the same synonym would show two
        // different texts.
        QCOMPARE(synonym.value(QStringLiteral("targetWord")).toString(), QStringLiteral("home"));
        QCOMPARE(synonym.sourceWord(), QStringLiteral("Haus"));
        QCOMPARE(synonym.comment(), QStringLiteral("building"));
        QCOMPARE(synonym.value(QStringLiteral("comment")).toString(), QStringLiteral("building"));
        // The word still has both meanings, so the override was stored in the synonym alone.
        QCOMPARE(word->targetWord(), QStringLiteral("house / home"));

        // A synonym never edits its word through key-value setting.
        QVERIFY(!synonym.setValue(QStringLiteral("edited"), QStringLiteral("comment")));
        QCOMPARE(word->comment(), QStringLiteral("building"));
        // A plain word has no direction to pass on. The same question over a directed word, in the
        // next test, is answered with true.
        QVERIFY(!synonym.respondsToDirection());
        QCOMPARE(synonym.gmWord(), word);
    }

    void synonymOverDirectedWord()
    {
        WordFixture fixture;
        // The difficulty of -1 expected below belongs to a right ratio of 2 with both review
        // factors at their default of 50.
        fixture.setFactors(2.0f);
        GMWord *word = fixture.word(QStringLiteral("Haus"), QStringLiteral("house / home"));
        auto directed = GMDirectedWord::directedWordWithWord(word, 1);
        // Three layers from here on: the target text comes from the synonym, the direction from
        // the directed word and the label from the stored word.
        GMSynonymWord synonym(directed);
        synonym.setTargetWord(QStringLiteral("home"));
        QVERIFY(synonym.respondsToDirection());
        QCOMPARE(synonym.direction(), 1);
        QCOMPARE(synonym.value(QStringLiteral("direction")).toLongLong(), 1);
        QCOMPARE(synonym.targetWord(), QStringLiteral("home"));
        QCOMPARE(synonym.label(), word->label());
        QCOMPARE(synonym.gmWord(), word);

        // One call at the top has to pass both layers and reach the word, where it raises the
        // count and sets the difficulty and the time of the last answer.
        synonym.incrementRight();
        QCOMPARE(word->right(), 1);
        QCOMPARE(word->difficulty(), -1.0f);
        QVERIFY(word->lastAnswered().isValid());

        // The synonym keeps the directed word alive.
        GMDirectedWord *inner = directed.get();
        // The address was taken beforehand because directed is empty after this. Asking for the
        // direction below then reads through the object and not just its address.
        directed.reset();
        QCOMPARE(synonym.word(), inner);
        QCOMPARE(synonym.direction(), 1);
    }

    void copies()
    {
        WordFixture fixture;
        GMWord *word = fixture.word(QStringLiteral("Haus"), QStringLiteral("house / home"));
        auto directed = GMDirectedWord::directedWordWithWord(word, 0);
        auto synonym = std::make_shared<GMSynonymWord>(directed);
        synonym->setTargetWord(QStringLiteral("home"));

        // copy() returns the common base type, so the cast also checks that the copy is again a
        // synonym.
        const auto synonymCopy = std::dynamic_pointer_cast<GMSynonymWord>(synonym->copy());
        QVERIFY(synonymCopy);
        QVERIFY(synonymCopy != synonym);
        // A copied synonym does not take the text "home" with it and shows the word's full text
        // again. The directed word below is shared with the original, not copied.
        QCOMPARE(synonymCopy->targetWord(), QStringLiteral("house / home"));
        QCOMPARE(synonymCopy->word(), directed.get());

        const auto directedCopy = std::dynamic_pointer_cast<GMDirectedWord>(directed->copy());
        // Over a stored word only the wrapper is duplicated: the copy points to the same word and
        // has the same direction.
        QCOMPARE(directedCopy->word(), word);
        QCOMPARE(directedCopy->direction(), 0);

        // Over a proxy the directed copy owns a copy of it, which outlives the original.
        auto overSynonym = GMDirectedWord::directedWordWithWord(synonym.get(), 1);
        // Has to be taken while the synonym still exists, since the original wrapper has nothing
        // left to copy after the reset.
        const auto overSynonymCopy = overSynonym->copy();
        // synonymCopy is an object of its own, so this gives up the last owner of the synonym and
        // destroys it.
        synonym.reset();
        QVERIFY(!overSynonym->word());
        QVERIFY(overSynonymCopy->word());
        // The full text again, because the copy inside was made from a synonym and left its
        // override behind.
        QCOMPARE(overSynonymCopy->targetWord(), QStringLiteral("house / home"));
        QCOMPARE(overSynonymCopy->gmWord(), word);
    }

    void lostWordAnswersNothing()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        word->setLabel(2);
        auto synonym = std::make_shared<GMSynonymWord>(word);
        // The directed word receives a bare pointer here and does not keep the synonym alive,
        // unlike a synonym built over a shared directed word.
        const auto directed = GMDirectedWord::directedWordWithWord(synonym.get(), 1);
        // Read once while the chain is whole, so the 0 below is known to come from the loss and
        // not from a label that never got through.
        QCOMPARE(directed->label(), 2);
        synonym.reset();
        QVERIFY(!directed->word());
        QVERIFY(!directed->gmWord());
        QCOMPARE(directed->sourceWord(), QString());
        QCOMPARE(directed->label(), 0);
        QVERIFY(!directed->value(QStringLiteral("comment")).isValid());
        QVERIFY(!directed->setValue(1, QStringLiteral("label")));
        // Counting an answer with no word behind the wrapper has to do nothing. The stored word is
        // still alive in the fixture, so its count can be checked and stays at 0.
        directed->incrementRight();
        QCOMPARE(word->right(), 0);
        QVERIFY(directed->description().contains(QStringLiteral("(null)")));
    }

    void wordGoneWithItsContext()
    {
        // Held by pointer so that the test can end the stack, and with it the context, before the
        // wrapper goes out of scope.
        auto stack = std::make_unique<ModelStack>();
        GMWord *word = GMWord::insertNewObjectInContext(stack->ctx());
        word->setSourceWord(QStringLiteral("Baum"));
        const auto directed = GMDirectedWord::directedWordWithWord(word, 0);
        QCOMPARE(directed->sourceWord(), QStringLiteral("Baum"));
        // The word goes away with its context. The wrapper was given a bare pointer, so it has to
        // notice this and answer null instead of following the old address.
        stack.reset();
        QVERIFY(!directed->word());
        QCOMPARE(directed->sourceWord(), QString());
    }

    void synonymOfAWordGoneWithAContextReset()
    {
        ModelStack stack;
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        word->setSourceWord(QStringLiteral("Baum / Gehölz"));
        word->setLabel(4);
        auto synonym = std::make_shared<GMSynonymWord>(word);
        synonym->setSourceWord(QStringLiteral("Baum"));
        const auto directed = GMDirectedWord::directedWordWithWord(synonym.get(), 1);
        QCOMPARE(synonym->label(), 4);
        // This drops the context's objects while the stack and both wrappers live on. The directed
        // word still has its synonym, yet there is no stored word left at the end of the chain.
        stack.ctx()->reset();
        QVERIFY(!synonym->word());
        QVERIFY(!synonym->gmWord());
        QVERIFY(!directed->gmWord());
        // The text was set on the synonym itself and survives, while the label was read through
        // the word and falls back to 0.
        QCOMPARE(synonym->sourceWord(), QStringLiteral("Baum"));
        QCOMPARE(synonym->label(), 0);
        QVERIFY(!synonym->value(QStringLiteral("comment")).isValid());
        synonym->incrementRight();
        QVERIFY(!synonym->respondsToDirection());
        QVERIFY(synonym->description().contains(QStringLiteral("(null)")));
        // copy() still has to return an object when the word is gone, as the result is
        // dereferenced at once; the copy has no word either.
        QVERIFY(!synonym->copy()->word());
    }

    // What the tester does when synonyms are asked one at a time: one proxy per synonym of
    // the asked side, each counting its answers on the word.
    void splittingIntoSynonyms()
    {
        WordFixture fixture;
        fixture.settings->setBool(true, QStringLiteral("LXPrefsUseSynonymSeparator"));
        fixture.settings->setString(QStringLiteral("/"), QStringLiteral("LXPrefSynonymSeparator"));
        GMWord *word = fixture.word(QStringLiteral("дом"), QStringLiteral("house/home (place)"));
        QList<std::shared_ptr<GMWordProtocol>> asked;
        // Direction 0 asks with the source text, 1 with the target text. "дом" has no separator,
        // so the directed word itself is asked; "house/home (place)" splits into "house" and "home
        // (place)" and gives two synonyms. That makes three entries.
        for (qint64 direction : {0, 1}) {
            auto directed = GMDirectedWord::directedWordWithWord(word, direction);
            const QString text = direction == 0 ? directed->sourceWord() : directed->targetWord();
            const QStringList synonyms = synonymsWithSettings(text, *fixture.settings);
            if (synonyms.size() < 2) {
                asked.append(directed);
                continue;
            }
            for (const QString &part : synonyms) {
                // Both synonyms share one directed word and keep it alive after the local pointer
                // ends with this round of the outer loop.
                auto synonym = std::make_shared<GMSynonymWord>(directed);
                if (direction == 0)
                    synonym->setSourceWord(part);
                else
                    synonym->setTargetWord(part);
                asked.append(synonym);
            }
        }
        QCOMPARE(asked.size(), 3);
        QStringList shown;
        for (const auto &entry : asked)
            shown.append(QStringLiteral("%1:%2>%3")
                             .arg(entry->direction())
                             .arg(entry->sourceWord(), entry->targetWord()));
        // Only the asked side is split; the other side of each entry still shows the word's full
        // text.
        QCOMPARE(shown, QStringList({"0:дом>house/home (place)", "1:дом>house", "1:дом>home (place)"}));
        for (const auto &entry : asked)
            entry->incrementRight();
        // Three entries with one right answer each lead to the same stored word, so its count is
        // 3.
        QCOMPARE(word->right(), 3);
    }

    void synonymTextsInTheWordsFont()
    {
        WordFixture fixture;
        fixture.settings->setString(GMSystemFontFamily(), QStringLiteral("targetFontFamilyName"));
        // The two sides get different sizes, so a text built with the font of the wrong side is
        // noticed.
        fixture.settings->setFloat(17.0f, QStringLiteral("targetFontSize"));
        fixture.settings->setFloat(11.0f, QStringLiteral("sourceFontSize"));
        GMWord *word = fixture.word(QStringLiteral("Haus"), QStringLiteral("house / **home**"));
        GMSynonymWord synonym(word);
        synonym.setTargetWord(QStringLiteral("**home**"));
        const auto text = synonym.targetAttributedString();
        // The asterisks are read as markup and do not appear in the plain text.
        QCOMPARE(text->toPlainText(), QStringLiteral("home"));
        QCOMPARE(text->defaultFont().pointSizeF(), 17.0);
        // The second call returns the same object, not just an equal text. The result is therefore
        // kept, and setTargetWord has to replace it, or the next check would still find "home".
        QVERIFY(synonym.targetAttributedString() == text);
        synonym.setTargetWord(QStringLiteral("house"));
        QCOMPARE(synonym.targetAttributedString()->toPlainText(), QStringLiteral("house"));
        // No source text was set on the synonym, so this one comes from the word.
        QCOMPARE(synonym.sourceAttributedString()->toPlainText(), QStringLiteral("Haus"));
        QCOMPARE(synonym.sourceAttributedString()->defaultFont().pointSizeF(), 11.0);
    }
};

GM_GUI_TEST_MAIN(TestWordProxies)
#include "TestWordProxies.moc"
