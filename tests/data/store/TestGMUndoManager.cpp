/*
 * Checks undo and redo of changes made in a managed object context, together with the grouping,
 * limits and delegate calls of the undo manager. A fixture attaches an undo manager to a context
 * on a new file, changes made in the context register themselves, and a test then steps back and
 * forth and compares the objects. Many tests save and then clear the actions first, so that the
 * setup is not itself undoable. Groups come from explicit begin and end calls, from a scope guard,
 * or from a turn of the event loop. Where the saved result matters, a second stack reads the file
 * again.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "foundation/events/GMNotificationCenter.h"
#include "store/GMUndoGroup.h"
#include "store/GMUndoManager.h"

#include <QSignalSpy>
#include <algorithm>

class TestGMUndoManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;
    int m_files = 0;

    // Members are built in the order declared, stack before undo, so both exist when the
    // constructor body joins them. The context is given the address of the undo member, so a
    // fixture must stay where it was built.
    struct Fixture
    {
        SQLiteStack stack;
        GMUndoManager undo;
        Fixture(const GMManagedObjectModel *model, const QString &path) : stack(model, path)
        {
            stack.context->setUndoManager(&undo);
        }
        GMManagedObjectContext *context() const { return stack.context.get(); }
        // One user action: its own group, as one turn of the event loop makes.
        template <typename F> void step(F action)
        {
            // The action runs at once between begin and end, so all it changes falls into this one
            // group and is undone together.
            undo.beginUndoGrouping();
            action();
            undo.endUndoGrouping();
        }
    };

    QString newPath() { return m_dir.filePath(QStringLiteral("undo%1.sqlite").arg(++m_files)); }

private slots:
    void attributeChanges()
    {
        Fixture f(m_model.get(), newPath());
        KZManagedObject *word = insert(f.context(), "Word", {{"sourceWord", QStringLiteral("a")}});
        QVERIFY(f.context()->save());
        // Drops the insertion made during setup. Without this, canUndo would still be true after
        // the two undos below.
        f.undo.removeAllActions();
        f.step([&] { word->setValue(QStringLiteral("b"), QStringLiteral("sourceWord")); });
        f.step([&] {
            word->setValue(QStringLiteral("c"), QStringLiteral("sourceWord"));
            word->setValue(3, QStringLiteral("label"));
        });
        // One undo takes back both settings of the second step: sourceWord from "c" to "b", and
        // label from 3 to its unset reading, 0.
        f.undo.undo();
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("b"));
        QCOMPARE(word->integerValue("label"), 0);
        f.undo.undo();
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("a"));
        QVERIFY(!f.context()->hasChanges()); // back at the saved value
        QVERIFY(!f.undo.canUndo());
        f.undo.redo();
        f.undo.redo();
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("c"));
        QCOMPARE(word->integerValue("label"), 3);
        QVERIFY(!f.undo.canRedo());
        // A new change after an undo clears the redo steps.
        f.undo.undo();
        // The step to "c" has just been undone and could be redone. Changing "b" to "d" must
        // discard it.
        f.step([&] { word->setValue(QStringLiteral("d"), QStringLiteral("sourceWord")); });
        QVERIFY(!f.undo.canRedo());
    }

    // The windows' way to make one user action over many objects one undo step.
    void aScopedGroupIsOneStep()
    {
        Fixture f(m_model.get(), newPath());
        QList<KZManagedObject *> words;
        for (const char *text : {"a", "b", "c"})
            words.append(insert(f.context(), "Word", {{"sourceWord", QString::fromLatin1(text)}}));
        QVERIFY(f.context()->save());
        f.undo.removeAllActions();
        {
            // The guard opens a group when built and closes it when the scope ends. This one finds
            // the undo manager through the context, the inner one is given it directly.
            GMUndoGroup action(f.context(), QStringLiteral("Set Label"));
            for (KZManagedObject *word : words)
                word->setValue(4, QStringLiteral("label"));
            {
                GMUndoGroup inner(&f.undo, QStringLiteral("Inner"));
                words.first()->setValue(QStringLiteral("x"), QStringLiteral("sourceWord"));
            }
            // The inner guard has closed its own group only, so the outer one is still open.
            QCOMPARE(f.undo.groupingLevel(), 1);
        }
        QCOMPARE(f.undo.groupingLevel(), 0);
        // The nested group leaves no step and no name of its own: the outer name stands for the
        // whole action.
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Set Label"));
        // One undo has to cover the three labels and also the text set in the inner group.
        f.undo.undo();
        for (KZManagedObject *word : words)
            QCOMPARE(word->integerValue("label"), 0);
        QCOMPARE(words.first()->stringValue("sourceWord"), QStringLiteral("a"));
        QVERIFY(!f.undo.canUndo());
        f.undo.redo();
        for (KZManagedObject *word : words)
            QCOMPARE(word->integerValue("label"), 4);

        // An undo inside the action has closed the group: the guard leaves it closed.
        {
            GMUndoGroup action(&f.undo);
            // The guard's group is still empty, so this takes back the "Set Label" step that the
            // redo had restored, and the labels go from 4 to 0. The guard's end must not then push
            // the level below 0.
            f.undo.undo();
        }
        QCOMPARE(f.undo.groupingLevel(), 0);
        QCOMPARE(words.last()->integerValue("label"), 0);
        // Without an undo manager the guard does nothing.
        SQLiteStack plain(m_model.get(), newPath());
        {
            // This stack's context was never given an undo manager. The insertion must go through
            // as usual.
            GMUndoGroup action(plain.context.get());
            insert(plain.context.get(), "Word");
        }
        QVERIFY(plain.context->hasChanges());
    }

    void relationshipChangesBothSides()
    {
        Fixture f(m_model.get(), newPath());
        KZManagedObject *p1 = insert(f.context(), "Page");
        KZManagedObject *p2 = insert(f.context(), "Page");
        KZManagedObject *word = insert(f.context(), "Word");
        word->setObject(p1, QStringLiteral("page"));
        QVERIFY(f.context()->save());
        f.undo.removeAllActions();
        // Only the word's side is set. The undo must restore that side and the words lists of both
        // pages, p1 regaining the word and p2 losing it.
        f.step([&] { word->setObject(p2, QStringLiteral("page")); });
        f.undo.undo();
        QCOMPARE(word->object(QStringLiteral("page")), p1);
        QCOMPARE(p1->objects(QStringLiteral("words")), QList<KZManagedObject *>{word});
        QVERIFY(p2->objects(QStringLiteral("words")).isEmpty());
        f.undo.redo();
        QCOMPARE(word->object(QStringLiteral("page")), p2);
        QVERIFY(p1->objects(QStringLiteral("words")).isEmpty());
        QVERIFY(f.context()->save());
        SQLiteStack disk(m_model.get(), f.stack.store->URL().toLocalFile());
        // The predicate is given p2's object ID, since p2 itself belongs to another context.
        QCOMPARE(disk.context->countForFetchRequest(
                     request("Word", QStringLiteral("page == %@"), {p2->objectID()})),
                 1);
    }

    // New words moved between pages, set again to the page they are on, and the moves undone:
    // each page lists each of its words once, as the saved store does.
    void newWordsMovedBetweenPagesAreListedOnce()
    {
        Fixture f(m_model.get(), newPath());
        KZManagedObject *p1 = nullptr;
        KZManagedObject *p2 = nullptr;
        // The pages are a step of their own, as are the words and each of the two rounds of moves.
        // The two undos below therefore take back moves only.
        f.step([&] {
            p1 = insert(f.context(), "Page", {{"title", QStringLiteral("p1")}});
            p2 = insert(f.context(), "Page", {{"title", QStringLiteral("p2")}});
        });
        QList<KZManagedObject *> words;
        f.step([&] {
            for (int i = 0; i < 5; ++i) {
                words.append(insert(f.context(), "Word", {{"number", i}}));
                words.last()->setObject(p1, QStringLiteral("page"));
            }
        });
        // Writes both pages as one line of text. Numbers are sorted, so order does not matter, but
        // a word listed twice still shows: p2 holding word 1 twice would read "p2: 1 1 3".
        const auto listing = [&] {
            QStringList lines;
            for (KZManagedObject *page : {p1, p2}) {
                QList<qint64> numbers;
                for (KZManagedObject *word : page->objects(QStringLiteral("words")))
                    numbers.append(word->integerValue("number"));
                std::sort(numbers.begin(), numbers.end());
                QStringList texts;
                for (qint64 number : numbers)
                    texts.append(QString::number(number));
                lines.append(page->stringValue("title") + QStringLiteral(": ") +
                             texts.join(QLatin1Char(' ')));
            }
            return lines.join(QStringLiteral("; "));
        };
        QCOMPARE(listing(), QStringLiteral("p1: 0 1 2 3 4; p2: "));
        f.step([&] {
            // Words 1 and 3 move to p2, then each is put there a second time, word 3 from its own
            // side and word 1 from the page's side. Neither repeat may add an entry.
            words[1]->setObject(p2, QStringLiteral("page"));
            words[3]->setObject(p2, QStringLiteral("page"));
            words[3]->setObject(p2, QStringLiteral("page"));
            p2->addObject(words[1], QStringLiteral("words"));
        });
        QCOMPARE(listing(), QStringLiteral("p1: 0 2 4; p2: 1 3"));
        f.step([&] {
            // Word 1 leaves p2 and returns within one step, and word 0 is added to the page it is
            // already on. Word 4 is moved from the page's side only, so its own page must change
            // with it.
            words[1]->setObject(p1, QStringLiteral("page"));
            words[1]->setObject(p2, QStringLiteral("page"));
            p1->addObject(words[0], QStringLiteral("words"));
            p2->addObject(words[4], QStringLiteral("words"));
        });
        QCOMPARE(listing(), QStringLiteral("p1: 0 2; p2: 1 3 4"));
        QCOMPARE(words[4]->object(QStringLiteral("page")), p2);
        // Returns to the state between the two rounds of moves: word 4 is back on p1, and word 1
        // stays on p2 because its round trip ended there.
        f.undo.undo();
        QCOMPARE(listing(), QStringLiteral("p1: 0 2 4; p2: 1 3"));
        f.undo.undo();
        QCOMPARE(listing(), QStringLiteral("p1: 0 1 2 3 4; p2: "));
        f.undo.redo();
        f.undo.redo();
        QCOMPARE(listing(), QStringLiteral("p1: 0 2; p2: 1 3 4"));
        // The first save in this test: pages, words and all the moves are written together.
        QVERIFY(f.context()->save());
        SQLiteStack disk(m_model.get(), f.stack.store->URL().toLocalFile());
        for (const auto &[title, count] : {std::pair{"p1", 2}, std::pair{"p2", 3}}) {
            KZManagedObject *page = disk.context
                                        ->executeFetchRequest(request("Page", QStringLiteral("title == %@"),
                                                                      {QString::fromLatin1(title)}))
                                        .value(0);
            // value(0) gives null when no page has the title, so this check guards the use of page
            // below.
            QVERIFY(page);
            QCOMPARE(page->objects(QStringLiteral("words")).size(), count);
        }
    }

    void insertAndDelete()
    {
        Fixture f(m_model.get(), newPath());
        KZManagedObject *page = insert(f.context(), "Page");
        QVERIFY(f.context()->save());
        f.undo.removeAllActions();
        KZManagedObject *word = nullptr;
        f.step([&] {
            word = insert(f.context(), "Word", {{"sourceWord", QStringLiteral("new")}});
            word->setObject(page, QStringLiteral("page"));
        });
        f.undo.undo();
        // The word was never saved, so undoing its insertion must leave nothing to write, for the
        // page either.
        QVERIFY(!f.context()->hasChanges());
        QVERIFY(page->objects(QStringLiteral("words")).isEmpty());
        QCOMPARE(f.context()->countForFetchRequest(request("Word")), 0);
        f.undo.redo();
        // Redo must bring back the very same object, not a new one with equal values. The pointer
        // the test kept stays usable.
        QCOMPARE(f.context()->insertedObjects(), QList<KZManagedObject *>{word});
        QCOMPARE(page->objects(QStringLiteral("words")), QList<KZManagedObject *>{word});
        QVERIFY(f.context()->save());
        // Deleting with a cascade, undone before and after saving.
        f.step([&] { f.context()->deleteObject(page); });
        QVERIFY(word->isDeleted());
        f.undo.undo();
        QVERIFY(!word->isDeleted() && !page->isDeleted());
        QCOMPARE(word->object(QStringLiteral("page")), page);
        // The deletion was not saved, so after the undo both objects match the file again.
        QVERIFY(!f.context()->hasChanges());
        f.undo.redo();
        QVERIFY(f.context()->save());
        QCOMPARE(f.context()->countForFetchRequest(request("Word")), 0);
        // Now the deletion is in the file. Undoing it must restore both objects as unsaved
        // changes, so that the next save writes them again.
        f.undo.undo();
        QCOMPARE(page->objects(QStringLiteral("words")), QList<KZManagedObject *>{word});
        QVERIFY(f.context()->save());
        SQLiteStack disk(m_model.get(), f.stack.store->URL().toLocalFile());
        // The predicate asks for a word with a page, so the count also shows that the link between
        // them was written again.
        QCOMPARE(disk.context->countForFetchRequest(request("Word", QStringLiteral("page != nil"))), 1);
    }

    void groupsLevelsAndRegistration()
    {
        Fixture f(m_model.get(), newPath());
        KZManagedObject *word = insert(f.context(), "Word", {{"number", 0}});
        QVERIFY(f.context()->save());
        f.undo.removeAllActions();
        f.undo.setLevelsOfUndo(2);
        // Four steps set number to 1, 2, 3 and 4. With two levels only the changes from 2 to 3 and
        // from 3 to 4 are kept, so two undos end at 2.
        for (int i = 1; i <= 4; ++i)
            f.step([&] { word->setValue(i, QStringLiteral("number")); });
        f.undo.undo();
        f.undo.undo();
        QVERIFY(!f.undo.canUndo()); // only two levels kept
        QCOMPARE(word->integerValue("number"), 2);
        // Nested groups undo as one.
        f.undo.setLevelsOfUndo(0);
        f.undo.beginUndoGrouping();
        // number goes from 2 to 10 in the outer group and to 11 in the inner one. A single undo
        // must return it to 2, not to 10.
        word->setValue(10, QStringLiteral("number"));
        f.undo.beginUndoGrouping();
        word->setValue(11, QStringLiteral("number"));
        f.undo.endUndoGrouping();
        // Set after the inner group has ended but while the outer is open, so the name belongs to
        // the outer step.
        f.undo.setActionName(QStringLiteral("Renumber"));
        f.undo.endUndoGrouping();
        QCOMPARE(f.undo.undoActionName(), QStringLiteral("Renumber"));
        f.undo.undo();
        QCOMPARE(word->integerValue("number"), 2);
        // Switched off: nothing to undo.
        f.undo.disableUndoRegistration();
        // The group is opened and closed as usual, but the change inside it is not recorded, so
        // the undo name stays empty.
        f.step([&] { word->setValue(20, QStringLiteral("number")); });
        f.undo.enableUndoRegistration();
        QCOMPARE(f.undo.undoActionName(), QString());
        QVERIFY(f.undo.isUndoRegistrationEnabled());
    }

    // What a step could bring back stays reachable while the step, undone or redone, is kept;
    // every way a step is thrown away says so.
    void droppedStepsAreTold_data()
    {
        // Each row names the actions to run, separated by spaces, and whether the first of the two
        // steps must still be held afterwards.
        QTest::addColumn<QString>("drop");
        QTest::addColumn<bool>("firstStepKept");
        // Ends with the first step ready to undo and the second ready to redo, so nothing has been
        // thrown away.
        QTest::newRow("undone and redone") << "undo redo undo" << true;
        QTest::newRow("levels") << "levels" << false;
        // Both steps have been undone and wait for redo when the new change comes, which discards
        // them.
        QTest::newRow("new change after undoing") << "undo undo change" << false;
        QTest::newRow("all actions removed") << "remove-all" << false;
        QTest::newRow("context's actions removed") << "remove-context" << false;
        QTest::newRow("rollback") << "rollback" << false;
    }
    void droppedStepsAreTold()
    {
        QFETCH(QString, drop);
        QFETCH(bool, firstStepKept);
        Fixture f(m_model.get(), newPath());
        KZManagedObject *word = insert(f.context(), "Word", {{"number", 0}});
        QVERIFY(f.context()->save());
        f.undo.removeAllActions();
        // With no step recorded the serial is 0, so a real step must have another number. Later
        // steps get higher ones.
        QCOMPARE(f.undo.newestStepSerial(), quint64(0));
        f.step([&] { word->setValue(1, QStringLiteral("number")); });
        const quint64 first = f.undo.newestStepSerial();
        QVERIFY(first != 0);
        f.step([&] { word->setValue(2, QStringLiteral("number")); });
        QVERIFY(f.undo.newestStepSerial() > first);
        // Created after the setup was cleared and the two steps were made, so it counts only what
        // the row's actions drop.
        QSignalSpy dropped(&f.undo, &GMUndoManager::didDropSteps);
        for (const QString &action : drop.split(QLatin1Char(' '))) {
            if (action == QLatin1String("undo"))
                f.undo.undo();
            else if (action == QLatin1String("redo"))
                f.undo.redo();
            else if (action == QLatin1String("levels"))
                f.undo.setLevelsOfUndo(1);
            else if (action == QLatin1String("change"))
                f.step([&] { word->setValue(7, QStringLiteral("number")); });
            else if (action == QLatin1String("remove-all"))
                f.undo.removeAllActions();
            else if (action == QLatin1String("remove-context"))
                f.undo.removeAllActionsWithTarget(f.context());
            else if (action == QLatin1String("rollback"))
                f.context()->rollback();
        }
        // In the "levels" row the second step remains and only the first is gone, so the question
        // has to be put for the first step's serial and not for steps in general.
        QCOMPARE(f.undo.holdsStepsUpTo(first), firstStepKept);
        // The signal must be sent in just the rows that lose the first step. An undo or redo alone
        // must stay silent.
        QCOMPARE(dropped.isEmpty(), firstStepKept);
    }

    void oneGroupPerEventLoopTurn()
    {
        Fixture f(m_model.get(), newPath());
        KZManagedObject *word = insert(f.context(), "Word");
        // The insertion opened a group without a begin call. This wait runs the event loop, which
        // closes it and makes the insertion a step of its own.
        QTRY_COMPARE(f.undo.groupingLevel(), 0);
        word->setValue(QStringLiteral("a"), QStringLiteral("sourceWord"));
        word->setValue(QStringLiteral("b"), QStringLiteral("sourceWord"));
        // Both settings were made in the same turn, so they share one open group instead of
        // opening two.
        QCOMPARE(f.undo.groupingLevel(), 1);
        QTRY_COMPARE(f.undo.groupingLevel(), 0);
        word->setValue(QStringLiteral("c"), QStringLiteral("sourceWord"));
        // Undo closes the turn's group first.
        f.undo.undo();
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("b"));
        // Takes back "b" and "a" together, since they were set in one turn. The attribute was
        // never set before that, so its value must be an invalid variant again.
        f.undo.undo();
        QVERIFY(!word->value(QStringLiteral("sourceWord")).isValid());
        f.undo.undo();
        QVERIFY(word->isDeleted()); // the insertion, a turn of its own
    }

    void mergedChangesAreNoUndoSteps()
    {
        const QString path = newPath();
        Fixture f(m_model.get(), path);
        KZManagedObject *word = insert(f.context(), "Word", {{"sourceWord", QStringLiteral("a")}});
        QVERIFY(f.context()->save());
        f.undo.removeAllActions();
        SQLiteStack other(m_model.get(), path);
        QVariantMap saved;
        QObject owner;
        GMNotificationCenter::defaultCenter().addObserver(
            &owner, GMManagedObjectContextDidSaveNotification, other.context.get(),
            [&saved](const GMNotification &notification) { saved = notification.userInfo; });
        other.context->existingObjectWithID(word->objectID())
            ->setValue(QStringLiteral("b"), QStringLiteral("sourceWord"));
        // The merge brings in an insertion as well as a changed value. Neither may become
        // something the user can undo here.
        insert(other.context.get(), "Word");
        QVERIFY(other.context->save());
        f.context()->mergeChangesFromContextDidSaveUserInfo(saved);
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("b"));
        QVERIFY(!f.undo.canUndo());
    }

    void delegateAndOpenGroups()
    {
        // Records which manager each call comes from. It is declared before the fixture and so
        // outlives the undo manager that points to it.
        struct Counter : GMUndoManagerDelegate
        {
            QList<GMUndoManager *> calls;
            void undoManagerDidUpdateUndos(GMUndoManager *undoManager) override { calls << undoManager; }
        } delegate;
        Fixture f(m_model.get(), newPath());
        f.undo.setDelegate(&delegate);
        KZManagedObject *word = insert(f.context(), "Word", {{"sourceWord", QStringLiteral("a")}});
        QVERIFY(f.context()->save());
        // The insertion was made outside a step, so its group stays open until the event loop
        // runs. The test needs to start from level 0 with no actions.
        QTRY_COMPARE(f.undo.groupingLevel(), 0);
        f.undo.removeAllActions();
        delegate.calls.clear();

        // An end without an open group only tells the delegate.
        f.undo.endUndoGrouping();
        QCOMPARE(delegate.calls, QList<GMUndoManager *>{&f.undo});
        QCOMPARE(f.undo.groupingLevel(), 0);
        QVERIFY(!f.undo.canUndo());

        f.step([&] { word->setValue(QStringLiteral("b"), QStringLiteral("sourceWord")); });
        // One call came from the unmatched end above and one from the end of this step.
        QCOMPARE(delegate.calls.size(), 2);
        // Undo with two groups open closes both, silently, and undoes them as one step.
        f.undo.beginUndoGrouping();
        word->setValue(QStringLiteral("c"), QStringLiteral("sourceWord"));
        f.undo.beginUndoGrouping();
        word->setValue(QStringLiteral("d"), QStringLiteral("sourceWord"));
        // The text went from "b" to "c" in the outer group and to "d" in the inner one. One undo
        // must return to "b", with no further call to the delegate.
        f.undo.undo();
        QCOMPARE(f.undo.groupingLevel(), 0);
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("b"));
        QCOMPARE(delegate.calls.size(), 2);
        // Reaches the earlier step, which shows that the two open groups left just one step
        // between them.
        f.undo.undo();
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("a"));
        f.undo.redo();
        QCOMPARE(word->stringValue("sourceWord"), QStringLiteral("b"));
        // Detached while both still exist, so the manager no longer refers to the local delegate
        // when the test ends.
        f.undo.setDelegate(nullptr);
    }
};

GM_TEST_MAIN(TestGMUndoManager)
#include "TestGMUndoManager.moc"
