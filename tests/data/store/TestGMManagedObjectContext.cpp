/*
 * Tests a managed object context against SQLite files in a temporary directory, using Qt Test.
 * Each test opens an SQLiteStack on a new path, inserts objects through its context, links and
 * changes them, then compares what the objects, fetches, counts and notifications report. Where
 * the point is what reached the file, a second stack is opened on the same path, so the answers
 * cannot come from the first context's memory. The entity model is shared by most tests and must
 * stay unmodified; a test that needs other entities or another object class builds its own model.
 */
#include "GMTestMain.h"
#include "StoreTestModel.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/events/GMNotificationSignal.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <cfloat>

namespace {

// A word whose "selected"-like key never makes it dirty, as entity classes declare.
class QuietWord : public KZManagedObject
{
public:
    // Has effect once a model's Word entity is given a factory that creates this class, as
    // ignoredAndUnmodelledKeysNeverMakeAnObjectDirty does.
    bool contextShouldIgnoreChangesForKey(const QString &key) const override
    {
        // A write to this key still changes the value in memory, and the next save that has a real
        // change to write stores it too. Just the marking as changed is suppressed.
        return key == QLatin1String("isDouble");
    }
};

// Reduces a fetch result to one string per object in the order of the result, so a single
// comparison checks membership, order and count together. Pass a key for entities without a
// sourceWord, such as "title" for pages and chapters.
QStringList texts(const QList<KZManagedObject *> &objects, const QString &key = QStringLiteral("sourceWord"))
{
    QStringList result;
    for (KZManagedObject *object : objects)
        result.append(object->stringValue(key));
    return result;
}

} // namespace

// Test slots share the model, the directory and the file counter, but no stored rows, because each
// one asks newPath() for its own file. They can therefore run alone or in a different order.
class TestGMManagedObjectContext : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMManagedObjectModel> m_model = StoreTestModel::make();
    // Holds the database files and removes them when the test object is destroyed, so a stack must
    // not outlive this object. Stacks are locals of the test slots, which guarantees that.
    QTemporaryDir m_dir;
    int m_files = 0;

    // The counter is raised before use, so the first file is context1.sqlite and a path is not
    // handed out twice. Tests with data rows call this once per row and so start each row on an
    // empty store. To reopen a store, keep the returned path or take the URL from the stack.
    QString newPath() { return m_dir.filePath(QStringLiteral("context%1.sqlite").arg(++m_files)); }

    // A document with a root chapter, a sub-chapter, two pages, words with media and presets.
    KZManagedObject *makeDocument(GMManagedObjectContext *context, int wordsPerPage = 2)
    {
        // For the default of two words per page this makes one document, two chapters, two pages,
        // four words, eight files and one preset. Nothing is saved here; the caller decides when.
        // The title is the same for each call, so a test with two documents has to rename one to
        // tell them apart.
        KZManagedObject *document = insert(context, "Document", {{"title", QStringLiteral("doc")}});
        KZManagedObject *root = insert(context, "Chapter", {{"title", QStringLiteral("root")}});
        // Both directions are set by hand because rootChapter and document are not inverses of
        // each other: setting one leaves the other alone.
        document->setObject(root, QStringLiteral("rootChapter"));
        root->setObject(document, QStringLiteral("document"));
        KZManagedObject *chapter = insert(context, "Chapter", {{"title", QStringLiteral("chapter")}});
        chapter->setObject(root, QStringLiteral("parent"));
        for (int p = 0; p < 2; ++p) {
            KZManagedObject *page =
                insert(context, "Page", {{"title", QStringLiteral("page %1").arg(p)}, {"number", p}});
            // Page 0 hangs directly under the root and page 1 one level deeper under the
            // sub-chapter, so a cascade has to descend through nested chapters to reach page 1.
            page->setObject(p == 0 ? root : chapter, QStringLiteral("parent"));
            page->setObject(document, QStringLiteral("document"));
            for (int w = 0; w < wordsPerPage; ++w) {
                KZManagedObject *word = insert(
                    context, "Word", {{"sourceWord", QStringLiteral("w%1.%2").arg(p).arg(w)}, {"number", w}});
                word->setObject(page, QStringLiteral("page"));
                // Each word gets two files of different entities, an ImageFile and an AudioFile.
                // Both are counted by a fetch for File, which is how the deletion test arrives at
                // its number of files.
                word->setObject(insert(context, "ImageFile", {{"data", QByteArray("png")}}),
                                QStringLiteral("imageFile"));
                word->setObject(insert(context, "AudioFile"), QStringLiteral("sourceAudioFile"));
            }
        }
        KZManagedObject *preset = insert(context, "Preset", {{"presetName", QStringLiteral("Default")}});
        preset->setObject(document, QStringLiteral("document"));
        return document;
    }

