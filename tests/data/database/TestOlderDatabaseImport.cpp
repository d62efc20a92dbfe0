/*
 * Builds a database in the older format from an SQL script, sends it through GMImportManager and
 * checks what the library then holds. writeOlderExport() lays out the export folder, import() runs
 * the manager and waits for its answer, and outline() turns the imported tree into lines that can
 * be compared in one go. Further tests give the manager a folder without a database, kinds of file
 * it refuses, a package and several zip archives. The conversion of stored values by their type
 * names is checked on its own, without a database.
 */
#include "DatabaseTestSupport.h"
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "database/GMImportGlosm2DatabaseOperation.h"
#include "database/GMImportManager.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/GMZipArchive.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"
#include "model/media/GMAudioFile.h"
#include "model/preset/GMPreset.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "store/GMManagedObjectContext.h"

#include <QDir>
#include <QTemporaryDir>

// An export of the older database (its tables as they were) comes into the library with its
// outline, words, media, settings, presets and history; the import manager takes each kind of
// file, zipped or not, to its import.

namespace {

// Holds one document whose rows are picked for their edge cases: a media name that climbs out of
// its folder, a Movie key, a setting of type NSData, repetition indexes with gaps and a preset
// parameter that is no attribute. The value columns are declared without a type, so SQLite keeps
// '2.5' as text and X'00' as a blob, and the type column has to tell how each is read. The presets
// stand in reverse of their orderIdx, and currentPresetId 11 points at the one inserted last.
const char *const kOlderDatabaseSchema = R"(
CREATE TABLE File (fileId INTEGER, fileName TEXT, url TEXT, source TEXT, target TEXT, date REAL, title TEXT,
                   author TEXT, comments TEXT, rating INTEGER, currentPresetId INTEGER);
CREATE TABLE Source (fileId INTEGER, sourceId INTEGER, parentId INTEGER, type TEXT, opened INTEGER,
                     selected TEXT, orderIdx INTEGER, title TEXT);
CREATE TABLE Word (parentId INTEGER, wordId INTEGER, number INTEGER, sourceWord TEXT, targetWord TEXT,
                   comment TEXT, right INTEGER, wrong INTEGER, difficulty REAL, mark INTEGER, label INTEGER,
                   isDouble INTEGER, indexInFile INTEGER, lastAnswered REAL);
CREATE TABLE Media (wordId INTEGER, key TEXT, fileName TEXT);
CREATE TABLE Setting (fileId INTEGER, name TEXT, value, type TEXT);
CREATE TABLE History (fileId INTEGER, historyId INTEGER, date REAL, mode INTEGER);
CREATE TABLE HistoryRepetitions (historyId INTEGER, count INTEGER, idx INTEGER);
CREATE TABLE Preset (fileId INTEGER, presetId INTEGER, name TEXT, orderIdx INTEGER);
CREATE TABLE PresetParameter (presetId INTEGER, name TEXT, value, type TEXT);
INSERT INTO File VALUES (1, 'Spanish.lrnx', 'http://example.org/s', 'English', 'Spanish', 1400000000, 'Spanish',
                         'Ana', 'Old notes', 4, 11);
-- The pages come before their chapter, and the root last: the outline is rebuilt whatever the order.
INSERT INTO Source VALUES (1, 3, 2, 'P', 0, 'Y', 2, 'Verbs');
INSERT INTO Source VALUES (1, 4, 2, 'P', 0, 'N', 1, 'Nouns');
INSERT INTO Source VALUES (1, 5, 1, 'P', 0, '', 2, 'Loose');
INSERT INTO Source VALUES (1, 2, 1, 'C', 1, NULL, 1, 'Basics');
INSERT INTO Source VALUES (1, 1, 0, 'C', 1, NULL, 0, 'root');
INSERT INTO Word VALUES (3, 10, 1, 'go', 'ir', 'irregular', 3, 1, 0.25, 1, 2, 0, 7, 1400000100);
INSERT INTO Word VALUES (3, 11, 1, 'be', 'ser', NULL, 0, 0, 0.5, 0, 0, 1, 8, NULL);
INSERT INTO Word VALUES (4, 12, 5, 'house', 'casa', NULL, 0, 0, 0, 0, 0, 0, 0, NULL);
INSERT INTO Media VALUES (10, 'SourceAudio', 'go.wav');
INSERT INTO Media VALUES (10, 'Movie', 'go.mov');
INSERT INTO Media VALUES (11, 'TargetAudio', '../../secret.wav');
INSERT INTO Setting VALUES (1, 'rightRatio', '2.5', 'NSCFNumber_d');
INSERT INTO Setting VALUES (1, 'reviewCount', '2.5', 'NSCFNumber_i');
INSERT INTO Setting VALUES (1, 'plainNumber', '7', 'NSCFNumber');
INSERT INTO Setting VALUES (1, 'showComments', '1', '__NSCFBoolean');
INSERT INTO Setting VALUES (1, 'fontName', 'Helvetica', 'NSCFString');
INSERT INTO Setting VALUES (1, 'blob', X'00', 'NSData');
INSERT INTO History VALUES (1, 21, 1400000200, 2);
INSERT INTO HistoryRepetitions VALUES (21, 5, 0);
INSERT INTO HistoryRepetitions VALUES (21, 3, 2);
INSERT INTO HistoryRepetitions VALUES (21, 9, 7);
INSERT INTO Preset VALUES (1, 12, 'Second', 2);
INSERT INTO Preset VALUES (1, 11, 'First', 1);
INSERT INTO PresetParameter VALUES (11, 'numberOfRetries', '3', 'NSCFNumber_q');
INSERT INTO PresetParameter VALUES (11, 'notAnAttribute', '1', 'NSCFNumber_q');
)";

