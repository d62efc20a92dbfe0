/*
 * Checks how the database manager moves a library store from the application folder into a shared
 * group folder, and how it moves media entries to a target folder. Stores are planted as files
 * filled with one letter, so the first byte found later tells which store ended up where. The
 * table-driven case builds a fresh folder tree per row, runs the move and compares a four-place
 * summary, the error code and the log. The media case first provokes a failure and then moves
 * entries with one name already taken at the target.
 */
#include "DatabaseTestSupport.h"
#include "GMTestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A database folder whose store is `size` bytes of `marker`; nothing when size is negative.
bool plantDatabase(const QString &folder, char marker, int size)
{
    // Having nothing to plant counts as success, so a row with size -1 passes the caller's check
    // and leaves even the folder uncreated.
    if (size < 0)
        return true;
    if (!QDir().mkpath(folder))
        return false;
    QFile file(QDir(folder).filePath(QStringLiteral("Glossmere.sqlite")));
    // A failed open short-circuits to false, and a short write gives a count other than size, so a
    // store planted only in part stops the test early.
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, marker)) == size;
}

// Which planted store lies in a folder: "A" (application), "G" (group), "-" (none).
QString storeIn(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("Glossmere.sqlite")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("-");
    const QByteArray first = file.read(1);
    // An existing file without a byte reads as "empty", which no row expects, so a truncated store
    // cannot pass for a missing one.
    return first.isEmpty() ? QStringLiteral("empty") : QString::fromLatin1(first);
}

} // namespace

class TestGMDatabaseGroupMove : public QObject
{
    Q_OBJECT

private slots:
    void moveIntoTheGroupContainer_data()
    {
        QTest::addColumn<bool>("hasGroup");
        QTest::addColumn<int>("appSize");
        QTest::addColumn<int>("groupSize");
        QTest::addColumn<bool>("backupTaken");
        // Where the stores end up: group Database, its ".bak", the backup export, app Database.
        QTest::addColumn<QString>("expected");
        // Zero stands for a finish without a valid error.
        QTest::addColumn<int>("errorCode");
        // Each entry is only the start of a log line, because one message goes on with a path that
        // differs from run to run.
        QTest::addColumn<QStringList>("logLines");

        const QString movedDB = QStringLiteral("[info] Moved DB to group directory");
        const QString movedDatabase = QStringLiteral("[info] Moved database!");
        QTest::newRow("no group container")
            << false << 10 << -1 << false << QStringLiteral("- - - A") << 0 << QStringList();
        QTest::newRow("neither") << true << -1 << -1 << false << QStringLiteral("- - - -") << 0
                                 << QStringList();
        QTest::newRow("only the group")
            << true << -1 << 10 << false << QStringLiteral("G - - -") << 0 << QStringList();
        QTest::newRow("only the application")
            << true << 10 << -1 << false << QStringLiteral("A - - -") << 0 << QStringList{movedDB};
        QTest::newRow("equal sizes: group wins")
            << true << 10 << 10 << false << QStringLiteral("G - - A") << 0 << QStringList();
        QTest::newRow("smaller application copy")
            << true << 5 << 10 << false << QStringLiteral("G - - A") << 0 << QStringList();
        // With 20 bytes against 10 the application store wins: the group's store goes to the
        // backup export, the application's takes its place, and the application folder keeps none,
        // hence "A - G -".
        QTest::newRow("larger application copy")
            << true << 20 << 10 << false << QStringLiteral("A - G -") << 0
            << QStringList{QStringLiteral("[info] Moved existing groupDB to: "), movedDatabase, movedDB};
        // The move itself still succeeds here, and the finish carries the error as well: the old
        // group store stays under ".bak" because the export could not be made, and the line about
        // its new place is not logged.
        QTest::newRow("larger, backup place taken") << true << 20 << 10 << true << QStringLiteral("A G - -")
                                                    << 516 << QStringList{movedDatabase, movedDB};
    }
    void moveIntoTheGroupContainer()
    {
        QFETCH(bool, hasGroup);
        QFETCH(int, appSize);
        QFETCH(int, groupSize);
        QFETCH(bool, backupTaken);
        QFETCH(QString, expected);
        QFETCH(int, errorCode);
        QFETCH(QStringList, logLines);

        QTemporaryDir dir;
        const QString app = dir.filePath(QStringLiteral("app"));
        const QString group = dir.filePath(QStringLiteral("group"));
        const QString documents = dir.filePath(QStringLiteral("Documents"));
        // In the row with a larger application copy the export is a folder with the store inside,
        // which is why storeIn can look into this path.
        const QString backup = documents + QStringLiteral("/Backup.glosm3export");
        QVERIFY(QDir().mkpath(group));
        QVERIFY(plantDatabase(app + QStringLiteral("/Database"), 'A', appSize));
        QVERIFY(plantDatabase(group + QStringLiteral("/Database"), 'G', groupSize));
        if (backupTaken) {
            QVERIFY(QDir().mkpath(documents));
            // An empty plain file occupies the export's place. It is closed at the end of this
            // block, before the move begins.
            QFile taken(backup);
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }

        TestDatabaseManager manager;
        manager.applicationFolder = app;
        manager.documentsFolder = documents;
        if (hasGroup)
            manager.setGroupContainerURL(QUrl::fromLocalFile(group));
        LogCapture log;
        // The handler writes to these locals and they are checked straight after the call, so the
        // move has to finish before it returns, calling the handler exactly once.
        int calls = 0;
        GMError result;
        manager.checkAndEventuallyMoveDatabaseToGroup([&](const GMError &error) {
            ++calls;
            result = error;
        });
        QCOMPARE(calls, 1);
        QCOMPARE(result.isValid() ? result.code() : 0, errorCode);
        // The order matches the expected column. When the backup place was taken, a plain file
        // lies there and no store can be beneath it, so that position is a fixed "-".
        const QString found = QStringList{storeIn(group + QStringLiteral("/Database")),
                                          storeIn(group + QStringLiteral("/Database.bak")),
                                          backupTaken ? QStringLiteral("-") : storeIn(backup),
                                          storeIn(app + QStringLiteral("/Database"))}
                                  .join(QLatin1Char(' '));
        QCOMPARE(found, expected);
        const QStringList lines = log.lines();
        // Comparing the sizes first keeps the index below within both lists.
        QCOMPARE(lines.size(), logLines.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith(logLines[i]), qPrintable(lines[i]));
        // Once a group container is set, the manager must name its Database folder in every such
        // row, also when no store was found or the export failed.
        if (hasGroup)
            QCOMPARE(manager.applicationDatabaseDirectoryURL().toLocalFile(),
                     group + QStringLiteral("/Database"));
    }

