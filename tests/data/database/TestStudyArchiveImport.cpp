/*
 * Builds small zip archives on disk, imports them into fresh libraries and compares the result as
 * indented text lines. The import is started directly, so a test gets its result back from a plain
 * call and can look at the library's context at once. Damaged or hostile archives are checked for
 * both their error codes and what they leave in the folder. The reading of header cells is tested
 * apart from any archive, through the operation's static columnMap().
 */
#include "DatabaseTestSupport.h"
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "database/GMImportStudyArchiveOperation.h"
#include "interchange/GMZipArchive.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "store/GMManagedObjectContext.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QTemporaryDir>

// A study archive becomes one new library document: "Ungrouped" its first page, "Groups" its
// outline, the lists' rows its words and the files they name their sounds and pictures.

namespace {

// The finished flag starts out false, so a handler that was never called can be told from one that
// reported a failure.
struct StudyArchiveResult
{
    bool finished = false;
    bool success = false;
    GMError error;
};

// Width and height differ, so "3x2" in the outline would show it if the import swapped them.
QByteArray pngBytes()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the path back, or an empty string as soon as opening, adding or closing fails; callers can
// check one value for the whole archive.
QString writeStudyArchive(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    GMZipArchiveWriter writer;
    if (!writer.open(path))
        return {};
    for (const auto &entry : entries)
        if (!writer.addEntry(entry.first, entry.second))
            return {};
    return writer.close() ? path : QString();
}

// Tells a word without a file, "-", from one whose file holds no data, "0b".
QString mediumLine(const GMFile *file)
{
    if (!file)
        return QStringLiteral("-");
    return QStringLiteral("%1b").arg(file->data().size());
}

// Walks the tree depth first, two spaces to a level, with a page's words two levels' worth of text
// deeper than its own indent allows for titles. A source that is neither chapter nor page adds no
// line.
QStringList outlineLines(const GMSource *source, int depth = 0)
{
    QStringList lines;
    const QString indent(depth * 2, u' ');
    if (const auto *chapter = dynamic_cast<const GMChapter *>(source)) {
        lines << indent + QStringLiteral("chapter ") + chapter->title();
        for (const GMSource *child : chapter->orderedChildren())
            lines << outlineLines(child, depth + 1);
    } else if (const auto *page = dynamic_cast<const GMPage *>(source)) {
        lines << indent + QStringLiteral("page ") + page->title();
        for (const GMWord *word : page->orderedWords()) {
            const GMImageFile *image = word->imageFile();
            lines << indent +
                         QStringLiteral("  %1 | %2 | sound %3 / %4 | picture %5")
                             .arg(word->sourceWord(), word->targetWord(), mediumLine(word->sourceAudioFile()),
                                  mediumLine(word->targetAudioFile()),
                                  image ? QStringLiteral("%1x%2").arg(image->width()).arg(image->height())
                                        : QStringLiteral("-"));
        }
    }
    return lines;
}

} // namespace

class TestStudyArchiveImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_libraries = 0;

    std::unique_ptr<TestDatabaseManager> library()
    {
        auto manager = std::make_unique<TestDatabaseManager>();
        manager->applicationFolder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
        return manager;
    }

    // Calls start() itself rather than using a queue. The handler writes to a local by reference,
    // so it has to run before start() returns for its outcome to be in the returned copy.
    StudyArchiveResult import(TestDatabaseManager *manager, const QString &archive)
    {
        StudyArchiveResult result;
        GMImportStudyArchiveOperation operation(manager);
        operation.setFileURL(QUrl::fromLocalFile(archive));
        operation.setFinishedHandler([&result](bool success, const GMError &error) {
            result.finished = true;
            result.success = success;
            result.error = error;
        });
        operation.start();
        return result;
    }

