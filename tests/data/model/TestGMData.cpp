/*
 * Exercises the GMData document entity against a library kept in a temporary folder. Before each
 * test an empty library is opened and its context kept in m_context. The test inserts documents,
 * pages and words there and compares what the document reports, often as one text made by dump()
 * or settingsDump(). Where stored data matters, reopenLibrary() saves, closes the library and
 * opens the same folder again, so the values come from the store and not from objects in memory.
 * Object pointers taken before that call are dead afterwards and have to be fetched again.
 * Difficulty limits arrive later through the event loop, so those tests wait for them.
 */
#include "GMTestMain.h"
#include "ModelTestSupport.h"
#include "data/database/DatabaseTestSupport.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GlobalFunctions.h"
#include "languages/GMLanguagesManager.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMKeyValueObserving.h"

#include <QTemporaryDir>

// The document entity in the library database: what a new document holds, its languages,
// the information it gives out and takes in, counts, difficulty limits, outline repair and
// label titles and images.
class TestGMData : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the library folders, so that no test, and no row of a data-driven test, finds
    // documents left by the one before it.
    int m_libraries = 0;
    // Stays the same for the whole of one test. That is what lets reopenLibrary() find again what
    // it has just saved.
    QString m_folder;
    // Owns the library. m_context is borrowed from it and dangles once the manager is reset, until
    // openLibrary() fetches the new one.
    std::unique_ptr<TestDatabaseManager> m_manager;
    GMManagedObjectContext *m_context = nullptr;

    // The folder is set before the context is requested, so that the store is opened in this
    // test's own folder.
    void openLibrary()
    {
        m_manager = std::make_unique<TestDatabaseManager>();
        m_manager->applicationFolder = m_folder;
        m_context = m_manager->managedObjectContext();
    }
    // Returns the first document found, or null if the library has none. With several documents
    // the caller must not rely on which one comes first; countsAreRewrittenOnlyWhenTheyDiffer
    // looks its document up by word count for this reason.
    GMData *reopenLibrary()
    {
        GMError error;
        // A failed save only warns here, because a QVERIFY cannot be used in a function that
        // returns a value. The comparison made by the caller then shows the loss.
        if (!m_context->save(&error))
            qWarning("save: %s", qPrintable(error.description()));
        // Closes the old library before the new one is opened. Without this line, the assignment
        // in openLibrary() would build the second manager while the first still existed.
        m_manager.reset();
        openLibrary();
        const auto documents = GMData::allObjectsInContext(m_context);
        return documents && !documents->isEmpty() ? documents->first() : nullptr;
    }
    // A failed check marks the test as failed but returns from this helper alone, so the caller's
    // next lines still run.
    void save()
    {
        GMError error;
        QVERIFY2(m_context->save(&error), qPrintable(error.description()));
    }
    // The document's outline and words: one line per node, words indented below their page.
    static QString dump(const GMData *document)
    {
        QStringList lines;
        const GMChapter *root = document->rootChapter();
        if (!root)
            return QStringLiteral("(no root)");
        // A document with the sample page gives "root 0 L0", then "0.01 L1 #1 New Page selected",
        // then "  1 Example Source / Example Target". One QCOMPARE on this text covers paths,
        // levels, numbers, order, selection and words together.
        lines.append(QStringLiteral("root %1 L%2").arg(root->hierarchyPath()).arg(root->hierarchyLevel()));
        for (const GMSource *node : root->allDescendants()) {
            // The last three texts go into one arg() call, which replaces %4 to %6 in a single
            // pass, so a title that holds a percent sign and a digit is not expanded again. The
            // document is compared by pointer: a node whose document is null is marked "(other
            // document)" too.
            lines.append(
                QStringLiteral("%1 L%2 #%3 %4%5%6")
                    .arg(node->hierarchyPath())
                    .arg(node->hierarchyLevel())
                    .arg(node->number())
                    .arg(node->title(), node->isSelected() ? QStringLiteral(" selected") : QString(),
                         node->document() == document ? QString() : QStringLiteral(" (other document)")));
            // Nodes that are not pages, such as nested chapters, give just their own line.
            if (const auto *page = dynamic_cast<const GMPage *>(node)) {
                for (const GMWord *word : page->orderedWords())
                    lines.append(QStringLiteral("  %1 %2 / %3")
                                     .arg(word->number())
                                     .arg(word->sourceWord(), word->targetWord()));
            }
        }
        return lines.join(QLatin1Char('\n'));
    }
    // Lists the names and not the values, sorted so that the order in which the settings are held
    // does not matter. The sort goes by character code, so "LXPrefsRightRatio" comes before
    // "Labels": a capital X is lower than a small a.
    static QString settingsDump(GMSettings *settings)
    {
        QStringList rows;
        for (const GMSetting *setting : settings->values())
            rows.append(setting->name());
        rows.sort();
        return rows.join(QLatin1Char(' '));
    }
    // The setter comes first, since calculateDifficulty() has to work from the value just given.
    // The word is inserted but not saved; tests that need it in the store call save() themselves.
    GMWord *addWord(GMPage *page, double difficulty)
    {
        GMWord *word = GMWord::insertNewObjectInContext(m_context);
        word->setPersistentDifficulty(difficulty);
        word->calculateDifficulty(); // as the counter commands do
        page->addWord(word);
        return word;
    }
    // Builds a document with an empty root chapter and one page without words, and hands the page
    // back through the parameter, which must not be null. The default data is added first because
    // it supplies the root chapter that the page is put into.
    GMData *documentWithPage(GMPage **page)
    {
        GMData *document = GMData::insertNewObjectInContext(m_context);
        document->addDefaultDataWithSamplePage(false);
        *page = GMPage::insertNewObjectInContext(m_context);
        document->rootChapter()->addChild(*page);
        return document;
    }
    // Three label entries with colours as red, green, blue and alpha from 0 to 1. The middle one
    // gets no "Title" key at all, since its title is a null string, which lets labelTitles() check
    // the fallback. Labels count from 1, so label 1 is "Important" and label 3 is "Later".
    static QVariantList labelList()
    {
        const auto label = [](const QString &title, QVariantList color) {
            QVariantMap entry{{QStringLiteral("ColorData"), color}};
            if (!title.isNull())
                entry.insert(QStringLiteral("Title"), title);
            return QVariant(entry);
        };
        return {label(QStringLiteral("Important"), {1.0, 0.0, 0.0, 1.0}),
                label(QString(), {0.0, 0.0, 1.0, 1.0}), label(QStringLiteral("Later"), {0.0, 0.5, 0.0, 1.0})};
    }

