/*
 * Runs a live file query on a temporary folder: one report after the first scan, one after a new
 * matching file appears, none after the stop. The reports can arrive later through the event loop,
 * so the test waits for them instead of reading them right after the call.
 */
#include "GMTestMain.h"
#include "foundation/files/KZNSMetadataQueryManager.h"
#include "foundation/log/GMLog.h"

#include <QFile>
#include <QTemporaryDir>

class TestKZNSMetadataQueryManager : public QObject
{
    Q_OBJECT

private slots:
    void gathersThenReportsUpdates()
    {
        QTemporaryDir folder;
        QDir(folder.path()).mkpath(QStringLiteral("sub"));
        // The temporary QFile is closed at the end of the statement, leaving an empty file on
        // disk.
        QFile(folder.filePath(QStringLiteral("sub/a.glosm3export"))).open(QIODevice::WriteOnly);
        QFile(folder.filePath(QStringLiteral("b.txt"))).open(QIODevice::WriteOnly);

        QStringList lines;
        GMLog::setSink([&](int, const QString &line) { lines.append(line); });
        QList<std::pair<int, QStringList>> reports;
        KZNSMetadataQueryManager manager(
            [](const QFileInfo &file) { return file.suffix() == QLatin1String("glosm3export"); },
            [&](int kind, const QList<QFileInfo> &results) {
                QStringList names;
                for (const QFileInfo &file : results)
                    names.append(file.fileName());
                // The order of the results is not part of the test, so names are sorted before
                // comparing.
                names.sort();
                reports.append({kind, names});
            });
        manager.setSearchScopes({folder.path()});
        QVERIFY(manager.startQuery());
        QVERIFY(manager.startQuery()); // already running
        QTRY_COMPARE(reports.size(), 1);
        QCOMPARE(reports[0].first, int(KZNSMetadataQueryManager::FinishedGathering));
        QCOMPARE(reports[0].second, QStringList{QStringLiteral("a.glosm3export")});
        QVERIFY(lines.contains(QStringLiteral(">> note: NSMetadataQueryDidFinishGatheringNotification")));

        QFile(folder.filePath(QStringLiteral("sub/c.glosm3export"))).open(QIODevice::WriteOnly);
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 5000);
        QCOMPARE(reports[1].first, int(KZNSMetadataQueryManager::DidUpdate));
        QCOMPARE(reports[1].second, QStringList({"a.glosm3export", "c.glosm3export"}));

        manager.stopQuery();
        // Matches the filter, so a running query would have to report it; the wait gives such a
        // report time to arrive.
        QFile(folder.filePath(QStringLiteral("d.glosm3export"))).open(QIODevice::WriteOnly);
        QTest::qWait(1300);
        QCOMPARE(reports.size(), 2);
        // The sink refers to the local list, so it has to go before the list does.
        GMLog::setSink({});
    }
};

GM_TEST_MAIN(TestKZNSMetadataQueryManager)
#include "TestKZNSMetadataQueryManager.moc"
