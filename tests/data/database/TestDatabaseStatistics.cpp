/*
 * Checks the per-entity counts and the clean-up of ownerless objects against a store in a
 * temporary directory. A test builds a DocumentTree, adds orphans with plant(), saves, and then
 * compares the numbers the clean-up reports with the statistics before or after it. dump() turns
 * the statistics into one line of "name count/dangling" pairs, which the tests compare as text.
 * init() and cleanup() run around each test: they redirect the log into m_logged and take back the
 * global log sink and media settings.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMDatabaseStatistics.h"
#include "foundation/events/GMNotificationSignal.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/media/GMFile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>

// Counts per entity and the clean-up of objects that lost their owner, in a library store.
class TestDatabaseStatistics : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_logged;
    // Guards m_logged, which the log sink fills and logged() reads, in case the sink is called
    // from another thread.
    QMutex m_logMutex;

    struct Result
    {
        // Lets a test see that the completion ran exactly once; counts stays empty if it never
        // ran.
        int calls = 0;
        QList<qint32> counts;
        GMError error;
    };

    QString storePath() const { return m_dir.filePath(QStringLiteral("Library.sqlite")); }

    // A small document plus orphans: pictures, sounds, movies and words that lost their owner.
    static void plant(GMManagedObjectContext *context, int images, int sounds, int movies, int words)
    {
        // The objects are inserted without an owner and left unsaved; the caller saves when it is
        // ready.
        for (int i = 0; i < images; ++i)
            GMImageFile::insertNewObjectInContext(context)->setData("img");
        for (int i = 0; i < sounds; ++i)
            GMAudioFile::insertNewObjectInContext(context)->setData("snd");
        for (int i = 0; i < movies; ++i)
            GMMovieFile::insertNewObjectInContext(context)->setData("mov");
        for (int i = 0; i < words; ++i)
            GMWord::insertNewObjectInContext(context)->setSourceWord(QStringLiteral("orphan %1").arg(i));
    }
    static QString dump(const QHash<QString, GMDatabaseStatistics> &statistics)
    {
        // The order comes from classNames(), not from the hash, whose iteration order is not fixed
        // and would make the text comparison unreliable.
        QStringList lines;
        for (const QString &name : GMDatabaseStatistics::classNames())
            lines.append(QStringLiteral("%1 %2/%3")
                             .arg(name)
                             .arg(statistics.value(name).count())
                             .arg(statistics.value(name).dangling()));
        return lines.join(QLatin1String(", "));
    }
    // Differs by its arguments from the cleanup() slot below, which QtTest calls after each test.
    // The completion writes to a local by reference, so it has to run before performAndWait()
    // returns; a late call would write to a result that is gone.
    static Result cleanup(GMManagedObjectContext *context, bool dryRun)
    {
        Result result;
        context->performAndWait([&] {
            GMCleanupDatabase(
                context, dryRun,
                [&](qint32 images, qint32 sounds, qint32 movies, qint32 words, const GMError &error) {
                    ++result.calls;
                    result.counts = {images, sounds, movies, words};
                    result.error = error;
                });
        });
        return result;
    }
    QString logged()
    {
        // Lines still waiting in the logger must reach the sink first. The flush comes before the
        // lock because the sink takes the same mutex, and holding it here could block the flush.
        GMLog::flush();
        QMutexLocker lock(&m_logMutex);
        return m_logged.join(QLatin1Char('\n'));
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // m_dir serves all tests of the class, so the store file of the test before is removed.
        QFile::remove(storePath());
        m_logged.clear();
        GMLog::setSink([this](int, const QString &line) {
            QMutexLocker lock(&m_logMutex);
            m_logged.append(line);
        });
    }
    void cleanup()
    {
        GMLog::flush();
        // The sink captures this, so it is taken out before the test object can go away.
        GMLog::setSink({});
        // The media settings were given a raw pointer to the coordinator of a stack local to the
        // test, which is destroyed by now.
        GMFile::setLibraryMedia({});
    }

    void emptyLibraryHasEightZeroEntries()
    {
        ModelStack stack;
        const auto statistics = GMCalculateDatabaseStatistics(stack.ctx());
        QCOMPARE(statistics.size(), 8);
        QCOMPARE(dump(statistics),
                 QStringLiteral("Document 0/0, Chapter 0/0, Page 0/0, Word 0/0, ImageFile 0/0, "
                                "AudioFile 0/0, MovieFile 0/0, History 0/0"));
    }

    void dryRunOnlyReports()
    {
        ModelStack stack(storePath());
        DocumentTree tree(stack.ctx(), 12);
        // Adds to the tree's own objects: 12 + 3 words, 3 + 2 pictures, 4 + 1 sounds and 2 + 2
        // movies, which are the totals expected below.
        plant(stack.ctx(), 2, 1, 2, 3);
        QVERIFY(stack.ctx()->save());
        // Movies without a word are not counted as dangling, though the clean-up removes them.
        const QString before =
            QStringLiteral("Document 1/0, Chapter 2/0, Page 1/0, Word 15/3, ImageFile 5/2, "
                           "AudioFile 5/1, MovieFile 4/0, History 1/0");
        QCOMPARE(dump(GMCalculateDatabaseStatistics(stack.ctx())), before);

        const Result result = cleanup(stack.ctx(), true);
        QCOMPARE(result.calls, 1);
        // The order is pictures, sounds, movies, words. The 2 movies are reported here although
        // the statistics show 0 dangling ones.
        QCOMPARE(result.counts, QList<qint32>({2, 1, 2, 3}));
        QVERIFY(!result.error.isValid());
        // A dry run must not leave deletions pending in the context, or the next save would carry
        // them out.
        QVERIFY(!stack.ctx()->hasChanges());
        QCOMPARE(dump(GMCalculateDatabaseStatistics(stack.ctx())), before);
        const QString log = logged();
        QVERIFY(log.contains(QStringLiteral("🌪 Dangling image files: 2")));
        QVERIFY(log.contains(QStringLiteral("🌪 Dangling audio files: 1")));
        QVERIFY(log.contains(QStringLiteral("🌪 Dangling words: 3")));
        QVERIFY(log.endsWith(QStringLiteral("🌪 done!")));
    }

    void cleanupKeepsTheFileOfAnOrphanSharingAUsedName()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("ext"))));
        const QString outside = m_dir.filePath(QStringLiteral("ext/photo.jpg"));
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("jpeg bytes");
        file.close();
        {
            ModelStack stack(storePath());
            // Makes ext the folder for media outside the store, where both ghostData names below
            // point to the same photo.jpg.
            GMFile::setLibraryMedia({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("ext"))), nullptr,
                                     stack.coordinator.get()});
            DocumentTree tree(stack.ctx(), 2);
            auto *used = GMImageFile::insertNewObjectInContext(stack.ctx());
            used->setGhostData(QStringLiteral("photo.jpg"));
            // The expected count of 1 relies on this word having had no picture before, since
            // replacing one could leave a second orphan.
            tree.words.at(1)->setImageFile(used);
            GMImageFile::insertNewObjectInContext(stack.ctx())->setGhostData(QStringLiteral("photo.jpg"));
            QVERIFY(stack.ctx()->save());
            const Result result = cleanup(stack.ctx(), false);
            // The orphan object itself is removed; what must survive is the file that the used
            // picture still names.
            QCOMPARE(result.counts, QList<qint32>({1, 0, 0, 0}));
            QVERIFY(!result.error.isValid());
        }
        // Opening fails if the file was deleted, so this checks that it exists as well as what it
        // holds.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("jpeg bytes"));
    }

    void plantedOrphansAreCleanedAndStaySo()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("ext"))));
        const QString outside = m_dir.filePath(QStringLiteral("ext/orphan.m4a"));
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        {
            ModelStack stack(storePath());
            DocumentTree tree(stack.ctx(), 12);
            plant(stack.ctx(), 2, 1, 2, 3);
            // A second ownerless sound, this one with a file outside the store; together with the
            // planted one it makes the 2 sounds expected below.
            GMAudioFile::insertNewObjectInContext(stack.ctx())->setGhostData(QStringLiteral("orphan.m4a"));
            QVERIFY(stack.ctx()->save());
            GMFile::setLibraryMedia({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("ext"))), nullptr,
                                     stack.coordinator.get()});

            // The clean-up in a worker context saves through to the main context.
            GMManagedObjectContext worker(GMManagedObjectContext::PrivateQueueConcurrencyType);
            worker.setParentContext(stack.ctx());
            GMNotificationSignal parentSaved(GMManagedObjectContextDidSaveNotification, stack.ctx());
            QSignalSpy parentSaves(&parentSaved, &GMNotificationSignal::posted);
            const Result result = cleanup(&worker, false);
            QCOMPARE(result.calls, 1);
            QCOMPARE(result.counts, QList<qint32>({2, 2, 2, 3}));
            QVERIFY(!result.error.isValid());
            // The clean-up saves in batches, so the test asks for at least one save of the parent
            // and not for a fixed number.
            QVERIFY(parentSaves.count() >= 1);
            QVERIFY(logged().endsWith(QStringLiteral("🌪 done!")));
        }
        QVERIFY(!QFile::exists(outside));
        // Reads the store through a new stack, so the numbers come from disk: 15 - 3 words, 5 - 2
        // pictures, 6 - 2 sounds and 4 - 2 movies remain, and nothing is dangling.
        ModelStack reopened(storePath());
        QCOMPARE(dump(GMCalculateDatabaseStatistics(reopened.ctx())),
                 QStringLiteral("Document 1/0, Chapter 2/0, Page 1/0, Word 12/0, ImageFile 3/0, "
                                "AudioFile 4/0, MovieFile 2/0, History 1/0"));
    }

    void savesInBatches_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("sounds");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("saves");
        QTest::newRow("seven pictures: after 3, 6 and at the end") << 7 << 0 << 0 << 3;
        // One picture and four sounds make 5, so the counter runs on from pictures to sounds
        // instead of starting again. The word goes with the save at the end, which gives 2.
        QTest::newRow("counter reaches 5 at the fourth sound") << 1 << 4 << 1 << 2;
        // Two pictures and three sounds take the counter through 3 to 5, yet there is just one
        // save besides the last one.
        QTest::newRow("counter passes 3 among the sounds") << 2 << 3 << 1 << 2;
    }
    void savesInBatches()
    {
        QFETCH(int, images);
        QFETCH(int, sounds);
        QFETCH(int, words);
        QFETCH(int, saves);
        ModelStack stack(storePath());
        plant(stack.ctx(), images, sounds, 0, words);
        QVERIFY(stack.ctx()->save());
        // Created after the setup's save, so that save is not among those counted.
        GMNotificationSignal saved(GMManagedObjectContextDidSaveNotification, stack.ctx());
        QSignalSpy didSave(&saved, &GMNotificationSignal::posted);
        const Result result = cleanup(stack.ctx(), false);
        QCOMPARE(result.counts, QList<qint32>({images, sounds, 0, words}));
        QCOMPARE(didSave.count(), saves);
    }

    void deviceInformation()
    {
        QVERIFY(!GMDeviceDescription().isEmpty());
        const QVariantMap info = GMSyncDeviceUserInfo(QStringLiteral("3.0"), QStringLiteral("300"));
        // QVariantMap keeps its keys sorted, so the expected list is alphabetical and not in the
        // order of insertion.
        QCOMPARE(info.keys(), QStringList({QStringLiteral("gmBuildNo"), QStringLiteral("gmDeviceModel"),
                                           QStringLiteral("gmVersion")}));
        QCOMPARE(info.value(QStringLiteral("gmVersion")).toString(), QStringLiteral("3.0"));
        QCOMPARE(info.value(QStringLiteral("gmBuildNo")).toString(), QStringLiteral("300"));
        QCOMPARE(info.value(QStringLiteral("gmDeviceModel")).toString(), GMMachineName());
    }
};

GM_TEST_MAIN(TestDatabaseStatistics)
#include "TestDatabaseStatistics.moc"