private slots:
    // Runs once before the tests. Without a temporary folder no library could be opened, so the
    // run stops here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Qt Test calls this before each test function and again for each row of a data-driven one.
    void init()
    {
        // The counter is raised first, so the folders are library1, library2 and so on.
        m_folder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
        openLibrary();
    }

    // Runs after a failed test as well. The clock and the language list are shared by the whole
    // process, so a value left in them would reach the tests that follow. The context pointer is
    // cleared before its owner goes away.
    void cleanup()
    {
        m_context = nullptr;
        m_manager.reset();
        GMClock::reset();
        GMLanguagesManager::sharedInstance().setLanguages({});
    }

    void aNewDocumentHasTheDefaultTreeAndSettings()
    {
        const QDateTime now(QDate(2026, 5, 4), QTime(9, 30), Qt::UTC);
        // Holds the time still, so that the document's date can be compared exactly, both now and
        // after reopening.
        GMScopedClock clock(now);
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        // Both values are put in the user defaults before the document exists, because
        // addDefaultData() takes the new document's settings from there.
        defaults.setInteger(70, QStringLiteral("LXPrefsRightRatio"));
        defaults.setObject(labelList(), QStringLiteral("Labels"));
        GMData *document = GMData::insertNewObjectInContext(m_context);
        document->addDefaultData();
        // Removed before the first comparison, since a failing QCOMPARE leaves the function at
        // once and would keep them in place for other tests. It also means that the 70 read
        // further down comes from the document's own settings.
        defaults.removeObjectForKey(QStringLiteral("LXPrefsRightRatio"));
        defaults.removeObjectForKey(QStringLiteral("Labels"));

        const QString expected = QStringLiteral("root 0 L0\n"
                                                "0.01 L1 #1 New Page selected\n"
                                                "  1 Example Source / Example Target");
        QCOMPARE(dump(document), expected);
        QCOMPARE(document->title(), QStringLiteral("Untitled"));
        QCOMPARE(document->sourceLanguage(), QStringLiteral("English"));
        QCOMPARE(document->targetLanguage(), QStringLiteral("Target Language"));
        QCOMPARE(document->languages(), QStringLiteral("English - Target Language"));
        QCOMPARE(document->date(), now);
        // Checked first, as the next lines use the settings without asking whether they exist.
        QVERIFY(document->settings());
        QCOMPARE(settingsDump(document->settings()), QStringLiteral("LXPrefsRightRatio Labels"));
        QCOMPARE(document->settings()->intForKey(QStringLiteral("LXPrefsRightRatio")), 70);
        QCOMPARE(document->rootChapter()->document(), document);
        // The bundle's default presets, one of each training type, the first selected.
        QCOMPARE(document->presets().size(), 4);
        QCOMPARE(document->selectedPreset(), document->orderedPresets().first());

        // The old pointer died with the old library, so the variable takes the document that was
        // read back.
        document = reopenLibrary();
        QVERIFY(document);
        QCOMPARE(dump(document), expected);
        QCOMPARE(document->date(), now);
        QCOMPARE(settingsDump(document->settings()), QStringLiteral("LXPrefsRightRatio Labels"));
        // The one chapter is the root. Counting the stored objects shows that saving and opening
        // again did not add a second tree beside the first.
        QCOMPARE(GMChapter::countOfObjectsInContext(m_context), 1);
        QCOMPARE(GMPage::countOfObjectsInContext(m_context), 1);
        QCOMPARE(GMWord::countOfObjectsInContext(m_context), 1);
    }

    // addDefaultDataWithSamplePage() treats what the document already has in two ways: settings
    // are kept as they are, while an existing root chapter is replaced by a new, empty one.
    void withoutSamplePageAndWithItsOwnSettings()
    {
        GMData *document = GMData::insertNewObjectInContext(m_context);
        GMSettings *settings = GMSettings::insertNewObjectInContext(m_context);
        settings->setInteger(2, QStringLiteral("wordsSortOrder"));
        document->setSettings(settings);
        GMChapter *oldRoot = GMChapter::insertNewObjectInContext(m_context);
        document->setRootChapter(oldRoot);
        document->addDefaultDataWithSamplePage(false);
        QCOMPARE(document->settings(), settings);
        QCOMPARE(settingsDump(settings), QStringLiteral("wordsSortOrder"));
        // Compares addresses alone. The old root is not used again after the call.
        QVERIFY(document->rootChapter() != oldRoot);
        QCOMPARE(dump(document), QStringLiteral("root 0 L0"));
        QCOMPARE(GMPage::countOfObjectsInContext(m_context), 0);
        QCOMPARE(GMWord::countOfObjectsInContext(m_context), 0);
        // checkAndFixSettings() fills gaps and does not overwrite: the 2 that was set survives the
        // first call, and once the setting has been removed the second call puts it back as 0.
        document->checkAndFixSettings();
        QCOMPARE(settings->intForKey(QStringLiteral("wordsSortOrder")), 2);
        settings->removeSettingWithKey(QStringLiteral("wordsSortOrder"));
        document->checkAndFixSettings();
        QCOMPARE(settings->objectForKey(QStringLiteral("wordsSortOrder")), QVariant(qlonglong(0)));
    }

    // A name is turned into a code in one of three ways, each with a row: the name is itself a
    // locale identifier (de-CH becomes de_CH), a GMLanguage in the library has that name in either
    // case, or the languages manager lists it. A name that matches none of them gives an empty
    // code.
    void languageCodesComeFromTheNameTheLanguageOrTheCatalogue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("locale identifier") << QStringLiteral("de-CH") << QStringLiteral("de_CH");
        QTest::newRow("library language") << QStringLiteral("Klingon") << QStringLiteral("tlh");
        QTest::newRow("library language, other case") << QStringLiteral("klingon") << QStringLiteral("tlh");
        QTest::newRow("catalogue") << QStringLiteral("Ελληνικά") << QStringLiteral("el");
        QTest::newRow("unknown") << QStringLiteral("Nowhere") << QString();
    }
    void languageCodesComeFromTheNameTheLanguageOrTheCatalogue()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        // Greek is put in the manager's list and Klingon in the library, each in one place only,
        // so a right code shows which source was used.
        auto greek = std::make_shared<GMLanguageData>();
        greek->setLanguageCode(QStringLiteral("el"));
        greek->setName(QStringLiteral("Ελληνικά"));
        GMLanguagesManager::sharedInstance().setLanguages({greek});
        GMLanguage *klingon = GMLanguage::insertNewObjectInContext(m_context);
        klingon->setName(QStringLiteral("Klingon"));
        klingon->setLanguageCode(QStringLiteral("tlh"));

        GMData *document = GMData::insertNewObjectInContext(m_context);
        // An old code is set first, so that setTargetLanguage() has something to replace. In the
        // "unknown" row the code must end up empty and not stay "xx".
        document->setTargetLanguageCode(QStringLiteral("xx"));
        document->setSourceLanguage(QStringLiteral("English"));
        document->setTargetLanguage(name);
        QCOMPARE(document->targetLanguageCode(), code);
        QCOMPARE(document->languages(), QStringLiteral("English - ") + name);
        QCOMPARE(document->targetLanguageCaption(), name + QLatin1Char(':'));
        QCOMPARE(document->displayWithTarget(), QStringLiteral("Display with ") + name);
        QCOMPARE(document->displayWithSource(), QStringLiteral("Display with English"));
        QCOMPARE(document->sourceLanguageCaption(), QStringLiteral("English:"));
    }

    // Follows the number of GMLanguage objects. Setting a name adds nothing by itself; the object
    // appears when it is asked for, or when the document is saved after its language was set.
    void languageObjectsAreFoundOrAddedOnSave()
    {
        GMLanguage *english = GMLanguage::insertNewObjectInContext(m_context);
        english->setName(QStringLiteral("English"));
        GMData *document = GMData::insertNewObjectInContext(m_context);
        document->setSourceLanguage(QStringLiteral("English"));
        document->setTargetLanguage(QStringLiteral("Esperanto"));
        // Still 1 although Esperanto has been set: the setter stores the name and leaves the
        // library's languages alone.
        QCOMPARE(GMLanguage::countOfObjectsInContext(m_context), 1);
        QCOMPARE(document->sourceLanguageObject(), english);
        // None of that name yet: asking adds one, once.
        GMLanguage *esperanto = document->targetLanguageObject();
        QVERIFY(esperanto);
        QCOMPARE(esperanto->name(), QStringLiteral("Esperanto"));
        QCOMPARE(document->targetLanguageObject(), esperanto);
        QCOMPARE(GMLanguage::countOfObjectsInContext(m_context), 2);

        // Saving the document puts a newly set language in the library; opening it adds nothing.
        document->setTargetLanguage(QStringLiteral("Volapük"));
        // The object belongs to the library that is about to be closed, so the pointer is cleared.
        esperanto = nullptr;
        document = reopenLibrary();
        QVERIFY(!m_context->hasChanges());
        // English, Esperanto and Volapük. Esperanto stays although the document no longer uses it.
        QCOMPARE(GMLanguage::countOfObjectsInContext(m_context), 3);
        QCOMPARE(document->sourceLanguageObject()->name(), QStringLiteral("English"));
        QCOMPARE(document->targetLanguageObject()->name(), QStringLiteral("Volapük"));
        // Both languages were found by name. Had one been missing, asking for it would have
        // inserted it and left a change in the context.
        QVERIFY(!m_context->hasChanges());

        // A library that lacks its document's language (as older ones may) opens unchanged;
        // a language comes with the save of the document it is set in.
        m_context->deleteObject(document->targetLanguageObject());
        save();
        document = reopenLibrary();
        QVERIFY(document);
        QVERIFY(!m_context->hasChanges());
        // The deletion was saved and the document still names Volapük, yet the count stays at 2:
        // neither that save nor the opening put the language back.
        QCOMPARE(GMLanguage::countOfObjectsInContext(m_context), 2);
        // A change to another field saves the document without adding its missing language.
        // Setting a language, as done next, is what brings the count to 3.
        document->setComments(QStringLiteral("Vortoj"));
        save();
        QCOMPARE(GMLanguage::countOfObjectsInContext(m_context), 2);
        document->setTargetLanguage(QStringLiteral("Interlingua"));
        save();
        document = reopenLibrary();
        QVERIFY(!m_context->hasChanges());
        QCOMPARE(GMLanguage::countOfObjectsInContext(m_context), 3);
        QCOMPARE(document->targetLanguageObject()->name(), QStringLiteral("Interlingua"));
        QVERIFY(!m_context->hasChanges());
    }

    // fileInfo() gives the counts as text ("12", not 12) and unset texts as empty strings, so
    // their keys are present in any case. The date differs: its key is left out until a date is
    // set.
    void fileInformation()
    {
        GMData *document = GMData::insertNewObjectInContext(m_context);
        document->setTitle(QStringLiteral("Wörter"));
        document->setSourceLanguage(QStringLiteral("English"));
        document->setWords(12);
        QVariantMap info = document->fileInfo();
        QCOMPARE(info.value(QStringLiteral("title")), QVariant(QStringLiteral("Wörter")));
        QCOMPARE(info.value(QStringLiteral("author")), QVariant(QString()));
        QCOMPARE(info.value(QStringLiteral("source")), QVariant(QStringLiteral("English")));
        QCOMPARE(info.value(QStringLiteral("target")), QVariant(QString()));
        QCOMPARE(info.value(QStringLiteral("words")), QVariant(QStringLiteral("12")));
        QCOMPARE(info.value(QStringLiteral("images")), QVariant(QStringLiteral("0")));
        QCOMPARE(info.value(QStringLiteral("audio")), QVariant(QStringLiteral("0")));
        QVERIFY(!info.contains(QStringLiteral("date")));
        // Nine entries without the date, which guards against a key being added or lost unnoticed.
        QCOMPARE(info.size(), 9);
        const QDateTime date(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC);
        document->setDate(date);
        info = document->fileInfo();
        // The date goes out as ISO text, while setFileInfo() takes a date value and refuses text,
        // as a row of the next test shows.
        QCOMPARE(info.value(QStringLiteral("date")), QVariant(isoStringRepresentation(date)));
    }

    // The expected text joins title, author, source language, target language, comments, address
    // and date with "|". A part that still reads "old", or keeps its first language or date, was
    // left alone by setFileInfo().
    void applyingFileInformation_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("expected");
        const QDateTime date(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QTest::newRow("all keys") << QVariantMap{{"title", "T"},
                                                 {"author", "A"},
                                                 {"sourceLanguage", "Deutsch"},
                                                 {"targetLanguage", "Русский"},
                                                 {"comments", "C"},
                                                 {"url", "http://example.org/v"},
                                                 {"date", date}}
                                  << "T|A|Deutsch|Русский|C|http://example.org/v|2020-01-02T03:04:05Z";
        // A null value does not clear a field. Here the title and author keep their old texts, the
        // comments change to "C", and the keys that are absent change nothing.
        QTest::newRow("null and missing values are skipped")
            << QVariantMap{{"title", GMNullValue()}, {"author", QVariant()}, {"comments", "C"}}
            << "old|old author|English|Français|C|old url|2010-01-01T00:00:00Z";
        // One wrong kind for each of the seven keys. A QVariant could turn 42 or true into text,
        // so this row checks that the kind is tested and the value not converted.
        QTest::newRow("wrong kinds are refused") << QVariantMap{{"title", 42},
                                                                {"author", QByteArray("bytes")},
                                                                {"sourceLanguage", QVariantList{"x"}},
                                                                {"targetLanguage", true},
                                                                {"comments", QVariantMap{{"a", 1}}},
                                                                {"url", QUrl("http://example.org")},
                                                                {"date", "2020-01-02T03:04:05Z"}}
                                                 << "old|old author|English|Français|old comments|old url|"
                                                    "2010-01-01T00:00:00Z";
        QTest::newRow("an invalid date is refused")
            << QVariantMap{{"date", QDateTime()}}
            << "old|old author|English|Français|old comments|old url|2010-01-01T00:00:00Z";
        // What fileInfo writes names the languages differently: they are not read back.
        QTest::newRow("fileInfo's own keys") << QVariantMap{{"source", "Deutsch"}, {"target", "Italiano"}}
                                             << "old|old author|English|Français|old comments|old url|"
                                                "2010-01-01T00:00:00Z";
    }
    void applyingFileInformation()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, expected);
        GMData *document = GMData::insertNewObjectInContext(m_context);
        document->setTitle(QStringLiteral("old"));
        document->setAuthor(QStringLiteral("old author"));
        document->setComments(QStringLiteral("old comments"));
        document->setUrl(QStringLiteral("old url"));
        document->setSourceLanguage(QStringLiteral("English"));
        document->setTargetLanguage(QStringLiteral("Français"));
        document->setDate(QDateTime(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC));
        // Starts before setFileInfo() is called, so that its refusals are caught.
        LogCapture log;
        document->setFileInfo(info);
        const QStringList values{document->title(),
                                 document->author(),
                                 document->sourceLanguage(),
                                 document->targetLanguage(),
                                 document->comments(),
                                 document->url(),
                                 document->date().toString(Qt::ISODate)};
        QCOMPARE(values.join(QLatin1Char('|')), expected);
        // Reads the fields again from the store, so a value that was merely shown in memory would
        // be noticed.
        document = reopenLibrary();
        QCOMPARE(QStringList({document->title(), document->author(), document->sourceLanguage(),
                              document->targetLanguage(), document->comments(), document->url(),
                              document->date().toString(Qt::ISODate)})
                     .join(QLatin1Char('|')),
                 expected);
        // Seven wrong values must give seven refusals, one for each key. The other rows are not
        // held to a number of lines.
        if (QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("wrong")))
            QCOMPARE(log.lines().filter(QStringLiteral("refused")).size(), 7);
    }

    // submissionInfo() holds its three keys even when nothing is set. Going the other way, null
    // values and wrong kinds are passed over, and a missing key keeps its field: the title
    // "Numbers" survives the second call, which does not name it.
    void submissionInformation()
    {
        GMData *document = GMData::insertNewObjectInContext(m_context);
        QCOMPARE(document->submissionInfo(),
                 QVariantMap({{"Title", QString()}, {"Author", QString()}, {"Comments", QString()}}));
        document->setSubmissionInfo({{"Title", "Numbers"}, {"Author", GMNullValue()}, {"Comments", 7}});
        QCOMPARE(document->submissionInfo(),
                 QVariantMap({{"Title", "Numbers"}, {"Author", QString()}, {"Comments", QString()}}));
        document->setSubmissionInfo({{"Author", "Ана"}, {"Comments", "ok"}});
        QCOMPARE(document->submissionInfo(),
                 QVariantMap({{"Title", "Numbers"}, {"Author", "Ана"}, {"Comments", "ok"}}));
    }

    void countsAreRewrittenOnlyWhenTheyDiffer()
    {
        GMPage *page = nullptr;
        GMData *document = documentWithPage(&page);
        // Gives 6 words, images on words 0 and 1, and sound on words 0, 2 and 3, so the counts
        // must be 6, 2 and 3. Word 0 has both an image and sound and counts for each.
        for (int i = 0; i < 6; ++i) {
            GMWord *word = addWord(page, 0);
            if (i < 2)
                word->setImageFile(GMImageFile::insertNewObjectInContext(m_context));
            if (i == 2)
                word->setSourceAudioFile(GMAudioFile::insertNewObjectInContext(m_context));
            if (i == 3 || i == 0)
                word->setTargetAudioFile(GMAudioFile::insertNewObjectInContext(m_context));
        }
        // Words of another document do not count.
        GMPage *otherPage = nullptr;
        documentWithPage(&otherPage);
        addWord(otherPage, 0);
        document->updateCounts();
        QCOMPARE(QList<qint64>({document->words(), document->images(), document->audio()}),
                 QList<qint64>({6, 2, 3}));
        save();

        document = reopenLibrary();
        // The library now holds two documents, so this one is found by its stored count, which
        // also shows that the count can be used in a predicate.
        const auto documents = GMData::allObjectsInContext(
            m_context, GMPredicate::format(QStringLiteral("words == 6")), QList<GMSortDescriptor>());
        QVERIFY(documents && documents->size() == 1);
        document = documents->first();
        // Reading the documents added their language objects.
        save();
        document->updateCounts();
        // Counting again with the same result must leave the context without changes; otherwise a
        // mere recount would make the document look edited.
        QVERIFY(!m_context->hasChanges());
        QCOMPARE(document->fileInfo().value(QStringLiteral("words")), QVariant(QStringLiteral("6")));

        GMWord *word = GMWord::insertNewObjectInContext(m_context);
        document->rootChapter()->firstPage()->addWord(word);
        // Saved before the recount, so that changedKeys() lists just what updateCounts() writes.
        // The new word has no image or sound, so "words" alone changes, from 6 to 7.
        save();
        document->updateCounts();
        QCOMPARE(document->changedKeys(), QStringList({QStringLiteral("words")}));
        QCOMPARE(document->words(), 7);
    }

    // Without words the first calculation gives 0 to 3, and a second one widens this to -3 to 3,
    // the same distance on both sides of zero.
    void difficultyLimitsOfADocumentWithoutWords()
    {
        GMData *document = GMData::insertNewObjectInContext(m_context);
        document->addDefaultDataWithSamplePage(false);
        save();
        document->calculateDifficultyLimits();
        // The result is published from the event loop, so it has to be waited for. The wait is on
        // the limit that changes: here the maximum, but in the second round the minimum, because
        // the maximum already is 3 and waiting for it would end at once.
        QTRY_COMPARE(document->maxDifficulty(), 3.0f);
        QCOMPARE(document->minDifficulty(), 0.0f);
        document->calculateDifficultyLimits();
        QTRY_COMPARE(document->minDifficulty(), -3.0f);
        QCOMPARE(document->maxDifficulty(), 3.0f);
        // The limits can be read by key like stored values, but setting them does not count as a
        // change to save.
        QVERIFY(!m_context->hasChanges());
        QCOMPARE(document->value(QStringLiteral("minDifficulty")), QVariant(-3.0f));
    }

    // A word that an older version stored with an infinite difficulty scales no other word.
    void difficultyLimitsLeaveOutNonFiniteWords()
    {
        GMPage *page = nullptr;
        GMData *document = documentWithPage(&page);
        GMWord *low = addWord(page, -5);
        GMWord *high = addWord(page, 7);
        const GMWord *saved = addWord(page, 0);
        save();
        // The row numbers are read after the save, when the words are in the store, and kept
        // because the word pointers do not outlive the reopening.
        const GMManagedObjectID endlessID = saved->objectID();
        const GMManagedObjectID lowID = low->objectID();
        const GMManagedObjectID highID = high->objectID();
        {
            // Today's setters refuse infinity, so the older file is written by hand.
            GMSQLiteDatabase db;
            QVERIFY(db.open(
                m_context->persistentStoreCoordinator()->persistentStores().first()->URL().toLocalFile(),
                GMSQLiteDatabase::OpenMode::ReadWrite));
            // The number is beyond the range of a double, and SQLite reads it as minus infinity.
            // The block ends before the library is reopened, so this second connection is gone by
            // then.
            QVERIFY(db.execute(QStringLiteral("UPDATE Word SET persistentDifficulty = -9e999 WHERE Z_PK = %1")
                                   .arg(endlessID.row())));
        }
        document = reopenLibrary();
        QVERIFY(document);
        // The reopened library names its rows by the same numbers.
        QHash<qint64, GMWord *> byRow;
        // The fetch may fail and then gives an empty list. The lookups below return null in that
        // case, which the QVERIFY after them catches.
        for (GMWord *word : GMWord::allObjectsInContext(m_context).value_or(QList<GMWord *>()))
            byRow.insert(word->objectID().row(), word);
        low = byRow.value(lowID.row());
        high = byRow.value(highID.row());
        GMWord *endless = byRow.value(endlessID.row());
        QVERIFY(low && high && endless);
        endless->calculateDifficulty();
        // Confirms that the infinite value really came through the reopening. Without it the test
        // could pass on an ordinary word.
        QVERIFY(std::isinf(endless->difficulty()));
        document->calculateDifficultyLimits();
        // The limits come from -5 and 7 alone. With minus infinity as the minimum, the scaling
        // below could not give 0 for the low word and 1 for the high one.
        QTRY_COMPARE(document->maxDifficulty(), 7.0f);
        QCOMPARE(document->minDifficulty(), -5.0f);
        QCOMPARE(document->difficultyOfWord(low), 0.0f);
        QCOMPARE(document->difficultyOfWord(high), 1.0f);
        // The quicker path for changed words must pass over the infinite one as well; 7 is already
        // the maximum, so nothing moves.
        document->calculateDifficultyLimitsWithChangedWords({endless, high});
        QCOMPARE(document->minDifficulty(), -5.0f);
        QCOMPARE(document->maxDifficulty(), 7.0f);
        // An infinite difficulty must still lead to a usable review date.
        QVERIFY(endless->nextReview().isValid());
    }

    void difficultyLimitsFromStoredDifficulties()
    {
        GMPage *page = nullptr;
        GMData *document = documentWithPage(&page);
        GMWord *low = addWord(page, -5);
        GMWord *high = addWord(page, 7);
        addWord(page, 7);
        addWord(page, 1);
        GMPage *otherPage = nullptr;
        documentWithPage(&otherPage);
        // Far outside the first document's range, so it would show in the maximum if words of
        // other documents were taken in.
        addWord(otherPage, 100);
        save();
        document->calculateDifficultyLimits();
        QTRY_COMPARE(document->maxDifficulty(), 7.0f);
        QCOMPARE(document->minDifficulty(), -5.0f);
        // The scale is (difficulty - minimum) / (maximum - minimum): with limits -5 and 7 the low
        // word gives 0 / 12 = 0 and the high one 12 / 12 = 1.
        QCOMPARE(document->difficultyOfWord(low), 0.0f);
        QCOMPARE(document->difficultyOfWord(high), 1.0f);

        document->calculateDifficultyLimits();
        // The second calculation evens the range out to the larger side, from -5 and 7 to -7 and
        // 7. The low word then lies at (-5 + 7) / 14 = 1/7.
        QTRY_COMPARE(document->minDifficulty(), -7.0f);
        QCOMPARE(document->maxDifficulty(), 7.0f);
        QCOMPARE(document->difficultyOfWord(low), 1.0f / 7.0f);
        QVERIFY(!m_context->hasChanges());

        // Words beyond the limits scale beyond 0 and 1; a changed word inside leaves them.
        GMWord *beyond = addWord(page, 14);
        // (14 + 7) / 14 = 1.5: the result is not cut off at 1, so callers have to expect values
        // outside 0 to 1 until the limits are updated.
        QCOMPARE(document->difficultyOfWord(beyond), 1.5f);
        // Looks at the words it is given, not at the whole document: the word with 14 is already
        // on the page but not in the list, so the maximum stays 7.
        document->calculateDifficultyLimitsWithChangedWords({low, high});
        QCOMPARE(document->minDifficulty(), -7.0f);
        QCOMPARE(document->maxDifficulty(), 7.0f);
        low->setPersistentDifficulty(-9);
        low->calculateDifficulty();
        // Widens both ends in one call, to -9 and 14, and does not even them out. The new limits
        // hold as soon as the call returns, so no waiting is needed.
        document->calculateDifficultyLimitsWithChangedWords({low, beyond});
        QCOMPARE(document->minDifficulty(), -9.0f);
        QCOMPARE(document->maxDifficulty(), 14.0f);
    }

    void limitsAndLanguageObjectsAreAnnounced()
    {
        GMPage *page = nullptr;
        GMData *document = documentWithPage(&page);
        GMWord *word = addWord(page, 8);
        save();
        // Declared before the observations, so it is destroyed after them; their callbacks write
        // to it through a reference.
        QStringList heard;
        const auto listen = [&](const QString &key) {
            // The callback hears of each change twice, before it ("will") and after it ("did"). It
            // keeps its own copy of the key, because the parameter is gone once this helper
            // returns.
            return GMObserveKey(
                document, key,
                [&heard, key](KZManagedObject *, const QString &, bool prior) {
                    heard.append((prior ? QStringLiteral("will ") : QStringLiteral("did ")) + key);
                },
                true);
        };
        const GMKeyValueObservation min = listen(QStringLiteral("minDifficulty"));
        const GMKeyValueObservation max = listen(QStringLiteral("maxDifficulty"));
        const GMKeyValueObservation source = listen(QStringLiteral("sourceLanguageObject"));
        document->calculateDifficultyLimits();
        // Nothing may be announced during the call itself, since the result is published later.
        QVERIFY(heard.isEmpty());
        // Both limits are announced before either is reported as done, so the two change as a pair
        // and not one after the other.
        QTRY_COMPARE(heard, QStringList({"will minDifficulty", "will maxDifficulty", "did minDifficulty",
                                         "did maxDifficulty"}));
        QCOMPARE(document->maxDifficulty(), 8.0f);
        heard.clear();
        document->setMinDifficulty(-1);
        word->setPersistentDifficulty(9);
        word->calculateDifficulty();
        document->calculateDifficultyLimitsWithChangedWords({word});
        // The first two entries come from setMinDifficulty(). The rest come from the changed word:
        // its 9 raises the maximum from 8, and both limits are announced all the same.
        QCOMPARE(heard, QStringList({"will minDifficulty", "did minDifficulty", "will minDifficulty",
                                     "will maxDifficulty", "did minDifficulty", "did maxDifficulty"}));
        QCOMPARE(document->maxDifficulty(), 9.0f);
        heard.clear();
        // Clears the pending change to the word, so that the next check can show that setting a
        // limit leaves nothing to save.
        save();
        document->setMaxDifficulty(20);
        QVERIFY(!m_context->hasChanges());
        document->setSourceLanguage(QStringLiteral("Deutsch"));
        // Setting the language's name also announces sourceLanguageObject, which is looked up by
        // that name, so its observers know to ask again.
        QCOMPARE(heard, QStringList({"will maxDifficulty", "did maxDifficulty", "will sourceLanguageObject",
                                     "did sourceLanguageObject"}));
    }

    void difficultyLimitsOfAnUnsavedDocumentAndOneThatWentAway()
    {
        GMPage *page = nullptr;
        GMData *document = documentWithPage(&page);
        addWord(page, -2);
        addWord(page, 4.5);
        // Neither the document nor its words were saved, so the limits have to come from the
        // objects in the context.
        document->calculateDifficultyLimits();
        QTRY_COMPARE(document->maxDifficulty(), 4.5f);
        QCOMPARE(document->minDifficulty(), -2.0f);
        // Published after the document is gone: nothing happens.
        document->calculateDifficultyLimits();
        // Drops the document while its result is still on the way. The pointer must not be used
        // after this line.
        m_context->reset();
        // Lets the event loop run, so that the late result is delivered here and not in some later
        // test.
        QTest::qWait(20);
        // Without context nothing happens.
        auto loose = GMData::temporaryObjectInContext(m_context);
        loose->setMaxDifficulty(2);
        loose->calculateDifficultyLimits();
        QTest::qWait(20);
        // The 2 set by hand is still there, so no calculation has replaced it.
        QCOMPARE(loose->maxDifficulty(), 2.0f);
        QCOMPARE(loose->minDifficulty(), 0.0f);
    }

    // Damages the outline on purpose: the root and the page lose their document, and the page gets
    // a wrong path and level. fixHierarchyPaths() has to work them all out again from the tree.
    void fixHierarchyPathsRepairsTheOutline()
    {
        GMData *document = GMData::insertNewObjectInContext(m_context);
        document->addDefaultData();
        GMChapter *root = document->rootChapter();
        root->setDocument(nullptr);
        GMPage *page = root->firstPage();
        page->setValue(QStringLiteral("9.9"), QStringLiteral("hierarchyPath"));
        page->setValue(qlonglong(5), QStringLiteral("hierarchyLevel"));
        page->setDocument(nullptr);
        // Saves the damage and reads it back, so that the repair starts from what a faulty library
        // would hold.
        document = reopenLibrary();
        document->fixHierarchyPaths();
        QCOMPARE(document->rootChapter()->document(), document);
        // The page line has no "(other document)" at its end, so the page's link to the document
        // is repaired too.
        QCOMPARE(dump(document), QStringLiteral("root 0 L0\n"
                                                "0.01 L1 #1 New Page selected\n"
                                                "  1 Example Source / Example Target"));
        save();
        document->fixHierarchyPaths();
        // On an outline that is in order the repair writes nothing, so it can be run again without
        // making the document look changed.
        QVERIFY(!m_context->hasChanges());
    }

    void libraryLookupsAndOrder()
    {
        GMData *first = GMData::insertNewObjectInContext(m_context);
        first->setTitle(QStringLiteral("Alpha"));
        first->setFileName(QStringLiteral("alpha.lernix"));
        first->setUrl(QStringLiteral("http://example.org/alpha"));
        GMData *second = GMData::insertNewObjectInContext(m_context);
        second->setTitle(QStringLiteral("Beta"));
        QCOMPARE(first->compare(second), -1);
        QCOMPARE(second->compare(first), 1);
        QCOMPARE(first->compare(first), 0);
        // Anything that is not a document, null included, compares as equal and does not fail.
        QCOMPARE(first->compare(GMPage::insertNewObjectInContext(m_context)), 0);
        QCOMPARE(first->compare(nullptr), 0);
        // Holds before the save already: what counts is the store the document belongs to, not
        // whether it has been written.
        QVERIFY(first->isInLibrary());
        save();
        QCOMPARE(GMData::documentWithFileName(QStringLiteral("alpha.lernix"), m_context), first);
        QCOMPARE(GMData::documentWithURL(QStringLiteral("http://example.org/alpha"), m_context), first);
        QVERIFY(!GMData::documentWithFileName(QStringLiteral("beta.lernix"), m_context));
        // The quote and the SQL words are matched as plain text, so this finds no document instead
        // of all of them.
        QVERIFY(!GMData::documentWithURL(QStringLiteral("' OR 1=1 --"), m_context));
        QVERIFY(!GMData::documentWithURL(QStringLiteral("x"), nullptr));

        // A document on an older file format's store is not in the library.
        ModelStack memory;
        GMData *file = GMData::insertNewObjectInContext(memory.ctx());
        QVERIFY(!file->isInLibrary());
        // A temporary object does not count as part of the library, even though it was made with
        // the library's context.
        QVERIFY(!GMData::temporaryObjectInContext(m_context)->isInLibrary());
    }

    // Label 0 is "None" with or without a list. Others count from 1: label 2 has an entry but no
    // title and falls back to its number, label 9 goes past the three entries and takes the last,
    // and without a list the number is used at once.
    void labelTitles_data()
    {
        QTest::addColumn<bool>("withLabels");
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << true << 0 << "None";
        QTest::newRow("titled") << true << 1 << "Important";
        QTest::newRow("untitled entry") << true << 2 << "Label 2";
        QTest::newRow("beyond the list takes the last") << true << 9 << "Later";
        QTest::newRow("no list") << false << 3 << "Label 3";
        QTest::newRow("no list, none") << false << 0 << "None";
    }
    void labelTitles()
    {
        QFETCH(bool, withLabels);
        QFETCH(int, label);
        QFETCH(QString, title);
        GMData *document = GMData::insertNewObjectInContext(m_context);
        GMSettings *settings = GMSettings::insertNewObjectInContext(m_context);
        // The settings are new and empty, so in the rows without labels the document has settings
        // but no "Labels" entry.
        document->setSettings(settings);
        if (withLabels)
            settings->setObjectForKey(labelList(), QStringLiteral("Labels"));
        QCOMPARE(document->stringForLabel(label), title);
    }

    void labelImages()
    {
        GMData *document = GMData::insertNewObjectInContext(m_context);
        // Without settings there are no colours to draw from, and the image is null.
        QVERIFY(document->imageForLabel(1).isNull());
        GMSettings *settings = GMSettings::insertNewObjectInContext(m_context);
        document->setSettings(settings);
        settings->setObjectForKey(labelList(), QStringLiteral("Labels"));
        const QImage red = document->imageForLabel(1);
        QCOMPARE(red.size(), QSize(16, 12));
        // Outside the inset swatch nothing is drawn but the shadow's edge.
        QCOMPARE(qAlpha(red.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(red.pixel(15, 6)), 0);
        // Inside: red growing lighter towards the top.
        const QColor bottom = red.pixelColor(8, 8);
        // Image rows count downwards, so y = 3 lies above y = 8. More green at the same strong red
        // means a lighter red. The limits are loose because the gradient decides the exact values.
        const QColor top = red.pixelColor(8, 3);
        QCOMPARE(bottom.alpha(), 255);
        QVERIFY(bottom.red() > 200 && bottom.green() < 100 && bottom.blue() < 100);
        QVERIFY(top.red() > 200 && top.green() > bottom.green());
        const QImage blue = document->imageForLabel(2);
        QVERIFY(blue.pixelColor(8, 8).blue() > 200 && blue.pixelColor(8, 8).red() < 100);
        // Asking for another label in between must not alter the first one; images are compared by
        // content here.
        QCOMPARE(document->imageForLabel(1), red);
        // A changed colour draws a new image.
        QVariantList labels = labelList();
        // toMap() returns a copy, so the changed entry has to be put back into the list before the
        // list is stored.
        QVariantMap first = labels.first().toMap();
        first.insert(QStringLiteral("ColorData"), QVariantList{0.0, 1.0, 0.0, 1.0});
        labels[0] = first;
        settings->setObjectForKey(labels, QStringLiteral("Labels"));
        // The document is not told of the change, so imageForLabel() itself has to notice the new
        // colour and must not return the red image again.
        QVERIFY(document->imageForLabel(1).pixelColor(8, 8).green() > 200);
        // Label 0 is white.
        QCOMPARE(document->imageForLabel(0).pixelColor(8, 8), QColor(Qt::white));
    }
};

// The class is defined in a .cpp file, so the moc output has to be included after it; without that
// the meta-object code, and with it the list of test slots, would be missing at link time.
GM_TEST_MAIN(TestGMData)
#include "TestGMData.moc"
