/*
 * Tests the entries of a training history, which count answers in four buckets numbered 0 to 3. An
 * entry is either stored (GMHistory) or held in memory (GMHistoryInMemory); fill and countsOf
 * handle both through GMHistoryProtocol, so the same numbers can be checked on either. Further
 * tests cover the colours of buckets and results. One test writes an entry to the library on disk
 * and reads it back through a second stack.
 */
#include "GMTestMain.h"
#include "data/database/DatabaseTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "foundation/color/ColorExtensions.h"
#include "foundation/text/JSONFunctions.h"
#include "model/history/GMHistoryInMemory.h"
#include "model/history/GMResult.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Colour parts run from 0 to 1, so 0.4 becomes 102. Rounding matters: a product that ends just
// below a whole number would lose one if it were cut off.
QList<int> bytesOf(const GMColor &color)
{
    return {qRound(color.redComponent() * 255), qRound(color.greenComponent() * 255),
            qRound(color.blueComponent() * 255)};
}

// The position in the list is the bucket: {3, 1, 0, 2} puts 3 into bucket 0 and 2 into bucket 3. A
// 0 in the list is written as well, so that bucket is set and not left empty.
void fill(GMHistoryProtocol &history, const QList<qint64> &counts)
{
    for (int i = 0; i < counts.size(); ++i)
        history.setNumber(counts.at(i), i);
}

// Reads exactly the four existing buckets, so other indexes need checks of their own.
QList<qint64> countsOf(const GMHistoryProtocol &history)
{
    return {history.numberOfRepetition(0), history.numberOfRepetition(1), history.numberOfRepetition(2),
            history.numberOfRepetition(3)};
}

} // namespace

class TestGMHistory : public QObject
{
    Q_OBJECT

private slots:
    void bucketsStoredAndInMemory()
    {
        ModelStack stack;
        GMHistory *stored = GMHistory::insertNewObjectInContext(stack.ctx());
        GMHistoryInMemory memory;
        // The casts give both pointers one type, which the braced list needs. The whole body runs
        // once for the stored entry and once for the one in memory.
        for (GMHistoryProtocol *history :
             {static_cast<GMHistoryProtocol *>(stored), static_cast<GMHistoryProtocol *>(&memory)}) {
            fill(*history, {3, 1, 0, 2});
            QCOMPARE(history->total(), 6);
            // Reading outside 0 to 3 gives 0 at either end instead of failing.
            QCOMPARE(history->numberOfRepetition(4), 0);
            QCOMPARE(history->numberOfRepetition(-1), 0);
            // A bucket that does not exist is never written.
            history->setNumber(9, 4);
            history->setNumber(9, -1);
            QCOMPARE(countsOf(*history), (QList<qint64>{3, 1, 0, 2}));
            // Adds to what the bucket holds: bucket 2 was filled with 0, so it has 5 afterwards.
            // repetition2() reads the same bucket by name.
            history->addNumber(5, 2);
            QCOMPARE(history->repetition2(), 5);
        }
        // The write to bucket 4 above must not have left a value under a key of that name either.
        QVERIFY(!stored->value(QStringLiteral("repetition4")).isValid());
    }

    void summingAPeriod()
    {
        ModelStack stack;
        GMHistory *first = GMHistory::insertNewObjectInContext(stack.ctx());
        fill(*first, {3, 1, 0, 2});
        GMHistoryInMemory second;
        second.setNumber(1, 0);
        GMHistoryInMemory bin;
        QVERIFY(!bin.hasRepetition(0));
        QCOMPARE(bin.total(), 0);
        // Sums bucket by bucket, whatever kind of entry is added: bucket 0 gets 3 + 1 = 4, the
        // others keep 1, 0 and 2, and the total is 7.
        bin.addHistory(*first);
        bin.addHistory(second);
        QCOMPARE(countsOf(bin), (QList<qint64>{4, 1, 0, 2}));
        QCOMPARE(bin.total(), 7);
        // A stored entry sums the same way, with its empty buckets read as 0.
        GMHistory *stored = GMHistory::insertNewObjectInContext(stack.ctx());
        stored->addHistory(bin);
        // Adding the shared empty entry leaves the counts as they were.
        stored->addHistory(*GMHistory::noHistory());
        QCOMPARE(countsOf(*stored), (QList<qint64>{4, 1, 0, 2}));
    }

