/*
 * Runs as a Qt Test program that drives word objects through their public calls and checks the
 * texts, links, notifications and deletions that result. The test slots share no state: a slot
 * builds its own WordFixture, or a bare ModelStack, so they can run alone or in any order.
 * Expected texts start from the fixture's default word, "Haus" as source and "house" as target.
 * Where a slot has a partner ending in _data, Qt runs that one first and then calls the test once
 * per row, handing over the columns by name through QFETCH.
 */
#include "GMTestMain.h"
#include "WordTestSupport.h"

#include "foundation/threads/GMClock.h"
#include "store/GMKeyValueObserving.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>

// The word entity apart from its scheduling: texts, swaps, list columns, media, copies and
// how a word finds its document.
class TestGMWord : public QObject
{
    Q_OBJECT

private:
    // Inserts the file without linking it to a word, so the caller decides which side it belongs
    // to. The bytes need not be real audio, because the tests only compare them.
    static GMAudioFile *sound(GMManagedObjectContext *context, const QByteArray &bytes)
    {
        GMAudioFile *file = GMAudioFile::insertNewObjectInContext(context);
        file->setData(bytes);
        return file;
    }
    // Encodes a real PNG in memory, since the tests read the picture's size back from the stored
    // bytes. A new QImage has uninitialised pixels, hence the fill. The byte array is declared
    // before the buffer because the buffer writes into it and must not outlive it.
    static QByteArray pngBytes(int width, int height)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private slots:
    // The column name must match the variable in QFETCH. The three rows are the text attributes
    // that have to end up as empty strings rather than null.
    void nilTextsBecomeEmpty_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("source") << "sourceWord";
        QTest::newRow("target") << "targetWord";
        QTest::newRow("comment") << "comment";
    }

    void nilTextsBecomeEmpty()
    {
        QFETCH(QString, key);
        WordFixture fixture;
        GMWord *word = fixture.word();
        // Gives the comment a text first, so that the comment row shows a value being cleared and
        // not merely one that was never set.
        word->setComment(QStringLiteral("note"));
        word->setNilValueForKey(key);
        const QVariant stored = word->value(key);
        QCOMPARE(stored.typeId(), QMetaType::QString);
        // QString treats null and empty as equal, so the comparison after this one would also pass
        // for a null string. This check tells the two apart.
        QVERIFY(!stored.toString().isNull());
        QCOMPARE(stored.toString(), QString());
    }

    void nilNumberIsCleared()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        // Starts from a value other than 0, so that the 0 read afterwards must come from the nil
        // call.
        word->setLabel(4);
        word->setNilValueForKey(QStringLiteral("label"));
        QCOMPARE(word->label(), 0);
    }

    void swaps_data()
    {
        QTest::addColumn<qint64>("tag");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QStringList>("texts"); // source, target, comment afterwards
        QTest::addColumn<bool>("soundsSwapped");

        // The tag picks the pair to exchange: 0 is source and target, 1 is source and comment, 2
        // is target and comment. Only tag 0 moves the sounds as well, so that a recording stays
        // with its text.
        QTest::newRow("source and target")
            << qint64(0) << "note" << QStringList{"house", "Haus", "note"} << true;
        QTest::newRow("source and comment")
            << qint64(1) << "note" << QStringList{"note", "house", "Haus"} << false;
        // An empty comment is exchanged like any other text: the source becomes empty and "Haus"
        // is kept in the comment, so nothing is lost.
        QTest::newRow("source and empty comment")
            << qint64(1) << "" << QStringList{"", "house", "Haus"} << false;
        QTest::newRow("target and comment")
            << qint64(2) << "note" << QStringList{"Haus", "note", "house"} << false;
        // A tag outside 0 to 2 must leave texts and sounds as they were.
        QTest::newRow("unknown tag") << qint64(5) << "note" << QStringList{"Haus", "house", "note"} << false;
    }

    void swaps()
    {
        QFETCH(qint64, tag);
        QFETCH(QString, comment);
        QFETCH(QStringList, texts);
        QFETCH(bool, soundsSwapped);

        WordFixture fixture;
        GMManagedObjectContext *context = fixture.stack.ctx();
        GMWord *word = fixture.word();
        word->setComment(comment);
        GMAudioFile *source = sound(context, "source sound");
        GMAudioFile *target = sound(context, "target sound");
        word->setSourceAudioFile(source);
        word->setTargetAudioFile(target);
        GMImageFile *image = GMImageFile::insertNewObjectInContext(context);
        word->setImageFile(image);
        GMMovieFile *movie = GMMovieFile::insertNewObjectInContext(context);
        word->setMovieFile(movie);

        word->swapSourceAndTarget(tag);
        QCOMPARE(QStringList({word->sourceWord(), word->targetWord(), word->comment()}), texts);
        // The two files are distinct objects, so comparing pointers shows which side each one
        // ended on. For tag 0 the source side must hold the former target file.
        QCOMPARE(word->sourceAudioFile(), soundsSwapped ? target : source);
        QCOMPARE(word->targetAudioFile(), soundsSwapped ? source : target);
        // The link has to hold from the file's side too. After a swap, the file now on the source
        // side must name this word as its sourceWord, whichever side it came from.
        QCOMPARE(word->sourceAudioFile()->sourceWord(), word);
        QCOMPARE(word->targetAudioFile()->targetWord(), word);
        QCOMPARE(word->imageFile(), image);
        QCOMPARE(word->movieFile(), movie);
    }

    void columns()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        word->setMark(1);
        word->setLabel(3);
        // The mark outweighs the label in the combined value: mark 1 with label 3 gives 512 + 3 =
        // 515, while mark 0 with label 9 further down gives plain 9. Sorting by this column
        // therefore puts these unmarked words and marked words in separate groups.
        QCOMPARE(word->objectForIdentifier(QStringLiteral("MarkAndLabel")).toLongLong(), 515);
        QCOMPARE(word->valueForIdentifier(QStringLiteral("Mark")).toLongLong(), 1);
        // A flagged word shows the flag.
        const QImage flag = word->objectForIdentifier(QStringLiteral("Mark")).value<QImage>();
        QVERIFY(!flag.isNull());
        QCOMPARE(flag.size(), QSize(12, 12));
        QCOMPARE(word->objectForIdentifier(QStringLiteral("Source")).toString(), QStringLiteral("Haus"));
        // An unknown column yields an invalid variant, not an empty string or a zero.
        QVERIFY(!word->objectForIdentifier(QStringLiteral("Unknown")).isValid());
        word->setMark(0);
        word->setLabel(9);
        QCOMPARE(word->objectForIdentifier(QStringLiteral("MarkAndLabel")).toLongLong(), 9);
        // With mark 0 the column has nothing to draw, so the variant is invalid instead of holding
        // a blank image.
        QVERIFY(!word->objectForIdentifier(QStringLiteral("Mark")).isValid());

        word->setMark(1);
        word->setLabel(4);
        // Clearing the Mark column resets the label along with the mark, so both are set
        // beforehand.
        word->clearValueForIdentifier(QStringLiteral("Mark"));
        QCOMPARE(word->mark(), 0);
        QCOMPARE(word->label(), 0);

        word->setObjectForIdentifier(QStringLiteral("Hof"), QStringLiteral("Source"));
        // Number cannot be edited through its column: the 7 is ignored and the number stays 0,
        // while the Source edit before it takes effect.
        word->setObjectForIdentifier(qlonglong(7), QStringLiteral("Number"));
        QCOMPARE(word->sourceWord(), QStringLiteral("Hof"));
        QCOMPARE(word->number(), 0);
        word->clearValueForIdentifier(QStringLiteral("Target"));
        QCOMPARE(word->targetWord(), QString(""));
    }

    // The column must give an unanswered word a valid date earlier than real answers, because an
    // invalid date could not be relied on to take a place in the order. The attribute itself stays
    // invalid, as the last check shows after clearing.
    void neverAnsweredSortsFirst()
    {
        WordFixture fixture;
        GMWord *never = fixture.word();
        GMWord *answered = fixture.word();
        answered->setLastAnswered(QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC));
        const QDateTime neverValue = never->valueForIdentifier(QStringLiteral("LastAnswered")).toDateTime();
        QVERIFY(neverValue.isValid());
        QVERIFY(neverValue < answered->valueForIdentifier(QStringLiteral("LastAnswered")).toDateTime());
        answered->clearValueForIdentifier(QStringLiteral("LastAnswered"));
        QVERIFY(!answered->lastAnswered().isValid());
    }

    // Difficulty follows from the answer counters, so clearing its column works by resetting them.
    // One wrong answer with the factors at 2.0 gives 0.5; once wrong is back at 0, the difficulty
    // is 0 as well.
    void clearingDifficultyResetsCounters()
    {
        WordFixture fixture;
        fixture.setFactors(2.0f);
        GMWord *word = fixture.word();
        word->incrementWrong();
        QCOMPARE(word->valueForIdentifier(QStringLiteral("Difficulty")).toFloat(), 0.5f);
        word->clearValueForIdentifier(QStringLiteral("Difficulty"));
        QCOMPARE(word->wrong(), 0);
        QCOMPARE(word->objectForIdentifier(QStringLiteral("Difficulty")).toFloat(), 0.0f);
    }

    void audioByKey()
    {
        WordFixture fixture;
        GMManagedObjectContext *context = fixture.stack.ctx();
        GMWord *word = fixture.word();

        // Key 1 stands for the source sound and key 2 for the target sound. Any data under key 3
        // is refused with a null result, and neither side gains a file.
        QVERIFY(!word->setAudio("bytes", 3));
        QVERIFY(!word->hasSourceAudio());
        QVERIFY(!word->hasTargetAudio());
        QVERIFY(!word->hasAudioForKey(3));

        GMAudioFile *first = word->setAudio("first", 1);
        QVERIFY(first);
        QCOMPARE(first->data(), QByteArray("first"));
        QVERIFY(word->hasAudioForKey(1));
        QCOMPARE(word->audioFileForKey(1), first);
        // A second recording makes a new file; the first stays for the clean-up.
        GMAudioFile *second = word->setAudio("second", 1);
        QVERIFY(second != first);
        QVERIFY(!first->isDeleted());
        // The replaced file loses its link to the word but is not deleted, so code holding the old
        // pointer can still read it at this point.
        QVERIFY(!first->sourceWord());

        // Empty data removes the sound, and here the linked file is deleted, unlike the replaced
        // file above, which was only unlinked.
        word->setSourceAudio(QByteArray());
        QVERIFY(second->isDeleted());
        QVERIFY(!word->hasSourceAudio());

        // Without data and without a target sound only the empty link is set again.
        const qint64 before = GMAudioFile::countOfObjectsInContext(context);
        word->setTargetAudio(QByteArray());
        QVERIFY(!word->hasTargetAudio());
        // The count shows that clearing a side with no sound does not leave an empty file object
        // behind.
        QCOMPARE(GMAudioFile::countOfObjectsInContext(context), before);

        GMAudioFile *file = sound(context, "x");
        word->setAudioFile(file, 2);
        QCOMPARE(word->targetAudioFile(), file);
        // An unknown key is ignored even with a null file. The target sound set just before must
        // survive, so null does not mean "clear" without a valid key.
        word->setAudioFile(nullptr, 9);
        QCOMPARE(word->targetAudioFile(), file);
    }

    void imageAndItsRemoval()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        QVERIFY(word->image().isNull());
        GMImageFile *file = GMImageFile::insertNewObjectInContext(fixture.stack.ctx());
        // Width and height differ so that a mix-up of the two would show in the size check.
        file->setData(pngBytes(6, 4));
        word->setImageFile(file);
        QVERIFY(word->hasImage());
        QCOMPARE(word->image().size(), QSize(6, 4));

        QStringList heard;
        // The empty key subscribes to changes of the word without naming one attribute, and the
        // final true also asks for the call before a change, recorded as "will". The lambda writes
        // to heard by reference, so the observation is ended before the list is examined.
        GMKeyValueObservation observation = GMObserveKey(
            word, QString(),
            [&heard](KZManagedObject *, const QString &key, bool prior) {
                heard.append((prior ? "will " : "did ") + key);
            },
            true);
        word->removeImage();
        observation.invalidate();
        QVERIFY(!word->hasImage());
        QVERIFY(word->image().isNull());
        // Only the outer pair is checked, as other keys may be announced in between. The image
        // must be announced before the underlying link changes and again after it has changed, so
        // that an observer can read the old and the new picture.
        QCOMPARE(heard.first(), QStringLiteral("will image"));
        QCOMPARE(heard.last(), QStringLiteral("did image"));
    }

    void copiesKeepMedia()
    {
        WordFixture fixture;
        GMManagedObjectContext *context = fixture.stack.ctx();
        GMWord *word = fixture.word();
        word->setComment(QStringLiteral("note"));
        word->setLabel(2);
        word->setSourceAudioFile(sound(context, "source sound"));
        word->setTargetAudioFile(sound(context, "target sound"));
        GMImageFile *image = GMImageFile::insertNewObjectInContext(context);
        image->setData(pngBytes(3, 3));
        word->setImageFile(image);
        GMMovieFile *movie = GMMovieFile::insertNewObjectInContext(context);
        movie->setData("movie");
        word->setMovieFile(movie);
        word->setSortNumber(12);
        // Swapping before the copy makes sure the copy takes the current state: "house" with the
        // target sound as source, "Haus" with the source sound as target.
        word->swapSourceAndTarget(0);

        // The second stack has a context of its own, so the media have to be carried over with the
        // word. Links to files in the first context would not do.
        ModelStack other;
        GMWord *copy = word->copyToContext(other.ctx(), {}, wordCopyRelationshipFilter);
        QVERIFY(copy);
        QCOMPARE(copy->managedObjectContext(), other.ctx());
        QCOMPARE(copy->stringDescription(), QStringLiteral("house - Haus"));
        QCOMPARE(copy->sourceAudioFile()->data(), QByteArray("target sound"));
        QCOMPARE(copy->targetAudioFile()->data(), QByteArray("source sound"));
        QCOMPARE(copy->image().size(), QSize(3, 3));
        QCOMPARE(copy->movieFile()->data(), QByteArray("movie"));
        // Place in the outline is not copied. The copy has no page, and its sort number is 0
        // although the original had 12, leaving the receiver to place it.
        QVERIFY(!copy->page());
        QCOMPARE(copy->sortNumber(), quint64(0));
    }

    void dictionaryRepresentation()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        word->setNumber(4);
        word->setLabel(2);
        const QVariantMap values = word->dictionaryRepresentation();
        // QVariantMap keeps its keys sorted, so this list is alphabetical, whereas keysToBeCopied
        // at the end returns the same six names in its own order.
        QCOMPARE(QStringList(values.keys()),
                 QStringList({"comment", "label", "number", "objectID", "sourceWord", "targetWord"}));
        QCOMPARE(values.value("objectID").value<GMManagedObjectID>(), word->objectID());
        QCOMPARE(values.value("sourceWord").toString(), QStringLiteral("Haus"));
        QCOMPARE(values.value("number").toLongLong(), 4);
        // A comment that was never set still has an entry. Looking up a missing key would give a
        // null variant too, so it is the key list above that proves the entry exists.
        QVERIFY(values.value("comment").isNull());
        QCOMPARE(GMWord::keysToBeCopied(),
                 QStringList({"objectID", "sourceWord", "targetWord", "number", "label", "comment"}));
    }

    void accentsAndIndex()
    {
        WordFixture fixture;
        GMWord *word = fixture.word(QStringLiteral("café"), QStringLiteral("crème"));
        word->setComment(QStringLiteral("é"));
        word->setIndexInFile(12);
        // Accents are removed from source and target only. The comment keeps its "é".
        word->removeAccents();
        QCOMPARE(word->sourceWord(), QStringLiteral("cafe"));
        QCOMPARE(word->targetWord(), QStringLiteral("creme"));
        QCOMPARE(word->comment(), QStringLiteral("é"));
        word->resetIndexInFile();
        QCOMPARE(word->indexInFile(), 0);
    }

    void documentFromTheGrandparent()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        // The page's own document is not asked: only its parents are.
        GMData *other = GMData::insertNewObjectInContext(fixture.stack.ctx());
        fixture.page->setDocument(other);
        // The fixture's page now names a different document, so this passes only if the search
        // starts above the page. gmData must give the same answer as document.
        QCOMPARE(word->document(), fixture.document);
        QCOMPARE(word->gmData(), fixture.document);
    }

    void noDocument()
    {
        WordFixture fixture;
        GMWord *loose = GMWord::insertNewObjectInContext(fixture.stack.ctx());
        // A word without a page has no document. The next step adds a page and a chapter, and the
        // answer is still null because the chain ends before reaching a document.
        QVERIFY(!loose->document());
        GMPage *page = GMPage::insertNewObjectInContext(fixture.stack.ctx());
        GMChapter *chapter = GMChapter::insertNewObjectInContext(fixture.stack.ctx());
        page->setParent(chapter);
        loose->setPage(page);
        QVERIFY(!loose->document());
        // Found later once the chain reaches a document.
        chapter->setParent(fixture.root);
        // The earlier null answers must not be remembered: the same word finds its document as
        // soon as the chapter hangs under the root.
        QCOMPARE(loose->document(), fixture.document);
    }

    void loopInTheChapterTreeEnds()
    {
        WordFixture fixture;
        GMManagedObjectContext *context = fixture.stack.ctx();
        GMChapter *first = GMChapter::insertNewObjectInContext(context);
        GMChapter *second = GMChapter::insertNewObjectInContext(context);
        // As a damaged store holds it: the outline's own setter refuses to close a loop.
        first->setObject(second, QStringLiteral("parent"));
        second->setObject(first, QStringLiteral("parent"));
        GMPage *page = GMPage::insertNewObjectInContext(context);
        page->setParent(first);
        GMWord *word = fixture.word();
        word->setPage(page);
        // Confirms that the loop really exists. Had either link been refused, the checks below
        // would pass without testing anything.
        QCOMPARE(first->parent(), second);
        QCOMPARE(second->parent(), first);
        // The search climbs from first to second and back to first, so it has to notice the
        // repetition and give up with null. Without that, this call would never return.
        QVERIFY(!word->document());
        // Reading the difficulty must also come to an end on such a tree, with 0 as the result.
        QCOMPARE(word->difficulty(), 0.0f);
    }

    void removeFromParent()
    {
        WordFixture fixture;
        GMWord *word = fixture.word();
        word->removeFromParent();
        QVERIFY(!word->page());
        // Both ends of the link are checked: the word has no page and the page no longer lists the
        // word. The word itself stays in the context, undeleted.
        QVERIFY(fixture.page->words().isEmpty());
        QVERIFY(!word->isDeleted());
        // A second call finds no page to leave and must simply return.
        word->removeFromParent();
    }

    void wordsOfPages()
    {
        WordFixture fixture;
        GMManagedObjectContext *context = fixture.stack.ctx();
        // Inserted as b before a, so that the ascending result cannot be mere insertion order.
        GMWord *b = fixture.word(QStringLiteral("b"));
        GMWord *a = fixture.word(QStringLiteral("a"));
        a->setRight(0); // b has no count at all
        GMWord *learned = fixture.word(QStringLiteral("c"));
        learned->incrementRight();
        GMPage *otherPage = GMPage::insertNewObjectInContext(context);
        GMWord *elsewhere = fixture.word(QStringLiteral("d"));
        elsewhere->setPage(otherPage);

        QCOMPARE(GMWord::wordsInContext(context, {fixture.page}, QStringLiteral("sourceWord"), true),
                 QList<GMWord *>({a, b, learned}));
        // Words from both pages are sorted together in one descending list, not page by page.
        QCOMPARE(
            GMWord::wordsInContext(context, {fixture.page, otherPage}, QStringLiteral("sourceWord"), false),
            QList<GMWord *>({elsewhere, learned, b, a}));
        // A missing count and a count of 0 both mean unlearned, so a and b are returned. One right
        // answer is enough to leave out the third word.
        QCOMPARE(GMWord::wordsUnlearnedInContext(context, {fixture.page}, QStringLiteral("sourceWord"), true),
                 QList<GMWord *>({a, b}));
        QCOMPARE(GMWord::countWordsInContext(context, {fixture.page, otherPage}), 4);
        // An empty page list means no words, not words of any page. A null context likewise gives
        // 0 or an empty list.
        QCOMPARE(GMWord::countWordsInContext(context, {}), 0);
        QCOMPARE(GMWord::countWordsInContext(nullptr, {fixture.page}), 0);
        QVERIFY(GMWord::wordsInContext(nullptr, {fixture.page}).isEmpty());
    }

    void attributedTextsInTheDocumentsFonts()
    {
        WordFixture fixture;
        // Uses the system family because it exists on whichever machine runs the test, while still
        // giving the target a family setting of its own.
        const QString family = GMSystemFontFamily();
        fixture.settings->setString(family, QStringLiteral("targetFontFamilyName"));
        fixture.settings->setFloat(15.0f, QStringLiteral("targetFontSize"));
        fixture.settings->setString(QStringLiteral("No Such Family"),
                                    QStringLiteral("commentFontFamilyName"));
        fixture.settings->setFloat(12.0f, QStringLiteral("commentFontSize"));
        GMWord *word = fixture.word(QStringLiteral("das _Haus_"), QStringLiteral("the **house**"));
        word->setComment(QStringLiteral("{#ff0000 note}"));

        const GMAttributedString target = word->targetAttributedString();
        // The plain text has the markup signs removed: the asterisks here, the underscores in the
        // source, and the braces with the colour in the comment.
        QCOMPARE(target->toPlainText(), QStringLiteral("the house"));
        QCOMPARE(target->defaultFont().family(), family);
        QCOMPARE(target->defaultFont().pointSizeF(), 15.0);
        // Without settings of its own the source is in the system font at its size, as the
        // document's own fonts are.
        QCOMPARE(word->sourceAttributedString()->toPlainText(), QStringLiteral("das Haus"));
        QCOMPARE(word->sourceAttributedString()->defaultFont().pointSizeF(),
                 QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
        // A family that is not installed falls back to the system font at the part's size.
        const GMAttributedString comment = word->commentAttributedString();
        QCOMPARE(comment->toPlainText(), QStringLiteral("note"));
        QCOMPARE(comment->defaultFont().family(), family);
        QCOMPARE(comment->defaultFont().pointSizeF(), 12.0);
    }

    void editedAttributedTextIsStoredAsMarkup()
    {
        WordFixture fixture;
        GMWord *word = fixture.word(QStringLiteral("Haus"), QStringLiteral("house"));
        // Read before the edit so that the later inequality shows the setter led to a new
        // formatted text, not the one already handed out.
        const GMAttributedString before = word->sourceAttributedString();
        QTextDocument edited;
        QTextCursor cursor(&edited);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral("Haus"), bold);
        // The plain format is passed explicitly, as the cursor would otherwise go on in bold. The
        // space at the end is there to show that storing trims it: the markup becomes "**Haus** am
        // See".
        cursor.insertText(QStringLiteral(" am See "), QTextCharFormat());

        QStringList heard;
        GMKeyValueObservation observation = GMObserveKey(
            word, QString(),
            [&heard](KZManagedObject *, const QString &key, bool prior) {
                heard.append((prior ? "will " : "did ") + key);
            },
            true);
        word->setSourceAttributedString(edited);
        observation.invalidate();
        QCOMPARE(word->sourceWord(), QStringLiteral("**Haus** am See"));
        // One edit announces exactly one change, under the stored attribute's name and not under
        // that of the formatted text.
        QCOMPARE(heard, QStringList({"will sourceWord", "did sourceWord"}));
        QVERIFY(word->sourceAttributedString() != before);
        QCOMPARE(word->sourceAttributedString()->toPlainText(), QStringLiteral("Haus am See"));

        // The same edited document serves all three parts and gives the same markup, so storing it
        // does not use it up.
        word->setCommentAttributedString(edited);
        QCOMPARE(word->comment(), QStringLiteral("**Haus** am See"));
        word->setTargetAttributedString(edited);
        QCOMPARE(word->targetWord(), QStringLiteral("**Haus** am See"));
        QCOMPARE(word->word(), word);
    }

    void faultingEmptiesTextCaches()
    {
        const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                 .filePath(QStringLiteral("word-fault.sqlite"));
        // Removes a file left by an interrupted run, so that the store starts empty.
        QFile::remove(path);
        ModelStack stack(path);
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        word->setSourceWord(QStringLiteral("alt"));
        // The word must be saved before it is refreshed, because its values can only be read again
        // from a row in the store.
        QVERIFY(stack.ctx()->save());
        const GMAttributedString before = word->sourceAttributedString();
        // With false, the refresh drops the values held in memory instead of merging them. The
        // formatted text derived from them has to go as well, or it could outlive a change in the
        // store; hence a new object is expected afterwards.
        stack.ctx()->refreshObject(word, false);
        QVERIFY(word->sourceAttributedString() != before);
        QFile::remove(path);
    }
};

// Fonts and text documents need a QGuiApplication, which is why the GUI form of the main macro is
// used. The moc output is included after it because a class with Q_OBJECT is defined in this
// source file and not in a header.
GM_GUI_TEST_MAIN(TestGMWord)
#include "TestGMWord.moc"