    void moveResourcesTakesEveryEntryOfTheLocalMediaFolder()
    {
        QTemporaryDir dir;
        TestDatabaseManager manager;
        manager.applicationFolder = dir.filePath(QStringLiteral("app"));
        const QString target = dir.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(target));
        GMError error;
        // At this point no media folder exists and the source is an empty URL; the call must
        // return false and fill in the error.
        QVERIFY(!manager.moveResourcesFrom({}, QUrl::fromLocalFile(target), &error));
        QVERIFY(error.isValid());

        const QString media = dir.filePath(QStringLiteral("app/Database/_gm_externalData"));
        QVERIFY(QDir().mkpath(media + QStringLiteral("/folder")));
        // Each file holds its own name as content, so "a.m4a" is 5 bytes long here and can be told
        // from the empty file of that name at the target.
        for (const QString &name : {QStringLiteral("a.m4a"), QStringLiteral("画像.png")}) {
            QFile file(QDir(media).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        // An entry already at the target stays, and so does the one that would replace it.
        QFile existing(QDir(target).filePath(QStringLiteral("a.m4a")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        // The source named here was never created, yet the call succeeds and the entries of the
        // application's own media folder arrive.
        QVERIFY(manager.moveResourcesFrom(QUrl::fromLocalFile(dir.filePath(QStringLiteral("elsewhere"))),
                                          QUrl::fromLocalFile(target), &error));
        QCOMPARE(
            QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
            QStringList({QStringLiteral("a.m4a"), QStringLiteral("folder"), QStringLiteral("画像.png")}));
        QCOMPARE(QDir(media).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("a.m4a")});
        // Still 0 bytes and not 5, so the entry at the target was not overwritten.
        QCOMPARE(QFileInfo(QDir(target).filePath(QStringLiteral("a.m4a"))).size(), 0);
    }
};

GM_TEST_MAIN(TestGMDatabaseGroupMove)
#include "TestGMDatabaseGroupMove.moc"
