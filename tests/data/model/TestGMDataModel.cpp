/*
 * Checks the managed object model through Qt Test, from the schema itself to inserting, fetching,
 * counting, finding, copying, deleting and unarchiving objects. A test builds a ModelStack, works
 * on objects through its context and asserts on what the context gives back; where the stored
 * state matters, it saves and reads through a second ModelStack on the same path. A log sink is
 * installed around each test and gathers lines in m_logged, so that failures can be checked for
 * what they log and quiet answers for logging nothing. Store files share one temporary directory,
 * which is why tests use different file names and the data-driven ones delete their file after
 * each row.
 */
#include "GMTestMain.h"
#include "ModelTestSupport.h"
#include "archive/GMCoding.h"
#include "archive/GMKeyedArchiver.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/KZOperation.h"
#include "model/KZManagedObjectNoSync.h"
#include "model/KZNSKeyedUnarchiverCoreData.h"

#include <QSet>
#include <QTemporaryDir>

namespace {

// Smallest source for an archive record: it writes a single key under a class name that
// unarchivedObjectsGoIntoTheContext maps to its own factory. The encoding and the decoding side
// agree only through these two strings.
struct ArchivedWord : GMCoding
{
    // Has to equal the name given to setClass in the decoding test, or the record would not reach
    // the factory registered there.
    QString archiveClassName() const override { return QStringLiteral("LernixWord"); }
    void encodeWithCoder(GMKeyedArchiver &coder) const override
    {
        // The factory reads this same key back with decodeString; sourceWord is the only content
        // the record carries.
        coder.encodeObject(QStringLiteral("Haus"), QStringLiteral("sourceWord"));
    }
};

} // namespace