    void theSharedEmptyEntry()
    {
        const GMHistoryInMemory *empty = GMHistory::noHistory();
        // Compares pointers: both calls have to return the same object. It is handed out as const,
        // so a caller can read it but not fill it.
        QCOMPARE(GMHistory::noHistory(), empty);
        QCOMPARE(empty->total(), 0);
        QVERIFY(!empty->date().isValid());
        QVERIFY(empty->trainingParameter().isNull());
        QVERIFY(!empty->document());
    }

    void bucketColours_data()
    {
        QTest::addColumn<quint64>("repetition");
        QTest::addColumn<QList<int>>("bytes");
        QTest::newRow("0 green") << quint64(0) << QList<int>{102, 204, 116};
        QTest::newRow("1 yellow") << quint64(1) << QList<int>{221, 221, 34};
        QTest::newRow("2 orange") << quint64(2) << QList<int>{238, 153, 85};
        QTest::newRow("3 red") << quint64(3) << QList<int>{238, 102, 102};
        // The buckets end at 3, so a higher repetition takes the colour of bucket 3.
        QTest::newRow("7 red") << quint64(7) << QList<int>{238, 102, 102};
    }
    void bucketColours()
    {
        QFETCH(quint64, repetition);
        QFETCH(QList<int>, bytes);
        const GMColor color = GMHistory::colorForRepetition(repetition);
        // Equal bytes could still stand for another colour in another space, so space and opacity
        // are checked too.
        QCOMPARE(color.space(), GMColor::DeviceRGB);
        QCOMPARE(color.alphaComponent(), 1.0);
        QCOMPARE(bytesOf(color), bytes);
    }