private slots:
    void anArchiveBecomesADocumentWithItsOutline()
    {
        const QByteArray png = pngBytes();
        // The entries cover the list rules: "solo" has one cell and gives no word, b.csv names its
        // columns in reverse order, and it is stored before a.csv although a.csv is to be read
        // first. The archive's file name without its suffix becomes the document's title.
        const QString archive = writeStudyArchive(
            m_dir.filePath(QStringLiteral("Spanish Course.studyarch")),
            {
                {QStringLiteral("Archive/Ungrouped/words.csv"),
                 "1 text,2 text\nhola,hello\nsolo\nadiós,goodbye\n"},
                {QStringLiteral("Archive/Groups/Animals/Mammals/list.tsv"),
                 "1_text\t2_TEXT\t1 audio\t2-image\t3 video\n"
                 "perro\tdog\tperro.wav\tdog.png\tx\n"
                 "gato\tcat\tmissing.wav\tmissing.png\n"
                 "lobo\twolf\t../../../../../outside.wav\n"},
                {QStringLiteral("Archive/Groups/Animals/Mammals/perro.wav"), "RIFFwav"},
                {QStringLiteral("Archive/Groups/Animals/Mammals/dog.png"), png},
                {QStringLiteral("Archive/Groups/Animals/Birds/b.csv"), "2 text,1 text\nbird,pájaro\n"},
                {QStringLiteral("Archive/Groups/Animals/Birds/a.csv"), "1 text,2 text\nb,a\n"},
                {QStringLiteral("Archive/Groups/Plants/.hidden.csv"), "1 text,2 text\nno,no\n"},
                {QStringLiteral("Archive/Groups/readme.txt"), "notes"},
            });
        QVERIFY(!archive.isEmpty());
        // A sound the list names outside its folder must not be read.
        QFile outside(m_dir.filePath(QStringLiteral("outside.wav")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        // Six bytes, so if the path in the list were followed to this file, the sound of "lobo"
        // would read 6b instead of 0b.
        outside.write("secret");
        outside.close();

        auto manager = library();
        // Has to exist before the import, as the line about the video column is logged while the
        // lists are read.
        LogCapture log;
        const StudyArchiveResult result = import(manager.get(), archive);
        QVERIFY(result.finished);
        QVERIFY2(result.success, qPrintable(result.error.description()));
        QVERIFY(log.lines().contains(QStringLiteral("!!! unsupported type: video")));

        const auto documents = GMData::allObjectsInContext(manager->managedObjectContext());
        QVERIFY(documents && documents->size() == 1);
        GMData *document = documents->first();
        QCOMPARE(document->title(), QStringLiteral("Spanish Course"));
        QCOMPARE(document->comments(), QStringLiteral("Imported from study archive"));
        // Folders and lists come in name order, not archive order: Birds before Mammals, a.csv's
        // words before b.csv's. A sound that can't be read leaves a file without data (0b), a
        // picture none at all (-). Plants holds just a hidden list and so stays an empty page,
        // while a file lying directly in Groups becomes a chapter under its full name.
        const QStringList expected{
            QStringLiteral("chapter "),
            QStringLiteral("  page "),
            QStringLiteral("    hola | hello | sound - / - | picture -"),
            QStringLiteral("    adiós | goodbye | sound - / - | picture -"),
            QStringLiteral("  chapter Animals"),
            QStringLiteral("    page Birds"),
            QStringLiteral("      b | a | sound - / - | picture -"),
            QStringLiteral("      pájaro | bird | sound - / - | picture -"),
            QStringLiteral("    page Mammals"),
            QStringLiteral("      perro | dog | sound 7b / - | picture 3x2"),
            QStringLiteral("      gato | cat | sound 0b / - | picture -"),
            QStringLiteral("      lobo | wolf | sound 0b / - | picture -"),
            QStringLiteral("  page Plants"),
            QStringLiteral("  chapter readme.txt"),
        };
        QStringList lines = outlineLines(document->rootChapter());
        // The root chapter's own title is not part of what is compared, so it is blanked to match
        // the expected first line.
        lines.first() = QStringLiteral("chapter ");
        QCOMPARE(lines, expected);
        // It reached the library's file, not just its context.
        auto reopened = library();
        // Replaces the new folder that library() assigned, before the context is first asked for,
        // so that the second manager opens the first one's library.
        reopened->applicationFolder = manager->applicationFolder;
        // Fetches again until the document appears or the time runs out, which leaves room for a
        // save that is still under way.
        QTRY_COMPARE(
            GMData::allObjectsInContext(reopened->managedObjectContext()).value_or(QList<GMData *>()).size(),
            qsizetype(1));
    }

    void anEmptyArchiveFolderGivesOneEmptyPage()
    {
        // The trailing slash makes this a folder entry without data, so the archive has its
        // Archive folder but neither Ungrouped nor Groups.
        const QString archive = writeStudyArchive(m_dir.filePath(QStringLiteral("Empty.studyarch")),
                                                  {{QStringLiteral("Archive/"), {}}});
        auto manager = library();
        const StudyArchiveResult result = import(manager.get(), archive);
        QVERIFY2(result.success, qPrintable(result.error.description()));
        const auto documents = GMData::allObjectsInContext(manager->managedObjectContext());
        QVERIFY(documents && documents->size() == 1);
        QStringList lines = outlineLines(documents->first()->rootChapter());
        // The root chapter and the untitled page for ungrouped words, which is made even when
        // there are none.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.last(), QStringLiteral("  page "));
        QCOMPARE(documents->first()->title(), QStringLiteral("Empty"));
    }

    // Here code is the import's own error and zipCode that of the zip error beneath it. An archive
    // that unpacks well but lacks the Archive folder fails with -3 and has no zip error, hence 0.
    void brokenArchivesAddNothing_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("zipCode");
        QTest::newRow("no zip archive") << QByteArray("plain") << -1 << 10;
        QTest::newRow("no Archive folder") << QByteArray("noarchive") << -3 << 0;
        QTest::newRow("a name leading out") << QByteArray("slip") << -1 << 13;
        QTest::newRow("a link") << QByteArray("link") << -1 << 14;
    }
    void brokenArchivesAddNothing()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, code);
        QFETCH(int, zipCode);
        // A folder of its own, so that whatever is left in it afterwards can be listed in full.
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("Broken.studyarch"));
        if (kind == "plain") {
            QFile file(archive);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a zip");
        } else {
            GMZipArchiveWriter writer;
            QVERIFY(writer.open(archive));
            if (kind == "noarchive")
                QVERIFY(writer.addEntry(QStringLiteral("Other/a.csv"), "1 text,2 text\na,b\n"));
            // A good list comes first, so the test shows that one bad name rejects the whole
            // archive and not just its own entry.
            if (kind == "slip") {
                QVERIFY(writer.addEntry(QStringLiteral("Archive/Ungrouped/a.csv"), "1 text,2 text\na,b\n"));
                QVERIFY(writer.addEntry(QStringLiteral("Archive/../../../escaped.csv"), "x"));
            }
            // The mode 0120777 is octal for a symbolic link with full permissions, and the entry's
            // data, "/etc", is the link's target. Followed, it would make a system folder the
            // source of the ungrouped words.
            if (kind == "link")
                QVERIFY(writer.addEntry(QStringLiteral("Archive/Ungrouped"), "/etc", nullptr, {}, 0120777));
            QVERIFY(writer.close());
        }
        auto manager = library();
        const StudyArchiveResult result = import(manager.get(), archive);
        QVERIFY(result.finished && !result.success);
        QCOMPARE(result.error.domain(), GMImportStudyArchiveDomain);
        QCOMPARE(result.error.code(), code);
        const GMError underlying =
            result.error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>();
        QCOMPARE(underlying.code(), zipCode);
        QCOMPARE(
            GMData::allObjectsInContext(manager->managedObjectContext()).value_or(QList<GMData *>()).size(),
            qsizetype(0));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("escaped.csv"))));
        // Lists the folder's direct entries. Just the archive itself may remain, so a folder used
        // for unpacking must not be left beside it after a failure.
        QDirIterator left(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot);
        QStringList items;
        while (left.hasNext())
            items << left.next();
        QCOMPARE(items, QStringList{archive});
    }

    // A cell is a side, one separator and a type. The expected text lists the recognised columns
    // with their index in the header and leaves out the others.
    void headerCellsNameColumns_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QString>("columns");
        // Underscore, space and hyphen all separate, and blanks around the cell are ignored: " 2
        // text\t" is still the target at index 1.
        QTest::newRow("any separator")
            << QStringList{QStringLiteral("1_text"), QStringLiteral(" 2 text\t"), QStringLiteral("1-audio")}
            << QStringLiteral("source=0 target=1 sourceAudio=2");
        QTest::newRow("capitals") << QStringList{QStringLiteral("1 TEXT"), QStringLiteral("2 Audio")}
                                  << QStringLiteral("source=0 targetAudio=1");
        // A picture belongs to the word as a whole, so any side will do for it, while a text needs
        // side 1 or 2.
        QTest::newRow("side 3") << QStringList{QStringLiteral("3 text"), QStringLiteral("3 image")}
                                << QStringLiteral("image=1");
        QTest::newRow("short and unknown cells")
            << QStringList{QStringLiteral("1"), QStringLiteral("x text"), QStringLiteral("2 video")}
            << QString();
        // Both cells name the source, and the second replaces the first, giving index 1 rather
        // than 0.
        QTest::newRow("the later of two")
            << QStringList{QStringLiteral("1 text"), QStringLiteral("1 text")} << QStringLiteral("source=1");
    }
    void headerCellsNameColumns()
    {
        QFETCH(QStringList, header);
        QFETCH(QString, columns);
        LogCapture log;
        const auto map = GMImportStudyArchiveOperation::columnMap(header);
        QStringList named;
        // Listed in a fixed order, so the joined text does not depend on how the map orders its
        // keys.
        const QList<QPair<GMImportStudyArchiveOperation::Column, QString>> names{
            {GMImportStudyArchiveOperation::Source, QStringLiteral("source")},
            {GMImportStudyArchiveOperation::Target, QStringLiteral("target")},
            {GMImportStudyArchiveOperation::Image, QStringLiteral("image")},
            {GMImportStudyArchiveOperation::SourceAudio, QStringLiteral("sourceAudio")},
            {GMImportStudyArchiveOperation::TargetAudio, QStringLiteral("targetAudio")}};
        // Asks contains() first, because a missing column would otherwise read as index 0, which
        // is a valid column.
        for (const auto &name : names)
            if (map.contains(name.first))
                named << QStringLiteral("%1=%2").arg(name.second).arg(map.value(name.first));
        QCOMPARE(named.join(u' '), columns);
    }
};

GM_TEST_MAIN(TestStudyArchiveImport)

#include "TestStudyArchiveImport.moc"
