/*
 * Runs a table of preset parameters against the two places that put them into words. A row holds a
 * parameter map with the sentence, the filter text and the mark indexes expected from it. The test
 * writes the map to the first default preset of a fresh document, reads it back as plain values
 * for the cell functions, and asks the preset itself for its descriptions. Both must give the
 * row's texts, so a change of wording in one place alone fails here.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMDataKitDocument.h"
#include "kit/cells/PresetCell.h"
#include "model/GMData.h"
#include "model/preset/GMPreset.h"

#include <QImage>
#include <QPainter>
#include <QTextDocument>

// The preset list's cell and the preset's description read the same sentences from one
// builder: a table of presets to their texts, each checked in both.
class TestPresetSentences : public QObject
{
    Q_OBJECT

private slots:
    void theCellAndTheDescriptionSayTheSame_data()
    {
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("testSentence");
        QTest::addColumn<QString>("filterText");
        QTest::addColumn<QList<int>>("marks");
        // The common starting point: the later rows copy this map and insert their changes, which
        // replaces the value where a key is already there.
        const QVariantMap written = {{"trainingType", 0}, {"testKind", 0}, {"numberOfRetries", 1},
                                     {"lateComments", 0}, {"timer", 0},    {"initialSlideshow", false}};
        QTest::newRow("written, one attempt")
            << written << "Normal mode. 1 attempt. Comments displayed with question. "
            << "" << QList<int>{};
        QVariantMap choices = written;
        choices.insert({{"trainingType", 1},
                        {"testMCQNumber", 4},
                        {"imageMCQ", true},
                        {"delayedMCQ", true},
                        {"testKind", 2},
                        {"numberOfRetries", 3},
                        {"lateComments", 4}});
        QTest::newRow("delayed choices with images")
            << choices
            << "4 delayed choices with images. Until learned. 3 attempts. Comments displayed with German. "
            << "" << QList<int>{};
        QVariantMap timed = written;
        // The 90 of the duration reads as 1:30, one minute and thirty seconds. With 0 attempts the
        // singular "attempt" stays.
        timed.insert({{"testKind", 1},
                      {"numberOfRetries", 0},
                      {"lateComments", 2},
                      {"timer", 2},
                      {"timerDuration", 90},
                      {"initialSlideshow", true}});
        QTest::newRow("continuous, timed, slideshow first")
            << timed
            << "Continuous mode. 0 attempt. Comments not displayed. Slideshow of unknown vocabulary. Timer "
               "duration: 1:30. "
            << "" << QList<int>{};
        QVariantMap slideshow = written;
        // With -1 the attempts and comments drop out of the sentence, although their values are
        // still in the map.
        slideshow.insert("trainingType", -1);
        QTest::newRow("slideshow") << slideshow << "Normal mode. "
                                   << "" << QList<int>{};
        QVariantMap filters = written;
        // Three filters at once are joined by "and" in a fixed order. The count 1 gives "month";
        // the next row's 3 gives "months".
        filters.insert({{"testWordsToReview", true},
                        {"testLimit", true},
                        {"testLimitWhat", 1},
                        {"testLimitNumber", 10},
                        {"testOldWords", true},
                        {"testOldNumber", 1},
                        {"testOldUnit", 2}});
        QTest::newRow("review, most difficult, older than a month")
            << filters << "Normal mode. 1 attempt. Comments displayed with question. "
            << "only words needed to be reviewed and 10 most difficult words and older than 1 month"
            << QList<int>{};
        // A unit beyond months counts as months, as the word choice counts it.
        QVariantMap unknownUnit = written;
        unknownUnit.insert({{"testOldWords", true}, {"testOldNumber", 3}, {"testOldUnit", 7}});
        QTest::newRow("unknown unit")
            << unknownUnit << "Normal mode. 1 attempt. Comments displayed with question. "
            << "older than 3 months" << QList<int>{};
        // The flag and labels 1, 4 and 9: label 9 is index 10.
        QVariantMap marked = written;
        // The characters at 0, 2, 5 and 10 are set, so label n sits at index n + 1. Marks appear
        // as pictures, which is why the filter text stays empty.
        marked.insert({{"testMarked", true}, {"labelsToTest", QStringLiteral("10100100001")}});
        QTest::newRow("flag and labels 1, 4 and 9")
            << marked << "Normal mode. 1 attempt. Comments displayed with question. "
            << "" << QList<int>{0, 2, 5, 10};
    }

    void theCellAndTheDescriptionSayTheSame()
    {
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, testSentence);
        QFETCH(QString, filterText);
        QFETCH(QList<int>, marks);
        ModelStack stack;
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        document->addDefaultDataWithSamplePage(false);
        document->setSourceLanguage(QStringLiteral("English"));
        document->setTargetLanguage(QStringLiteral("German"));
        GMPreset *preset = document->orderedPresets().value(0);
        // value(0) gives null for an empty list, so this stops the test before the pointer is
        // used.
        QVERIFY(preset);
        preset->setParameters(parameters);
        GMDataKitDocument kit(document);
        const LernixPresetValues values = GMDataKitDocument::presetValues(preset);

        QCOMPARE(PresetCell::summaryText(values, &kit), testSentence);
        QCOMPARE(preset->presetTypeDescription(), testSentence);
        QCOMPARE(PresetCell::criteriaText(values), filterText);
        // Marks alone count as a filter. For the marked row the plain description is therefore
        // just "Test only: " with nothing after it.
        const bool filtered = !filterText.isEmpty() || !marks.isEmpty();
        QCOMPARE(PresetCell::hasCriteria(values), filtered);
        QCOMPARE(preset->presetWordFilterDescription(),
                 filtered ? QStringLiteral("Test only: ") + filterText : QString());
        QCOMPARE(preset->longDescription(),
                 preset->presetTypeDescription() + preset->presetWordFilterDescription());
        // One picture in the cell and one mark in the description for each index.
        QCOMPARE(PresetCell::criteriaImages(values, &kit).size(), marks.size());
        QTextDocument described;
        QTextCursor(&described)
            .insertFragment(preset->descriptionAttributedStringWithFontName(QStringLiteral("Helvetica"), 10));
        const QString text = described.toPlainText();
        // One glyph stands for the flag and the other for a label, so their sum matches the marks.
        // The next check ties the flag glyph to index 0.
        QCOMPARE(text.count(QChar(0x2691)) + text.count(QChar(0x25C9)), marks.size());
        QCOMPARE(text.count(QChar(0x2691)), marks.contains(0) ? 1 : 0);
    }
};

// The class is declared in a source file, so its moc output has to be included after it.
GM_TEST_MAIN(TestPresetSentences)
#include "TestPresetSentences.moc"