    void results_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<GMColor>("color");
        QTest::newRow("ignored") << -1 << QStringLiteral("Not asked")
                                 << GMColor::calibratedRGB(0.85, 0.85, 0.85, 0.5);
        QTest::newRow("right") << 0 << QStringLiteral("Correct") << gmSuccessColor();
        QTest::newRow("wrong") << 1 << QStringLiteral("Wrong") << gmFailureColor();
        // Types 11 to 13 are expected to match the colours of repetitions 1 to 3, whatever those
        // are, so these rows follow a change of the bucket colours.
        QTest::newRow("wrong once") << 11 << QStringLiteral("Wrong once") << GMHistory::colorForRepetition(1);
        QTest::newRow("wrong twice") << 12 << QStringLiteral("Wrong twice")
                                     << GMHistory::colorForRepetition(2);
        QTest::newRow("wrong 3+") << 13 << QStringLiteral("Wrong 3+ times")
                                  << GMHistory::colorForRepetition(3);
        // A type with no meaning of its own gives a null title and an invalid colour; results()
        // then compares only the validity.
        QTest::newRow("unknown") << 5 << QString() << GMColor();
    }
    void results()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        QFETCH(GMColor, color);
        const GMResult result = GMResult::resultWithType(type, 5);
        QCOMPARE(result.type(), type);
        QCOMPARE(result.value(), 5);
        QCOMPARE(result.title(), title);
        QCOMPARE(result.color().isValid(), color.isValid());
        if (color.isValid())
            QCOMPARE(result.color(), color);
        QVERIFY(result.description().startsWith(QStringLiteral("<GMResult ")));
        // A null title is printed as (null), so the expected text makes the same replacement.
        QVERIFY(result.description().contains(QStringLiteral(": type:%1, title:%2, value:5, color:")
                                                  .arg(type)
                                                  .arg(title.isNull() ? "(null)" : title)));
    }

    void recordedAndReadBackFromTheLibrary()
    {
        // The user's library where the application keeps it, in the test's own home.
        QVERIFY(QStandardPaths::isTestModeEnabled());
        // Clears what an earlier run left behind, since exactly one history is expected below. The
        // check above has to come first: it leaves the test when test mode is off, before this
        // deletes a real library.
        QDir(LibraryStack::folder()).removeRecursively();
        // A leap day close to midnight, in UTC. A shift to another time zone on the way to the
        // file and back would change the date or the hour.
        const QDateTime started(QDate(2024, 2, 29), QTime(23, 30), Qt::UTC);
        // Declared outside the block so that the recorded text is still there to compare after
        // reopening.
        QString parameters;
        {
            // The block ends the first library before the second one opens, so the values checked
            // below come from disk.
            LibraryStack library;
            GMManagedObjectContext *context = library.ctx();
            GMData *document = GMData::insertNewObjectInContext(context);
            document->setTitle(QStringLiteral("Русский"));
            GMPreset *preset = GMPreset::insertNewObjectInContext(context);
            preset->setupDefaultValues();
            preset->setParameters({{"trainingType", 1}, {"testDirection", 3}, {"testKind", 1}});
            parameters = JSONRepresentation(preset->parametersForJSON());
            // As the tester commits a finished test.
            GMHistory *history = GMHistory::insertNewObjectInContext(context);
            history->setDate(started);
            history->setMode(2);
            history->setTrainingType(GMTrainingType::MultipleChoice);
            history->setTrainingParameter(parameters);
            history->setDocument(document);
            fill(*history, {12, 3, 0, 1});
            GMHistoryRepetition *bucket = GMHistoryRepetition::insertNewObjectInContext(context);
            bucket->setRepetitionCount(1);
            bucket->setHistory(history);
            // The bucket was given no document of its own and finds it through its history.
            QCOMPARE(bucket->document(), document);
            // Writes the changes out now; the context without changes afterwards shows that
            // nothing is left waiting when the library closes.
            library.manager.forceFlushUnsavedChanges();
            QVERIFY(!context->hasChanges());
        }
        QVERIFY(QFileInfo::exists(LibraryStack::folder() + QStringLiteral("/Database/Glossmere.sqlite")));
        LibraryStack reopened;
        GMManagedObjectContext *context = reopened.ctx();
        const auto histories = GMHistory::allObjectsInContext(context);
        QVERIFY(histories);
        QCOMPARE(histories->size(), 1);
        GMHistory *history = histories->first();
        QCOMPARE(history->date(), started);
        // No end date was recorded, so it has to come back as missing and not as some default
        // date.
        QVERIFY(!history->endDate().isValid());
        QCOMPARE(history->trainingParameter(), parameters);
        // The history chart picks the preset's icon from the recorded parameters.
        QCOMPARE(GMPreset::iconImageNamesForPreset(JSONValue(history->trainingParameter()).toMap()),
                 (QStringList{"Both", "Question", "MCQ", "Continuous"}));
        QCOMPARE(countsOf(*history), (QList<qint64>{12, 3, 0, 1}));
        // 12 + 3 + 0 + 1 = 16, with the 0 of the third bucket stored like the others.
        QCOMPARE(history->total(), 16);
        QVERIFY(history->document());
        QCOMPARE(history->document()->title(), QStringLiteral("Русский"));
        // After the date come the mode, here 2, and the four buckets in order.
        QCOMPARE(history->gmDebugDescription(),
                 QStringLiteral("<GMHistory: 2024-02-29 23:30:00 +0000 - 2 - 12,3,0,1>"));
        // The link has to work from both ends: the history lists its bucket, and the bucket
        // reaches the document through the history.
        QCOMPARE(history->repetitions().size(), 1);
        QCOMPARE(history->repetitions().first()->document(), history->document());
    }

    void debugDescriptionOfAnEmptyEntry()
    {
        ModelStack stack;
        GMHistory *history = GMHistory::insertNewObjectInContext(stack.ctx());
        history->setNumber(4, 0);
        // Values that were never set print as (null), although empty buckets count as 0 when they
        // are summed.
        QCOMPARE(history->gmDebugDescription(),
                 QStringLiteral("<GMHistory: (null) - (null) - 4,(null),(null),(null)>"));
    }
};

GM_TEST_MAIN(TestGMHistory)
#include "TestGMHistory.moc"
