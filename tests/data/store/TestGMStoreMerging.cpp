/*
 * Checks that what one coordinator saves reaches the objects another has already loaded from the
 * same SQLite file. A test opens two or more stacks on one path, saves through one, and hands the
 * userInfo of its did-save notification to the other's context, by hand from a captured map or
 * straight from the observer. The observer has to be registered before the save it is to catch.
 * The conflict test sends no notification across: there the merge policy settles the differences
 * at save time. Results are read from the live objects and, for conflicts, from a fresh stack on
 * the file.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/events/GMNotificationSignal.h"

#include <QSignalSpy>

// Two coordinators on one file, as two open windows on a document or the sync engine's
// second path to the library.
class TestGMStoreMerging : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    QTemporaryDir m_dir;
    int m_files = 0;

    // The counter goes up before it is used, so the first file is merge1.sqlite and no two calls
    // share a path.
    QString newPath() { return m_dir.filePath(QStringLiteral("merge%1.sqlite").arg(++m_files)); }

private slots:
    void didSaveOfAnotherCoordinatorMergesIn()
    {
        const QString path = newPath();
        SQLiteStack a(m_model.get(), path);
        KZManagedObject *page = insert(a.context.get(), "Page");
        KZManagedObject *changed = insert(a.context.get(), "Word", {{"sourceWord", QStringLiteral("old")}});
        KZManagedObject *removed = insert(a.context.get(), "Word", {{"sourceWord", QStringLiteral("gone")}});
        // Only the word's side is set. The page's words list has to follow through the inverse,
        // which the size check after the save confirms.
        changed->setObject(page, QStringLiteral("page"));
        removed->setObject(page, QStringLiteral("page"));
        QVERIFY(a.context->save());
        QCOMPARE(page->objects(QStringLiteral("words")).size(), 2);

        // Opened after a's save, so the rows are in the file and can be found by the object IDs a
        // holds.
        SQLiteStack b(m_model.get(), path);
        QVariantMap saved;
        QObject owner;
        // Only saves of b's context are observed. The lambda writes to a local map, and owner is
        // declared after that map, so owner is destroyed first.
        GMNotificationCenter::defaultCenter().addObserver(
            &owner, GMManagedObjectContextDidSaveNotification, b.context.get(),
            [&saved](const GMNotification &notification) { saved = notification.userInfo; });
        KZManagedObject *bPage = b.context->existingObjectWithID(page->objectID());
        b.context->existingObjectWithID(changed->objectID())
            ->setValue(QStringLiteral("new"), QStringLiteral("sourceWord"));
        b.context->deleteObject(b.context->existingObjectWithID(removed->objectID()));
        KZManagedObject *added = insert(b.context.get(), "Word", {{"sourceWord", QStringLiteral("added")}});
        added->setObject(bPage, QStringLiteral("page"));
        QVERIFY(b.context->save());

        // Created after b's save and just before the merge, so the one post counted below is the
        // merge's own.
        GMNotificationSignal objectsChanged(GMManagedObjectContextObjectsDidChangeNotification,
                                            a.context.get());
        QSignalSpy changes(&objectsChanged, &GMNotificationSignal::posted);
        a.context->mergeChangesFromContextDidSaveUserInfo(saved);
        QCOMPARE(changes.size(), 1);
        const QVariantMap info = changes.first().at(1).toMap();
        // The page counts as updated although b set none of its attributes: one of its words was
        // deleted and another was added.
        QCOMPARE(info.value(QStringLiteral("updated")).value<QList<KZManagedObject *>>().size(),
                 2); // word and page
        // This compares pointers: the notification must carry a's own object for the deleted row,
        // not b's.
        QCOMPARE(info.value(QStringLiteral("deleted")).value<QList<KZManagedObject *>>(),
                 QList<KZManagedObject *>{removed});
        QCOMPARE(info.value(QStringLiteral("inserted")).value<QList<KZManagedObject *>>().size(), 1);
        QCOMPARE(changed->stringValue("sourceWord"), QStringLiteral("new"));
        QVERIFY(removed->isDeleted());
        QStringList words;
        for (KZManagedObject *word : page->objects(QStringLiteral("words")))
            words.append(word->stringValue("sourceWord"));
        // Sorted so that the comparison does not depend on the order in which the relationship
        // lists its words.
        words.sort();
        QCOMPARE(words, (QStringList{QStringLiteral("added"), QStringLiteral("new")}));
        // Merged values are already in the file, so they must not leave a with something to save.
        QVERIFY(!a.context->hasChanges());
    }

    // Fetched words are read whole but made into values only when first used: one left unused
    // until then reads what a merged save, a refresh or a later fetch brought, not its old row.
    void fetchedWordsNotYetUsedReadTheLatestRow()
    {
        const QString path = newPath();
        SQLiteStack a(m_model.get(), path);
        KZManagedObject *page = insert(a.context.get(), "Page");
        for (const char *text : {"one", "two", "three", "four"}) {
            insert(a.context.get(), "Word", {{"sourceWord", QString::fromLatin1(text)}})
                ->setObject(page, QStringLiteral("page"));
        }
        QVERIFY(a.context->save());

        SQLiteStack b(m_model.get(), path);
        GMFetchRequest sorted = request("Word");
        sorted.setSortDescriptors({GMSortDescriptor(QStringLiteral("sourceWord"))});
        const auto words = b.context->executeFetchRequest(sorted); // four, one, three, two
        // Only the count is checked. Reading a value from a word here would turn its row into
        // values now, and the test would no longer cover unused words.
        QCOMPARE(words.size(), 4);

        // Writes behind b's back: "four" becomes "4" (merged), "one" is deleted (merged),
        // "three" becomes "3" (refreshed), "two" becomes "2" (fetched again).
        QVariantMap saved;
        QObject owner;
        GMNotificationCenter::defaultCenter().addObserver(
            &owner, GMManagedObjectContextDidSaveNotification, a.context.get(),
            [&saved](const GMNotification &notification) { saved = notification.userInfo; });
        // Same sort as in b, so equal positions in mine and words mean the same row.
        const auto mine = a.context->executeFetchRequest(sorted);
        mine.at(0)->setValue(QStringLiteral("4"), QStringLiteral("sourceWord"));
        a.context->deleteObject(mine.at(1));
        QVERIFY(a.context->save());
        // Has to come before a's second save, because the observer replaces the map each time. The
        // second save is not merged, which leaves b to learn of "3" and "2" by the refresh and the
        // fetch.
        b.context->mergeChangesFromContextDidSaveUserInfo(saved);
        mine.at(2)->setValue(QStringLiteral("3"), QStringLiteral("sourceWord"));
        mine.at(3)->setValue(QStringLiteral("2"), QStringLiteral("sourceWord"));
        QVERIFY(a.context->save());

        b.context->refreshObject(words.at(2), false);
        // The predicate matches the value now in the file, while b first read this row as "two".
        // The result must still be the object b already has.
        QCOMPARE(b.context->executeFetchRequest(request("Word", QStringLiteral("sourceWord == '2'"))),
                 QList<KZManagedObject *>{words.at(3)});
        QCOMPARE(words.at(0)->stringValue("sourceWord"), QStringLiteral("4"));
        QVERIFY(words.at(1)->isDeleted());
        QCOMPARE(words.at(2)->stringValue("sourceWord"), QStringLiteral("3"));
        QCOMPARE(words.at(3)->stringValue("sourceWord"), QStringLiteral("2"));
        // Each is the one object of its row, with its page.
        for (KZManagedObject *word : {words.at(0), words.at(2), words.at(3)}) {
            QCOMPARE(b.context->existingObjectWithID(word->objectID()), word);
            QCOMPARE(word->object(QStringLiteral("page"))->objectID(), page->objectID());
        }
        QVERIFY(!b.context->hasChanges());
    }

    void conflictingEditsFollowTheMergePolicy()
    {
        const QString path = newPath();
        SQLiteStack a(m_model.get(), path);
        KZManagedObject *word =
            insert(a.context.get(), "Word",
                   {{"sourceWord", QStringLiteral("s")}, {"targetWord", QStringLiteral("t")}, {"label", 1}});
        QVERIFY(a.context->save());
        SQLiteStack b(m_model.get(), path);
        // Set on b only. a keeps its default policy until near the end, where its stale save has
        // to fail first.
        b.context->setMergePolicy(GMMergePolicyType::MergeByPropertyObjectTrump);
        KZManagedObject *other = b.context->existingObjectWithID(word->objectID());
        // Makes b hold the row as it stands before a's next save, with targetWord "t" and label 1.
        QCOMPARE(other->stringValue("targetWord"), QStringLiteral("t"));

        word->setValue(QStringLiteral("S by a"), QStringLiteral("sourceWord"));
        // Both sides change label, a to 2 and b to 3, while sourceWord is changed by a alone and
        // targetWord by b alone. The merged row is therefore "S by a", "T by b" and 3.
        word->setValue(2, QStringLiteral("label"));
        QVERIFY(a.context->save());
        other->setValue(QStringLiteral("T by b"), QStringLiteral("targetWord"));
        other->setValue(3, QStringLiteral("label"));
        // b read the row before a's save: its changed keys win, the rest comes from the store.
        GMError error;
        QVERIFY2(b.context->save(&error), qPrintable(error.description()));
        QCOMPARE(other->stringValue("sourceWord"), QStringLiteral("S by a"));
        QCOMPARE(other->integerValue("label"), 3);
        // A third stack shows what reached the file, independent of the values a and b hold in
        // memory.
        SQLiteStack disk(m_model.get(), path);
        KZManagedObject *stored = disk.context->existingObjectWithID(word->objectID());
        QCOMPARE(stored->stringValue("sourceWord"), QStringLiteral("S by a"));
        QCOMPARE(stored->stringValue("targetWord"), QStringLiteral("T by b"));
        QCOMPARE(stored->integerValue("label"), 3);

        // Without a policy the stale save fails and changes nothing.
        word->setValue(9, QStringLiteral("label"));
        // a last knew the row from its own save, with label 2. b has since written it, so a's
        // label 9 rests on an old row.
        QVERIFY(!a.context->save(&error));
        QCOMPARE(error.code(), 133020);
        // The failed save must keep the pending label, since the same change is saved again below.
        QVERIFY(a.context->hasChanges());
        SQLiteStack again(m_model.get(), path);
        QCOMPARE(again.context->existingObjectWithID(word->objectID())->integerValue("label"), 3);
        // Merging b's save brings a up to date; its own change stays and now saves.
        a.context->setMergePolicy(GMMergePolicyType::MergeByPropertyObjectTrump);
        // The save itself reconciles the rows. label is the only key a has pending, so targetWord
        // is taken from what b wrote.
        QVERIFY(a.context->save(&error));
        QCOMPARE(word->stringValue("targetWord"), QStringLiteral("T by b"));
    }

    void coordinatorsWithTheirOwnModelsMerge()
    {
        const QString path = newPath();
        auto otherModel = StoreTestModel::make();
        SQLiteStack a(m_model.get(), path);
        SQLiteStack b(otherModel.get(), path);
        KZManagedObject *word = insert(a.context.get(), "Word", {{"sourceWord", QStringLiteral("a")}});
        QVERIFY(a.context->save());
        KZManagedObject *mine = b.context->existingObjectWithID(word->objectID());
        QVERIFY(mine);
        // Both models come from the same maker but are separate objects. An ID obtained from a
        // must give b an object with the entity of b's own model.
        QCOMPARE(mine->entity(), otherModel->entityNamed(QStringLiteral("Word")));
        QVariantMap saved;
        QObject owner;
        // Registered after the first save, so the map holds only the rename to "b" and the
        // insertion of "c".
        GMNotificationCenter::defaultCenter().addObserver(
            &owner, GMManagedObjectContextDidSaveNotification, a.context.get(),
            [&saved](const GMNotification &notification) { saved = notification.userInfo; });
        word->setValue(QStringLiteral("b"), QStringLiteral("sourceWord"));
        KZManagedObject *added = insert(a.context.get(), "Word", {{"sourceWord", QStringLiteral("c")}});
        QVERIFY(a.context->save());
        b.context->mergeChangesFromContextDidSaveUserInfo(saved);
        QCOMPARE(mine->stringValue("sourceWord"), QStringLiteral("b"));
        // b has never fetched this row. The ID that a assigned must lead to it all the same.
        KZManagedObject *theirs = b.context->objectWithID(added->objectID());
        QVERIFY(theirs);
        QCOMPARE(theirs->stringValue("sourceWord"), QStringLiteral("c"));
    }

    void notificationCenterCarriesTheSave()
    {
        const QString path = newPath();
        SQLiteStack a(m_model.get(), path);
        SQLiteStack b(m_model.get(), path);
        KZManagedObject *document = insert(a.context.get(), "Document", {{"title", QStringLiteral("x")}});
        QVERIFY(a.context->save());
        KZManagedObject *mine = b.context->existingObjectWithID(document->objectID());
        QObject owner;
        // Here the merge runs inside the observer. No event loop runs between the save and the
        // check of the title, so the merge must be finished when save returns.
        GMNotificationCenter::defaultCenter().addObserver(
            &owner, GMManagedObjectContextDidSaveNotification, a.context.get(),
            [&b](const GMNotification &n) { b.context->mergeChangesFromContextDidSaveNotification(n); });
        document->setValue(QStringLiteral("renamed"), QStringLiteral("title"));
        QVERIFY(a.context->save());
        QCOMPARE(mine->stringValue("title"), QStringLiteral("renamed"));
    }
};

GM_TEST_MAIN(TestGMStoreMerging)
#include "TestGMStoreMerging.moc"