// Lays out an export as vocabulary.db beside a Media folder. Returns the folder, or an empty
// string as soon as a step fails, which the caller has to check. Only go.wav is written, although
// the Media rows name two more files, so the import also meets media it cannot find in that
// folder.
QString writeOlderExport(const QString &folder)
{
    // Creates the export folder together with Media, since the database is opened inside it next.
    if (!QDir().mkpath(folder + QStringLiteral("/Media")))
        return {};
    GMSQLiteDatabase db;
    if (!db.open(folder + QStringLiteral("/vocabulary.db")) ||
        !db.executeScript(QString::fromUtf8(kOlderDatabaseSchema)))
        return {};
    // Closed here so that the import, or the test that zips the file, reads a finished database
    // and not one that is still open.
    db.close();
    QFile sound(folder + QStringLiteral("/Media/go.wav"));
    if (!sound.open(QIODevice::WriteOnly))
        return {};
    // Six bytes, which outline() later prints as "sound 6".
    sound.write("RIFFgo");
    return folder;
}

// Writes a source and all that lies below it as text, two blanks further in for each level.
// Chapters call this again for their ordered children, while pages list their words. A null
// pointer, or a source that is neither chapter nor page, fails both casts and gives no lines, so a
// missing root chapter shows as a difference and not as a crash.
QStringList outline(const GMSource *source, int depth = 0)
{
    QStringList lines;
    const QString indent(depth * 2, u' ');
    if (const auto *chapter = dynamic_cast<const GMChapter *>(source)) {
        lines << indent +
                     QStringLiteral("chapter %1 opened=%2").arg(chapter->title()).arg(chapter->isOpened());
        for (const GMSource *child : chapter->orderedChildren())
            lines << outline(child, depth + 1);
    } else if (const auto *page = dynamic_cast<const GMPage *>(source)) {
        // selected is read as a plain value and printed as text, so that an unset state stays
        // visible: 'Y' in the old table prints true, 'N' prints false and an empty string leaves
        // nothing after the equals sign.
        lines << indent + QStringLiteral("page %1 selected=%2 document=%3")
                              .arg(page->title(), page->value(QStringLiteral("selected")).toString())
                              .arg(page->document() ? page->document()->title() : QStringLiteral("-"));
        // A word without a sound file prints -1, which keeps it apart from one whose file is
        // present but empty and would print 0. A word that was never answered prints 0 for its
        // time.
        for (const GMWord *word : page->orderedWords())
            lines << indent +
                         QStringLiteral(
                             "  %1 %2>%3 #%4 r%5 w%6 d%7 m%8 l%9 double=%10 i%11 %12 sound %13/%14")
                             .arg(word->number())
                             .arg(word->sourceWord(), word->targetWord(), word->comment())
                             .arg(word->right())
                             .arg(word->wrong())
                             .arg(word->persistentDifficulty())
                             .arg(word->mark())
                             .arg(word->label())
                             .arg(word->isDouble())
                             .arg(word->indexInFile())
                             .arg(word->value(QStringLiteral("lastAnswered")).toDateTime().toSecsSinceEpoch())
                             .arg(word->sourceAudioFile() ? word->sourceAudioFile()->data().size() : -1)
                             .arg(word->targetAudioFile() ? word->targetAudioFile()->data().size() : -1);
    }
    return lines;
}

