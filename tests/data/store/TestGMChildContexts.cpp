/*
 * Checks contexts whose parent is another context instead of a coordinator. A child reads through
 * its parent, and its save() moves changes into the parent's memory; they reach SQLite only when
 * the parent saves. To tell the two apart, tests open a second stack on the same path and count
 * what is on disk. Child work runs through performAndWait() on the calling thread, through
 * perform() on a worker, or on several threads at once. Objects belong to one context, so they are
 * handed across by object ID.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"

#include "store/GMUndoManager.h"

#include <QThread>
#include <atomic>
#include <thread>

class TestGMChildContexts : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;
    // Raised before use, so the names start at child1.sqlite and no two stacks share a database
    // unless a test reuses the path.
    int m_files = 0;

    QString newPath() { return m_dir.filePath(QStringLiteral("child%1.sqlite").arg(++m_files)); }

    // The tests declare the child after the stack, so it is destroyed before the parent it was
    // given.
    static std::unique_ptr<GMManagedObjectContext> childOf(GMManagedObjectContext *parent)
    {
        auto child =
            std::make_unique<GMManagedObjectContext>(GMManagedObjectContext::PrivateQueueConcurrencyType);
        child->setParentContext(parent);
        return child;
    }

private slots:
    void childSavesIntoItsParentNotToDisk()
    {
        const QString path = newPath();
        SQLiteStack stack(m_model.get(), path);
        auto *parent = stack.context.get();
        KZManagedObject *page = insert(parent, "Page", {{"title", QStringLiteral("unsaved page")}});
        KZManagedObject *saved = insert(parent, "Word", {{"sourceWord", QStringLiteral("saved")}});
        // Saves both objects, the page as well as the word. The disk therefore holds one of each
        // before the child starts.
        QVERIFY(parent->save());
        auto child = childOf(parent);
        child->performAndWait([&] {
            // The parent's unsaved page, by its temporary ID, and a fetch that sees it.
            KZManagedObject *childPage = child->existingObjectWithID(page->objectID());
            QVERIFY(childPage);
            QCOMPARE(childPage->stringValue("title"), QStringLiteral("unsaved page"));
            QCOMPARE(child->executeFetchRequest(request("Page")).size(), 1);
            KZManagedObject *word =
                insert(child.get(), "Word", {{"sourceWord", QStringLiteral("from child")}});
            word->setObject(childPage, QStringLiteral("page"));
            // Looks up the child's own copy by ID; the parent's object stays untouched until the
            // child saves.
            KZManagedObject *childSaved = child->objectWithID(saved->objectID());
            childSaved->setValue(QStringLiteral("edited"), QStringLiteral("sourceWord"));
            GMError error;
            QVERIFY2(child->save(&error), qPrintable(error.description()));
            QVERIFY(!child->hasChanges());
        });
        QVERIFY(parent->hasChanges());
        // This pointer was taken before the child existed, so the merge has to update the parent's
        // live object, with no new fetch.
        QCOMPARE(saved->stringValue("sourceWord"), QStringLiteral("edited"));
        QCOMPARE(page->objects(QStringLiteral("words")).size(), 1);
        QCOMPARE(page->objects(QStringLiteral("words")).first()->stringValue("sourceWord"),
                 QStringLiteral("from child"));
        {
            // The parent has not saved yet, so the file still holds only the first save: one word,
            // without "from child".
            SQLiteStack disk(m_model.get(), path);
            QCOMPARE(disk.context->countForFetchRequest(request("Word")), 1);
            QCOMPARE(disk.context->countForFetchRequest(request("Page")), 1);
        }
        QVERIFY(parent->save());
        parent->setUndoManager(nullptr);
        SQLiteStack disk(m_model.get(), path);
        // The key path finds the new word only if its link to the page was saved with it.
        QCOMPARE(disk.context->countForFetchRequest(
                     request("Word", QStringLiteral("page.title == 'unsaved page'"))),
                 1);
        QCOMPARE(
            disk.context->countForFetchRequest(request("Word", QStringLiteral("sourceWord == 'edited'"))), 1);
    }

    // The child goes out of scope without a save, so its insertion, edit and deletion all have to
    // vanish with it.
    void childThrownAwayLeavesTheParentAlone()
    {
        SQLiteStack stack(m_model.get(), newPath());
        KZManagedObject *word = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("kept")}});
        QVERIFY(stack.context->save());
        {
            auto child = childOf(stack.context.get());
            child->performAndWait([&] {
                insert(child.get(), "Word");
                child->objectWithID(word->objectID())
                    ->setValue(QStringLiteral("lost"), QStringLiteral("sourceWord"));
                child->deleteObject(child->objectWithID(word->objectID()));
            });
        }
        QVERIFY(!stack.context->hasChanges());
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("kept"));
        QCOMPARE(stack.context->countForFetchRequest(request("Word")), 1);
    }

    void childDeletionsCascadeInTheParent()
    {
        SQLiteStack stack(m_model.get(), newPath());
        KZManagedObject *page = insert(stack.context.get(), "Page");
        for (int i = 0; i < 3; ++i)
            insert(stack.context.get(), "Word")->setObject(page, QStringLiteral("page"));
        QVERIFY(stack.context->save());
        auto child = childOf(stack.context.get());
        child->performAndWait([&] {
            child->deleteObject(child->objectWithID(page->objectID()));
            QVERIFY(child->save());
        });
        // The child deleted only the page by name. The parent has to list its three words too,
        // which makes 1 + 3 = 4.
        QCOMPARE(stack.context->deletedObjects().size(), 4);
        QVERIFY(stack.context->save());
        QCOMPARE(stack.context->countForFetchRequest(request("Word")), 0);
    }

    // The data library calls performAndWait from the parent's own thread, then reads the parent.
    void performAndWaitFromTheParentsThread()
    {
        SQLiteStack stack(m_model.get(), newPath());
        auto *parent = stack.context.get();
        auto child = childOf(parent);
        const QThread *ran = nullptr;
        child->performAndWait([&] {
            ran = QThread::currentThread();
            insert(child.get(), "Word", {{"sourceWord", QStringLiteral("x")}});
            // Calls back into the parent from within the child's block, on the same thread, which
            // must not deadlock. The count is 0 because the child has not saved its word yet.
            parent->performAndWait([&] { QCOMPARE(parent->countForFetchRequest(request("Word")), 0); });
            QVERIFY(child->save());
        });
        // The block ran on the calling thread, not on one belonging to the child's queue.
        QCOMPARE(ran, QThread::currentThread());
        QCOMPARE(parent->countForFetchRequest(request("Word")), 1);
        // perform runs later, on a worker.
        std::atomic<bool> done{false};
        const QThread *worker = nullptr;
        child->perform([&] {
            worker = QThread::currentThread();
            insert(child.get(), "Word");
            child->save();
            // Set last: a thread that reads true here also sees the worker pointer and the
            // finished save.
            done = true;
        });
        QTRY_VERIFY(done.load());
        QVERIFY(worker != QThread::currentThread());
        // One word came from performAndWait() and one from perform().
        QCOMPARE(parent->countForFetchRequest(request("Word")), 2);
    }

    // The parent has the user's undo manager, as the main context has: merges from worker
    // threads must neither touch it (its open groups are closed on the main thread) nor
    // become a step the user could undo.
    void parallelChildrenOfOneParent()
    {
        const QString path = newPath();
        SQLiteStack stack(m_model.get(), path);
        auto *parent = stack.context.get();
        GMUndoManager undo;
        parent->setUndoManager(&undo);
        KZManagedObject *page = insert(parent, "Page", {{"title", QStringLiteral("shared")}});
        QVERIFY(parent->save());
        // Lets pending events run before the undo stack is emptied, so that anything found on it
        // later comes from the children.
        QCoreApplication::processEvents();
        undo.removeAllActions();
        // Copied before the threads start, so the workers need not touch the parent's page object.
        const GMManagedObjectID pageID = page->objectID();
        constexpr int threads = 6;
        std::atomic<int> saves{0};
        // Workers only raise this flag and the test checks it after joining, since a QVERIFY
        // inside the lambda would leave just the lambda.
        std::atomic<bool> failed{false};
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // t is copied because the loop variable changes while the threads run. The rest is
            // captured by reference and outlives the threads, which are joined below.
            workers.emplace_back([&, t] {
                while (!stop) {
                    // Made on this thread, used and dropped here, as the HTTP interface does.
                    GMManagedObjectContext child(GMManagedObjectContext::PrivateQueueConcurrencyType);
                    child.setParentContext(parent);
                    child.performAndWait([&] {
                        KZManagedObject *childPage = child.existingObjectWithID(pageID);
                        if (!childPage) {
                            failed = true;
                            return;
                        }
                        for (int i = 0; i < 5; ++i) {
                            KZManagedObject *word =
                                child.insertNewObjectForEntityForName(QStringLiteral("Word"));
                            word->setValue(t, QStringLiteral("label"));
                            word->setObject(childPage, QStringLiteral("page"));
                        }
                        // The count is not used; the call makes this thread read through the
                        // parent while others may be saving into it.
                        child.countForFetchRequest(request("Word", QStringLiteral("label == %d"), {t}));
                        // Counts only saves that succeeded, each of them with five words, so the
                        // totals below can be worked out exactly.
                        if (child.save())
                            ++saves;
                        else
                            failed = true;
                    });
                }
            });
        }
        // Unlike a plain sleep, qWait() keeps the main thread's event loop running while the
        // workers save.
        QTest::qWait(2500);
        stop = true;
        for (auto &worker : workers)
            worker.join();
        QVERIFY(!failed);
        // More saves than threads means at least one worker went round more than once.
        QVERIFY(saves > threads);
        QCoreApplication::processEvents();
        QCOMPARE(undo.groupingLevel(), 0);
        QVERIFY(!undo.canUndo());
        // With 20 saves, for example, there have to be exactly 100 words; a merge lost or applied
        // twice would change the number.
        QCOMPARE(parent->countForFetchRequest(request("Word")), qint64(saves) * 5);
        QCOMPARE(page->objects(QStringLiteral("words")).size(), qsizetype(saves) * 5);
        QVERIFY(parent->save());
        parent->setUndoManager(nullptr);
        // Counts once more from the file, so the merged words and their links have also survived
        // the parent's save.
        SQLiteStack disk(m_model.get(), path);
        QCOMPARE(
            disk.context->countForFetchRequest(request("Word", QStringLiteral("page.title == 'shared'"))),
            qint64(saves) * 5);
    }
};

GM_TEST_MAIN(TestGMChildContexts)
#include "TestGMChildContexts.moc"
