/*
 * Builds a document in memory, exports it as a package folder or a zip file, and reads the result
 * back. SmallDocument supplies the document, and LernixExportOperation writes it, either through
 * the static exportDocument or as an operation with handlers. The outcome is checked in three
 * ways: GMReadZipArchive lists the zip, unarchivedSettings decodes the settings files, and
 * PackageStack opens the package as a store that can be changed and saved again. Most tests write
 * into one shared temporary folder, so they use names of their own there.
 */
#include "GMTestMain.h"
#include "LernixTestSupport.h"
#include "interchange/GMZipArchive.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "interchange/lrnx/LernixPackage.h"

#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"

#include <QTemporaryDir>
#include <atomic>

namespace {

// A small document: one page of words with the given media, languages and no presets.
struct SmallDocument
{
    ModelStack stack;
    // Both pointers refer to objects inserted into the context of stack. SmallDocument does not
    // delete them itself.
    GMData *document = nullptr;
    GMPage *page = nullptr;

    explicit SmallDocument(const QString &title = QStringLiteral("Verbs"))
    {
        document = GMData::insertNewObjectInContext(stack.ctx());
        document->setTitle(title);
        document->setSourceLanguage(QStringLiteral("English"));
        // A language the catalogue does not know: it has no code.
        document->setTargetLanguage(QStringLiteral("Elbisch"));
        // Only the source language gets a code. The settings test relies on this: it expects "en"
        // for the first language and no code entry for the second.
        document->sourceLanguageObject()->setValue(QStringLiteral("en"), QStringLiteral("languageCode"));
        GMChapter *root = GMChapter::insertNewObjectInContext(stack.ctx());
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(document);
        // The root chapter and the document are linked in both directions: the chapter names its
        // document and the document names its root.
        document->setRootChapter(root);
        page = GMPage::insertNewObjectInContext(stack.ctx());
        page->setTitle(QStringLiteral("p"));
        page->setNumber(1);
        // The page hangs below the root chapter and also names the document directly. The store
        // test further down links its new page in the same two ways.
        page->setParent(root);
        page->setDocument(document);
    }
    GMWord *addWord(const QString &source, const QString &target)
    {
        GMWord *word = GMWord::insertNewObjectInContext(stack.ctx());
        word->setSourceWord(source);
        word->setTargetWord(target);
        // The number is taken from the words already on the page, before this word joins it.
        word->setNumber(page->words().size());
        word->setPage(page);
        return word;
    }
    // Adds the image to the context without saving. Tests that want it saved call save() on the
    // context afterwards.
    GMImageFile *addImage(GMWord *word)
    {
        GMImageFile *image = GMImageFile::insertNewObjectInContext(stack.ctx());
        image->setData(QByteArrayLiteral("image bytes"));
        word->setImageFile(image);
        return image;
    }
};

QString mediaNames(const QString &package)
{
    // The names are joined by one blank each. A missing or empty Media folder gives an empty
    // string, not an error.
    return QDir(package + QStringLiteral("/Media")).entryList(QDir::Files).join(u' ');
}

} // namespace

class TestLernixExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The folder is shared by the tests of this class and keeps their output until the test object
    // is gone.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Has to stay the first test that writes to m_dir: it ends by checking that Verbs.zip is the
    // sole item there, and Qt Test runs the slots in the order of their declaration.
    void theZipFormHoldsThePackageUnderItsTitle()
    {
        SmallDocument small;
        small.addImage(small.addWord(QStringLiteral("go"), QStringLiteral("gehen")));
        QVERIFY(small.stack.ctx()->save());
        const QString destination = path(QStringLiteral("Verbs.zip"));
        GMError error;
        // The fourth argument before the error chooses the form: true writes one zip file, false a
        // package folder.
        QVERIFY2(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(destination), true,
                                                       &error),
                 qPrintable(error.description()));
        const auto entries = GMReadZipArchive(destination, &error);
        QVERIFY2(entries, qPrintable(error.description()));
        QStringList names;
        for (const GMZipEntry &entry : *entries)
            names.append(entry.name);
        // The three fixed files come first and in this order; media follow them.
        QCOMPARE(names.mid(0, 3),
                 (QStringList{QStringLiteral("Verbs.lrnx/Data"), QStringLiteral("Verbs.lrnx/Settings"),
                              QStringLiteral("Verbs.lrnx/PublicSettings")}));
        // Three files and one image make four entries, so the Media folder has no entry of its
        // own.
        QCOMPARE(names.size(), 4);
        // Just the start of the media file's name is checked; the rest of it is left open.
        QVERIFY2(names.at(3).startsWith(QStringLiteral("Verbs.lrnx/Media/imageFile_p")),
                 qPrintable(names.at(3)));
        QCOMPARE(entries->at(3).bytes, QByteArrayLiteral("image bytes"));
        QVERIFY(QFileInfo(destination).isFile());
        // Nothing else is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Verbs.zip")});
    }

    void theZipReaderRefusesNamesThatLeadOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << QStringLiteral("Verbs.lrnx/Media/imageFile_p1") << true;
        QTest::newRow("dot dot") << QStringLiteral("../evil") << false;
        QTest::newRow("dot dot inside") << QStringLiteral("Verbs.lrnx/../../evil") << false;
        QTest::newRow("absolute") << QStringLiteral("/tmp/evil") << false;
        QTest::newRow("backslash") << QStringLiteral("Verbs.lrnx\\..\\evil") << false;
    }
    void theZipReaderRefusesNamesThatLeadOut()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // Every table row writes names.zip again over the one before.
        const QString archive = path(QStringLiteral("names.zip"));
        GMZipArchiveWriter writer;
        QVERIFY(writer.open(archive));
        // A good entry stands before the one in question, so a refusal must cover the whole
        // archive and not merely skip one entry.
        QVERIFY(writer.addEntry(QStringLiteral("Verbs.lrnx/Data"), QByteArrayLiteral("data")));
        QVERIFY(writer.addEntry(name, QByteArrayLiteral("bytes")));
        QVERIFY(writer.close());
        GMError error;
        const auto entries = GMReadZipArchive(archive, &error);
        // The writer took the name without complaint above; it is the reader that decides.
        QCOMPARE(bool(entries), accepted);
        // On refusal the message has to contain the offending name, so the user can tell which
        // entry is to blame.
        if (accepted)
            QCOMPARE(entries->at(1).bytes, QByteArrayLiteral("bytes"));
        else
            QVERIFY2(error.localizedDescription().contains(name), qPrintable(error.localizedDescription()));
        // A small archive may not claim more than the caps allow.
        GMZipReadLimits limits;
        // The plain row holds 4 bytes of "data" and 5 of "bytes". Each fits below 6 but their sum
        // of 9 does not, so the sizes have to be added up over all entries.
        limits.maximumTotalBytes = 6;
        QVERIFY(!GMReadZipArchive(archive, nullptr, limits));
    }

    void aTitleNeverLeadsOutOfTheArchivesTopFolder_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        // Each slash becomes a hyphen. The dots may stay, because "..-..-etc-x.lrnx" is a single
        // folder name that leads nowhere.
        QTest::newRow("slashes") << QStringLiteral("../../etc/x") << QStringLiteral("..-..-etc-x.lrnx");
        // A title made of dots alone gets the same replacement name as an empty one.
        QTest::newRow("dots") << QStringLiteral("..") << QStringLiteral("Unnamed.lrnx");
        QTest::newRow("empty") << QString() << QStringLiteral("Unnamed.lrnx");
        QTest::newRow("non-Latin") << QStringLiteral("Глаголы 動詞") << QStringLiteral("Глаголы 動詞.lrnx");
    }
    void aTitleNeverLeadsOutOfTheArchivesTopFolder()
    {
        QFETCH(QString, title);
        QFETCH(QString, folder);
        SmallDocument small(title);
        small.addWord(QStringLiteral("a"), QStringLiteral("b"));
        const QString destination = path(QStringLiteral("titled.zip"));
        // The context was not saved before this call, so the export also has to work on a document
        // with unsaved objects.
        QVERIFY(
            LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(destination), true));
        const auto entries = GMReadZipArchive(destination);
        QVERIFY(entries);
        // The deepest entry is folder/Media/file, with two slashes. A slash surviving from the
        // title would add another or change the first part of the name.
        for (const GMZipEntry &entry : *entries)
            QVERIFY2(entry.name.startsWith(folder + u'/') && entry.name.count(u'/') <= 2,
                     qPrintable(entry.name));
    }

    void theSettingsCarryWhatTheExportAdds()
    {
        SmallDocument small;
        small.addWord(QStringLiteral("go"), QStringLiteral("gehen"));
        GMSettings *settings = GMSettings::insertNewObjectInContext(small.stack.ctx());
        small.document->setSettings(settings);
        // timer is one of the older format's keys and fontName is not. Setting both shows the
        // difference between Parameters and Preferences below.
        settings->setObjectForKey(qlonglong(30), QStringLiteral("timer"));
        settings->setObjectForKey(QStringLiteral("Helvetica"), QStringLiteral("fontName"));
        QVERIFY(small.stack.ctx()->save());
        const QString package = path(QStringLiteral("settings.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(package), false));
        const QVariantMap saved = unarchivedSettings(fileBytes(package + QStringLiteral("/Settings")));
        const QVariantMap published =
            unarchivedSettings(fileBytes(package + QStringLiteral("/PublicSettings")));
        // No presets: the not-found index and an empty list.
        const QVariantMap presets = saved.value(QStringLiteral("PresetSettings")).toMap();
        // With no current preset the index is kLernixNotFound, not 0, which would point at a first
        // preset.
        QCOMPARE(presets.value(QStringLiteral("IndexOfCurrentPresets")).toLongLong(), kLernixNotFound);
        QCOMPARE(presets.value(QStringLiteral("Presets")).toList(), QVariantList());
        // Parameters: only the older format's keys; preferences: every setting.
        for (const QVariantMap &settingsFile : {saved, published}) {
            // The whole map is compared, so fontName slipping into Parameters would fail here.
            QCOMPARE(settingsFile.value(QStringLiteral("Parameters")).toMap(),
                     (QVariantMap{{QStringLiteral("timer"), qlonglong(30)}}));
            QCOMPARE(settingsFile.value(QStringLiteral("Preferences"))
                         .toMap()
                         .value(QStringLiteral("fontName"))
                         .toString(),
                     QStringLiteral("Helvetica"));
            // Author and Comments were not set, yet both keys must be present with empty strings.
            QCOMPARE(settingsFile.value(QStringLiteral("SubmissionInfo")).toMap(),
                     (QVariantMap{{QStringLiteral("Title"), QStringLiteral("Verbs")},
                                  {QStringLiteral("Author"), QString(QLatin1String(""))},
                                  {QStringLiteral("Comments"), QString(QLatin1String(""))}}));
        }
        // A language without a code is written without "LanguageCode".
        const QVariantList languages = saved.value(QStringLiteral("UsedLanguageSettings")).toList();
        // The source language is expected first and the target language second.
        QCOMPARE(languages.size(), 2);
        QCOMPARE(languages.at(0).toMap().value(QStringLiteral("LanguageCode")).toString(),
                 QStringLiteral("en"));
        QCOMPARE(languages.at(1).toMap().value(QStringLiteral("Name")).toString(), QStringLiteral("Elbisch"));
        QVERIFY(!languages.at(1).toMap().contains(QStringLiteral("LanguageCode")));
        // The same list is stored under UsedLanguageSettings in Settings and under Languages in
        // PublicSettings.
        QCOMPARE(published.value(QStringLiteral("Languages")).toList(), languages);
    }

    // "Parameters" holds the settings under the older format's own keys only: the preset's
    // keys without the six added since, in the preset's order.
    void theParametersHoldOnlyTheOlderKeys()
    {
        SmallDocument small;
        GMSettings *settings = GMSettings::insertNewObjectInContext(small.stack.ctx());
        small.document->setSettings(settings);
        // Each value contains its own key, for example "timer set", so a value stored under the
        // wrong key would be noticed. The keys that are not among the older ones are set as well
        // and must be missing from Parameters.
        for (const QString &key : GMPreset::parameterKeys())
            settings->setObjectForKey(key + QStringLiteral(" set"), key);
        QVERIFY(small.stack.ctx()->save());
        const QString package = path(QStringLiteral("parameters.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(package), false));
        // Spelled out instead of computed from the preset's keys, so a change to those keys cannot
        // silently change what is expected here.
        const QStringList older = {"numberOfRetries",
                                   "testDirection",
                                   "testDirectionProbability",
                                   "testKind",
                                   "testMarked",
                                   "testWordsToReview",
                                   "labelsToTest",
                                   "lateComments",
                                   "testMCQ",
                                   "testMCQNumber",
                                   "delayedMCQ",
                                   "testDifficulty",
                                   "showBacktranslation",
                                   "displayLabels",
                                   "colorWindowWithLabel",
                                   "displayLabelText",
                                   "autoPlayMedia",
                                   "imageMCQ",
                                   "mediaHideQuestion",
                                   "initialSlideshow",
                                   "timer",
                                   "timerDuration",
                                   "useSpeechSynthesizer",
                                   "voiceIdentifier",
                                   "testOldWords",
                                   "testOldNumber",
                                   "testOldUnit",
                                   "testLimit",
                                   "testLimitNumber",
                                   "testLimitWhat",
                                   "dontShuffleWords"};
        QVariantMap expected;
        for (const QString &key : older)
            expected.insert(key, key + QStringLiteral(" set"));
        // This comparison checks the order of the keys. The maps below cannot do so, since a
        // QVariantMap sorts its keys.
        QCOMPARE(LernixAtomicStore::parameterKeys(), older);
        for (const QString &file : {QStringLiteral("/Settings"), QStringLiteral("/PublicSettings")})
            QCOMPARE(
                unarchivedSettings(fileBytes(package + file)).value(QStringLiteral("Parameters")).toMap(),
                expected);
    }

    // A language's seven keys are written and read back through the same table.
    void aLanguageDictionaryRoundTrips()
    {
        SmallDocument small;
        GMLanguage *english = small.document->sourceLanguageObject();
        english->setValue(true, QStringLiteral("caseSensitive"));
        // One value is false on purpose, so a writer that leaves out false values would be caught
        // by the list of keys below.
        english->setValue(false, QStringLiteral("punctuationSensitive"));
        english->setValue(true, QStringLiteral("spaceSensitive"));
        english->setValue(true, QStringLiteral("accentSensitive"));
        english->setValue(QStringLiteral("the, a"), QStringLiteral("facultativeDeterminents"));
        QVERIFY(small.stack.ctx()->save());
        const QString package = path(QStringLiteral("languages.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(package), false));
        // Index 0 is the source language. value() gives an empty map when the list is too short,
        // and the comparison of keys then fails without an index out of range.
        const QVariantMap written = unarchivedSettings(fileBytes(package + QStringLiteral("/Settings")))
                                        .value(QStringLiteral("UsedLanguageSettings"))
                                        .toList()
                                        .value(0)
                                        .toMap();
        // keys() returns the names in sorted order, so the expected list has to be alphabetical.
        QCOMPARE(written.keys(),
                 (QStringList{"AccentSensitive", "CaseSensitive", "FacultativeDeterminents", "LanguageCode",
                              "Name", "PunctuationSensitive", "SpaceSensitive"}));
        QCOMPARE(written.value(QStringLiteral("FacultativeDeterminents")).toString(),
                 QStringLiteral("the, a"));
        PackageStack opened(package);
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        // The cast is unchecked and relies on the package having been opened by a
        // LernixAtomicStore.
        auto *store = static_cast<LernixAtomicStore *>(opened.store);
        // The expected side is an optional too, so a language the store does not find fails the
        // comparison instead of being dereferenced.
        QCOMPARE(store->dictionaryForLanguage(QStringLiteral("English")),
                 std::optional<QVariantMap>(written));
    }

    void onlyWordsWithTextBringTheirMedia()
    {
        SmallDocument small;
        // One side with text is enough for a word to bring its image. The next word has neither
        // side, so its image must be left out.
        small.addImage(small.addWord(QStringLiteral("with"), QString()));
        small.addImage(small.addWord(QString(), QString()));
        QVERIFY(small.stack.ctx()->save());
        const QString package = path(QStringLiteral("media.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(package), false));
        // Without SkipEmptyParts an empty string would split into a list with one empty name, and
        // the count of 1 below would pass with no media at all.
        const QStringList names = mediaNames(package).split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(names.size(), 1);
        QVERIFY(names.first().startsWith(QStringLiteral("imageFile_")));
    }

    void anExportReplacesWhatIsAtTheDestination_data()
    {
        QTest::addColumn<bool>("existingIsFolder");
        QTest::addColumn<bool>("zip");
        QTest::newRow("folder over folder") << true << false;
        QTest::newRow("folder over file") << false << false;
        QTest::newRow("zip over folder") << true << true;
        QTest::newRow("zip over file") << false << true;
    }
    void anExportReplacesWhatIsAtTheDestination()
    {
        QFETCH(bool, existingIsFolder);
        QFETCH(bool, zip);
        // A folder of its own, so the final check can list everything in it.
        QTemporaryDir dir;
        // The name ends in .lrnx for the zip form too, so the form follows from the flag and not
        // from the name.
        const QString destination = dir.filePath(QStringLiteral("target.lrnx"));
        // An existing folder contains a nested old file, so replacing it means removing a tree
        // that is not empty.
        if (existingIsFolder)
            writeBytes(destination + QStringLiteral("/old/file"), QByteArrayLiteral("old"));
        else
            writeBytes(destination, QByteArrayLiteral("old"));
        SmallDocument small;
        small.addWord(QStringLiteral("a"), QStringLiteral("b"));
        GMError error;
        QVERIFY2(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(destination), zip,
                                                       &error),
                 qPrintable(error.description()));
        QCOMPARE(QFileInfo(destination).isDir(), !zip);
        // The list is complete and sorted by name: the old folder must be gone, and Media is there
        // although no word has an image.
        if (!zip)
            QCOMPARE(QDir(destination).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     (QStringList{QStringLiteral("Data"), QStringLiteral("Media"),
                                  QStringLiteral("PublicSettings"), QStringLiteral("Settings")}));
        // Hidden items are listed too, so a temporary or backup copy left beside the target would
        // be found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("target.lrnx")});
    }

    void writeErrorsAreReported_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::newRow("folder") << false;
        QTest::newRow("zip") << true;
    }
    void writeErrorsAreReported()
    {
        QFETCH(bool, zip);
        SmallDocument small;
        small.addWord(QStringLiteral("a"), QStringLiteral("b"));
        // A destination whose folder is a file: nothing can be written there.
        writeBytes(path(QStringLiteral("plain-file")), QByteArrayLiteral("x"));
        GMError error;
        QVERIFY(!LernixExportOperation::exportDocument(
            small.document, QUrl::fromLocalFile(path(QStringLiteral("plain-file/out.lrnx"))), zip, &error));
        QVERIFY(error.isValid());
        QVERIFY(!error.localizedDescription().isEmpty());
        // The file that stood in the way of the folder must keep its content after the failed
        // export.
        QCOMPARE(fileBytes(path(QStringLiteral("plain-file"))), QByteArrayLiteral("x"));
    }

    void theOperationReportsOnceAndCanBeStopped()
    {
        SmallDocument small;
        small.addImage(small.addWord(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(small.stack.ctx()->save());
        auto operation = std::make_shared<LernixExportOperation>();
        operation->setGmData(small.document);
        operation->setDestinationURL(QUrl::fromLocalFile(path(QStringLiteral("operation.lrnx"))));
        QList<bool> results;
        // Every call appends to the list, so a handler called twice would show as an extra
        // element.
        operation->setFinishedHandler([&](bool success, const GMError &) { results.append(success); });
        operation->start();
        // start() does the work on the calling thread, and the handler has already run when it
        // returns.
        QCOMPARE(results, QList<bool>{true});
        QCOMPARE(mediaNames(path(QStringLiteral("operation.lrnx"))).count(QStringLiteral("imageFile_")), 1);

        auto stopped = std::make_shared<LernixExportOperation>();
        stopped->setGmData(small.document);
        stopped->setDestinationURL(QUrl::fromLocalFile(path(QStringLiteral("stopped.lrnx"))));
        stopped->setZipFile(true);
        // The handler's result says whether to go on: it is true while done is below 2, so the
        // export stops once done reaches 2.
        stopped->setProgressHandler([](qint64 done, qint64) { return done < 2; });
        GMError reported;
        stopped->setFinishedHandler([&](bool success, const GMError &error) {
            results.append(success);
            reported = error;
        });
        stopped->start();
        // Stopping counts as a failure. The handler is called once with false and with a valid
        // error, and nothing remains at the destination.
        QCOMPARE(results, (QList<bool>{true, false}));
        QVERIFY(reported.isValid());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("stopped.lrnx"))));
    }

    void anExportOnAWorkerReadsTheDocumentOnItsThread()
    {
        SmallDocument small;
        small.addImage(small.addWord(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(small.stack.ctx()->save());
        GMOperationQueue queue;
        auto operation = std::make_shared<LernixExportOperation>();
        operation->setGmData(small.document);
        operation->setDestinationURL(QUrl::fromLocalFile(path(QStringLiteral("worker.lrnx"))));
        // The handler runs on another thread while this one keeps reading the values, hence the
        // atomics.
        std::atomic<int> finished = 0;
        // Starts as true, the value the test must not end with, so the later check passes only if
        // the handler has really set it.
        std::atomic<bool> onMainThread = true;
        operation->setFinishedHandler([&](bool success, const GMError &) {
            // Stored before finished, so when the wait below sees a finished value, this one is
            // already up to date.
            onMainThread = GMIsMainThread();
            finished = success ? 1 : -1;
        });
        queue.addOperation(operation);
        // The wait processes events between its checks instead of blocking, so work passed to the
        // main thread can still run. A failed export sets -1 and ends the wait as well.
        QTRY_VERIFY(finished != 0);
        QCOMPARE(int(finished), 1);
        QVERIFY(!onMainThread);
        QCOMPARE(mediaNames(path(QStringLiteral("worker.lrnx"))).count(QStringLiteral("imageFile_")), 1);
    }

    void recordsWrittenFromTheStoreAndFromADocumentDiffer()
    {
        // The export writes the presets' identifiers; the store's own saving does not, and
        // a chapter without an opened value is written as closed by the store.
        SmallDocument small;
        small.addWord(QStringLiteral("a"), QStringLiteral("b"));
        GMPreset *preset = GMPreset::insertNewObjectInContext(small.stack.ctx());
        preset->setPresetName(QStringLiteral("P"));
        // The identifier that the export is expected to write out as uniqueID.
        preset->setValue(QStringLiteral("PRESET-ID"), QStringLiteral("syncGlobalID"));
        preset->setDocument(small.document);
        QVERIFY(small.stack.ctx()->save());
        const QString package = path(QStringLiteral("ids.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(package), false));
        // Decodes the settings for a side effect: the handler for LernixPreset looks for uniqueID
        // and then passes the coder on to the normal decoding. Each preset overwrites the answer,
        // so it is meant for a document with one preset, as here.
        auto presetHasIdentifier = [](const QByteArray &settings) {
            bool found = false;
            GMKeyedUnarchiver coder(settings);
            coder.setClass(QStringLiteral("LernixPreset"), [&found](GMKeyedUnarchiver &c) {
                found = c.containsValue(QStringLiteral("uniqueID"));
                return LernixPreset::decode(c);
            });
            coder.setClass(QStringLiteral("LernixHistory"), &LernixHistory::decode);
            // The decoded object is not used; the call is there to make the handlers run.
            coder.decodeObject(QStringLiteral("root"));
            return found;
        };
        QVERIFY(presetHasIdentifier(fileBytes(package + QStringLiteral("/Settings"))));
        {
            // The block ends the first PackageStack before the files are read again and the
            // package is opened a second time.
            PackageStack opened(package);
            QVERIFY2(opened.store, qPrintable(opened.error.description()));
            // Gives the store a change to save. The title read back at the end shows that it
            // reached the package.
            opened.document()->setTitle(QStringLiteral("again"));
            QVERIFY(opened.context->save());
        }
        QVERIFY(!presetHasIdentifier(fileBytes(package + QStringLiteral("/Settings"))));
        PackageStack reopened(package);
        QCOMPARE(reopened.document()->title(), QStringLiteral("again"));
        // The preset itself must survive the store's saving, although its identifier is no longer
        // in the file.
        QCOMPARE(reopened.document()->orderedPresets().size(), 1);
    }

    void theStoreSavesNewObjectsAndAMissingLanguage()
    {
        SmallDocument small;
        small.addWord(QStringLiteral("a"), QStringLiteral("b"));
        // An empty name stands for no target language. It is cleared before the export, so the
        // store opens a package that already lacks it.
        small.document->setTargetLanguage(QString());
        QVERIFY(small.stack.ctx()->save());
        const QString package = path(QStringLiteral("grow.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(package), false));
        {
            PackageStack opened(package);
            QVERIFY2(opened.store, qPrintable(opened.error.description()));
            GMData *document = opened.document();
            // A new page with a new word and its image, saved together.
            GMPage *page = GMPage::insertNewObjectInContext(opened.context.get());
            page->setTitle(QStringLiteral("neu"));
            page->setNumber(2);
            // The new page is attached to the root chapter that the store read from the package,
            // so new and loaded objects are saved together.
            page->setParent(document->rootChapter());
            page->setDocument(document);
            GMWord *word = GMWord::insertNewObjectInContext(opened.context.get());
            word->setSourceWord(QStringLiteral("neu"));
            word->setPage(page);
            GMImageFile *image = GMImageFile::insertNewObjectInContext(opened.context.get());
            image->setData(QByteArrayLiteral("new image"));
            word->setImageFile(image);
            GMError error;
            QVERIFY2(opened.context->save(&error), qPrintable(error.description()));
        }
        const QVariantMap info = unarchivedSettings(fileBytes(package + QStringLiteral("/Settings")))
                                     .value(QStringLiteral("SubmissionInfo"))
                                     .toMap();
        // The store's own saving must leave out the Languages key of SubmissionInfo when a
        // language is missing.
        QVERIFY(!info.contains(QStringLiteral("Languages")));
        PackageStack reopened(package);
        QVERIFY2(reopened.store, qPrintable(reopened.error.description()));
        const QString dump = documentDump(reopened.document());
        // The word has to follow directly under its page, which shows that the links between the
        // new objects were stored and not just the objects.
        QVERIFY2(dump.contains(QStringLiteral("page neu selected=0\n      word neu |")), qPrintable(dump));
        // "new image" is 9 bytes long, so the image data came back in full length.
        QVERIFY2(dump.contains(QStringLiteral("/ 9 bytes")), qPrintable(dump));
        // Qt compares a null and an empty string as equal, so either form of a missing language
        // passes.
        QCOMPARE(reopened.document()->targetLanguage(), QString());
    }

    void savingWithoutADocumentFailsAndKeepsThePackage()
    {
        SmallDocument small;
        small.addWord(QStringLiteral("a"), QStringLiteral("b"));
        QVERIFY(small.stack.ctx()->save());
        const QString package = path(QStringLiteral("nodoc.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(small.document, QUrl::fromLocalFile(package), false));
        // Taken before the failing save, to be compared byte for byte at the end.
        const QByteArray data = fileBytes(package + QStringLiteral("/Data"));
        PackageStack opened(package);
        QVERIFY(opened.store);
        // With the document deleted the store has no object to start writing from, so the save
        // must report an error.
        opened.context->deleteObject(opened.document());
        GMError error;
        QVERIFY(!opened.context->save(&error));
        QCOMPARE(error.domain(), QStringLiteral("LernixAtomicStoreDomain"));
        QCOMPARE(error.code(), -1);
        QCOMPARE(error.localizedDescription(), QStringLiteral("Did not find a data node"));
        // The failure has to come before the Data file is replaced, or the user would lose the
        // last good state.
        QCOMPARE(fileBytes(package + QStringLiteral("/Data")), data);
    }
};

GM_TEST_MAIN(TestLernixExport)
#include "TestLernixExport.moc"