// What the import manager's handler reported. called is kept apart from success, so that a refusal
// can be told from a handler that has not run yet.
struct ImportAnswer
{
    bool called = false;
    bool success = false;
    GMError error;
};

} // namespace

// The temporary folder holds the exports as well as the libraries of all tests, so names in it
// must not clash from one test to the next. That is why the export to be zipped goes under
// "zipped" and not beside the Old.glosm2export of the first test.
class TestOlderDatabaseImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_libraries = 0;

    // Makes a manager for a new, empty library with a Documents folder of the same number. The
    // counter is raised in the first of the two paths and reused in the second, so their order
    // matters: swapped, the first library would get documents0 beside library1.
    std::unique_ptr<TestDatabaseManager> library()
    {
        auto manager = std::make_unique<TestDatabaseManager>();
        manager->applicationFolder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
        manager->documentsFolder = m_dir.filePath(QStringLiteral("documents%1").arg(m_libraries));
        return manager;
    }

    // Hands a path to the import manager and waits up to 20 seconds for the handler, with events
    // being processed meanwhile. It returns what the handler was given; the tests then judge
    // whether that should have been a success.
    ImportAnswer import(TestDatabaseManager *manager, const QString &path)
    {
        ImportAnswer answer;
        // The manager object is a temporary that ends with this statement, so the answer may
        // arrive when it is already gone.
        GMImportManager(manager).importDocumentAtURL(QUrl::fromLocalFile(path),
                                                     [&answer](bool success, const GMError &error) {
                                                         answer.called = true;
                                                         answer.success = success;
                                                         answer.error = error;
                                                     });
        // On a timeout the macro leaves the enclosing function with a bare return, which a
        // function with a result does not allow. The lambda gives it a void function to leave, and
        // the answer is then returned with called and success still false.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(answer.called, 20000); }();
        return answer;
    }

