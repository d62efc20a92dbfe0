/*
 * Checks how changes to managed objects are announced, to observers added with GMObserveKey() and
 * to the will/did methods that an object overrides itself. A factory makes the model's entities
 * produce AnnouncingObject, so tests can cast an object and read its heard list. An observer is
 * called after a change, and before it too if asked, until its handle is invalidated or its object
 * is gone. Changes saved from a child on a worker thread reach the parent's observers later,
 * through the main thread's event loop.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "store/GMKeyValueObserving.h"

#include <QThread>
#include <atomic>
#include <thread>

namespace {

// Keeps every announcement an object makes, the way a cache owner hears them.
class AnnouncingObject : public KZManagedObject
{
public:
    // In call order, so a test can check that each will is followed by its did. Tests clear it
    // after the set-up, which makes announcements of its own.
    QStringList heard;
    // Records first and then passes the call to the base class, so listening does not replace the
    // normal handling.
    void willChangeValueForKey(const QString &key) override
    {
        heard.append(QStringLiteral("will ") + key);
        KZManagedObject::willChangeValueForKey(key);
    }
    void didChangeValueForKey(const QString &key) override
    {
        heard.append(QStringLiteral("did ") + key);
        KZManagedObject::didChangeValueForKey(key);
    }
};

} // namespace

class TestGMKeyValueObserving : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = [] {
        auto model = StoreTestModel::make();
        // Has to happen before any object is made, since the static_casts to AnnouncingObject in
        // the tests rely on it.
        for (GMEntityDescription *entity : model->entities())
            entity->setObjectFactory([] { return new AnnouncingObject; });
        return model;
    }();
    QTemporaryDir m_dir;

private slots:
    void modelledSetsAnnounceAroundTheChange()
    {
        SQLiteStack stack(m_model.get(), m_dir.filePath(QStringLiteral("announce.sqlite")));
        auto *word = static_cast<AnnouncingObject *>(insert(stack.context.get(), "Word"));
        KZManagedObject *page = insert(stack.context.get(), "Page");
        word->heard.clear();

        QStringList seen;
        // The final argument asks for the extra call before the change; without it only the later
        // call arrives.
        auto before = GMObserveKey(
            word, QStringLiteral("sourceWord"),
            [&](KZManagedObject *object, const QString &key, bool prior) {
                QCOMPARE(object, word);
                // The prior call sees the old value, the later one the new.
                seen.append(
                    QStringLiteral("%1 %2 %3").arg(prior ? "prior" : "after", key, object->stringValue(key)));
            },
            true);
        word->setValue(QStringLiteral("one"), QStringLiteral("sourceWord"));
        // A key outside the model is set without any announcement, so it is missing from the heard
        // list below.
        word->setValue(QStringLiteral("x"), QStringLiteral("unmodelledKey"));
        word->setObject(page, QStringLiteral("page"));
        // Setting the page has already put the word into this list through the inverse, so adding
        // it again must not announce the page a second time.
        page->addObject(word, QStringLiteral("words"));

        // The prior entry ends in a space because the word had no sourceWord yet and its old value
        // prints as nothing.
        QCOMPARE(seen,
                 QStringList({QStringLiteral("prior sourceWord "), QStringLiteral("after sourceWord one")}));
        QCOMPARE(word->heard,
                 QStringList({QStringLiteral("will sourceWord"), QStringLiteral("did sourceWord"),
                              QStringLiteral("will page"), QStringLiteral("did page")}));
        // A refused value is still announced in balanced pairs.
        word->heard.clear();
        word->setValue(QStringLiteral("text"), QStringLiteral("right"));
        QCOMPARE(word->heard, QStringList({QStringLiteral("will right"), QStringLiteral("did right")}));
    }

    void everyKeyObservationAndEndingIt()
    {
        SQLiteStack stack(m_model.get(), m_dir.filePath(QStringLiteral("every.sqlite")));
        KZManagedObject *word = insert(stack.context.get(), "Word");
        KZManagedObject *other = insert(stack.context.get(), "Word");
        QStringList keys;
        // With no key named, the observer hears every modelled key, but of this one object only:
        // the change to other must not show up.
        GMKeyValueObservation all = GMObserveKey(
            word, QString(), [&](KZManagedObject *, const QString &key, bool) { keys.append(key); });
        QVERIFY(all.isValid());
        word->setValue(2, QStringLiteral("right"));
        word->setValue(QStringLiteral("b"), QStringLiteral("targetWord"));
        other->setValue(3, QStringLiteral("right"));
        QCOMPARE(keys, QStringList({QStringLiteral("right"), QStringLiteral("targetWord")}));

        // A move hands the observation over and leaves the old handle invalid. Ending it through
        // the new handle has to work, or the next set would add a third key.
        GMKeyValueObservation moved = std::move(all);
        QVERIFY(!all.isValid());
        moved.invalidate();
        word->setValue(4, QStringLiteral("right"));
        QCOMPARE(keys.size(), 2);
    }

    void observerRemovedByAnEarlierOneIsNotCalled()
    {
        SQLiteStack stack(m_model.get(), m_dir.filePath(QStringLiteral("remove.sqlite")));
        KZManagedObject *word = insert(stack.context.get(), "Word");
        int secondCalls = 0;
        // Declared ahead of first, whose callback captures it by reference, and filled in only
        // after first is registered.
        GMKeyValueObservation second;
        GMKeyValueObservation first =
            GMObserveKey(word, QStringLiteral("right"),
                         [&](KZManagedObject *, const QString &, bool) { second.invalidate(); });
        second = GMObserveKey(word, QStringLiteral("right"),
                              [&](KZManagedObject *, const QString &, bool) { ++secondCalls; });
        // Both observers wait for this one change. The first ends the second during delivery,
        // which has to count at once; calling everyone registered at the start would give 1.
        word->setValue(1, QStringLiteral("right"));
        QCOMPARE(secondCalls, 0);
    }

    void changesMergedFromAChildAreAnnounced_data()
    {
        // Qt Test runs the function of the same name without _data once for each row added here.
        QTest::addColumn<bool>("byAWorker");
        // A worker's child is what the HTTP interface and the imports save through.
        QTest::newRow("child saved on the parent's thread") << false;
        QTest::newRow("child saved by a worker") << true;
    }

    void changesMergedFromAChildAreAnnounced()
    {
        QFETCH(bool, byAWorker);
        // The flag is part of the file name, so the two rows do not share a database.
        SQLiteStack stack(m_model.get(), m_dir.filePath(QStringLiteral("merged%1.sqlite").arg(byAWorker)));
        GMManagedObjectContext *parent = stack.context.get();
        auto *page =
            static_cast<AnnouncingObject *>(insert(parent, "Page", {{"title", QStringLiteral("old")}}));
        KZManagedObject *other = insert(parent, "Page", {{"title", QStringLiteral("other")}});
        auto *word =
            static_cast<AnnouncingObject *>(insert(parent, "Word", {{"sourceWord", QStringLiteral("w")}}));
        word->setObject(page, QStringLiteral("page"));
        QVERIFY(parent->save());
        // Cleared after the save, so that the lists hold only what the merge announces.
        page->heard.clear();
        word->heard.clear();

        QStringList seen;
        // Notes the thread of each call as well, because the order and the thread are both part of
        // what is expected.
        auto record = [&](const QString &what, bool prior) {
            seen.append(QStringLiteral("%1 %2 on %3")
                            .arg(prior ? "prior" : "after", what,
                                 QThread::currentThread() == QCoreApplication::instance()->thread()
                                     ? "main"
                                     : "worker"));
        };
        const GMKeyValueObservation titles = GMObserveKey(
            page, QStringLiteral("title"),
            [&](KZManagedObject *object, const QString &key, bool prior) {
                record(key + QLatin1Char(' ') + object->stringValue(key), prior);
            },
            true);
        const GMKeyValueObservation pages = GMObserveKey(
            word, QStringLiteral("page"), [&](KZManagedObject *object, const QString &key, bool) {
                record(key + QLatin1Char(' ') + object->object(key)->stringValue("title"), false);
            });
        std::atomic<bool> saved{false};
        // The child is created, used and destroyed on whichever thread runs this lambda, so the
        // same code serves both rows.
        auto change = [&] {
            GMManagedObjectContext child(GMManagedObjectContext::PrivateQueueConcurrencyType);
            child.setParentContext(parent);
            child.performAndWait([&] {
                child.objectWithID(page->objectID())
                    ->setValue(QStringLiteral("new"), QStringLiteral("title"));
                // Both ends of the link are looked up in the child, since an object from the
                // parent belongs to another context.
                child.objectWithID(word->objectID())
                    ->setObject(child.objectWithID(other->objectID()), QStringLiteral("page"));
                saved = child.save();
            });
        };
        if (byAWorker) {
            // join() does not run the main thread's event loop, so announcements queued for it
            // cannot have arrived by the next check.
            std::thread(change).join();
            // Not on the worker: the parent's observers belong to the main thread.
            QVERIFY(seen.isEmpty());
        } else {
            change();
        }
        QVERIFY(saved);
        // On the parent's own thread the prior call comes before the merge and still reads "old".
        // After a worker's save the values have already changed when the main thread gets to
        // announce them, so even the prior call reads "new".
        const QStringList expected = byAWorker
                                         ? QStringList{"prior title new on main", "after title new on main",
                                                       "after page other on main"}
                                         : QStringList{"prior title old on main", "after title new on main",
                                                       "after page other on main"};
        // Keeps processing events while it waits, which is what lets the worker's changes be
        // announced.
        QTRY_COMPARE(seen, expected);
        // Caches kept by the objects themselves hear of it too, in pairs.
        QVERIFY(page->heard.contains(QStringLiteral("will title")));
        QVERIFY(page->heard.contains(QStringLiteral("did title")));
        // The word had a single change, so its list has to match exactly. The page is checked only
        // for its title, as losing the word may announce its words too.
        QCOMPARE(word->heard, QStringList({QStringLiteral("will page"), QStringLiteral("did page")}));
        QCOMPARE(page->stringValue("title"), QStringLiteral("new"));
    }

    // The handle is declared outside the block and so lives longer than the context and its
    // object. It has to turn invalid by itself, and invalidate() must not reach for the object
    // that is gone.
    void observationOutlivesItsObject()
    {
        GMKeyValueObservation observation;
        {
            SQLiteStack stack(m_model.get(), m_dir.filePath(QStringLiteral("outlive.sqlite")));
            KZManagedObject *word = insert(stack.context.get(), "Word");
            observation =
                GMObserveKey(word, QStringLiteral("right"), [](KZManagedObject *, const QString &, bool) {});
            QVERIFY(observation.isValid());
        }
        // The context took its objects with it; ending the observation afterwards is harmless.
        QVERIFY(!observation.isValid());
        observation.invalidate();
    }
};

GM_TEST_MAIN(TestGMKeyValueObserving)
#include "TestGMKeyValueObserving.moc"