// Qt Test runs the slots on one instance, so m_dir and the files in it last from one test to the
// next, while m_logged is reset by init.
class TestGMDataModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Lines received by the sink in the current test or data row. The level number is dropped, so
    // tests recognise a failure by the text of its line.
    QStringList m_logged;

    // Only joins the name to the directory and creates nothing; two calls with the same name give
    // the same store, which the reopening tests rely on.
    QString storePath(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Counts with a plain fetch request, which takes sub-entities in: "File" gives 4 in the
    // deletion test although File itself is abstract. The countOfObjectsInContext helpers leave
    // sub-entities out, so the two are not interchangeable.
    static qint64 countAll(GMManagedObjectContext *context, const QString &entity)
    {
        return context->countForFetchRequest(GMFetchRequest(entity));
    }

private slots:
    // Runs before each test function and again before each data row, so the size of m_logged
    // refers to one row only.
    void init()
    {
        m_logged.clear();
        // The sink captures this and has to be taken out again before the test object goes away;
        // cleanup does that.
        GMLog::setSink([this](int, const QString &line) { m_logged.append(line); });
    }
    // Qt Test calls this after a failed test too, so a broken assertion does not leave the sink
    // installed for whatever runs next.
    void cleanup() { GMLog::setSink({}); }

    // One row per entity with the class, parent and abstract flag the model must report. An empty
    // parent means the entity has no superentity.
    void entitiesAndClasses_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("abstract");
        // The one row whose class name is not simply GM followed by the entity name.
        QTest::newRow("Document") << "Document"
                                  << "GMData"
                                  << "" << false;
        // Abstract, so only its description is checked; the concrete children Chapter and Page
        // name it as their parent.
        QTest::newRow("Source") << "Source"
                                << "GMSource"
                                << "" << true;
        QTest::newRow("Chapter") << "Chapter"
                                 << "GMChapter"
                                 << "Source" << false;
        QTest::newRow("Page") << "Page"
                              << "GMPage"
                              << "Source" << false;
        QTest::newRow("Word") << "Word"
                              << "GMWord"
                              << "" << false;
        // The second abstract entity, parent of the three media file rows that follow.
        QTest::newRow("File") << "File"
                              << "GMFile"
                              << "" << true;
        QTest::newRow("AudioFile") << "AudioFile"
                                   << "GMAudioFile"
                                   << "File" << false;
        QTest::newRow("ImageFile") << "ImageFile"
                                   << "GMImageFile"
                                   << "File" << false;
        QTest::newRow("MovieFile") << "MovieFile"
                                   << "GMMovieFile"
                                   << "File" << false;
        QTest::newRow("History") << "History"
                                 << "GMHistory"
                                 << "" << false;
        QTest::newRow("HistoryRepetition") << "HistoryRepetition"
                                           << "GMHistoryRepetition"
                                           << "" << false;
        QTest::newRow("Language") << "Language"
                                  << "GMLanguage"
                                  << "" << false;
        QTest::newRow("Synonym") << "Synonym"
                                 << "GMSynonym"
                                 << "" << false;
        QTest::newRow("MagicPage") << "MagicPage"
                                   << "GMMagicPage"
                                   << "" << false;
        QTest::newRow("Preset") << "Preset"
                                << "GMPreset"
                                << "" << false;
        QTest::newRow("Settings") << "Settings"
                                  << "GMSettings"
                                  << "" << false;
        QTest::newRow("Setting") << "Setting"
                                 << "GMSetting"
                                 << "" << false;
    }
    // Every inserted object carries a fresh sync identifier and comes back as its class.
    void entitiesAndClasses()
    {
        QFETCH(QString, entity);
        QFETCH(QString, className);
        QFETCH(QString, parent);
        QFETCH(bool, abstract);
        const GMEntityDescription *description = GMDataModel::sharedModel()->entityNamed(entity);
        QVERIFY(description);
        QCOMPARE(description->managedObjectClassName(), className);
        // Without a superentity the left side is a null QString, which Qt treats as equal to the
        // empty text in the row.
        QCOMPARE(description->superentity() ? description->superentity()->name() : QString(), parent);
        QCOMPARE(description->isAbstract(), abstract);
        // Placed ahead of the abstract check so that Source and File are tested for the attribute
        // too.
        QVERIFY(description->attributeNamed(QStringLiteral("syncGlobalID")));
        if (abstract)
            return;

        ModelStack stack(storePath("kinds.sqlite"));
        // Two objects are needed: one shows that the identifier is filled in, the second that it
        // is not the same value each time.
        KZManagedObject *first = insertNewObjectInContext(entity, stack.ctx());
        KZManagedObject *second = insertNewObjectInContext(entity, stack.ctx());
        QVERIFY(!first->stringValue(QStringLiteral("syncGlobalID")).isEmpty());
        QVERIFY(first->stringValue(QStringLiteral("syncGlobalID")) !=
                second->stringValue(QStringLiteral("syncGlobalID")));
        QVERIFY(stack.ctx()->save());

        // A separate stack on the same path, so the objects found below come from the file and not
        // from the context that created them.
        ModelStack reopened(storePath("kinds.sqlite"));
        const auto found =
            allObjectsInContext(entity, reopened.ctx(), GMFetchRequestResultType::ManagedObject, {}, {}, {});
        QVERIFY(found);
        QCOMPARE(found->size(), 2);
        const KZManagedObject *object = found->first().value<KZManagedObject *>();
        QCOMPARE(object->entity()->managedObjectClassName(), className);
        // Each of these lines reads as "if the entity is this one, the cast must succeed"; rows
        // for other entities pass at once. The cast shows that the fetched object really has the
        // C++ type, which the class name in the description alone would not prove.
        QVERIFY(entity != QLatin1String("Word") || dynamic_cast<const GMWord *>(object));
        QVERIFY(entity != QLatin1String("Page") || dynamic_cast<const GMPage *>(object));
        QVERIFY(entity != QLatin1String("AudioFile") || dynamic_cast<const GMFile *>(object));
        // The next row opens a store under the same name and has to start without the objects of
        // this one.
        QFile::remove(storePath("kinds.sqlite"));
    }

    // Only a page keeps "selected"; a chapter answers no and ignores the setting.
    void selectedOnPageOnly()
    {
        ModelStack stack;
        QVERIFY(GMDataModel::sharedModel()
                    ->entityNamed(QStringLiteral("Page"))
                    ->attributeNamed(QStringLiteral("selected")));
        // Asks for a property of either kind, so a relationship called "selected" would fail here
        // as well.
        QVERIFY(!GMDataModel::sharedModel()
                     ->entityNamed(QStringLiteral("Chapter"))
                     ->propertyNamed(QStringLiteral("selected")));
        GMChapter *chapter = GMChapter::insertNewObjectInContext(stack.ctx());
        GMPage *page = GMPage::insertNewObjectInContext(stack.ctx());
        QVERIFY(!page->isSelected());
        page->setSelected(true);
        chapter->setSelected(true);
        // The route by key reports success for a chapter although the value is thrown away, so the
        // return value does not tell whether anything was stored.
        QVERIFY(chapter->setValue(true, QStringLiteral("selected")));
        QVERIFY(page->isSelected());
        QVERIFY(!chapter->isSelected());
        // The ignored key reads back as a real false and not as an invalid QVariant.
        QCOMPARE(chapter->value(QStringLiteral("selected")), QVariant(false));
        // Asking through the base class must still reach the chapter's own answer.
        GMSource *source = chapter;
        QVERIFY(!source->isSelected());
    }

    // Setting a node's document leaves the document's root chapter alone.
    void nodeDocumentLeavesRootChapter()
    {
        ModelStack stack;
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        GMChapter *root = GMChapter::insertNewObjectInContext(stack.ctx());
        // The root is set first so that the later setDocument calls would have something to
        // overwrite if they touched the inverse side.
        document->setRootChapter(root);
        GMPage *page = GMPage::insertNewObjectInContext(stack.ctx());
        page->setDocument(document);
        GMChapter *other = GMChapter::insertNewObjectInContext(stack.ctx());
        // The chapter is the telling case, since it has the same type as the root and could take
        // its place.
        other->setDocument(document);
        QCOMPARE(document->rootChapter(), root);
        QCOMPARE(page->document(), document);
    }

    // A deleted document takes its whole tree with it; languages stay.
    void deletingDocumentLeavesNothing()
    {
        const QString path = storePath("delete.sqlite");
        {
            // The inner scope closes this stack before the file is opened again, so the counts
            // below see only what was saved.
            ModelStack stack(path);
            // This tree must survive, so the expected counts are its own: 5 words, 1 page and 2
            // chapters. The second tree has 30 words, and a word left over from it would push the
            // count above 5.
            DocumentTree kept(stack.ctx(), 5);
            DocumentTree tree(stack.ctx(), 30, 10);
            GMLanguage *language = GMLanguage::insertNewObjectInContext(stack.ctx());
            language->setName(QStringLiteral("English"));
            GMSynonym *synonym = GMSynonym::insertNewObjectInContext(stack.ctx());
            synonym->setLanguage(language);
            // Saved once before the deletion so that the cascade has to remove stored rows and not
            // merely forget pending insertions.
            QVERIFY(stack.ctx()->save());
            stack.ctx()->deleteObject(tree.document);
            QVERIFY(stack.ctx()->save());
            (void)kept;
        }
        ModelStack reopened(path);
        QCOMPARE(countAll(reopened.ctx(), QStringLiteral("Document")), 1);
        QCOMPARE(countAll(reopened.ctx(), QStringLiteral("Word")), 5);
        QCOMPARE(countAll(reopened.ctx(), QStringLiteral("Page")), 1);
        QCOMPARE(countAll(reopened.ctx(), QStringLiteral("Chapter")), 2);
        // The kept tree: one image, one pair of sounds and one movie for word 0.
        QCOMPARE(countAll(reopened.ctx(), QStringLiteral("File")), 4);
        // Each tree brings one object of these entities, so a 2 would mean that the deleted
        // document left its own behind.
        for (const char *entity :
             {"Preset", "Settings", "Setting", "History", "HistoryRepetition", "MagicPage"})
            QCOMPARE(countAll(reopened.ctx(), QString::fromLatin1(entity)), 1);
        QCOMPARE(countAll(reopened.ctx(), QStringLiteral("Language")), 1);
        QCOMPARE(countAll(reopened.ctx(), QStringLiteral("Synonym")), 1);
        const auto document = GMData::allObjectsInContext(reopened.ctx());
        QVERIFY(document);
        // The surviving document must still reach its root after reopening, which shows that the
        // cascade did not cross into the other tree.
        QCOMPARE(document->first()->rootChapter()->title(), QStringLiteral("root"));
    }

    // Counting an entity leaves its sub-entities out, saved or not.
    void countsExactlyOneEntity()
    {
        ModelStack stack(storePath("count.sqlite"));
        GMAudioFile::insertNewObjectInContext(stack.ctx());
        GMImageFile::insertNewObjectInContext(stack.ctx());
        GMMovieFile::insertNewObjectInContext(stack.ctx());
        GMMovieFile::insertNewObjectInContext(stack.ctx());
        // Four objects of sub-entities are pending at this point, one audio, one image and two
        // movie files, yet the parent entity itself has none.
        QCOMPARE(GMFile::countOfObjectsInContext(stack.ctx()), 0);
        QCOMPARE(GMMovieFile::countOfObjectsInContext(stack.ctx()), 2);
        QVERIFY(stack.ctx()->save());
        QCOMPARE(GMFile::countOfObjectsInContext(stack.ctx()), 0);
        QCOMPARE(GMAudioFile::countOfObjectsInContext(stack.ctx()), 1);
        // Neither movie was given a word, so the nil comparison matches both of them.
        QCOMPARE(GMMovieFile::countOfObjectsInContext(stack.ctx(),
                                                      GMPredicate::format(QStringLiteral("word = nil"))),
                 2);
        // A null context counts as zero and, as the last check of this test shows, is not reported
        // as an error.
        QCOMPARE(GMFile::countOfObjectsInContext(nullptr), 0);
        QCOMPARE(KZManagedObjectNoSync::countOfObjectsInContext(QStringLiteral("File"), stack.ctx()), 0);
        QVERIFY(m_logged.isEmpty());
    }

    // The two helpers report failure differently. The free function logs one line and returns 0,
    // so its result alone cannot tell an error from an empty entity; the one in
    // KZManagedObjectNoSync returns -1 and logs nothing.
    void countFailureIsLoggedAsZero()
    {
        ModelStack stack;
        QCOMPARE(countOfObjectsInContext(QStringLiteral("NoSuchEntity"), stack.ctx()), 0);
        QCOMPARE(m_logged.size(), 1);
        QVERIFY(m_logged.first().startsWith(QStringLiteral("[error] there was an error in your request: ")));
        QCOMPARE(KZManagedObjectNoSync::countOfObjectsInContext(QStringLiteral("NoSuchEntity"), stack.ctx()),
                 -1);
        // Still one line, the one from the first call, which shows that the second helper stayed
        // silent.
        QCOMPARE(m_logged.size(), 1);
    }

    // A missing context gives an empty result without a log line, unlike an unknown entity, which
    // is logged. Callers have to test the result before they use it.
    void nullContextAnswersNothing()
    {
        QVERIFY(!GMWord::fetchRequestInContext(nullptr, QStringLiteral("number"), true));
        QVERIFY(!GMWord::allObjectsInContext(nullptr));
        QVERIFY(!GMWord::distinctProperties({QStringLiteral("label")}, nullptr));
        QVERIFY(!GMWord::insertNewObjectInContext(nullptr));
        QVERIFY(!GMWord::entityDescriptionInContext(nullptr));
        QVERIFY(m_logged.isEmpty());
    }

    void fetchingSortedFilteredAndDistinct()
    {
        ModelStack stack(storePath("fetch.sqlite"));
        DocumentTree tree(stack.ctx(), 20);
        QVERIFY(stack.ctx()->save());
        // The request is built and checked separately from the fetch below, which takes the same
        // arguments; one sort key must give exactly one descriptor.
        const auto request =
            GMWord::fetchRequestInContext(stack.ctx(), GMPredicate::format(QStringLiteral("label >= 5")),
                                          QStringLiteral("indexInFile"), false);
        QVERIFY(request);
        QCOMPARE(request->sortDescriptors().size(), 1);
        const auto words =
            GMWord::allObjectsInContext(stack.ctx(), GMPredicate::format(QStringLiteral("label >= 5")),
                                        QStringLiteral("indexInFile"), false);
        QVERIFY(words);
        QStringList order;
        for (GMWord *word : *words)
            order.append(QString::number(word->indexInFile()));
        // Of the 20 words, those with index 5 to 9 and 15 to 19 have a label of 5 or more. The
        // false passed as the last argument makes the order descending, so 19 comes first and 5
        // last.
        QCOMPARE(order.join(QLatin1Char(',')), QStringLiteral("19,18,17,16,15,9,8,7,6,5"));

        const auto distinct =
            GMWord::distinctProperties({QStringLiteral("persistentDifficulty")}, stack.ctx());
        QVERIFY(distinct);
        // Distinct rows come without a promised order, so they are compared as a set. A set would
        // hide duplicates, which is why the number of rows is checked as well.
        QSet<double> values;
        for (const QVariantMap &row : *distinct)
            values.insert(row.value(QStringLiteral("persistentDifficulty")).toDouble());
        QCOMPARE(distinct->size(), 4);
        // Quarters are exact in binary, so comparing doubles for equality works here; values such
        // as 0.1 would need more care.
        QCOMPARE(values, (QSet<double>{0.0, 0.25, 0.5, 0.75}));

        // "nothing" is not a property of Page and is dropped without failing the request, while
        // the other two keep the order in which they were asked for.
        const GMFetchRequest dictionaries = GMPage::fetchRequestForFetchingDictionariesInContext(
            stack.ctx(), {QStringLiteral("title"), QStringLiteral("nothing"), QStringLiteral("number")});
        QCOMPARE(dictionaries.propertiesToFetch(),
                 (QStringList{QStringLiteral("title"), QStringLiteral("number")}));
        QCOMPARE(dictionaries.resultType(), GMFetchRequestResultType::Dictionary);
    }

    // Dictionary results carry each row's object ID under "objectID".
    void dictionaryFetchWithObjectID()
    {
        ModelStack stack(storePath("dictionaries.sqlite"));
        GMData *first = GMData::insertNewObjectInContext(stack.ctx());
        first->setTitle(QStringLiteral("one"));
        GMData *second = GMData::insertNewObjectInContext(stack.ctx());
        second->setTitle(QStringLiteral("two"));
        QVERIFY(stack.ctx()->save());
        // Sorting by title puts "one" before "two", so the first row must belong to the first
        // document.
        const auto rows = GMData::allObjectsInContext(stack.ctx(), GMFetchRequestResultType::Dictionary,
                                                      {QStringLiteral("objectID"), QStringLiteral("title")},
                                                      {}, {GMSortDescriptor(QStringLiteral("title"))});
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2);
        const QVariantMap row = rows->first().toMap();
        // QVariantMap keeps its keys sorted, so this list is alphabetical whatever order the
        // properties were requested in.
        QCOMPARE(row.keys(), (QStringList{QStringLiteral("objectID"), QStringLiteral("title")}));
        QCOMPARE(row.value(QStringLiteral("title")).toString(), QStringLiteral("one"));
        QCOMPARE(row.value(QStringLiteral("objectID")).value<GMManagedObjectID>(), first->objectID());
    }

    // An unknown entity gives an empty result and exactly one log line that names the entity, so
    // the caller sees the failure and the log tells which fetch it was.
    void fetchFailureIsLogged()
    {
        ModelStack stack;
        QVERIFY(!allObjectsInContext(QStringLiteral("NoSuchEntity"), stack.ctx(),
                                     GMFetchRequestResultType::ManagedObject, {}, {}, {}));
        QCOMPARE(m_logged.size(), 1);
        QVERIFY(m_logged.first().startsWith(QStringLiteral("Error fetching NoSuchEntity: ")));
    }

    // The form column is only a tag, because real identifiers exist only once findObject has
    // inserted its objects. An error code of 0 means that no error is reported, even when nothing
    // is found.
    void findObject_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("form"); // digits, p, t, null
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("digits") << "Word"
                                << "digits" << true << 0;
        QTest::newRow("p") << "Word"
                           << "p" << true << 0;
        QTest::newRow("t unsaved") << "Word"
                                   << "t" << true << 0;
        // The identifier itself is valid and belongs to a saved word; only the entity name is
        // wrong.
        QTest::newRow("unknown entity") << "Nothing"
                                        << "p" << false << 405;
        // A null identifier finds nothing but is not an error, so callers cannot rely on the error
        // to notice it.
        QTest::newRow("null") << "Word"
                              << "null" << false << 0;
        // A well-formed number without a row gets a different code from an identifier that cannot
        // be read, so the two cases can be told apart.
        QTest::newRow("no such row") << "Word"
                                     << "missing" << false << 133000;
        QTest::newRow("not an identifier") << "Word"
                                           << "garbage" << false << 405;
    }
    void findObject()
    {
        QFETCH(QString, entity);
        QFETCH(QString, form);
        QFETCH(bool, found);
        QFETCH(int, errorCode);
        ModelStack stack(storePath("find.sqlite"));
        GMWord *saved = GMWord::insertNewObjectInContext(stack.ctx());
        QVERIFY(stack.ctx()->save());
        // Inserted after the save so that it still has a temporary identifier, whose reference
        // string starts with "t"; the saved word provides the other forms.
        GMWord *unsaved = GMWord::insertNewObjectInContext(stack.ctx());
        // Stays invalid when no branch below matches, which is how the "null" row gets its input.
        QVariant identifier;
        KZManagedObject *expected = saved;
        if (form == QLatin1String("digits"))
            identifier = QString::number(saved->objectID().row());
        else if (form == QLatin1String("p"))
            identifier = saved->objectID().referenceString();
        else if (form == QLatin1String("t")) {
            identifier = unsaved->objectID().referenceString();
            QVERIFY(identifier.toString().startsWith(QLatin1Char('t')));
            expected = unsaved;
        } else if (form == QLatin1String("missing"))
            identifier = QStringLiteral("9999");
        else if (form == QLatin1String("garbage"))
            identifier = QStringLiteral("p/..");
        GMError error;
        KZManagedObject *object = GMWord::findObjectOfType(entity, identifier, stack.ctx(), &error);
        // Compares pointers: within one context the lookup has to return the instance already
        // registered there, not a second object for the same row.
        QCOMPARE(object, found ? expected : nullptr);
        QCOMPARE(error.code(), errorCode);
        if (errorCode == 405) {
            QCOMPARE(error.domain(), QStringLiteral("KZManagedObjectDomain"));
            QVERIFY(error.userInfo().isEmpty());
        }
        // The rows share this file name, so it is removed to let the next one begin with an empty
        // store.
        QFile::remove(storePath("find.sqlite"));
    }

    // A deep copy keeps the sync identifiers; a filter that refuses a relationship leaves it
    // empty, and the word copy filter leaves the page behind.
    void filteredDeepCopy()
    {
        ModelStack source;
        ModelStack target;
        DocumentTree tree(source.ctx(), 1);
        GMWord *word = tree.words.first();
        // The filter decides for each relationship whether the copy follows it. Refusing the page
        // matters most, since page and document would otherwise pull the rest of the tree into the
        // target.
        GMWord *copy = word->copyToContext(target.ctx(), {}, wordCopyRelationshipFilter);
        QVERIFY(copy);
        QCOMPARE(copy->managedObjectContext(), target.ctx());
        QCOMPARE(copy->stringValue(QStringLiteral("syncGlobalID")),
                 word->stringValue(QStringLiteral("syncGlobalID")));
        QCOMPARE(copy->sourceWord(), word->sourceWord());
        QVERIFY(!copy->page());
        QVERIFY(copy->imageFile());
        QCOMPARE(copy->imageFile()->data(), word->imageFile()->data());
        // The inverse must lead to the copy; a link back to the original would join objects of two
        // contexts.
        QCOMPARE(copy->imageFile()->word(), copy);
        QCOMPARE(copy->sourceAudioFile()->sourceWord(), copy);
        QCOMPARE(copy->targetAudioFile()->ghostData(), word->targetAudioFile()->ghostData());
        // Zero pages and documents show that the refused relationship was not followed at all,
        // beyond merely being left empty on the copy.
        QCOMPARE(GMPage::countOfObjectsInContext(target.ctx()), 0);
        QCOMPARE(GMData::countOfObjectsInContext(target.ctx()), 0);

        // Returning true means follow. The page is refused here too, so that this copy does not
        // bring in the document either.
        const auto noImage = [](const KZManagedObject *, const GMRelationshipDescription *relationship) {
            return relationship->name() != QLatin1String("imageFile") &&
                   relationship->name() != QLatin1String("page");
        };
        GMWord *second = word->copyToContext(target.ctx(), {}, noImage);
        QVERIFY(!second->imageFile());
        QVERIFY(second->movieFile());
        // The single image belongs to the first copy; the second one must not have added another.
        QCOMPARE(GMImageFile::countOfObjectsInContext(target.ctx()), 1);
    }

    // Copying a whole document copies every object of its tree once, links between copies
    // included (the root chapter's document too).
    void documentDeepCopyCopiesEachObjectOnce()
    {
        ModelStack source;
        ModelStack target;
        DocumentTree tree(source.ctx(), 25, 10);
        // Called without a filter, so the copy follows the links of the tree, including those that
        // lead back to objects already copied.
        GMData *copy = tree.document->copyToContext(target.ctx());
        for (const QString &entity : documentTreeEntities())
            QCOMPARE(countOfObjectsInContext(entity, target.ctx()),
                     countOfObjectsInContext(entity, source.ctx()));
        // Document and root chapter point at each other. If the copy did not recognise objects it
        // had already made, this cycle would yield a second document.
        QCOMPARE(copy->rootChapter()->document(), copy);
        QCOMPARE(copy->rootChapter()->children().size(), tree.root->children().size());
        // The same preset is reached by two relationships, and both must end at one copied object.
        QCOMPARE(copy->selectedPreset(), copy->presets().first());
        QCOMPARE(copy->presets().first()->labelsToTest(), GMIndexSet::withIndexes({1, 3, 4, 5, 9}));
        // Follows the longest way round, from document through history, repetition, word and page,
        // and has to arrive at the same copy.
        GMHistoryRepetition *bucket = copy->histories().first()->repetitions().first();
        QCOMPARE(bucket->words().first()->page()->document(), copy);
        QCOMPARE(copy->magicPages().first()->predicateFormat(), QStringLiteral("label == 3"));
        QCOMPARE(copy->settings()->values().first()->persistedValue(), QStringLiteral("value"));
    }

    // The block's result decides the outcome: true saves the child context into the parent and is
    // passed on, false drops the child's changes. The results are read straight after the calls,
    // so despite the name the work has to be done when the function returns.
    void performAsynchronousBlockSavesIntoParent()
    {
        ModelStack stack;
        QVERIFY(performAsynchronousBlock(
            [](GMManagedObjectContext *child) {
                GMWord::insertNewObjectInContext(child)->setSourceWord(QStringLiteral("kept"));
                return true;
            },
            stack.ctx()));
        QVERIFY(!performAsynchronousBlock(
            [](GMManagedObjectContext *child) {
                GMWord::insertNewObjectInContext(child)->setSourceWord(QStringLiteral("dropped"));
                return false;
            },
            stack.ctx()));
        const auto words = GMWord::allObjectsInContext(stack.ctx());
        QCOMPARE(words->size(), 1);
        QCOMPARE(words->first()->sourceWord(), QStringLiteral("kept"));
    }

    // The operation is started directly, without a queue, and must be finished when start returns.
    // As with performAsynchronousBlock, returning true brings the child's language into the parent
    // context.
    void blockOperationRunsInChildContext()
    {
        ModelStack stack;
        auto operation = coreDataBlockOperation(stack.ctx(), [](GMManagedObjectContext *child) {
            GMLanguage::insertNewObjectInContext(child)->setName(QStringLiteral("Deutsch"));
            return true;
        });
        operation->start();
        QVERIFY(operation->isFinished());
        QCOMPARE(GMLanguage::countOfObjectsInContext(stack.ctx()), 1);
    }

    // A decoded record becomes an object inserted into the unarchiver's context.
    void unarchivedObjectsGoIntoTheContext()
    {
        ModelStack stack;
        const QByteArray data = GMKeyedArchiver::archivedData(
            QVariant::fromValue(GMCodingPointer(std::make_shared<ArchivedWord>())));
        QVERIFY(!data.isEmpty());
        KZNSKeyedUnarchiverCoreData unarchiver(data, stack.ctx());
        // Decoding the record calls this factory. initWithCoder supplies the word, and the factory
        // then reads the one field the record holds.
        unarchiver.setClass(QStringLiteral("LernixWord"), [](GMKeyedUnarchiver &coder) {
            GMWord *word = GMWord::initWithCoder(coder);
            word->setSourceWord(coder.decodeString(QStringLiteral("sourceWord")));
            // Wrapped as the base pointer because the test takes the value out of the variant as
            // KZManagedObject pointer; the types on both sides have to agree.
            return QVariant::fromValue(static_cast<KZManagedObject *>(word));
        });
        const QVariant root = unarchiver.decodeObject(QStringLiteral("root"));
        unarchiver.finishDecoding();
        QVERIFY(!unarchiver.hasFailed());
        // Casting a null pointer keeps it null, so the check on the next line still catches a
        // failed decode.
        auto *word = static_cast<GMWord *>(root.value<KZManagedObject *>());
        QVERIFY(word);
        QCOMPARE(word->managedObjectContext(), stack.ctx());
        QCOMPARE(word->sourceWord(), QStringLiteral("Haus"));
        QVERIFY(word->isInserted());
        // The record contains only sourceWord, so this identifier cannot have come from the
        // archive.
        QVERIFY(!word->stringValue(QStringLiteral("syncGlobalID")).isEmpty());
    }

    // Objects of a class without synchronisation get no sync identifier.
    void noSyncObjectsHaveNoSyncIdentifier()
    {
        GMManagedObjectModel model;
        auto &plain = model.addEntity(QStringLiteral("Plain"), QStringLiteral("KZManagedObjectNoSync"));
        // The attribute is declared on purpose: if it stays unset below, that is due to the class
        // and not to a model that lacks the key.
        plain.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
        // The factory supplies the actual C++ object for the entity; the class name given above is
        // only text.
        plain.setObjectFactory([] { return new KZManagedObjectNoSync; });
        QVERIFY(model.finish());
        // Model, coordinator and context are declared in this order so that they are destroyed in
        // reverse, each before the one it points to.
        GMPersistentStoreCoordinator coordinator(&model);
        QVERIFY(coordinator.addPersistentStore(GMInMemoryStoreType, {}, {}, {}));
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        KZManagedObject *object = insertNewObjectInContext(QStringLiteral("Plain"), &context);
        QVERIFY(dynamic_cast<KZManagedObjectNoSync *>(object));
        QVERIFY(!object->value(QStringLiteral("syncGlobalID")).isValid());
        QCOMPARE(KZManagedObjectNoSync::countOfObjectsInContext(QStringLiteral("Plain"), &context), 1);
    }

    // Keys outside the model never count as changes of the object.
    void unmodelledKeysAreNoChange()
    {
        ModelStack stack(storePath("unmodelled.sqlite"));
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        // Saving first clears the pending insertion, which would otherwise make the context report
        // changes before the key is set.
        QVERIFY(stack.ctx()->save());
        word->setValue(QStringLiteral("scratch"), QStringLiteral("notInTheModel"));
        QVERIFY(!word->hasChanges());
        QVERIFY(!stack.ctx()->hasChanges());
    }

    void permanentIDs()
    {
        // A coordinator without a store has nothing that could assign permanent identifiers. The
        // request must then leave the temporary one in place and log nothing.
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        GMManagedObjectContext withoutStore;
        withoutStore.setPersistentStoreCoordinator(&coordinator);
        GMData *lonely = GMData::insertNewObjectInContext(&withoutStore);
        lonely->obtainPermanentIDsForInsertedObjects();
        QVERIFY(lonely->objectID().isTemporaryID());
        QVERIFY(m_logged.isEmpty());

        ModelStack stack(storePath("permanent.sqlite"));
        GMData *document = GMData::insertNewObjectInContext(stack.ctx());
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        // Called on the document but effective for the whole context: the word gets its permanent
        // identifier as well, and no save is needed.
        document->obtainPermanentIDsForInsertedObjects();
        QVERIFY(!document->objectID().isTemporaryID());
        QVERIFY(!word->objectID().isTemporaryID());
    }

    void fetchRequestPropertyNames()
    {
        ModelStack stack;
        GMFetchRequest request(QStringLiteral("Word"));
        // Results come back in the order of the names, so index 0 is the attribute label and index
        // 1 the relationship page.
        const auto descriptions = propertyDescriptionsForPropertyNames(
            request, {QStringLiteral("label"), QStringLiteral("page")}, stack.ctx());
        QCOMPARE(descriptions.size(), 2);
        QVERIFY(descriptions.at(0)->attribute);
        QVERIFY(descriptions.at(1)->relationship);
        // The names are given out of alphabetical order, so the comparison below would notice if
        // they were sorted.
        setPropertyNamesToFetch(request, {QStringLiteral("sourceWord"), QStringLiteral("label")},
                                stack.ctx());
        QCOMPARE(request.propertiesToFetch(),
                 (QStringList{QStringLiteral("sourceWord"), QStringLiteral("label")}));
    }

    // A temporary object knows its entity and accepts values while it has no context; until it is
    // inserted, the caller holds it.
    void temporaryObjectBelongsToNoContext()
    {
        ModelStack stack;
        auto word = GMWord::temporaryObjectInContext(stack.ctx());
        QVERIFY(word);
        QVERIFY(!word->managedObjectContext());
        QCOMPARE(word->entityName(), QStringLiteral("Word"));
        word->setSourceWord(QStringLiteral("later"));
        // The move hands the object over to the context, so from here on it may only be used
        // through the returned pointer. The value set before the insertion has to survive.
        GMWord *inserted = static_cast<GMWord *>(stack.ctx()->insertObject(std::move(word)));
        QCOMPARE(inserted->sourceWord(), QStringLiteral("later"));
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
GM_TEST_MAIN(TestGMDataModel)
#include "TestGMDataModel.moc"
