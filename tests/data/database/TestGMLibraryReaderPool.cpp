/*
 * Checks the pool that lends out reading contexts on the library file, each held through a lease.
 * Words are added and saved on the library's own context, then read back through leased contexts,
 * on the same thread or on four others at once. Ending a lease hands its context back to the pool,
 * which the idle count shows. Closing the manager's stores ends the lending, while a lease already
 * out stays readable until it is released.
 */
#include "DatabaseTestSupport.h"
#include "GMTestMain.h"
#include "database/GMLibraryReaderPool.h"
#include "model/GMWord.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"

#include <atomic>
#include <thread>
#include <vector>

// Readers on connections of their own onto the library file: what they see of the library's
// saves and unsaved changes, beside saves on the main thread.
class TestGMLibraryReaderPool : public QObject
{
    Q_OBJECT

    static void addWords(GMManagedObjectContext *context, int count, const QString &prefix)
    {
        // Numbers run from 0, so a count of 3 with "saved" gives "saved 0" to "saved 2". Saving is
        // left to the caller, which lets a case keep words unsaved.
        for (int i = 0; i < count; ++i)
            GMWord::insertNewObjectInContext(context)->setSourceWord(
                QStringLiteral("%1 %2").arg(prefix).arg(i));
    }

    static QStringList sourceWords(GMManagedObjectContext *context)
    {
        QStringList words;
        // The fetch runs where the context allows it and blocks until done, so filling the local
        // list by reference is sound. Sorting makes the result comparable with a fixed list.
        context->performAndWait([&] {
            GMFetchRequest request(GMWord::classEntityName());
            request.setSortDescriptors({GMSortDescriptor(QStringLiteral("sourceWord"))});
            for (KZManagedObject *object : context->executeFetchRequest(request))
                words.append(static_cast<GMWord *>(object)->sourceWord());
        });
        return words;
    }

private slots:
    // Each case its own library file.
    void init() { QVERIFY(QDir(LibraryStack::folder()).removeRecursively()); }

    void readsWhatTheLibrarySavedAndNothingUnsaved()
    {
        LibraryStack stack;
        addWords(stack.ctx(), 3, QStringLiteral("saved"));
        QVERIFY(stack.ctx()->save());
        // These two stay pending in the library's context, so the first lease must read three
        // words and not five.
        addWords(stack.ctx(), 2, QStringLiteral("unsaved"));
        GMLibraryReaderPool *readers = stack.manager.libraryReaders();
        QVERIFY(readers);
        {
            // The inner scope ends this lease before the idle count is checked.
            const std::unique_ptr<GMLibraryReaderPool::Lease> lease = readers->acquire();
            QVERIFY(lease);
            QCOMPARE(sourceWords(lease->context()), (QStringList{"saved 0", "saved 1", "saved 2"}));
        }
        // The same connection, given again, reads the next save.
        QCOMPARE(readers->idleCount(), 1);
        // Now the pending two are written as well: 3 + 2 = 5.
        QVERIFY(stack.ctx()->save());
        const std::unique_ptr<GMLibraryReaderPool::Lease> lease = readers->acquire();
        QCOMPARE(readers->idleCount(), 0);
        QCOMPARE(sourceWords(lease->context()).size(), 5);
    }

    // Each save adds ten words in one transaction: a reader sees all of a save or nothing of
    // it, and never waits for the saves.
    void readersOnThreadsBesideSaves()
    {
        LibraryStack stack;
        addWords(stack.ctx(), 10, QStringLiteral("first"));
        QVERIFY(stack.ctx()->save());
        GMLibraryReaderPool *readers = stack.manager.libraryReaders();
        std::atomic<bool> saving{true};
        // Counts reads that caught part of a save, and also a lease that was refused, so a single
        // check for zero covers both.
        std::atomic<int> torn{0};
        std::atomic<int> reads{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                // The condition is tested after the read, so each thread reads at least once even
                // if all saves are over before it starts. That is what makes four reads a sure
                // minimum.
                do {
                    const std::unique_ptr<GMLibraryReaderPool::Lease> lease = readers->acquire();
                    if (!lease) {
                        ++torn;
                        return;
                    }
                    qint64 count = 0;
                    lease->context()->performAndWait([&] {
                        count =
                            lease->context()->countForFetchRequest(GMFetchRequest(GMWord::classEntityName()));
                    });
                    // Whole saves give 10, 20 and so on up to 210; a count such as 13 would mean
                    // that part of a transaction was visible.
                    if (count % 10 != 0)
                        ++torn;
                    ++reads;
                } while (saving.load());
            });
        for (int save = 0; save < 20; ++save) {
            addWords(stack.ctx(), 10, QStringLiteral("batch %1").arg(save));
            QVERIFY(stack.ctx()->save());
        }
        // The flag has to drop before the joins, or the readers would loop on. The counters are
        // final only after the joins.
        saving.store(false);
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(torn.load(), 0);
        QVERIFY(reads.load() >= 4);
        const std::unique_ptr<GMLibraryReaderPool::Lease> lease = readers->acquire();
        // 10 words from the first save and 20 batches of 10 make 210.
        QCOMPARE(sourceWords(lease->context()).size(), 210);
    }

    void closedPoolLendsNothing()
    {
        LibraryStack stack;
        addWords(stack.ctx(), 1, QStringLiteral("word"));
        QVERIFY(stack.ctx()->save());
        GMLibraryReaderPool *readers = stack.manager.libraryReaders();
        // Taken before the stores close, so that one lease is out when it happens.
        std::unique_ptr<GMLibraryReaderPool::Lease> lent = readers->acquire();
        stack.manager.closeStores();
        QCOMPARE(readers->acquire(), nullptr);
        // A lease still out reads on and is then closed, not kept.
        QCOMPARE(sourceWords(lent->context()), QStringList{"word 0"});
        // An open pool would count the returned context as idle; after closing the count stays 0.
        lent.reset();
        QCOMPARE(readers->idleCount(), 0);
    }
};

GM_TEST_MAIN(TestGMLibraryReaderPool)
#include "TestGMLibraryReaderPool.moc"
