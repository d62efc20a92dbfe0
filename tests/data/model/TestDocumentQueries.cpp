/*
 * Checks what a document answers about its presets, histories, pages and words, and the statistics
 * texts built from its counts. Tests that need stored objects build them through the Document
 * fixture, which owns a model stack and inserts one document into it; its helpers attach pages,
 * presets and histories to that document and words to a page. Objects are often inserted out of
 * order on purpose, so that a result in insertion order would fail. The history test also goes
 * through a file, and the renumbering test has to let the event loop run before its results
 * appear.
 */
#include "GMTestMain.h"
#include "ModelTestSupport.h"
#include "resources/GMBundle.h"
#include "store/GMKeyValueObserving.h"
#include "store/GMUndoManager.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

namespace {

QString plainText(const QTextDocumentFragment &fragment)
{
    return fragment.toPlainText();
}

// A model stack with one fresh document. The member order matters: document is initialised from
// stack.ctx(), so stack has to be declared, and thus constructed, first.
struct Document
{
    ModelStack stack;
    GMData *document = GMData::insertNewObjectInContext(stack.ctx());

    // A document is inserted even when path names a store that already has one. A test that
    // reopens a file therefore finds two documents and must pick out the stored one.
    explicit Document(const QString &path = {}) : stack(path) {}

    GMPage *page(int number, bool selected)
    {
        GMPage *page = GMPage::insertNewObjectInContext(stack.ctx());
        page->setNumber(number);
        // The number is padded to two digits, so 3 gives "0.03" and paths sort as text in number
        // order up to 99.
        page->setHierarchyPath(QStringLiteral("0.%1").arg(number, 2, 10, QLatin1Char('0')));
        page->setSelected(selected);
        page->setDocument(document);
        return page;
    }
    // An empty source or target is not set at all, so a word can be made with one side only or
    // with no text.
    GMWord *word(GMPage *page, int number, const QString &source, const QString &target = {})
    {
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        word->setNumber(number);
        if (!source.isEmpty())
            word->setSourceWord(source);
        if (!target.isEmpty())
            word->setTargetWord(target);
        word->setPage(page);
        return word;
    }
    // Adds the preset without selecting it; a test that needs a selection sets it itself.
    GMPreset *preset(int number)
    {
        GMPreset *preset = GMPreset::insertNewObjectInContext(stack.ctx());
        preset->setNumber(number);
        document->addPresetsObject(preset);
        return preset;
    }
    GMHistory *history(const QDateTime &date)
    {
        GMHistory *history = GMHistory::insertNewObjectInContext(stack.ctx());
        history->setDate(date);
        document->addHistory(history);
        return history;
    }
};

// Packs number, name and training type code into one string, such as "3:Slideshow:-1", so that one
// comparison covers order and content and a failure prints readable text.
QStringList namesOf(const QList<GMPreset *> &presets)
{
    QStringList names;
    for (const GMPreset *preset : presets)
        names << QStringLiteral("%1:%2:%3")
                     .arg(preset->number())
                     .arg(preset->presetName())
                     .arg(GMCodeValue(preset->trainingType()));
    return names;
}

} // namespace