private slots:
    // Imports the whole script and checks it table by table. In the outline, rows stand by their
    // orderIdx, so Nouns with 1 comes before Verbs with 2. Both words of Verbs carry the number 1:
    // "go" becomes 2, one above its own, and "be" becomes 3, one above that. "house" carries 5 and
    // becomes 6.
    void theOlderDatabaseComesInWithTypedValues()
    {
        const QString exported = writeOlderExport(m_dir.filePath(QStringLiteral("Old.glosm2export")));
        QVERIFY(!exported.isEmpty());
        auto manager = library();
        // Set up before the import, so that it catches the lines looked for below.
        LogCapture log;
        const ImportAnswer answer = import(manager.get(), exported);
        QVERIFY2(answer.success, qPrintable(answer.error.description()));
        QVERIFY(log.lines().contains(QStringLiteral("importing file with id 1")));
        // A type that cannot be converted is logged and its setting left out, while the rest of
        // the import goes on and still succeeds.
        QVERIFY(log.lines().contains(QStringLiteral("type not supported: NSData")));
        // Success is also noted in the user defaults, which are reached without the manager and so
        // are not part of this library.
        QVERIFY(
            GMUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("Glossmere2ImportSuccessful")));

        const auto documents = GMData::allObjectsInContext(manager->managedObjectContext());
        // The optional is tested before its size is read, so a failed fetch fails the check and is
        // not dereferenced.
        QVERIFY(documents && documents->size() == 1);
        GMData *document = documents->first();
        QCOMPARE(QStringList({document->title(), document->author(), document->comments(),
                              document->fileName(), document->sourceLanguage(), document->targetLanguage()}),
                 (QStringList{QStringLiteral("Spanish"), QStringLiteral("Ana"), QStringLiteral("Old notes"),
                              QStringLiteral("Spanish.lrnx"), QStringLiteral("English"),
                              QStringLiteral("Spanish")}));
        // The date column counts seconds since 1970, so the number must come back unchanged.
        QCOMPARE(document->date().toSecsSinceEpoch(), qint64(1400000000));
        // Each word is numbered one above the page's highest, its own stored number counted.
        QCOMPARE(outline(document->rootChapter()),
                 (QStringList{
                     QStringLiteral("chapter root opened=1"),
                     QStringLiteral("  chapter Basics opened=1"),
                     QStringLiteral("    page Nouns selected=false document=Spanish"),
                     QStringLiteral("      6 house>casa # r0 w0 d0 m0 l0 double=0 i0 0 sound -1/-1"),
                     QStringLiteral("    page Verbs selected=true document=Spanish"),
                     QStringLiteral(
                         "      2 go>ir #irregular r3 w1 d0.25 m1 l2 double=0 i7 1400000100 sound 6/-1"),
                     QStringLiteral("      3 be>ser # r0 w0 d0.5 m0 l0 double=1 i8 0 sound -1/-1"),
                     QStringLiteral("  page Loose selected= document=Spanish"),
                 }));
        GMSettings *settings = document->settings();
        QVERIFY(settings);
        // The same text '2.5' becomes 2.5 under a type ending in _d and 2 under one ending in _i,
        // where the fraction is cut off. The bare NSCFNumber of plainNumber gives the whole number
        // 7.
        QCOMPARE(settings->objectForKey(QStringLiteral("rightRatio")), QVariant(2.5));
        QCOMPARE(settings->objectForKey(QStringLiteral("reviewCount")).toLongLong(), 2);
        QCOMPARE(settings->objectForKey(QStringLiteral("plainNumber")).toLongLong(), 7);
        QCOMPARE(settings->objectForKey(QStringLiteral("showComments")), QVariant(true));
        QCOMPARE(settings->objectForKey(QStringLiteral("fontName")), QVariant(QStringLiteral("Helvetica")));
        QVERIFY(!settings->objectForKey(QStringLiteral("blob")).isValid());
        const QList<GMPreset *> presets = document->orderedPresets();
        // First has orderIdx 1 and leads although it was inserted after Second, and it is the
        // selected one because its id is the file's currentPresetId. Its parameter notAnAttribute
        // matches nothing in the preset and must not make the import fail.
        QCOMPARE(presets.size(), 2);
        QCOMPARE(presets.first()->presetName(), QStringLiteral("First"));
        QCOMPARE(document->selectedPreset(), presets.first());
        QCOMPARE(presets.first()->numberOfRetries(), qint64(3));
        const QList<GMHistory *> histories = document->orderedHistories();
        QCOMPARE(histories.size(), 1);
        QCOMPARE(histories.first()->mode(), qint64(2));
        // The script has counts for the indexes 0, 2 and 7. Those without a row, 1 and 3, read as
        // 0, and the 9 stored at index 7 appears in none of the four.
        QCOMPARE(QList<qint64>(
                     {histories.first()->numberOfRepetition(0), histories.first()->numberOfRepetition(1),
                      histories.first()->numberOfRepetition(2), histories.first()->numberOfRepetition(3)}),
                 (QList<qint64>{5, 0, 3, 0}));
    }

    // Each row pairs a stored text and a type name with the value that typedValue() must return.
    // For numbers the letter at the end decides: d and f give a floating point value, i a whole
    // one. 2.5 and 0.5 are exact in binary, so the comparison meets no rounding.
    void typedValuesFollowTheirTypeNames_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("double") << "2.5"
                                << "NSCFNumber_d" << QVariant(2.5);
        QTest::newRow("float") << "0.5"
                               << "__NSCFNumber f" << QVariant(0.5);
        QTest::newRow("integer of a fraction") << "2.5"
                                               << "NSCFNumber_i" << QVariant(qlonglong(2));
        QTest::newRow("integer alone") << "12"
                                       << "NSCFNumber" << QVariant(qlonglong(12));
        QTest::newRow("boolean one") << "1"
                                     << "NSCFBoolean" << QVariant(true);
        // Not only a plain 1 counts as true: the blanks, the sign and the zero are passed over and
        // the Y decides. In the next row nothing follows the zero, and the value is false.
        QTest::newRow("boolean yes") << "  +0Yes"
                                     << "NSCFBoolean" << QVariant(true);
        QTest::newRow("boolean zero") << "0"
                                      << "NSCFBoolean" << QVariant(false);
        QTest::newRow("text") << "Hello"
                              << "NSCFConstantString" << QVariant(QStringLiteral("Hello"));
    }
    // typedValue() is called on the class itself, so the conversion needs neither a library nor an
    // export.
    void typedValuesFollowTheirTypeNames()
    {
        QFETCH(QString, value);
        QFETCH(QString, type);
        QFETCH(QVariant, expected);
        QCOMPARE(GMImportGlosm2DatabaseOperation::typedValue(value, type), expected);
    }

    // The export folder exists but holds no vocabulary.db. The import has to answer with a domain,
    // a code and a readable text, unlike the refused kinds in the next test, which come back
    // without a valid error.
    void aMissingDatabaseIsSaid()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("Empty.glosm2export"))));
        auto manager = library();
        const ImportAnswer answer =
            import(manager.get(), m_dir.filePath(QStringLiteral("Empty.glosm2export")));
        QVERIFY(!answer.success);
        QCOMPARE(answer.error.domain(), QStringLiteral("GMImportGlosm2DatabaseOperation"));
        QCOMPARE(answer.error.code(), -1);
        QCOMPARE(answer.error.localizedDescription(),
                 QStringLiteral("Could not import data: the database could not be found"));
    }

    // Takes one library through every kind of path in turn, so the order of the steps counts. The
    // zip rounds expect 1 and then 2 documents, which holds only because nothing before them adds
    // a document to the library.
    void theManagerTakesEachKindToItsImport()
    {
        auto manager = library();
        // Kinds it does not import fail without an error.
        for (const QString &name : {QStringLiteral("Words.xorda"), QStringLiteral("Words.glosm")}) {
            QFile file(m_dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<xml/>");
            file.close();
            const ImportAnswer answer = import(manager.get(), file.fileName());
            QVERIFY(!answer.success && !answer.error.isValid());
        }
        // An older package is copied into the Documents folder, once.
        const QString package = m_dir.filePath(QStringLiteral("Trip.lrnx"));
        QVERIFY(QDir().mkpath(package));
        // A package is a folder. The file inside it lets the check below see that the content was
        // copied and not just the folder made.
        QFile data(package + QStringLiteral("/Data"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("bplist00");
        data.close();
        QVERIFY(import(manager.get(), package).success);
        QVERIFY(QFileInfo(manager->documentsFolder + QStringLiteral("/Trip.lrnx/Data")).isFile());
        // Trip.lrnx now lies in the Documents folder, so the same import has to be refused and
        // must not write over the copy.
        QVERIFY(!import(manager.get(), package).success);

        // A zip of one older export is unpacked and imported, again and again.
        const QString zip = m_dir.filePath(QStringLiteral("a.zip"));
        {
            // A zip archive keeps its directory at the end of the file, so writing must be
            // finished, and close() must succeed, before the archive is imported.
            GMZipArchiveWriter writer;
            QVERIFY(writer.open(zip));
            const QString exported =
                writeOlderExport(m_dir.filePath(QStringLiteral("zipped/Old.glosm2export")));
            // Each entry keeps the folder name in front, so the archive has a single item at its
            // top level, the export folder. With two such items it would be turned down like
            // two.zip below.
            for (const QString &name : {QStringLiteral("vocabulary.db"), QStringLiteral("Media/go.wav")}) {
                QFile file(exported + u'/' + name);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY(writer.addEntry(QStringLiteral("Old.glosm2export/") + name, file.readAll()));
            }
            QVERIFY(writer.close());
        }
        // The same archive goes in twice and each pass adds a document, so the count equals the
        // number of the round. Anything left behind by the first unpacking must not get in the way
        // of the second.
        for (int round = 1; round <= 2; ++round) {
            const ImportAnswer answer = import(manager.get(), zip);
            QVERIFY2(answer.success, qPrintable(answer.error.description()));
            QCOMPARE(GMData::allObjectsInContext(manager->managedObjectContext())
                         .value_or(QList<GMData *>())
                         .size(),
                     qsizetype(round));
        }
        // A zip of two items, or one that leads out of its folder, brings nothing.
        const QString two = m_dir.filePath(QStringLiteral("two.zip"));
        {
            GMZipArchiveWriter writer;
            QVERIFY(writer.open(two));
            QVERIFY(writer.addEntry(QStringLiteral("a.studyarch"), "x"));
            QVERIFY(writer.addEntry(QStringLiteral("b.studyarch"), "y"));
            QVERIFY(writer.close());
        }
        // With two items there is no single one to import. The answer is the same as for the
        // refused kinds above: no success and no valid error.
        ImportAnswer answer = import(manager.get(), two);
        QVERIFY(!answer.success && !answer.error.isValid());
        const QString slip = m_dir.filePath(QStringLiteral("slip.zip"));
        {
            GMZipArchiveWriter writer;
            QVERIFY(writer.open(slip));
            QVERIFY(writer.addEntry(QStringLiteral("../../escaped.studyarch"), "x"));
            QVERIFY(writer.close());
        }
        answer = import(manager.get(), slip);
        QVERIFY(!answer.success);
        // Unlike the archive with two items, this one fails with an error that has a code, so a
        // caller can tell the two refusals apart.
        QCOMPARE(answer.error.code(), 13);
    }
};

GM_TEST_MAIN(TestOlderDatabaseImport)

#include "TestOlderDatabaseImport.moc"
