/*
 * Checks that the coordinator keeps writers of a path apart from each other and from readers, and
 * that the helpers for writing and moving files report refusals. Threads share one coordinator and
 * do their file work inside the callbacks it runs; the callbacks finish before the call returns,
 * so results can be read right afterwards. Plain local files in a temporary folder show the
 * outcome.
 */
#include "GMTestMain.h"
#include "foundation/files/GMFileCoordinator.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

class TestGMFileCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void writersExcludeEachOtherAndReaders()
    {
        QTemporaryDir folder;
        const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("counter")));
        QVERIFY(GMFileCoordinator::writeDataAtomically("0", url.toLocalFile()));
        GMFileCoordinator coordinator;
        std::atomic<int> tornReads{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            // t is copied since the loop changes it while threads are already running; the rest is
            // shared by reference and outlives the joins below.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) {
                    // Threads 0, 2 and 4 write and 1, 3 and 5 read. Three writers with 50
                    // increments each end at 150; a lost update would give less.
                    if (t % 2 == 0) {
                        coordinator.coordinateWritingItemAtURL(url, 0, nullptr, [](const QUrl &target) {
                            QFile file(target.toLocalFile());
                            file.open(QIODevice::ReadOnly);
                            const int value = file.readAll().toInt();
                            file.close();
                            // A deliberately non-atomic write: only the lock keeps it whole.
                            QFile out(target.toLocalFile());
                            out.open(QIODevice::WriteOnly | QIODevice::Truncate);
                            out.write(QByteArray::number(value + 1));
                        });
                    } else {
                        coordinator.coordinateReadingItemAtURL(url, 0, nullptr, [&](const QUrl &target) {
                            QFile file(target.toLocalFile());
                            file.open(QIODevice::ReadOnly);
                            // The writer truncates the file before it writes, so an empty read
                            // means a reader got in between the two steps.
                            if (file.readAll().isEmpty())
                                ++tornReads;
                        });
                    }
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
        QFile result(url.toLocalFile());
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll().toInt(), 150);
        QCOMPARE(tornReads.load(), 0);
    }

    void nestedCoordinationOnTheSamePathDoesNotDeadlock()
    {
        QTemporaryDir folder;
        const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("f")));
        GMFileCoordinator coordinator;
        bool inner = false;
        coordinator.coordinateWritingItemAtURL(
            url, GMFileCoordinator::WritingForReplacing, nullptr, [&](const QUrl &) {
                // Same path, same coordinator and same thread while the outer write is still
                // running: a lock that ignored its current holder would wait for itself here.
                coordinator.coordinateReadingItemAtURL(url, 0, nullptr, [&](const QUrl &) { inner = true; });
            });
        QVERIFY(inner);
    }

    void movesAndRefusals()
    {
        QTemporaryDir folder;
        const QString from = folder.filePath(QStringLiteral("a"));
        const QString to = folder.filePath(QStringLiteral("b"));
        QVERIFY(GMFileCoordinator::writeDataAtomically("new", from));
        QVERIFY(GMFileCoordinator::writeDataAtomically("old", to));
        GMError error;
        // The target already exists, and the move has to replace it.
        QVERIFY(GMFileCoordinator::moveItem(from, to, &error));
        QFile moved(to);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray("new"));
        QVERIFY(!QFile::exists(from));
        // The first move took the source away, so repeating it has to fail.
        QVERIFY(!GMFileCoordinator::moveItem(from, to, &error));
        QVERIFY(error.isValid());

        GMFileCoordinator coordinator;
        GMError urlError;
        bool ran = false;
        // A URL that is not a local file is refused before the callback runs.
        QVERIFY(!coordinator.coordinateReadingItemAtURL(QUrl(QStringLiteral("http://example.invalid/x")), 0,
                                                        &urlError, [&](const QUrl &) { ran = true; }));
        QVERIFY(!ran);
        QVERIFY(urlError.isValid());
        QVERIFY(!GMFileCoordinator::writeDataAtomically("x", folder.filePath(QStringLiteral("missing/dir/f")),
                                                        &error));
    }
};

GM_TEST_MAIN(TestGMFileCoordinator)
#include "TestGMFileCoordinator.moc"