// Tests that need a document make their own fixture, so no objects carry over from one to the
// next. Only the temporary directory is shared.
class TestDocumentQueries : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void aNewDocumentGetsTheDefaultPresets()
    {
        Document fixture;
        GMData *document = fixture.document;
        document->addDefaultPresetIfNecessary();
        // The resource's entries in order, named from the "DefaultPresets" table.
        QCOMPARE(namesOf(document->orderedPresets()), (QStringList{"0:Written Test:0", "1:Multiple Choice:1",
                                                                   "2:Learning Cards:2", "3:Slideshow:-1"}));
        // Filling in the defaults also selects the first of them.
        QCOMPARE(document->selectedPreset(), document->orderedPresets().first());
        for (GMPreset *preset : document->orderedPresets()) {
            const auto resource = document->loadDefaultPresetParametersOfType(preset->trainingType());
            QVERIFY(resource);
            QCOMPARE(resource->size(), 32);
            const QVariantMap parameters = preset->parametersForJSON();
            // The loop runs over the resource's keys, so the preset may export further parameters
            // without failing here. The size check above keeps the loop from passing on an empty
            // or shortened resource.
            for (auto it = resource->cbegin(); it != resource->cend(); ++it)
                QVERIFY2(parameters.value(it.key()) == it.value(),
                         qPrintable(preset->presetName() + " " + it.key()));
            QCOMPARE(preset->document(), document);
        }
        // What DefaultPresets.xml says, read here without the resource reader.
        const QList<GMPreset *> presets = document->orderedPresets();
        // The loop above takes its expected values from loadDefaultPresetParametersOfType(), so an
        // error in reading the resource could go unnoticed there. These literals do not depend on
        // it.
        QCOMPARE(presets.at(0)->timerDuration(), 300);
        QCOMPARE(presets.at(0)->lateComments(), GMLateComments::AfterAnswer);
        QVERIFY(presets.at(0)->isInitialSlideshow());
        QCOMPARE(presets.at(1)->testMCQNumber(), 4);
        QCOMPARE(presets.at(2)->numberOfRetries(), 1);
        QVERIFY(!presets.at(2)->isInitialSlideshow());
        QCOMPARE(presets.at(3)->testDirectionProbability(), 0.5);
        QCOMPARE(presets.at(3)->labelsToTestAsString(), QStringLiteral("00000000000"));
        // Later calls change nothing.
        document->addDefaultPresetIfNecessary();
        QCOMPARE(document->presets().size(), 4);
    }

    void aDocumentWithPresetsGetsNone()
    {
        Document fixture;
        // A single preset is enough to hold back the defaults, whatever its number. The call then
        // leaves the selection unset too.
        fixture.preset(5);
        fixture.document->addDefaultPresetIfNecessary();
        QCOMPARE(fixture.document->presets().size(), 1);
        QVERIFY(!fixture.document->selectedPreset());
    }

    void parametersOfATrainingType()
    {
        Document fixture;
        const auto slideshow = fixture.document->loadDefaultPresetParametersOfType(GMTrainingType::Slideshow);
        QVERIFY(slideshow);
        QCOMPARE(slideshow->value(QStringLiteral("trainingType")).toLongLong(), -1);
        QCOMPARE(slideshow->value(QStringLiteral("labelsToTest")).toString(), QStringLiteral("00000000000"));
        // The cast makes a value outside the four types used in these tests, -1 to 2. The lookup
        // must come back empty and not fall back to another type's parameters.
        QVERIFY(!fixture.document->loadDefaultPresetParametersOfType(GMTrainingType(7)));
    }

    void addingAPresetOfATrainingType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        // Names given to an added preset are not all those of the defaults: type 0 is "Written"
        // here but "Written Test" there, and type 2 is "Learn Cards" but "Learning Cards" there.
        QTest::newRow("slideshow") << -1 << QStringLiteral("Slideshow");
        QTest::newRow("written") << 0 << QStringLiteral("Written");
        QTest::newRow("multiple choice") << 1 << QStringLiteral("Multiple Choice");
        QTest::newRow("learning cards") << 2 << QStringLiteral("Learn Cards");
    }
    void addingAPresetOfATrainingType()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        Document fixture;
        fixture.document->addDefaultPresetIfNecessary();
        GMPreset *selected = fixture.document->selectedPreset();
        GMPreset *added = fixture.document->addTrainingModeOfType(GMTrainingType(type));
        // The four defaults hold the numbers 0 to 3, so the added preset gets 4 and comes last in
        // order.
        QCOMPARE(added->number(), 4);
        QCOMPARE(added->presetName(), name);
        QCOMPARE(GMCodeValue(added->trainingType()), qint64(type));
        QCOMPARE(added->document(), fixture.document);
        // Adding a preset must not move the selection away from the one the user had.
        QCOMPARE(fixture.document->selectedPreset(), selected);
        QCOMPARE(fixture.document->orderedPresets().last(), added);
    }

    void removingPresets()
    {
        Document fixture;
        // The preset with the higher number is inserted first, to tell position from insertion
        // order. removePreset() takes a position in number order: 0 means the preset numbered 1,
        // and 5 is past the end and ignored.
        GMPreset *higher = fixture.preset(3);
        GMPreset *lower = fixture.preset(1);
        fixture.document->setSelectedPreset(lower);
        QVERIFY(fixture.document->canRemovePreset());
        fixture.document->removePreset(5); // no such position
        QCOMPARE(fixture.document->presets().size(), 2);
        fixture.document->removePreset(0);
        QVERIFY(lower->isDeleted());
        // Removing the selected preset clears the selection; it does not pass to the remaining
        // one.
        QVERIFY(!fixture.document->selectedPreset());
        QCOMPARE(fixture.document->presets(), QList<GMPreset *>{higher});
        QVERIFY(!fixture.document->canRemovePreset());
        // The last preset cannot be removed. The position is valid, yet the call leaves the preset
        // in place, in line with canRemovePreset().
        fixture.document->removePreset(0);
        QCOMPARE(fixture.document->presets(), QList<GMPreset *>{higher});
        QVERIFY(!higher->isDeleted());
    }

    void histories()
    {
        const QString path = m_dir.filePath(QStringLiteral("histories.sqlite"));
        {
            Document fixture(path);
            GMData *document = fixture.document;
            QVERIFY(!document->canClearHistory());
            document->removeLastHistory(); // nothing to remove
            // UTC keeps the one-hour and two-day steps free of local clock changes. The dates come
            // out as 26 March 01:30 for first, 02:30 for middle and 28 March 01:30 for latest.
            const QDateTime day(QDate(2023, 3, 26), QTime(1, 30), Qt::UTC);
            GMHistory *latest = fixture.history(day.addDays(2));
            GMHistory *first = fixture.history(day);
            GMHistory *middle = fixture.history(day.addSecs(3600));
            QCOMPARE(document->orderedHistories(), (QList<GMHistory *>{first, middle, latest}));
            QCOMPARE(document->numberOfHistories(), 3u);
            QCOMPARE(document->historyAtIndex(1), middle);
            // With three histories the valid indexes are 0 to 2. One past the end and a negative
            // index both give null.
            QVERIFY(!document->historyAtIndex(3));
            QVERIFY(!document->historyAtIndex(-1));
            // "Last" means the latest date and not the latest insertion: middle was inserted last,
            // but latest is the one deleted.
            document->removeLastHistory();
            QVERIFY(latest->isDeleted());
            QCOMPARE(document->orderedHistories(), (QList<GMHistory *>{first, middle}));
            QVERIFY(fixture.stack.ctx()->save());
        }
        Document reopened(path);
        auto all = GMData::allObjectsInContext(reopened.stack.ctx());
        QVERIFY(all);
        GMData *document = nullptr;
        // The fixture has just added an empty document of its own to the reopened store, so the
        // saved one is recognised by having histories.
        for (GMData *candidate : *all) {
            if (!candidate->histories().isEmpty())
                document = candidate;
        }
        QVERIFY(document);
        QCOMPARE(document->numberOfHistories(), 2u);
        // Counts in the whole context, which shows that the history removed before the save did
        // not stay in the store as an orphan.
        QCOMPARE(GMHistory::countOfObjectsInContext(reopened.stack.ctx()), 2);
        document->clearHistory();
        QVERIFY(!document->canClearHistory());
        QVERIFY(reopened.stack.ctx()->save());
        // After the save no history object is left at all, so clearHistory() deletes them and does
        // not merely detach them from the document.
        QCOMPARE(GMHistory::countOfObjectsInContext(reopened.stack.ctx()), 0);
    }

    void onlyHistoryRemoved()
    {
        Document fixture;
        QStringList heard;
        // The callback runs before and after a change and reads canClearHistory() itself at both
        // moments. This shows that the property still has its old value at the first call and its
        // new one at the second.
        const GMKeyValueObservation observation = GMObserveKey(
            fixture.document, QStringLiteral("canClearHistory"),
            [&](KZManagedObject *, const QString &, bool prior) {
                heard << QStringLiteral("%1 %2")
                             .arg(prior ? "before" : "after")
                             .arg(fixture.document->canClearHistory());
            },
            true);
        fixture.history(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
        QVERIFY(fixture.document->canClearHistory());
        fixture.document->removeLastHistory();
        QVERIFY(!fixture.document->canClearHistory());
        fixture.document->removeLastHistory(); // nothing left: no change
        fixture.document->clearHistory();
        // The first pair comes from adding the history and the second from removing it. The
        // repeated removal reports nothing, while clearHistory() reports a pair even though the
        // list is already empty and the value stays 0.
        QCOMPARE(heard, (QStringList{"before 0", "after 1", "before 1", "after 0", "before 0", "after 0"}));
    }

    void pagesAndSlideshowSelection()
    {
        Document fixture;
        QCOMPARE(fixture.document->slideshowSelectionTitle(),
                 QStringLiteral("pages: 0 page selected and words: 0 words selected for slideshow"));
        GMPage *third = fixture.page(3, true);
        GMPage *first = fixture.page(1, true);
        GMPage *unselected = fixture.page(2, false);
        GMPage *second = fixture.page(2, true);
        // Gives this page the same number as the unselected one but a path between "0.01" and
        // "0.02". Ordering by path puts it second, where the number alone would leave a tie.
        second->setHierarchyPath(QStringLiteral("0.01.02"));
        fixture.word(first, 0, QStringLiteral("кот"), QStringLiteral("γάτα"));
        fixture.word(unselected, 0, QStringLiteral("猫"));
        QCOMPARE(fixture.document->allPages(), (QList<GMPage *>{first, second, unselected, third}));
        QCOMPARE(fixture.document->allPagesCount(), 4u);
        QCOMPARE(fixture.document->selectedPages(), (QList<GMPage *>{first, second, third}));
        QCOMPARE(fixture.document->selectedPagesCount(), 3u);
        // Only words on selected pages count: the one on first does, the one on unselected does
        // not. A word with both a source and a target is still one word.
        QCOMPARE(fixture.document->slideshowSelectionTitle(),
                 QStringLiteral("pages: 3 pages selected and words: 1 word selected for slideshow"));
        // The page is selected already, so adding a word to it raises the count to 2 and brings in
        // the plural.
        fixture.word(third, 0, QStringLiteral("Hund"));
        QCOMPARE(fixture.document->slideshowSelectionTitle(),
                 QStringLiteral("pages: 3 pages selected and words: 2 words selected for slideshow"));
    }

    void wordsAndCounts()
    {
        Document fixture;
        GMPage *selected = fixture.page(0, true);
        GMPage *other = fixture.page(1, false);
        // Four words cover the cases: b and c have a source only, a has a target only, and empty
        // has no text. The first two inserted sit on the selected page, the others on the
        // unselected one.
        GMWord *b = fixture.word(selected, 1, QStringLiteral("b"));
        GMWord *a = fixture.word(selected, 0, {}, QStringLiteral("a"));
        GMWord *empty = fixture.word(other, 0, {});
        GMWord *c = fixture.word(other, 1, QStringLiteral("c"));
        // A right answer takes b out of the unlearned words, so of the two selected words only a
        // remains there.
        b->setRight(1);
        // The false asks for descending order. The word a has no source text and so comes after c
        // and b.
        QCOMPARE(fixture.document->allWordsOrderedBy(QStringLiteral("sourceWord"), false),
                 (QList<GMWord *>{c, b, a}));
        QCOMPARE(fixture.document->allWords().size(), 3);
        QVERIFY(!fixture.document->allWords().contains(empty));
        QCOMPARE(fixture.document->wordsForMCQAnswers().size(), 3);
        QCOMPARE(fixture.document->wordsSelected().size(), 2);
        QCOMPARE(fixture.document->wordsSelectedUnlearned(), QList<GMWord *>{a});
        // Unlike allWords(), the queries by page include the word without text, so this page
        // yields two.
        QCOMPARE(fixture.document->wordsInPages({other}).size(), 2);
        // An empty list and no list differ: the empty one matches no page and gives 0, while
        // std::nullopt lifts the restriction and counts all four words, the blank one included.
        QCOMPARE(fixture.document->countOfWordInPages(QList<GMPage *>()), 0);
        QCOMPARE(fixture.document->countOfWordInPages(std::nullopt), 4);
        QCOMPARE(fixture.document->countOfWordInPages(QList<GMPage *>{other}), 2);
        QCOMPARE(fixture.document->countOfWordsSelected(), 2);
    }

    void renumberingWordPositions()
    {
        Document fixture;
        GMUndoManager undo;
        fixture.stack.ctx()->setUndoManager(&undo);
        GMPage *first = fixture.page(0, true);
        GMPage *second = fixture.page(1, true);
        // The words are spread over two pages with gaps in their numbers (5, 1, 0, 3), so that the
        // new positions cannot match by chance.
        GMWord *late = fixture.word(first, 5, QStringLiteral("late"));
        GMWord *early = fixture.word(second, 1, {}, QStringLiteral("early"));
        GMWord *blank = fixture.word(first, 0, {});
        // A marker value: if renumbering touched a word without text, 42 would be overwritten.
        blank->setIndexInFile(42);
        GMWord *middle = fixture.word(first, 3, QStringLiteral("mitte"));
        middle->setImageFile(GMImageFile::insertNewObjectInContext(fixture.stack.ctx()));
        late->setTargetAudioFile(GMAudioFile::insertNewObjectInContext(fixture.stack.ctx()));
        late->setMovieFile(GMMovieFile::insertNewObjectInContext(fixture.stack.ctx()));
        QVERIFY(fixture.stack.ctx()->save());
        // Building the fixture may itself have registered undo steps. Emptying the stack makes the
        // canUndo() check below speak for the renumbering alone.
        undo.removeAllActions();

        fixture.document->reindexWordsInFile();
        QVERIFY(!fixture.document->value(QStringLiteral("words")).isValid()); // later, on the context's queue
        // The work is only queued by the call above, so this keeps the event loop running until
        // the count arrives. The plain comparisons below are valid only after this wait.
        QTRY_COMPARE(fixture.document->words(), 3);
        // Positions follow the word number across pages: numbers 1, 3 and 5 become 0, 1 and 2. The
        // word early comes first although it is on the second page, and blank is passed over.
        QCOMPARE(early->indexInFile(), 0);
        QCOMPARE(middle->indexInFile(), 1);
        QCOMPARE(late->indexInFile(), 2);
        QCOMPARE(blank->indexInFile(), 42);
        QCOMPARE(fixture.document->images(), 1);
        QCOMPARE(fixture.document->audio(), 1);
        QCOMPARE(fixture.document->movies(), 1);
        // The renumbering leaves nothing to undo, and the context must still have its undo manager
        // afterwards.
        QVERIFY(!undo.canUndo());
        QCOMPARE(fixture.stack.ctx()->undoManager(), &undo);

        QCOMPARE(fixture.document->wordWithIndexInFile(1), middle);
        // Only positions 0 to 2 and the marker 42 are set, so 7 finds no word and gives null.
        QVERIFY(!fixture.document->wordWithIndexInFile(7));
    }

    void statisticsTexts_data()
    {
        QTest::addColumn<qint64>("words");
        QTest::addColumn<qint64>("images");
        QTest::addColumn<qint64>("audio");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accessibility");
        // The word count appears even when it is 0, while images and audio at 0 are dropped
        // together with their separators.
        QTest::newRow("zero") << qint64(0) << qint64(0) << qint64(0) << QStringLiteral("0 words")
                              << QStringLiteral("Τίτλος by Автор, 0 words");
        // Each count of 1 takes the singular; "audio" reads the same in singular and plural.
        QTest::newRow("one") << qint64(1) << qint64(1) << qint64(1)
                             << QStringLiteral("1 word – 1 image – 1 audio")
                             << QStringLiteral("Τίτλος by Автор, 1 word, 1 image, 1 audio");
        QTest::newRow("many, no images")
            << qint64(10) << qint64(0) << qint64(2) << QStringLiteral("10 words – 2 audio")
            << QStringLiteral("Τίτλος by Автор, 10 words, 2 audio");
        // Only the attributed text shows a count below zero.
        QTest::newRow("negative") << qint64(3) << qint64(-1) << qint64(0)
                                  << QStringLiteral("3 words – -1 images")
                                  << QStringLiteral("Τίτλος by Автор, 3 words");
    }
    void statisticsTexts()
    {
        QFETCH(qint64, words);
        QFETCH(qint64, images);
        QFETCH(qint64, audio);
        QFETCH(QString, text);
        QFETCH(QString, accessibility);
        QString label;
        const QTextDocumentFragment fragment = GMData::attributedStringForStatisticsWithWords(
            words, images, audio, QStringLiteral("Τίτλος"), QStringLiteral("Автор"), &label);
        QCOMPARE(plainText(fragment), text);
        QCOMPARE(label, accessibility);
        // The label handed out through the pointer and the one built directly must agree, so both
        // are held against the same column.
        QCOMPARE(GMData::accessibilityStringForDocumentWithTitle(
                     QStringLiteral("Τίτλος"), QStringLiteral("Автор"), words, images, audio),
                 accessibility);
        // Title and author go into the label only. Leaving them empty, and passing no label
        // pointer, must not change the visible text.
        QCOMPARE(plainText(GMData::attributedStringForStatisticsWithWords(words, images, audio, {}, {})),
                 text);
    }

    void statisticsOfADocument()
    {
        Document fixture;
        fixture.document->setTitle(QStringLiteral("Vokabeln"));
        fixture.document->setAuthor(QStringLiteral("Anna"));
        // Only the stored counts are set and no word objects exist, which shows that the
        // statistics come from these attributes and not from counting. Images are never set and so
        // do not appear in either text.
        fixture.document->setWords(12);
        fixture.document->setAudio(3);
        QString label;
        QCOMPARE(plainText(fixture.document->attributedStringForStatisticsWithAccessibiltyLabel(&label)),
                 QStringLiteral("12 words – 3 audio"));
        QCOMPARE(label, QStringLiteral("Vokabeln by Anna, 12 words, 3 audio"));
    }
};

GM_TEST_MAIN(TestDocumentQueries)
#include "TestDocumentQueries.moc"