private slots:
    void relationshipsStayInStepWithInverses()
    {
        // Changes one side of a relationship and reads the other, first for to-one against
        // to-many, then for one-to-one. The checks before the save look at memory alone; those
        // after it look at a second context.
        SQLiteStack stack(m_model.get(), newPath());
        auto *context = stack.context.get();
        KZManagedObject *p1 = insert(context, "Page");
        KZManagedObject *p2 = insert(context, "Page");
        KZManagedObject *word = insert(context, "Word");
        word->setObject(p1, QStringLiteral("page"));
        QCOMPARE(p1->objects(QStringLiteral("words")), QList<KZManagedObject *>{word});
        // Moving the word must also take it out of p1's set. If the old inverse were left in
        // place, the word would appear on two pages at once.
        word->setObject(p2, QStringLiteral("page"));
        QVERIFY(p1->objects(QStringLiteral("words")).isEmpty());
        QCOMPARE(p2->objects(QStringLiteral("words")), QList<KZManagedObject *>{word});
        // The same link is now edited from the to-many side: removing the word clears its page,
        // and adding it to p1 sets the page again.
        p2->removeObject(word, QStringLiteral("words"));
        QCOMPARE(word->object(QStringLiteral("page")), nullptr);
        p1->addObject(word, QStringLiteral("words"));
        QCOMPARE(word->object(QStringLiteral("page")), p1);
        // One-to-one: the image moves from one word to the other.
        KZManagedObject *other = insert(context, "Word");
        KZManagedObject *image = insert(context, "ImageFile");
        word->setObject(image, QStringLiteral("imageFile"));
        QCOMPARE(image->object(QStringLiteral("word")), word);
        // The image can belong to one word, so giving it to the second has to clear the first
        // word's imageFile as well as repoint the image.
        other->setObject(image, QStringLiteral("imageFile"));
        QCOMPARE(word->object(QStringLiteral("imageFile")), nullptr);
        QCOMPARE(image->object(QStringLiteral("word")), other);
        // Setting a node's document leaves the document's root chapter alone (no inverse).
        KZManagedObject *document = insert(context, "Document");
        p1->setObject(document, QStringLiteral("document"));
        QCOMPARE(document->object(QStringLiteral("rootChapter")), nullptr);
        // Wrong entity and wrong kind are refused and change nothing.
        QVERIFY(!word->setObject(document, QStringLiteral("page")));
        // The refused call must leave the earlier page in place. Clearing the old value before
        // checking the new one would fail here.
        QCOMPARE(word->object(QStringLiteral("page")), p1);
        QVERIFY(stack.context->save());
        SQLiteStack reopened(m_model.get(), stack.store->URL().toLocalFile());
        const auto words =
            reopened.context->executeFetchRequest(request("Word", QStringLiteral("imageFile != nil")));
        // At the save, word has page p1 but no image, while other has the image but was never put
        // on a page. So exactly one row passes the filter, and it is other.
        QCOMPARE(words.size(), 1);
        // Going from the word to its image and back must end at the same pointer, which shows that
        // the context keeps one object per row as well as that both sides were stored.
        QCOMPARE(words.first()->object(QStringLiteral("imageFile"))->object(QStringLiteral("word")),
                 words.first());
        QCOMPARE(words.first()->object(QStringLiteral("page")), nullptr);
    }

    // Each row names a key, a value to set, whether setValue must accept it, and what must be read
    // back afterwards. Refused rows expect an invalid variant, because the test sets them on a new
    // word that has no value for the key yet.
    void valuesAreTypeChecked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("text for a number")
            << "number" << QVariant(QStringLiteral("7")) << false << QVariant();
        QTest::newRow("number for a text") << "sourceWord" << QVariant(7) << false << QVariant();
        // A 16-bit signed value runs from -32768 to 32767, so 40000 and -32769 are refused instead
        // of being wrapped or clamped, and -32768 itself is accepted.
        QTest::newRow("16-bit overflow") << "right" << QVariant(40000) << false << QVariant();
        QTest::newRow("16-bit underflow") << "right" << QVariant(-32769) << false << QVariant();
        QTest::newRow("16-bit extremes") << "right" << QVariant(-32768) << true << QVariant(-32768);
        QTest::newRow("32-bit extremes") << "number" << QVariant(2147483647) << true << QVariant(2147483647);
        QTest::newRow("text") << "sourceWord" << QVariant(QStringLiteral("Straße")) << true
                              << QVariant(QStringLiteral("Straße"));
        // Numeric kinds convert into each other when the value fits: 3.0 becomes 3, true becomes
        // 1, and 2 becomes 2.0f. Text is not parsed into a number, as the "7" row shows.
        QTest::newRow("double into integer") << "number" << QVariant(3.0) << true << QVariant(3);
        QTest::newRow("bool into integer") << "mark" << QVariant(true) << true << QVariant(1);
        QTest::newRow("number into float") << "persistentDifficulty" << QVariant(2) << true << QVariant(2.0f);
        // The largest float is about 3.4e38, so 1e39 is an ordinary double that would turn into
        // infinity as a float. The rows below test the negative side and the exact limit.
        QTest::newRow("beyond the float range")
            << "persistentDifficulty" << QVariant(1e39) << false << QVariant();
        QTest::newRow("below the float range")
            << "persistentDifficulty" << QVariant(-1e39) << false << QVariant();
        QTest::newRow("largest float")
            << "persistentDifficulty" << QVariant(double(FLT_MAX)) << true << QVariant(FLT_MAX);
        // The value is one more than the largest qint64, 9223372036854775807, yet a double holds
        // it exactly. Converting it to an integer is undefined behaviour in C++, so the range has
        // to be checked while it is still a double.
        QTest::newRow("2^63 as a double into an integer")
            << "number" << QVariant(9223372036854775808.0) << false << QVariant();
        QTest::newRow("text for a date")
            << "lastAnswered" << QVariant(QStringLiteral("today")) << false << QVariant();
        QTest::newRow("null clears") << "sourceWord" << QVariant() << true << QVariant();
        // A variant holding nullptr is not the same as an empty QVariant, but it must clear the
        // value in the same way and read back as an empty one.
        QTest::newRow("platform null clears")
            << "sourceWord" << QVariant::fromValue(nullptr) << true << QVariant();
    }

    void valuesAreTypeChecked()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, accepted);
        QFETCH(QVariant, stored);
        SQLiteStack stack(m_model.get(), newPath());
        KZManagedObject *word = insert(stack.context.get(), "Word");
        // The return value and the stored value are checked separately, since a setter could
        // report a refusal and still have written something.
        QCOMPARE(word->setValue(value, key), accepted);
        QCOMPARE(word->value(key), stored);
    }

    void deletingADocumentLeavesNothingOfItsTree()
    {
        // Saves two documents in one stack, deletes one in a second, and counts what remains in a
        // third, so the deletion works from rows and the counts come from the file.
        const QString path = newPath();
        {
            SQLiteStack stack(m_model.get(), path);
            makeDocument(stack.context.get());
            KZManagedObject *other = makeDocument(stack.context.get(), 1);
            // Both documents are created with the title "doc". Without this change the fetch below
            // would find two, and there would be no telling whose words are left at the end.
            other->setValue(QStringLiteral("other"), QStringLiteral("title"));
            QVERIFY(stack.context->save());
        }
        SQLiteStack stack(m_model.get(), path);
        // The first document has two words on each of two pages and the other has one on each, so
        // 4 + 2 = 6.
        QCOMPARE(stack.context->countForFetchRequest(request("Word")), 6);
        const auto documents =
            stack.context->executeFetchRequest(request("Document", QStringLiteral("title == 'doc'")));
        QCOMPARE(documents.size(), 1);
        // This context has fetched just the document, not its chapters, pages, words, files or
        // preset. The delete has to find them from the store to remove them.
        stack.context->deleteObject(documents.first());
        QVERIFY(stack.context->save());
        SQLiteStack reopened(m_model.get(), path);
        auto count = [&](const char *entity) {
            return reopened.context->countForFetchRequest(request(entity));
        };
        QCOMPARE(count("Document"), 1);
        QCOMPARE(count("Source"), 4); // the other document's root, chapter and two pages
        QCOMPARE(count("Word"), 2);
        // Two words remain, each with an image and an audio file.
        QCOMPARE(count("File"), 4);
        QCOMPARE(count("Preset"), 1);
        const auto left = reopened.context->executeFetchRequest(request("Word"));
        // The counts alone could be right with the wrong rows left over, so each remaining word is
        // followed through its page to the document it belongs to.
        for (KZManagedObject *word : left)
            QCOMPARE(word->valueForKeyPath(QStringLiteral("page.document.title")).toString(),
                     QStringLiteral("other"));
    }

    void rollbackRestoresTheSavedState()
    {
        // Makes one change of each kind after a save, an update, a delete and an insert, and
        // expects rollback to undo them together.
        SQLiteStack stack(m_model.get(), newPath());
        auto *context = stack.context.get();
        KZManagedObject *page = insert(context, "Page", {{"title", QStringLiteral("page")}});
        KZManagedObject *a = insert(context, "Word", {{"sourceWord", QStringLiteral("a")}, {"number", 1}});
        KZManagedObject *b = insert(context, "Word", {{"sourceWord", QStringLiteral("b")}, {"number", 2}});
        a->setObject(page, QStringLiteral("page"));
        b->setObject(page, QStringLiteral("page"));
        QVERIFY(context->save());
        a->setValue(QStringLiteral("changed"), QStringLiteral("sourceWord"));
        context->deleteObject(b);
        KZManagedObject *c = insert(context, "Word", {{"sourceWord", QStringLiteral("c")}});
        c->setObject(page, QStringLiteral("page"));
        QVERIFY(context->hasChanges());
        context->rollback();
        QVERIFY(!context->hasChanges());
        QCOMPARE(a->stringValue("sourceWord"), QStringLiteral("a"));
        // The pointers taken before the rollback stay usable: a and b are the same objects with
        // their saved values and links back, not replacements that must be fetched again.
        QVERIFY(!b->isDeleted());
        QCOMPARE(b->object(QStringLiteral("page")), page);
        // Two and not three: b is back in the page's set and c, which was added to it after the
        // save, is out.
        QCOMPARE(page->objects(QStringLiteral("words")).size(), 2);
        GMFetchRequest r = request("Word");
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        QCOMPARE(texts(context->executeFetchRequest(r)),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // The ID is read from c itself, so rollback must take an inserted object out of the
        // register without destroying it while the test still holds the pointer.
        QVERIFY(!context->objectRegisteredForID(c->objectID()));
    }

    void settingBackTheSavedValueIsNoChange()
    {
        // Whether an object counts as updated depends on comparing it with its saved values, not
        // on whether a setter was called. Going from "a" to "b" marks the word, and going back to
        // "a" clears the mark from the word and the context.
        SQLiteStack stack(m_model.get(), newPath());
        KZManagedObject *word = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("a")}});
        QVERIFY(stack.context->save());
        word->setValue(QStringLiteral("b"), QStringLiteral("sourceWord"));
        QVERIFY(word->isUpdated());
        // The committed value is the one from the last save, so it remains "a" while the current
        // value is "b".
        QCOMPARE(
            word->committedValuesForKeys({QStringLiteral("sourceWord")}).value(QStringLiteral("sourceWord")),
            QVariant(QStringLiteral("a")));
        word->setValue(QStringLiteral("a"), QStringLiteral("sourceWord"));
        QVERIFY(!word->isUpdated());
        QVERIFY(!stack.context->hasChanges());
    }

    void ignoredAndUnmodelledKeysNeverMakeAnObjectDirty()
    {
        // A model of its own, because the factory set on the next line would otherwise turn the
        // words of the other tests into QuietWord too. It is declared before the stack and so
        // destroyed after it, as the stack is given just a raw pointer.
        auto model = StoreTestModel::make();
        model->entityNamed(QStringLiteral("Word"))->setObjectFactory([] { return new QuietWord; });
        const QString path = newPath();
        SQLiteStack stack(model.get(), path);
        KZManagedObject *word = insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("a")}});
        // Confirms that insertion went through the factory. With a plain KZManagedObject the
        // isDouble write below would be an ordinary change.
        QVERIFY(dynamic_cast<QuietWord *>(word));
        QVERIFY(stack.context->save());
        word->setValue(true, QStringLiteral("isDouble"));
        // A key the model does not know behaves as a scratch value: it can be read back from this
        // object but has no column, so the reopened store returns nothing for it.
        word->setValue(QStringLiteral("scratch"), QStringLiteral("notInTheModel"));
        QVERIFY(!stack.context->hasChanges());
        QCOMPARE(word->value(QStringLiteral("notInTheModel")).toString(), QStringLiteral("scratch"));
        // Saved along with a real change.
        word->setPrimitiveValue(QStringLiteral("b"), QStringLiteral("sourceWord"));
        // Writing through setPrimitiveValue still registers as a change. If it did not, the
        // following save would have nothing to write and both new values would be lost.
        QVERIFY(stack.context->hasChanges());
        QVERIFY(stack.context->save());
        SQLiteStack reopened(model.get(), path);
        // value(0) gives a null pointer on an empty list, so a missing row is reported by the
        // check below instead of crashing on first().
        KZManagedObject *read = reopened.context->executeFetchRequest(request("Word")).value(0);
        QVERIFY(read);
        QCOMPARE(read->stringValue("sourceWord"), QStringLiteral("b"));
        QVERIFY(read->boolValue("isDouble"));
        QVERIFY(!read->value(QStringLiteral("notInTheModel")).isValid());
    }

    void fetchesSeeUnsavedChanges()
    {
        // Compares a fetch that merges pending changes with the saved rows. The words w0 to w5 are
        // saved with right = 0 for even and 1 for odd numbers, and the filter wants right <= 0.
        SQLiteStack stack(m_model.get(), newPath());
        auto *context = stack.context.get();
        KZManagedObject *page = insert(context, "Page");
        QList<KZManagedObject *> words;
        for (int i = 0; i < 6; ++i) {
            words.append(
                insert(context, "Word",
                       {{"sourceWord", QStringLiteral("w%1").arg(i)}, {"number", i}, {"right", i % 2}}));
            words.last()->setObject(page, QStringLiteral("page"));
        }
        QVERIFY(context->save());
        context->deleteObject(words.at(1));                // matched, now gone
        words.at(2)->setValue(5, QStringLiteral("right")); // matched, no longer
        words.at(3)->setValue(0, QStringLiteral("right")); // now matches
        // Changes the filter and the order do not read keep the store's verdict.
        words.at(4)->setValue(QStringLiteral("kept"), QStringLiteral("targetWord")); // still matches
        words.at(5)->setValue(QStringLiteral("kept"), QStringLiteral("targetWord")); // still does not
        KZManagedObject *fresh =
            insert(context, "Word", {{"sourceWord", QStringLiteral("new")}, {"number", -1}, {"right", 0}});
        fresh->setObject(page, QStringLiteral("page"));
        GMFetchRequest r = request("Word", QStringLiteral("page == %@ AND right <= 0"), {page});
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        // w2 has left the result because its right is now 5, and w3 has joined because its right
        // is now 0. The unsaved word comes first by its number -1. The order is that of the merged
        // set, not stored rows followed by new ones.
        QCOMPARE(texts(context->executeFetchRequest(r)),
                 (QStringList{QStringLiteral("new"), QStringLiteral("w0"), QStringLiteral("w3"),
                              QStringLiteral("w4")}));
        QCOMPARE(context->countForFetchRequest(r), 4);
        QCOMPARE(context->executeFetchRequestForObjectIDs(r).size(), 4);
        // The limit counts merged results, so the unsaved word takes one of the two places and w3
        // and w4 fall out. The count obeys the limit as well.
        r.setFetchLimit(2);
        QCOMPARE(texts(context->executeFetchRequest(r)),
                 (QStringList{QStringLiteral("new"), QStringLiteral("w0")}));
        QCOMPARE(context->countForFetchRequest(r), 2);
        // Zero lifts the limit again.
        r.setFetchLimit(0);
        r.setIncludesPendingChanges(false);
        // Without pending changes the filter sees the saved values: w2 still has right 0, w3 still
        // has 1, and the unsaved word has no row.
        QCOMPARE(texts(context->executeFetchRequest(r)),
                 (QStringList{QStringLiteral("w0"), QStringLiteral("w2"), QStringLiteral("w4")}));
        // A temporary page matches its unsaved words, never a stored row.
        KZManagedObject *newPage = insert(context, "Page");
        // This page has just a temporary ID, which no stored row can refer to, so the match has to
        // come from the objects in memory.
        fresh->setObject(newPage, QStringLiteral("page"));
        QCOMPARE(
            texts(context->executeFetchRequest(request("Word", QStringLiteral("page == %@"), {newPage}))),
            QStringList{QStringLiteral("new")});
    }

    // Fetches over a mix of saved, inserted, changed and deleted objects, among many unsaved
    // objects of other entities: the results, their order, counts and IDs as they always were.
    void fetchesOverAMixOfChanges_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("predicate");
        // An empty key means no sort descriptor at all. The offset and limit columns use 0 for
        // none.
        QTest::addColumn<QString>("sortKey"); // "-" before a key: descending
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected"); // sourceWord or title
        const QString matching = QStringLiteral("right < 3");
        // s1 is deleted and s2 now has right 9, so both are missing. The rest sort by number: n1
        // has -1, s3* has 3 and n0 has 10.
        QTest::newRow("predicate, sorted")
            << "Word" << matching << "number" << 0 << 0 << "n1 s0 s3* s4 s5 n0";
        QTest::newRow("limit") << "Word" << matching << "number" << 0 << 3 << "n1 s0 s3*";
        QTest::newRow("offset and limit") << "Word" << matching << "number" << 2 << 2 << "s3* s4";
        QTest::newRow("descending") << "Word" << matching << "-number" << 0 << 0 << "n0 s5 s4 s3* s0 n1";
        // The argument is page A. s4 was saved there but has moved to B, and n0 was inserted
        // there, leaving n0, s2 and s0 from the highest number down.
        QTest::newRow("to-one") << "Word"
                                << "page == %@"
                                << "-number" << 0 << 0 << "n0 s2 s0";
        QTest::newRow("key path") << "Word"
                                  << "page.title BEGINSWITH 'B'"
                                  << "sourceWord" << 0 << 0 << "n1 s3* s4 s5";
        // With no sort the order is still fixed: first the untouched saved words s0 and s5, then
        // the changed ones s2, s3* and s4, then the inserted n0 and n1. This row and the next will
        // fail if the merge order changes.
        QTest::newRow("no predicate, unsorted")
            << "Word" << QString() << QString() << 0 << 0 << "s0 s5 s2 s3* s4 n0 n1";
        QTest::newRow("unsorted with a limit") << "Word" << matching << QString() << 0 << 4 << "s0 s5 s3* s4";
        // A fetch for the parent entity mixes pages and chapters, saved and unsaved, in one sort:
        // D 0, A 1, B* 2, C 3, E 5.
        QTest::newRow("sub-entities") << "Source" << QString() << "number" << 0 << 0 << "D A B* C E";
        QTest::newRow("sub-entities, a predicate") << "Source"
                                                   << "title BEGINSWITH 'B' OR number >= 5"
                                                   << "-number" << 0 << 0 << "E B*";
        QTest::newRow("one sub-entity") << "Page"
                                        << "title != nil"
                                        << "title" << 0 << 0 << "A B* D";
        // s2 leads with its unsaved value 9, though it was saved as 2. s0 and n0 tie at 0, and the
        // saved word comes before the inserted one, so the limit of 2 cuts off n0.
        QTest::newRow("sorted by a changed key, limit") << "Word"
                                                        << "page == %@"
                                                        << "-right" << 0 << 2 << "s2 s0";
        // No pending change touches number on a saved word, so the stored comparison holds for
        // them, while the inserted n0 with 10 must still be tested in memory. s1 is out by its
        // number and by its deletion.
        QTest::newRow("a key no change touched") << "Word"
                                                 << "number >= 2"
                                                 << "number" << 0 << 0 << "s2 s3* s4 s5 n0";
        // Both halves of the filter match unsaved values only, so a filter run on the stored rows
        // alone would find nothing.
        QTest::newRow("a changed key")
            << "Word"
            << "right == 9 OR sourceWord == 's3*'" << QString() << 0 << 0 << "s2 s3*";
        QTest::newRow("nothing matches") << "Word"
                                         << "right > 100"
                                         << "number" << 0 << 0 << "";
    }
    void fetchesOverAMixOfChanges()
    {
        QFETCH(QString, entity);
        QFETCH(QString, predicate);
        QFETCH(QString, sortKey);
        QFETCH(int, offset);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        SQLiteStack stack(m_model.get(), newPath());
        auto *context = stack.context.get();
        KZManagedObject *a = insert(context, "Page", {{"title", QStringLiteral("A")}, {"number", 1}});
        KZManagedObject *b = insert(context, "Page", {{"title", QStringLiteral("B")}, {"number", 2}});
        insert(context, "Chapter", {{"title", QStringLiteral("C")}, {"number", 3}});
        QList<KZManagedObject *> saved;
        for (int i = 0; i < 6; ++i) {
            // right runs 0, 1, 2, 0, 1, 2 for s0 to s5, and even words go to page A, odd ones to
            // page B. The expected results in the data rows follow from these values and the
            // changes after the save.
            saved.append(
                insert(context, "Word",
                       {{"sourceWord", QStringLiteral("s%1").arg(i)}, {"number", i}, {"right", i % 3}}));
            saved.last()->setObject(i % 2 ? b : a, QStringLiteral("page"));
        }
        QVERIFY(context->save());

        context->deleteObject(saved[1]);
        saved[2]->setValue(9, QStringLiteral("right"));
        saved[3]->setValue(QStringLiteral("s3*"), QStringLiteral("sourceWord"));
        saved[4]->setObject(b, QStringLiteral("page"));
        // Changes a page, not a word. The key path filter on page.title has to cope with words
        // such as s5 that are themselves unchanged but point to a changed object.
        b->setValue(QStringLiteral("B*"), QStringLiteral("title"));
        insert(context, "Word", {{"sourceWord", QStringLiteral("n0")}, {"number", 10}, {"right", 0}})
            ->setObject(a, QStringLiteral("page"));
        insert(context, "Word", {{"sourceWord", QStringLiteral("n1")}, {"number", -1}, {"right", 1}})
            ->setObject(b, QStringLiteral("page"));
        KZManagedObject *gone =
            insert(context, "Word", {{"sourceWord", QStringLiteral("n2")}, {"number", 0}, {"right", 0}});
        gone->setObject(a, QStringLiteral("page"));
        // n2 is inserted and deleted without a save in between. It would pass both "right < 3" and
        // "page == A", so it would show up in several rows if deleted inserts were not dropped.
        context->deleteObject(gone);
        insert(context, "Page", {{"title", QStringLiteral("D")}, {"number", 0}});
        insert(context, "Chapter", {{"title", QStringLiteral("E")}, {"number", 5}});
        // Unsaved objects of an entity that none of the data rows fetch. They must not leak into a
        // result or a count.
        for (int i = 0; i < 50; ++i)
            insert(context, "AudioFile", {{"size", i}});

        // The page is handed over just for predicates with a placeholder, so the number of
        // arguments agrees with the format string.
        GMFetchRequest r = request(qPrintable(entity), predicate,
                                   predicate.contains(QLatin1String("%@")) ? GMPredicate::Arguments{a}
                                                                           : GMPredicate::Arguments{});
        if (!sortKey.isEmpty()) {
            const bool descending = sortKey.startsWith(u'-');
            r.setSortDescriptors({GMSortDescriptor(descending ? sortKey.mid(1) : sortKey, !descending)});
        }
        r.setFetchOffset(offset);
        r.setFetchLimit(limit);
        const QString key =
            entity == QLatin1String("Word") ? QStringLiteral("sourceWord") : QStringLiteral("title");
        // The same request is now answered in four forms: objects, a count, IDs and dictionaries.
        // They have to agree on membership and order, because callers may use one form to stand
        // for another.
        const QList<KZManagedObject *> objects = context->executeFetchRequest(r);
        QCOMPARE(texts(objects, key).join(u' '), expected);
        // The count takes offset and limit into account, so it equals the size of the fetched list
        // and not the number of matches before cutting.
        QCOMPARE(context->countForFetchRequest(r), qint64(objects.size()));
        QList<GMManagedObjectID> ids;
        for (KZManagedObject *object : objects)
            ids.append(object->objectID());
        QCOMPARE(context->executeFetchRequestForObjectIDs(r), ids);
        // Set last, after the object, count and ID fetches have run, since the request is reused
        // and this setting is for the dictionaries.
        r.setPropertiesToFetch({key});
        QStringList fetched;
        for (const QVariantMap &record : context->executeFetchRequestForDictionaries(r))
            fetched.append(record.value(key).toString());
        QCOMPARE(fetched.join(u' '), expected);
    }

    // A long list of pages is looked up by ID in memory; saved and unsaved pages, saved and
    // unsaved words must all be seen as before.
    void unsavedWordsInALongListOfPages()
    {
        // Starts with 40 pages of three words each, 120 saved words in total.
        SQLiteStack stack(m_model.get(), newPath());
        auto *context = stack.context.get();
        QList<KZManagedObject *> pages;
        for (int p = 0; p < 40; ++p) {
            pages.append(insert(context, "Page", {{"number", p}}));
            for (int w = 0; w < 3; ++w)
                pages.last()->addObject(insert(context, "Word", {{"number", p * 10 + w}}),
                                        QStringLiteral("words"));
        }
        QVERIFY(context->save());
        // Half the pages, one of them new; words moved in and out and new ones.
        QList<KZManagedObject *> chosen;
        // Takes the pages with even numbers, 20 in all. The odd ones stay outside the list and
        // serve as places for words to come from or go to.
        for (int p = 0; p < 40; p += 2)
            chosen.append(pages.at(p));
        KZManagedObject *newPage = insert(context, "Page", {{"number", 99}});
        chosen.append(newPage);
        // Page 1 is not in the list and page 0 is, so this word enters the result through an
        // unsaved change. The next pair does the reverse, from page 2 to page 3.
        KZManagedObject *moved = pages.at(1)->objects(QStringLiteral("words")).first();
        pages.at(0)->addObject(moved, QStringLiteral("words"));
        KZManagedObject *away = pages.at(2)->objects(QStringLiteral("words")).first();
        pages.at(3)->addObject(away, QStringLiteral("words"));
        newPage->addObject(insert(context, "Word", {{"number", 990}}), QStringLiteral("words"));
        // Page 5 is not in the list, so this unsaved word must not be counted.
        insert(context, "Word", {{"number", 991}})->setObject(pages.at(5), QStringLiteral("page"));
        GMFetchRequest r = request("Word", QStringLiteral("page IN %@"), {chosen});
        // Twenty saved pages with three words, plus the word moved in, minus the word moved away,
        // plus the one on the new page: 61.
        const qint64 expected = 20 * 3 + 1 - 1 + 1;
        QCOMPARE(context->countForFetchRequest(r), expected);
        const auto words = context->executeFetchRequest(r);
        QCOMPARE(qint64(words.size()), expected);
        QVERIFY(words.contains(moved));
        QVERIFY(!words.contains(away));
        // The right total could still hide one wrong word making up for one missing, so each
        // word's current page is looked up in the list.
        for (KZManagedObject *word : words)
            QVERIFY(chosen.contains(word->object(QStringLiteral("page"))));
        // After saving, the same list (its objects now with other IDs) still matches.
        QVERIFY(context->save());
        // The request was built while the new page had a temporary ID, and the save has since
        // given it a permanent one. The added word brings the count to 62 if the old request still
        // recognises the page.
        insert(context, "Word", {{"number", 992}})->setObject(newPage, QStringLiteral("page"));
        QCOMPARE(context->countForFetchRequest(r), expected + 1);
    }

    void countsOfOneEntityLeaveOutSubentities()
    {
        SQLiteStack stack(m_model.get(), newPath());
        auto *context = stack.context.get();
        insert(context, "AudioFile");
        insert(context, "ImageFile");
        insert(context, "ImageFile");
        // The first pass counts unsaved objects in memory and the second counts stored rows. The
        // same numbers must come out of both.
        for (bool saved : {false, true}) {
            if (saved)
                QVERIFY(context->save());
            GMFetchRequest exact = request("File");
            exact.setIncludesSubentities(false);
            // No object was inserted as a File itself, so the exact count is 0, while with
            // sub-entities it is one audio file plus two images.
            QCOMPARE(context->countForFetchRequest(exact), 0);
            QCOMPARE(context->countForFetchRequest(request("File")), 3);
            QCOMPARE(context->countForFetchRequest(request("ImageFile")), 2);
            QCOMPARE(context->executeFetchRequest(request("File")).size(), 3);
        }
        // Fetched through the parent entity, each object is of its own entity.
        QSet<QString> entities;
        for (KZManagedObject *file : context->executeFetchRequest(request("File")))
            entities.insert(file->entityName());
        QCOMPARE(entities, (QSet<QString>{QStringLiteral("AudioFile"), QStringLiteral("ImageFile")}));
    }

    void resultTypes()
    {
        SQLiteStack stack(m_model.get(), newPath());
        auto *context = stack.context.get();
        KZManagedObject *page = insert(context, "Page", {{"title", QStringLiteral("p")}});
        for (int i = 0; i < 4; ++i)
            insert(context, "Word",
                   {{"sourceWord", QStringLiteral("w%1").arg(i)}, {"label", i % 2}, {"number", i}})
                ->setObject(page, QStringLiteral("page"));
        QVERIFY(context->save());
        // A second context on the same file starts with no objects registered, which the check
        // after the dictionary fetch depends on.
        SQLiteStack fresh(m_model.get(), stack.store->URL().toLocalFile());
        GMFetchRequest r = request("Word");
        r.setResultType(GMFetchRequestResultType::Dictionary);
        // objectID is not an attribute of the word but can be asked for like one. A to-one
        // relationship such as page arrives as the ID of its target, not as an object.
        r.setPropertiesToFetch(
            {QStringLiteral("objectID"), QStringLiteral("sourceWord"), QStringLiteral("page")});
        r.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"), false)});
        const auto records = fresh.context->executeFetchRequestForDictionaries(r);
        QCOMPARE(records.size(), 4);
        QCOMPARE(records.first().value(QStringLiteral("sourceWord")).toString(), QStringLiteral("w3"));
        QVERIFY(records.first().value(QStringLiteral("objectID")).value<GMManagedObjectID>().isValid());
        QCOMPARE(records.first().value(QStringLiteral("page")).value<GMManagedObjectID>(), page->objectID());
        // Has to stay ahead of the object fetch further down, which registers words in this
        // context.
        QVERIFY(fresh.context->registeredObjects().isEmpty()); // nothing materialised
        GMFetchRequest distinct = request("Word");
        distinct.setResultType(GMFetchRequestResultType::Dictionary);
        distinct.setPropertiesToFetch({QStringLiteral("label")});
        distinct.setReturnsDistinctResults(true);
        distinct.setSortDescriptors({GMSortDescriptor(QStringLiteral("label"))});
        const auto labels = fresh.context->executeFetchRequestForDictionaries(distinct);
        // The four words carry the labels 0, 1, 0, 1, so distinct results shrink to two records,
        // and sorting puts label 1 at index 1.
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(1).value(QStringLiteral("label")).toInt(), 1);
        GMFetchRequest ids = request("Word", QStringLiteral("label == 1"));
        ids.setResultType(GMFetchRequestResultType::ManagedObjectID);
        QCOMPARE(fresh.context->execute(ids).size(), 2);
        ids.setResultType(GMFetchRequestResultType::Count);
        // A count comes back as a list with one number in it, so execute has the same return type
        // for each result type.
        QCOMPARE(fresh.context->execute(ids), QVariantList{2});
        // Sorting on two keys.
        GMFetchRequest sorted = request("Word");
        sorted.setSortDescriptors(
            {GMSortDescriptor(QStringLiteral("label"), false), GMSortDescriptor(QStringLiteral("number"))});
        // The label sorts first, descending, and the number decides within equal labels: w1 and w3
        // have label 1, w0 and w2 have label 0.
        QCOMPARE(texts(fresh.context->executeFetchRequest(sorted)),
                 (QStringList{QStringLiteral("w1"), QStringLiteral("w3"), QStringLiteral("w0"),
                              QStringLiteral("w2")}));
        GMError error;
        // An unknown entity gives an empty list, just as a fetch without matches does. The error
        // is what tells the two apart.
        QVERIFY(fresh.context->executeFetchRequest(request("Nothing"), &error).isEmpty());
        QVERIFY(error.isValid());
    }

    // One save, one did-save notification; a view hears it through the adapter as one signal.
    void notificationsCarryTheChanges()
    {
        SQLiteStack stack(m_model.get(), newPath());
        auto *context = stack.context.get();
        GMNotificationSignal changedSignal(GMManagedObjectContextObjectsDidChangeNotification, context);
        GMNotificationSignal savedSignal(GMManagedObjectContextDidSaveNotification, context);
        QSignalSpy changed(&changedSignal, &GMNotificationSignal::posted);
        QSignalSpy saved(&savedSignal, &GMNotificationSignal::posted);
        QList<GMNotification> posted;
        QObject owner;
        // With an empty name, notifications of more than one name arrive here, as the checks at
        // the end show. The lambda keeps a reference to posted, so the list has to live as long as
        // the observer may be called.
        GMNotificationCenter::defaultCenter().addObserver(
            &owner, QString(), context, [&posted](const GMNotification &n) { posted.append(n); });
        KZManagedObject *word = insert(context, "Word", {{"sourceWord", QStringLiteral("a")}});
        const QString syncID = word->stringValue("syncGlobalID");
        QVERIFY(!syncID.isEmpty());
        // The notification waits for the event loop, which this macro keeps running until the
        // count is right. A plain comparison here would still see 0.
        QTRY_COMPARE(changed.size(), 1); // coalesced into one per event loop turn
        QCOMPARE(changed.first().first().value<QObject *>(), context);
        QCOMPARE(
            changed.first().at(1).toMap().value(QStringLiteral("inserted")).value<QList<KZManagedObject *>>(),
            QList<KZManagedObject *>{word});
        QVERIFY(context->save());
        QCOMPARE(saved.size(), 1);
        word->setValue(QStringLiteral("b"), QStringLiteral("sourceWord"));
        // Posts the pending change at once, without the event loop. The total of 2 also shows that
        // the save above did not announce the insertion a second time.
        context->processPendingChanges();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(
            changed.last().at(1).toMap().value(QStringLiteral("updated")).value<QList<KZManagedObject *>>(),
            QList<KZManagedObject *>{word});
        context->deleteObject(word);
        QVERIFY(context->save());
        QCOMPARE(saved.size(), 2);
        const QVariantMap info = saved.last().at(1).toMap();
        QCOMPARE(info.value(QStringLiteral("deleted")).value<QList<KZManagedObject *>>(),
                 QList<KZManagedObject *>{word});
        // The sync ID has to travel in the notification, because by now the row is gone and can no
        // longer be fetched to find it out.
        QCOMPARE(info.value(QStringLiteral("deletedSyncGlobalIDs")).toStringList(), QStringList{syncID});
        // A deleted object can still be read after the save, so receivers of the notification may
        // look at the objects in its "deleted" list.
        QCOMPARE(word->stringValue("syncGlobalID"), syncID);
        QStringList names;
        for (const auto &n : posted)
            names.append(n.name);
        // The names are written out as text instead of using the constants, so a change to a
        // constant's value would be noticed.
        QVERIFY(names.contains(QStringLiteral("NSManagedObjectContextObjectsDidChangeNotification")));
        QCOMPARE(names.count(QStringLiteral("NSManagedObjectContextDidSaveNotification")), 2);
    }

    void obtainPermanentIDsBeforeSaving()
    {
        SQLiteStack stack(m_model.get(), newPath());
        KZManagedObject *document = insert(stack.context.get(), "Document");
        // Kept as a copy, because the object's own ID is replaced by the next call. Afterwards the
        // context knows the object by the new ID and no longer by this one.
        const GMManagedObjectID temporary = document->objectID();
        QVERIFY(stack.context->obtainPermanentIDsForObjects({document}));
        QVERIFY(!document->objectID().isTemporaryID());
        QCOMPARE(stack.context->objectRegisteredForID(document->objectID()), document);
        QVERIFY(!stack.context->objectRegisteredForID(temporary));
        const GMManagedObjectID permanent = document->objectID();
        QVERIFY(stack.context->save());
        // The save must keep the ID already given out. Assigning another would break references
        // that were made with the first.
        QCOMPARE(document->objectID(), permanent);
        GMManagedObjectContext lonely;
        GMError error;
        // A context that was given no store may either refuse the save or accept it with nothing
        // left pending.
        QVERIFY(!lonely.save(&error) || !lonely.hasChanges());
    }

    void denyKeepsAnOwnerWhileItHoldsObjects()
    {
        // Builds a small model for the Deny rule. It is declared before the stack so that it is
        // destroyed later, since the stack receives just its address.
        GMManagedObjectModel model;
        model.addEntity(QStringLiteral("Language"))
            .addRelationship(QStringLiteral("synonyms"), QStringLiteral("Synonym"), true,
                             QStringLiteral("language"), GMDeleteRule::Deny);
        model.addEntity(QStringLiteral("Synonym"))
            .addRelationship(QStringLiteral("language"), QStringLiteral("Language"), false,
                             QStringLiteral("synonyms"));
        QVERIFY(model.finish());
        SQLiteStack stack(&model, newPath());
        KZManagedObject *language = insert(stack.context.get(), "Language");
        KZManagedObject *synonym = insert(stack.context.get(), "Synonym");
        synonym->setObject(language, QStringLiteral("language"));
        QVERIFY(stack.context->save());
        stack.context->deleteObject(language);
        GMError error;
        // The delete itself is accepted; the rule takes effect when saving, because the synonym
        // still points to the language. The refusal comes with error code 1600.
        QVERIFY(!stack.context->save(&error));
        QCOMPARE(error.code(), 1600);
        // The failed save leaves the deletion pending, so it is rolled back to start again from
        // the saved state.
        stack.context->rollback();
        // With the synonym deleted in the same save nothing holds the language any more, so the
        // rule lets it go. One save is enough for both.
        stack.context->deleteObject(synonym);
        stack.context->deleteObject(language);
        QVERIFY2(stack.context->save(&error), qPrintable(error.description()));
        QCOMPARE(stack.context->countForFetchRequest(request("Language")), 0);
    }

    void temporaryObjectsJoinAContextLater()
    {
        SQLiteStack stack(m_model.get(), newPath());
        // The caller owns this object until it is inserted, and it would be destroyed with the
        // pointer if it never were. It belongs to no context, so setting its values leaves the
        // context without changes.
        std::unique_ptr<KZManagedObject> word =
            stack.context->temporaryObjectForEntityForName(QStringLiteral("Word"));
        QVERIFY(word);
        QVERIFY(!word->managedObjectContext());
        QVERIFY(word->setValue(QStringLiteral("pasted"), QStringLiteral("sourceWord")));
        // The type check works without a context too, since text is still refused for a number.
        QVERIFY(!word->setValue(QStringLiteral("x"), QStringLiteral("number")));
        QVERIFY(!stack.context->hasChanges());
        // No object can be made for Source itself, the entity through which pages and chapters are
        // fetched together.
        QVERIFY(!stack.context->temporaryObjectForEntityForName(QStringLiteral("Source")));
        // Ownership passes to the context here and word is null afterwards, so the code continues
        // with the returned pointer.
        KZManagedObject *inserted = stack.context->insertObject(std::move(word));
        QVERIFY(inserted);
        QCOMPARE(inserted->managedObjectContext(), stack.context.get());
        // The sync ID is there after insertion although nobody set one on the temporary object.
        QVERIFY(!inserted->stringValue("syncGlobalID").isEmpty());
        inserted->setObject(insert(stack.context.get(), "Page"), QStringLiteral("page"));
        QVERIFY(stack.context->save());
        QCOMPARE(texts(stack.context->executeFetchRequest(request("Word", QStringLiteral("page != nil")))),
                 QStringList{QStringLiteral("pasted")});
    }

    // Sync IDs are random UUIDs (version 4, upper case), distinct, and stored as given.
    void newObjectsGetDistinctRandomSyncIDs()
    {
        const QString path = newPath();
        QSet<QString> ids;
        {
            SQLiteStack stack(m_model.get(), path);
            // The fixed 4 is the version digit. The class [89AB] is the variant digit, whose top
            // two bits are 1 and 0, leaving just those four values.
            const QRegularExpression form(
                QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"));
            for (int i = 0; i < 2000; ++i) {
                const QString id = insert(stack.context.get(), "Word")->stringValue("syncGlobalID");
                QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
                ids.insert(id);
            }
            QCOMPARE(ids.size(), 2000);
            QVERIFY(stack.context->save());
        }
        SQLiteStack stack(m_model.get(), path);
        QSet<QString> stored;
        for (KZManagedObject *word : stack.context->executeFetchRequest(request("Word")))
            stored.insert(word->stringValue("syncGlobalID"));
        // Compared as sets, since the fetch has no sort and returns the words in no promised
        // order. An ID that was altered or generated anew on loading would make them differ.
        QCOMPARE(stored, ids);
    }

    // A saved row is one object whichever ID names it: its entity's, its parent entity's, or
    // one made by another model of the same file; rows far apart stay apart.
    void savedRowsAreOneObjectForEveryIDOfThem()
    {
        SQLiteStack stack(m_model.get(), newPath());
        KZManagedObject *page = insert(stack.context.get(), "Page", {{"title", QStringLiteral("p")}});
        for (int i = 0; i < 600; ++i)
            insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("w%1").arg(i)}, {"number", i}})
                ->setObject(page, QStringLiteral("page"));
        QVERIFY(stack.context->save());
        const GMManagedObjectID pageID = page->objectID();

        SQLiteStack fresh(m_model.get(), stack.store->URL().toLocalFile());
        GMFetchRequest faults = request("Word");
        // Asks for objects without their values loaded, so identity is checked first and the texts
        // are read one object at a time further down.
        faults.setReturnsObjectsAsFaults(true);
        const auto words = fresh.context->executeFetchRequest(faults);
        QCOMPARE(words.size(), 600);
        QSet<KZManagedObject *> distinct(words.begin(), words.end());
        QCOMPARE(distinct.size(), 600);
        for (KZManagedObject *word : words)
            QCOMPARE(fresh.context->objectWithID(word->objectID()), word);
        QStringList read;
        for (KZManagedObject *word : words)
            read.append(word->stringValue(QStringLiteral("sourceWord")));
        QCOMPARE(read.size(), 600);
        // 600 different texts show that each object loaded its own row and not a neighbour's.
        QCOMPARE(QSet<QString>(read.begin(), read.end()).size(), 600);

        const GMEntityDescription *source = m_model->entityNamed(QStringLiteral("Source"));
        const auto sources = fresh.context->executeFetchRequest(request("Source"));
        QCOMPARE(sources.size(), 1);
        KZManagedObject *fetchedPage = sources.first();
        QCOMPARE(fetchedPage->entity()->name(), QStringLiteral("Page"));
        // Names the page's row through the parent entity. The lookup has to lead to the same
        // object, or one row could end up as two objects with separate changes.
        const GMManagedObjectID asSource =
            GMManagedObjectID::permanent(source, pageID.storeIdentifier(), pageID.row());
        QCOMPARE(fresh.context->objectRegisteredForID(asSource), fetchedPage);
        QCOMPARE(fresh.context->objectWithID(pageID), fetchedPage);
        QCOMPARE(fetchedPage->objects(QStringLiteral("words")).size(), 600);

        auto otherModel = StoreTestModel::make();
        const GMManagedObjectID foreign = GMManagedObjectID::permanent(
            otherModel->entityNamed(QStringLiteral("Page")), pageID.storeIdentifier(), pageID.row());
        // Both the entity description and the model are different objects here, so equality cannot
        // rest on their addresses. The hashes must agree as well, or a hash lookup would miss an
        // equal ID.
        QCOMPARE(foreign, pageID);
        QCOMPARE(qHash(foreign), qHash(pageID));
        QCOMPARE(fresh.context->objectWithID(foreign), fetchedPage);

        // Rows no store writes name nothing registered.
        const GMEntityDescription *word = m_model->entityNamed(QStringLiteral("Word"));
        // Covers negative rows, 601 as one more than the number of words, and very large ones. The
        // lookup must answer with nothing instead of treating such a number as a usable position.
        for (qint64 row : {qint64(-1), qint64(-300), qint64(601), qint64(1) << 40, qint64(1) << 62})
            QVERIFY(!fresh.context->objectRegisteredForID(
                GMManagedObjectID::permanent(word, pageID.storeIdentifier(), row)));
        // The row exists, but the store identifier belongs to no open store, so the row number
        // alone must not be enough.
        QVERIFY(!fresh.context->objectRegisteredForID(GMManagedObjectID::permanent(
            word, QStringLiteral("another store"), words.first()->objectID().row())));

        fresh.context->deleteObject(words.first());
        QVERIFY(fresh.context->save());
        QVERIFY(!fresh.context->objectRegisteredForID(words.first()->objectID()));
        // 600 words and the page were registered, and the deleted word has left, giving 601 - 1 =
        // 600. The ID on the line above is still read from the deleted object after the save.
        QCOMPARE(fresh.context->registeredObjects().size(), 600);
    }

    void resetForgetsObjects()
    {
        SQLiteStack stack(m_model.get(), newPath());
        insert(stack.context.get(), "Word", {{"sourceWord", QStringLiteral("a")}});
        QVERIFY(stack.context->save());
        // Left unsaved on purpose: reset must drop it without writing it, so the fetch at the end
        // finds just the stored "a". Its pointer is not kept, since reset empties the register.
        insert(stack.context.get(), "Word");
        stack.context->reset();
        QVERIFY(!stack.context->hasChanges());
        QVERIFY(stack.context->registeredObjects().isEmpty());
        QCOMPARE(texts(stack.context->executeFetchRequest(request("Word"))),
                 QStringList{QStringLiteral("a")});
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the generated moc code has to be included
// here, after the class. Without it the meta-object functions would be missing when linking.
GM_TEST_MAIN(TestGMManagedObjectContext)
#include "TestGMManagedObjectContext.moc"
