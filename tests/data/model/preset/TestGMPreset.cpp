/*
 * Exercises presets from their defaults through parameter maps, JSON and a store on disk to the
 * sentences, icons and cached descriptions derived from them. Tests that need a document build a
 * fixture with an in-memory stack, while those about saving write a file, close its stack and open
 * the file again. The last tests follow the delayed cache reset: a change or notification starts a
 * timer, and observers hear the announcements once it has run. They need the event loop to turn,
 * and must let earlier changes settle before they begin to count.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/files/GMImageNamed.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/values/GMConstants.h"
#include "foundation/values/GMUserDefaults.h"
#include "model/preset/GMPresetCacheNotifier.h"
#include "store/GMKeyValueObserving.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// "text[#rrggbb]" per run of one format.
QString dump(const QTextDocumentFragment &fragment)
{
    // The fragment is put into a document of its own because runs are reached through a text
    // block. Only the first block is walked, so text after a paragraph break would not show in the
    // result.
    QTextDocument document;
    QTextCursor(&document).insertFragment(fragment);
    QStringList runs;
    for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
        // A run ends where any part of the format changes, not just the colour, so two neighbours
        // can print the same colour. A run with no foreground brush prints as #000000, the colour
        // of a default brush.
        const QTextFragment run = it.fragment();
        runs.append(run.text() + QLatin1Char('[') + run.charFormat().foreground().color().name() +
                    QLatin1Char(']'));
    }
    return runs.join(QString());
}

// The cached keys' announcements, "key" after a change and "key?" before it.
struct CacheAnnouncements
{
    // Holds the announcements in the order they arrive, so a test can compare the sequence as well
    // as the number.
    QStringList heard;
    // Declared after the list it feeds, so it is destroyed first. The callbacks keep a pointer to
    // this object, which therefore must not be copied or moved once built.
    std::vector<GMKeyValueObservation> observations;

    explicit CacheAnnouncements(GMPreset *preset)
    {
        for (const char *key : {"descriptionAttributedString", "pageSelectionString", "canStartTest"})
            observations.push_back(GMObserveKey(
                preset, QString::fromLatin1(key),
                [this](KZManagedObject *, const QString &changed, bool prior) {
                    // One reset of the three keys is heard as six entries: three with a question
                    // mark and three without.
                    heard << (prior ? changed + QLatin1Char('?') : changed);
                },
                true));
    }
    // Counts both kinds of entry, so the number is twice that of the key changes.
    qsizetype size() const { return heard.size(); }
};

// A preset joined to a document with two languages, which the direction and comment sentences
// name. The member order matters: the stack is built first because the initialisers below use its
// context, and it is destroyed last.
struct PresetFixture
{
    ModelStack stack;
    GMData *document = GMData::insertNewObjectInContext(stack.ctx());
    GMPreset *preset = GMPreset::insertNewObjectInContext(stack.ctx());

    PresetFixture()
    {
        // The two names use different scripts, so a sentence with source and target swapped, or
        // with damaged text, cannot match by chance.
        document->setSourceLanguage(QStringLiteral("Deutsch"));
        document->setTargetLanguage(QStringLiteral("Ελληνικά"));
        preset->setDocument(document);
    }
};

} // namespace

// The tests share one temporary directory for the life of the class. Each file name in it has to
// be unique to its test, and to its row where a test has several, or one run would read what
// another left behind.
class TestGMPreset : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void defaultsOfANewPreset_data()
    {
        QTest::addColumn<QVariant>("retryPreference");
        QTest::addColumn<qint64>("retries");
        // A missing preference and a stored 0 both lead to 3 retries; 5 is taken over as it is.
        QTest::newRow("unset") << QVariant() << qint64(3);
        QTest::newRow("0") << QVariant(0) << qint64(3);
        QTest::newRow("5") << QVariant(5) << qint64(5);
    }
    void defaultsOfANewPreset()
    {
        QFETCH(QVariant, retryPreference);
        QFETCH(qint64, retries);
        // The row's tag is part of the file name, for example defaults-5.conf, so a preference
        // written for one row is not read by the next.
        GMUserDefaults defaults(
            m_dir.filePath(QStringLiteral("defaults-%1.conf").arg(QTest::currentDataTag())));
        // The preference has to be written before setupDefaultValues runs, since the retries are
        // taken from it at that moment.
        defaults.setObject(retryPreference, QStringLiteral("LXPrefNumberOfRetry"));
        PresetFixture fixture;
        fixture.preset->setupDefaultValues(defaults);
        // The whole map is compared, so a default that is added, dropped or changed in the preset
        // has to be changed here too.
        const QVariantMap expected = {{"numberOfRetries", retries},
                                      {"testDirectionProbability", 0.5},
                                      {"testMCQNumber", 4},
                                      {"testDifficulty", 0.5},
                                      {"showBacktranslation", true},
                                      {"autoPlayMedia", true},
                                      {"imageMCQ", false},
                                      {"mediaHideQuestion", 0},
                                      {"initialSlideshow", true},
                                      {"timer", 0},
                                      {"timerDuration", 300},
                                      {"useSpeechSynthesizer", false},
                                      {"useSpeechSynthesizerTarget", false},
                                      {"testOldWords", false},
                                      {"testOldNumber", 10},
                                      {"testOldUnit", 0},
                                      {"testLimit", false},
                                      {"testLimitNumber", 20},
                                      {"testLimitWhat", 0}};
        // Keys without a default have no value, so the parameters hold only the defaults.
        QCOMPARE(fixture.preset->parameters(), expected);
        QVERIFY(!fixture.preset->parameters().contains(QStringLiteral("voiceIdentifier")));
    }

    void parameterKeysInTheirOrder()
    {
        // The positions are checked as well as the names. With 37 keys the last index is 36, so
        // trainingType at 35 comes directly before the final key.
        const QStringList &keys = GMPreset::parameterKeys();
        QCOMPARE(keys.size(), 37);
        QCOMPARE(keys.first(), QStringLiteral("presetName"));
        QCOMPARE(keys.indexOf(QStringLiteral("labelsToTest")), 7);
        QCOMPARE(keys.indexOf(QStringLiteral("trainingType")), 35);
        QCOMPARE(keys.last(), QStringLiteral("multChoiceVerifyWithFirstTap"));
        // A preset's number is kept apart from its parameters, so passing parameters from one
        // preset to another does not carry the number along.
        QVERIFY(!keys.contains(QStringLiteral("number")));
        QVERIFY(!keys.contains(QStringLiteral("testOldWhat")));
    }

    void settingParameters_data()
    {
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QVariantMap>("expected");
        // The starting state has type 0. With no trainingType in the map the old switch decides
        // and gives 1, while testMCQNumber keeps its earlier 6.
        QTest::newRow("testMCQ turns a written preset into multiple choice")
            << QVariantMap{{"testMCQ", true}} << QVariantMap{{"trainingType", 1}, {"testMCQNumber", 6}};
        // Both forms are present and disagree: testMCQ alone would give 1, but the explicit type 2
        // wins.
        QTest::newRow("a training type decides")
            << QVariantMap{{"testMCQ", true}, {"trainingType", 2}} << QVariantMap{{"trainingType", 2}};
        // A false testMCQ must not be read as a request for another type, so the 0 set before
        // stays.
        QTest::newRow("testMCQ off changes nothing")
            << QVariantMap{{"testMCQ", false}} << QVariantMap{{"trainingType", 0}};
        QTest::newRow("learning cards")
            << QVariantMap{{"testLearningCards", true}} << QVariantMap{{"trainingType", 2}};
        // testLimit and dontShuffleWords were true before and are not in this map, so they become
        // false. The numbers 6 and 2 are missing as well but survive, because only switches are
        // cleared by their absence.
        QTest::newRow("missing switches go off, other values stay")
            << QVariantMap{{"presetName", QStringLiteral("Ωμέγα")}}
            << QVariantMap{{"testLimit", false},
                           {"dontShuffleWords", false},
                           {"testMCQNumber", 6},
                           {"numberOfRetries", 2},
                           {"presetName", QStringLiteral("Ωμέγα")},
                           {"displayLabels", 0},
                           {"testOldWords", false}};
        QTest::newRow("other keys are ignored")
            << QVariantMap{{"number", 9}, {"testLimit", true}} << QVariantMap{{"testLimit", true}};
        // The position of a character is the label's index: the ones at positions 0 and 3 give the
        // set {0, 3}.
        QTest::newRow("labels as text")
            << QVariantMap{{"labelsToTest", QStringLiteral("10010000000")}}
            << QVariantMap{{"labelsToTest", QVariant::fromValue(GMIndexSet::withIndexes({0, 3}))}};
        // Text is read by position even when it is short and looks like a number, so "1" means
        // label 0 and not label 1.
        QTest::newRow("labels as one character")
            << QVariantMap{{"labelsToTest", QStringLiteral("1")}}
            << QVariantMap{{"labelsToTest", QVariant::fromValue(GMIndexSet(0))}};
        // Index 10 is the last of the eleven labels, so this row also covers the upper end of the
        // range.
        QTest::newRow("labels as index set")
            << QVariantMap{{"labelsToTest", QVariant::fromValue(GMIndexSet::withIndexes({2, 10}))}}
            << QVariantMap{{"labelsToTest", QVariant::fromValue(GMIndexSet::withIndexes({2, 10}))}};
    }
    void settingParameters()
    {
        QFETCH(QVariantMap, parameters);
        QFETCH(QVariantMap, expected);
        PresetFixture fixture;
        // A known starting state with values unlike the expected ones, so that a value cleared by
        // the second call can be told from one that was never set.
        fixture.preset->setParameters({{"trainingType", 0},
                                       {"testLimit", true},
                                       {"testMCQNumber", 6},
                                       {"dontShuffleWords", true},
                                       {"numberOfRetries", 2}});
        fixture.preset->setParameters(parameters);
        // Only the keys named in the row are looked at; the row says nothing about other
        // parameters.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant actual = fixture.preset->value(it.key());
            // Index sets are compared as sets. A type without a conversion to text gives an empty
            // string, and two different sets would then look equal.
            if (it.value().metaType() == QMetaType::fromType<GMIndexSet>())
                QCOMPARE(actual.value<GMIndexSet>(), it.value().value<GMIndexSet>());
            else
                QCOMPARE(actual.toString(), it.value().toString());
        }
        // Whatever way the type was set, isTestMCQ has to agree with it, as the two are views of
        // the same choice.
        QCOMPARE(fixture.preset->isTestMCQ(),
                 fixture.preset->trainingType() == GMTrainingType::MultipleChoice);
    }

    // The typed accessors store the integers that archives, JSON and older files hold, and a
    // number outside the list reads back unchanged.
    void codedValuesAreTheStoredIntegers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qlonglong>("stored");
        QTest::addColumn<qlonglong>("typed");
        // Slideshow is the one listed code below zero here, so the stored value has to be signed.
        QTest::newRow("slideshow") << "trainingType" << -1LL << GMCodeValue(GMTrainingType::Slideshow);
        QTest::newRow("learning cards")
            << "trainingType" << 2LL << GMCodeValue(GMTrainingType::LearningCards);
        QTest::newRow("until learned") << "testKind" << 2LL << GMCodeValue(GMTestKind::UntilLearned);
        QTest::newRow("both directions") << "testDirection" << 3LL << GMCodeValue(GMTestDirection::Both);
        QTest::newRow("comments with the target")
            << "lateComments" << 4LL << GMCodeValue(GMLateComments::WithTargetLanguage);
        QTest::newRow("count-down") << "timer" << 2LL << GMCodeValue(GMTimerMode::CountDown);
        QTest::newRow("labels hidden") << "displayLabels" << 2LL << GMCodeValue(GMDisplayLabels::Hidden);
        QTest::newRow("weeks") << "testOldUnit" << 1LL << GMCodeValue(GMTestOldUnit::Weeks);
        QTest::newRow("most difficult")
            << "testLimitWhat" << 1LL << GMCodeValue(GMTestLimitWhat::MostDifficultWords);
        // 5 has no enumerator in this table, so the plain number stands in both columns. It must
        // pass through the typed accessors without being clamped or replaced.
        QTest::newRow("unlisted unit") << "testOldUnit" << 5LL << 5LL;
    }

    void codedValuesAreTheStoredIntegers()
    {
        QFETCH(QString, key);
        QFETCH(qlonglong, stored);
        QFETCH(qlonglong, typed);
        // Checks the enumerator's own number first; renumbering an enum would change the meaning
        // of presets already stored.
        QCOMPARE(typed, stored);
        PresetFixture fixture;
        GMPreset *preset = fixture.preset;
        // Written by key and read by the typed getters below, which shows that both reach the same
        // value.
        preset->setValue(stored, key);
        const QMap<QString, qint64> read{
            {"trainingType", GMCodeValue(preset->trainingType())},
            {"testKind", GMCodeValue(preset->testKind())},
            {"testDirection", GMCodeValue(preset->testDirection())},
            {"lateComments", GMCodeValue(preset->lateComments())},
            {"timer", GMCodeValue(preset->timer())},
            {"displayLabels", GMCodeValue(preset->displayLabels())},
            {"testOldUnit", GMCodeValue(preset->testOldUnit())},
            {"testLimitWhat", GMCodeValue(preset->testLimitWhat())},
        };
        // A key missing from the map would read as 0. No row stores 0, so a forgotten key fails
        // here instead of passing unnoticed.
        QCOMPARE(read.value(key), stored);
        // Clears the value so that what is read next can only come from the typed setter. Three of
        // the keys are tried in this direction; rows with other keys end at the return.
        preset->setValue(QVariant(), key);
        if (key == QLatin1String("trainingType"))
            preset->setTrainingType(GMTrainingType(typed));
        else if (key == QLatin1String("testOldUnit"))
            preset->setTestOldUnit(GMTestOldUnit(typed));
        else if (key == QLatin1String("timer"))
            preset->setTimer(GMTimerMode(typed));
        else
            return;
        QCOMPARE(preset->value(key).toLongLong(), stored);
        // The parameters map has to carry the raw number as well, because presets are copied and
        // exported from it.
        QCOMPARE(preset->parameters().value(key).toLongLong(), stored);
    }

    void jsonFormRoundTrip()
    {
        PresetFixture fixture;
        GMPreset *preset = fixture.preset;
        // Comes before the setters below, so that the defaults cannot overwrite the values chosen
        // for this test.
        preset->setupDefaultValues();
        preset->setPresetName(QStringLiteral("Карточки 漢字"));
        preset->setTrainingType(GMTrainingType::LearningCards);
        preset->setTestDirection(GMTestDirection::Random);
        // Differs from the default of 0.5, so a copy that fell back to defaults would be noticed.
        // 0.25 is also exact in binary and comes back from text unchanged.
        preset->setTestDirectionProbability(0.25);
        preset->setTestMarked(true);
        preset->setLabelsToTest(GMIndexSet::withIndexes({0, 3}));
        preset->setVoiceIdentifier(QStringLiteral("flite-kal"));

        const QVariantMap json = preset->parametersForJSON();
        // The JSON form writes the set {0, 3} as eleven digits with ones at positions 0 and 3,
        // which setParameters can read back.
        QCOMPARE(json.value(QStringLiteral("labelsToTest")).toString(), QStringLiteral("10010000000"));
        // The type is also written as the two older switches, worked out from it: learning cards
        // turn the first on and leave the second off.
        QCOMPARE(json.value(QStringLiteral("testLearningCards")).toBool(), true);
        QCOMPARE(json.value(QStringLiteral("testMCQ")).toBool(), false);
        // Goes through real text and not just the map, so the Cyrillic and Chinese name and the
        // number types are tested too.
        const QString text = JSONRepresentation(json);

        // As a history's training parameter or a pasted preset comes back.
        GMPreset *copy = GMPreset::insertNewObjectInContext(fixture.stack.ctx());
        copy->setParameters(JSONValue(text).toMap());
        const QVariantMap original = preset->parameters();
        const QVariantMap copied = copy->parameters();
        // Walks the original's keys only, because the copy may hold more of them.
        for (auto it = original.cbegin(); it != original.cend(); ++it) {
            // The labels are compared further down through the typed accessor, as sets.
            if (it.key() == QStringLiteral("labelsToTest"))
                continue;
            QVERIFY2(copied.value(it.key()) == it.value(), qPrintable(it.key()));
        }
        // The switches the original has no value for are off in the copy.
        QCOMPARE(copied.value(QStringLiteral("dontShuffleWords")), QVariant(false));
        QCOMPARE(copy->labelsToTest(), GMIndexSet::withIndexes({0, 3}));
        QCOMPARE(copy->trainingType(), GMTrainingType::LearningCards);

        // An empty set is eleven zeros.
        copy->setLabelsToTest(GMIndexSet());
        QCOMPARE(copy->parametersForJSON().value(QStringLiteral("labelsToTest")).toString(),
                 QStringLiteral("00000000000"));
    }

    void parametersSurviveTheStore()
    {
        const QString path = m_dir.filePath(QStringLiteral("presets.sqlite"));
        QVariantMap saved;
        {
            // The block closes this stack before the same file is opened again, so the second
            // stack has to read the preset from disk.
            ModelStack stack(path);
            GMPreset *preset = GMPreset::insertNewObjectInContext(stack.ctx());
            preset->setupDefaultValues();
            preset->setParameters({{"trainingType", 1},
                                   {"labelsToTest", QStringLiteral("01100000001")},
                                   {"testMarked", true},
                                   {"lateComments", 4}});
            // Taken before the save, so the comparison below is with the values as they were in
            // memory.
            saved = preset->parametersForJSON();
            QVERIFY(stack.ctx()->save());
        }
        ModelStack reopened(path);
        const auto presets = GMPreset::allObjectsInContext(reopened.ctx());
        // The pointer is tested first, since the fetch can come back without a result. The size
        // check guards the call to first().
        QVERIFY(presets && presets->size() == 1);
        QCOMPARE(presets->first()->parametersForJSON(), saved);
        // The ones in 01100000001 stand at positions 1, 2 and 10. The typed check makes sure that
        // the JSON comparison above did not match on two equally wrong sets.
        QCOMPARE(presets->first()->labelsToTest(), GMIndexSet::withIndexes({1, 2, 10}));
    }

    void labelFiltersOfEveryFormAreStored_data()
    {
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QList<qint64>>("stored");
        QTest::newRow("text") << QVariant(QStringLiteral("10010000000")) << QList<qint64>{0, 3};
        QTest::newRow("list") << QVariant(QVariantList{0, 3}) << QList<qint64>{0, 3};
        // Only 2 is a usable index: 11 lies past the last label, -1 before the first, and the text
        // is no number. The strays are dropped without losing the rest of the list.
        QTest::newRow("list with strays") << QVariant(QVariantList{2, 11, -1, "x"}) << QList<qint64>{2};
        // A plain number is one index and not a bit mask: 4 selects label 4, where a mask would
        // select label 2.
        QTest::newRow("number") << QVariant(4) << QList<qint64>{4};
        QTest::newRow("index set") << QVariant::fromValue(GMIndexSet::withIndexes({1, 10}))
                                   << QList<qint64>{1, 10};
    }

    void labelFiltersOfEveryFormAreStored()
    {
        QFETCH(QVariant, given);
        QFETCH(QList<qint64>, stored);
        // One store per row, because the check below expects exactly one preset in the file.
        const QString path = m_dir.filePath(QStringLiteral("filters-%1.sqlite").arg(QTest::currentDataTag()));
        {
            ModelStack stack(path);
            GMPreset *preset = GMPreset::insertNewObjectInContext(stack.ctx());
            preset->setupDefaultValues();
            preset->setParameters({{"testMarked", true}, {"labelsToTest", given}});
            // Checked before the save as well, so a failure shows whether the conversion or the
            // storing went wrong.
            QCOMPARE(preset->labelsToTest(), GMIndexSet::withIndexes(stored));
            QVERIFY(stack.ctx()->save());
        }
        ModelStack reopened(path);
        const auto presets = GMPreset::allObjectsInContext(reopened.ctx());
        QVERIFY(presets && presets->size() == 1);
        // The form that was given no longer matters after reopening; the rows for text and for a
        // list both end as {0, 3}.
        QCOMPARE(presets->first()->labelsToTest(), GMIndexSet::withIndexes(stored));
    }

    void aChangeOfOnlyTheLabelsIsSaved()
    {
        const QString path = m_dir.filePath(QStringLiteral("labels.sqlite"));
        {
            ModelStack stack(path);
            GMPreset *preset = GMPreset::insertNewObjectInContext(stack.ctx());
            preset->setLabelsToTest(GMIndexSet(1));
            // The first save leaves the preset with nothing pending, so the next save has only the
            // new labels to write.
            QVERIFY(stack.ctx()->save());
            preset->setLabelsToTest(GMIndexSet::withIndexes({0, 4}));
            QVERIFY(stack.ctx()->save());
        }
        ModelStack reopened(path);
        const auto presets = GMPreset::allObjectsInContext(reopened.ctx());
        QVERIFY(presets && presets->size() == 1);
        // If the change of the set had not been noticed, the file would still hold {1} from the
        // first save.
        QCOMPARE(presets->first()->labelsToTest(), GMIndexSet::withIndexes({0, 4}));
    }

    void numberForANewPreset()
    {
        PresetFixture fixture;
        GMData *empty = GMData::insertNewObjectInContext(fixture.stack.ctx());
        // With no presets to look at, numbering starts at 1.
        QCOMPARE(GMPreset::numberForNewPresetIn(empty), 1);
        fixture.preset->setNumber(1);
        // Together with the fixture's own preset the document holds the numbers 1, 2 and 7, with a
        // gap on purpose.
        for (int number : {2, 7}) {
            GMPreset *preset = GMPreset::insertNewObjectInContext(fixture.stack.ctx());
            preset->setNumber(number);
            preset->setDocument(fixture.document);
        }
        // The result is the highest number plus one: 7 + 1 = 8. Counting the three presets would
        // give 4 and filling the gap would give 3.
        QCOMPARE(GMPreset::numberForNewPresetIn(fixture.document), 8);
    }

    void trainingTypeNames_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("localized");
        // The first text is the fixed name and the second the one shown to the user; they differ
        // for types 1 and 2.
        QTest::newRow("-1") << -1 << "Slideshow"
                            << "Slideshow";
        QTest::newRow("0") << 0 << "Written"
                           << "Written";
        QTest::newRow("1") << 1 << "MCQ"
                           << "Multiple Choice";
        QTest::newRow("2") << 2 << "LearnCards"
                           << "Learn Cards";
        // 3 and, in the next row, -2 lie just outside the known types at either end, so both
        // limits of the lookup are covered.
        QTest::newRow("3") << 3 << "Unknown"
                           << "Unknown";
        QTest::newRow("-2") << -2 << "Unknown"
                            << "Unknown";
    }
    void trainingTypeNames()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(QString, localized);
        // The cast lets the unlisted numbers reach the function as they are, so it has to cope
        // with values that have no enumerator.
        QCOMPARE(GMPreset::nameForTrainingType(GMTrainingType(type)), name);
        QCOMPARE(GMPreset::localizedNameForTrainingType(GMTrainingType(type)), localized);
    }

    void questionDirectionSentence_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("probability");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("source to target")
            << 0 << 0.5 << "Questions in Language Deutsch. Answers in Language Ελληνικά.";
        QTest::newRow("target to source")
            << 1 << 0.5 << "Questions in Language Ελληνικά. Answers in Language Deutsch.";
        // The probability is the share of questions in the target language: 0.25 gives 25% for it
        // and leaves 75% for the source.
        QTest::newRow("random 0.25") << 2 << 0.25
                                     << "Questions 75% in Language Deutsch, 25% in Language Ελληνικά.";
        // 12.5 is rounded up to 13 and the source gets the remaining 87. Rounding 87.5 up as well
        // would give 88, and the two shares would add up to 101.
        QTest::newRow("random 0.125, half up")
            << 2 << 0.125 << "Questions 87% in Language Deutsch, 13% in Language Ελληνικά.";
        QTest::newRow("both") << 3 << 0.5 << "Questions both in Language Deutsch and in Language Ελληνικά.";
        // A direction outside the list gives no sentence, so the caller gets an empty text and not
        // a wrong claim.
        QTest::newRow("unknown") << 4 << 0.5 << "";
    }
    void questionDirectionSentence()
    {
        QFETCH(int, direction);
        QFETCH(double, probability);
        QFETCH(QString, sentence);
        PresetFixture fixture;
        fixture.preset->setTestDirection(GMTestDirection(direction));
        // Set in every row, although only the random direction mentions it; the other sentences
        // must not change because of it.
        fixture.preset->setTestDirectionProbability(probability);
        QCOMPARE(fixture.preset->testQuestionDescription(), sentence);
    }

    void typeAndFilterSentences_data()
    {
        QTest::addColumn<QVariantMap>("parameters");
        QTest::addColumn<QString>("typeSentence");
        QTest::addColumn<QString>("filterSentence");
        // A slideshow has no answers, so neither attempts nor choices are mentioned. The space at
        // the end belongs to the sentence, because another one may follow it directly.
        QTest::newRow("slideshow") << QVariantMap{{"trainingType", -1}, {"testKind", 0}} << "Normal mode. "
                                   << "";
        // Covers the singular "1 attempt" and comments that name the source language. With
        // initialSlideshow off its sentence is left out entirely.
        QTest::newRow("multiple choice")
            << QVariantMap{{"trainingType", 1},  {"imageMCQ", true},
                           {"delayedMCQ", true}, {"testMCQNumber", 6},
                           {"testKind", 1},      {"numberOfRetries", 1},
                           {"lateComments", 3},  {"initialSlideshow", false}}
            << "6 delayed choices with images. Continuous mode. 1 attempt. Comments displayed with Deutsch. "
            << "";
        // The duration is given in seconds and shown as minutes and seconds: 90 becomes 1:30.
        // Three retries use the plural.
        QTest::newRow("written with timer")
            << QVariantMap{{"trainingType", 0},        {"testKind", 2},
                           {"numberOfRetries", 3},     {"lateComments", 1},
                           {"initialSlideshow", true}, {"timer", 2},
                           {"timerDuration", 90}}
            << "Until learned. 3 attempts. Comments displayed after answer. Slideshow of unknown vocabulary. "
               "Timer duration: 1:30. "
            << "";
        // Kind 5 has no sentence, which leaves the first text empty and lets the row look at the
        // filter alone. Two conditions are joined by "and".
        QTest::newRow("review and most difficult")
            << QVariantMap{{"trainingType", -1}, {"testKind", 5},      {"testWordsToReview", true},
                           {"testLimit", true},  {"testLimitWhat", 1}, {"testLimitNumber", 10}}
            << ""
            << "Test only: only words needed to be reviewed and 10 most difficult words";
        // With a number of 1 the unit is singular, "1 week". The limit is not set, so no count of
        // words appears.
        QTest::newRow("older than one week") << QVariantMap{{"trainingType", -1},
                                                            {"testKind", 5},
                                                            {"testOldWords", true},
                                                            {"testOldNumber", 1},
                                                            {"testOldUnit", 1}}
                                             << ""
                                             << "Test only: older than 1 week";
        // The limit is named before the age, whatever order the map has. Unit 2 is months, in the
        // plural for 3.
        QTest::newRow("random words older than months")
            << QVariantMap{{"trainingType", -1}, {"testKind", 5},       {"testOldWords", true},
                           {"testOldNumber", 3}, {"testOldUnit", 2},    {"testLimit", true},
                           {"testLimitWhat", 0}, {"testLimitNumber", 5}}
            << ""
            << "Test only: 5 random words and older than 3 months";
        // Marked words add no text to the plain sentence, so only the introduction remains. The
        // description with formatting shows a flag for them.
        QTest::newRow("only marked") << QVariantMap{{"trainingType", -1},
                                                    {"testKind", 5},
                                                    {"testMarked", true}}
                                     << ""
                                     << "Test only: ";
    }
    void typeAndFilterSentences()
    {
        QFETCH(QVariantMap, parameters);
        QFETCH(QString, typeSentence);
        QFETCH(QString, filterSentence);
        PresetFixture fixture;
        fixture.preset->setParameters(parameters);
        QCOMPARE(fixture.preset->presetTypeDescription(), typeSentence);
        QCOMPARE(fixture.preset->presetWordFilterDescription(), filterSentence);
        // The two parts are joined with nothing between them, which is why the type sentences
        // carry their own final space.
        QCOMPARE(fixture.preset->longDescription(), typeSentence + filterSentence);
    }

    void attributedDescriptionWithLabelMarks()
    {
        PresetFixture fixture;
        GMPreset *preset = fixture.preset;
        // The text colour passed below applies to the words only: the flag stays black and the
        // label marks take their own colour. Marks of the same colour form a single run, so the
        // red ones are printed together.
        preset->setParameters({{"trainingType", -1},
                               {"testKind", 0},
                               {"testMarked", true},
                               {"labelsToTest", QStringLiteral("11010000000")}});
        // Without settings a label has no colour: red.
        QCOMPARE(dump(preset->descriptionAttributedStringWithFontName(QStringLiteral("Helvetica"), 12,
                                                                      QColor(Qt::blue))),
                 QStringLiteral("Normal mode. Test only:  [#0000ff]⚑[#000000]◉◉[#ff0000]"));
        // Label 0 is white; without label colours the others are yellow.
        fixture.document->setSettings(GMSettings::insertNewObjectInContext(fixture.stack.ctx()));
        // The filter part alone has no "Normal mode." and takes no colour, so its words are black.
        // The words and the flag stay separate runs although both are black, since their formats
        // differ in something else. The label marks now split into a white run and a yellow one.
        QCOMPARE(dump(preset->filterDescriptionAttributedStringWithFontName(QStringLiteral("Helvetica"), 12)),
                 QStringLiteral("Test only:  [#000000]⚑[#000000]◉[#ffffff]◉[#ffff00]"));

        // The cache keeps the first colour until a reset.
        QCOMPARE(dump(preset->descriptionAttributedStringWithTextColor(QColor(Qt::green))).left(24),
                 QStringLiteral("Normal mode. Test only:  [#00ff00]").left(24));
        // Blue is asked for but green comes back, because the colour counts only when the text is
        // built. The comparison above stops after 24 characters, just before the colour, so this
        // is the line that checks it.
        QVERIFY(
            dump(preset->descriptionAttributedStringWithTextColor(QColor(Qt::blue))).contains("[#00ff00]"));
        // After the reset the next call has to build the text anew and takes the colour it is
        // given.
        preset->resetCache();
        QVERIFY(
            dump(preset->descriptionAttributedStringWithTextColor(QColor(Qt::blue))).contains("[#0000ff]"));
    }

    void iconLayers()
    {
        // The names come in the order direction, question, type, kind. Type 1 adds "MCQ" and kind
        // 1 adds "Continuous".
        QCOMPARE(
            GMPreset::iconImageNamesForPreset({{"trainingType", 1}, {"testDirection", 3}, {"testKind", 1}}),
            (QStringList{"Both", "Question", "MCQ", "Continuous"}));
        // A slideshow has one picture of its own; the direction and the kind add nothing to it.
        QCOMPARE(
            GMPreset::iconImageNamesForPreset({{"trainingType", -1}, {"testDirection", 2}, {"testKind", 0}}),
            (QStringList{"Slideshow"}));
        // Without a testKind there is no layer for it, so the list ends with the type.
        QCOMPARE(GMPreset::iconImageNamesForPreset({{"trainingType", 2}, {"testDirection", 1}}),
                 (QStringList{"Theme", "Question", "LearningCards"}));
        // A map without a type is treated like a written preset and not like a slideshow: the
        // direction and the question are there, with no layer for the type.
        QCOMPARE(GMPreset::iconImageNamesForPreset({{"testDirection", 0}}),
                 (QStringList{"Version", "Question"}));
    }

    void everyPresetHasAnIcon_data()
    {
        QTest::addColumn<int>("trainingType");
        QTest::addColumn<int>("testDirection");
        QTest::addColumn<int>("testKind");
        // Four types, four directions and three kinds make 48 rows, each named by its numbers so
        // that a failing combination can be found.
        for (int type : {-1, 0, 1, 2})
            for (int direction : {0, 1, 2, 3})
                for (int kind : {0, 1, 2})
                    QTest::addRow("type %d, direction %d, kind %d", type, direction, kind)
                        << type << direction << kind;
    }

    void everyPresetHasAnIcon()
    {
        QFETCH(int, trainingType);
        QFETCH(int, testDirection);
        QFETCH(int, testKind);
        const QVariantMap values{
            {"trainingType", trainingType}, {"testDirection", testDirection}, {"testKind", testKind}};
        const QImage icon = GMPreset::iconForPreset(values);
        // An icon can be valid while one of its layers is missing, so the layers are also looked
        // up by name below.
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(32, 32));
        // Every layer is artwork of its own: none of them is missing from the icon.
        for (const QString &name : GMPreset::iconImageNamesForPreset(values))
            QVERIFY2(!GMImageNamed(name).isNull(), qPrintable(name));
        // Sharp at scale 2: twice the pixels, the same size in points.
        const QImage sharp = GMPreset::iconForPreset(values, 2);
        // 64 pixels at a ratio of 2.0 are 32 points, the same as the plain icon. Without the ratio
        // the icon would be drawn twice as large.
        QCOMPARE(sharp.size(), QSize(64, 64));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
    }

    void overlaysChangeTheIcon()
    {
        // All three icons share direction 2, so a difference can come only from the type or the
        // kind.
        const QImage plain = GMPreset::iconForPreset({{"trainingType", 0}, {"testDirection", 2}});
        const QImage multipleChoice = GMPreset::iconForPreset({{"trainingType", 1}, {"testDirection", 2}});
        const QImage continuous =
            GMPreset::iconForPreset({{"trainingType", 0}, {"testDirection", 2}, {"testKind", 1}});
        QVERIFY(plain != multipleChoice);
        QVERIFY(plain != continuous);
        // Compares the two overlays with each other too; both could differ from the plain icon and
        // still look the same.
        QVERIFY(multipleChoice != continuous);
    }

    void insertedPresetResetsItsCachesOnNotifications()
    {
        PresetFixture fixture;
        GMPresetCacheNotifier *notifier = fixture.preset->cacheNotifier();
        QVERIFY(notifier);
        // Filling the fixture has already started the timer. It has to run out first, or its reset
        // would wipe the values set below and add to the count.
        QTRY_VERIFY(!notifier->resetTimer().isPending()); // the fixture's own changes
        // The timer's end does not finish the work, as the description is rebuilt later on the
        // context's queue. This pause gives that second round time to pass.
        QTest::qWait(50);
        // The caches are filled by hand so that the reset has something to clear and can be seen.
        fixture.preset->setCachedCanStartTest(true);
        fixture.preset->setCachedPageSelectionString(QStringLiteral("pages"));
        // Created only after the settling and the filling, so that it hears nothing from them.
        CacheAnnouncements changes(fixture.preset);

        GMNotificationCenter::defaultCenter().post(kGMNotificationDidChangeSelectedPages);
        GMNotificationCenter::defaultCenter().post(kGMNotificationTestDidEnd);
        // Both notifications only start the timer. The values are still cached at this point,
        // which shows that the reset does not happen inside the post.
        QVERIFY(notifier->resetTimer().isPending());
        QVERIFY(fixture.preset->cachedCanStartTest().has_value());
        // One reset for the burst, then once more when the description is rebuilt on the
        // context's queue.
        const QStringList round = {"descriptionAttributedString?", "pageSelectionString?", "canStartTest?",
                                   "descriptionAttributedString",  "pageSelectionString",  "canStartTest"};
        QTRY_COMPARE(changes.heard, round + round);
        // Having no value differs from a cached false: it means the answer has to be worked out
        // again.
        QVERIFY(!fixture.preset->cachedCanStartTest().has_value());
        QVERIFY(fixture.preset->cachedPageSelectionString().isEmpty());
        // Waits long enough for a late reset to show itself; the count must still be 12, two
        // rounds of six.
        QTest::qWait(600);
        QCOMPARE(changes.size(), 12);
    }

    void aBurstOfChangesResetsOnce()
    {
        PresetFixture fixture;
        GMPresetCacheNotifier *notifier = fixture.preset->cacheNotifier();
        QTRY_VERIFY(!notifier->resetTimer().isPending());
        QTest::qWait(50);
        // Starts listening after the fixture's own resets are over, so the count below begins at
        // zero.
        CacheAnnouncements changes(fixture.preset);
        for (int limit = 1; limit <= 5; ++limit)
            fixture.preset->setTestLimitNumber(limit);
        // Nothing is heard during the loop: the setters return before any reset of the caches is
        // announced.
        QCOMPARE(changes.size(), 0);
        // Five changes give the same 12 entries as one reset with its rebuild. A reset for each
        // change would give at least 5 times 6, that is 30.
        QTRY_COMPARE(changes.size(), 12);
        // The comparison above succeeds as soon as 12 is reached, so only this wait can reveal
        // further announcements.
        QTest::qWait(600);
        QCOMPARE(changes.size(), 12);
    }

    void fetchedPresetRegistersAndStopsWhenFaulted()
    {
        const QString path = m_dir.filePath(QStringLiteral("fetched.sqlite"));
        {
            ModelStack stack(path);
            // The preset is saved and its stack closed, so that the object below comes from a
            // fetch and not from an insertion; the two register in different ways.
            GMPreset::insertNewObjectInContext(stack.ctx());
            QVERIFY(stack.ctx()->save());
        }
        ModelStack reopened(path);
        const auto presets = GMPreset::allObjectsInContext(reopened.ctx());
        QVERIFY(presets && presets->size() == 1);
        GMPreset *preset = presets->first();
        // A fetched preset wakes, and registers, when it is first used.
        (void)preset->presetName();
        GMPresetCacheNotifier *notifier = preset->cacheNotifier();
        // Waking up is not a change: reading the name registers the preset but must not start a
        // reset.
        QVERIFY(!notifier->resetTimer().isPending());
        GMNotificationCenter::defaultCenter().post(kGMNotificationTestDidEnd);
        // Shows that the registration works, and leaves the timer running for the next step.
        QVERIFY(notifier->resetTimer().isPending());
        // Passing false drops the loaded values and turns the preset back into a fault. A reset
        // still waiting has to be cancelled with it.
        reopened.ctx()->refreshObject(preset, false);
        QVERIFY(!notifier->resetTimer().isPending());
        // The notifier was taken from the preset before the fault and is still read here, so it
        // has to outlive it. A further notification must not start its timer, or a faulted preset
        // would be woken just to clear its caches.
        GMNotificationCenter::defaultCenter().post(kGMNotificationTestDidEnd);
        QVERIFY(!notifier->resetTimer().isPending());
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output is
// included at the end, where the class is already complete.
GM_TEST_MAIN(TestGMPreset)
#include "TestGMPreset.moc"
