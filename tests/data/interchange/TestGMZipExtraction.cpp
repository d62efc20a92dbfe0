/*
 * Packs small archives with GMZipArchiveWriter, unpacks them with GMExtractZipArchive and then
 * looks at what really lies on disk. writeZipFixture turns a list of entries into an archive, and
 * itemsBelow lists the outcome for comparison. Refused archives are judged by their error code, by
 * the absence of reported files and by an unchanged folder tree. The last test checks that private
 * temporary folders are distinct and closed to other users.
 */
#include "GMTestMain.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/GMZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

// Archives from outside are unpacked only below the folder asked for: names that lead out,
// links and archives too large refuse the whole archive before anything is written.

struct ZipFixtureEntry
{
    QString name;
    QByteArray bytes;
    // Left at 0 for ordinary entries. The link case passes 0120777, the Unix mode of a symbolic
    // link, and puts the link's target into bytes.
    quint32 unixMode = 0;
};
Q_DECLARE_METATYPE(QList<ZipFixtureEntry>)

namespace {

// Returns the path, or an empty string as soon as opening, adding or closing fails. Names are
// handed to the writer as they are, so archives with names that lead out can be made here and the
// refusal is left to the unpacking.
QString writeZipFixture(const QString &path, const QList<ZipFixtureEntry> &entries)
{
    GMZipArchiveWriter writer;
    if (!writer.open(path))
        return {};
    for (const ZipFixtureEntry &entry : entries)
        if (!writer.addEntry(entry.name, entry.bytes, nullptr, {}, entry.unixMode))
            return {};
    return writer.close() ? path : QString();
}

// Every file and folder below the folder, relative to it, sorted.
QStringList itemsBelow(const QString &folder)
{
    QStringList items;
    // Hidden and System are needed so that dot files and dangling links left by a refused archive
    // would also be listed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        items.append(QDir(folder).relativeFilePath(it.next()));
    // QDirIterator promises no order, so the list is sorted to be comparable.
    items.sort();
    return items;
}

} // namespace

class TestGMZipExtraction : public QObject
{
    Q_OBJECT

private slots:
    void entriesAreUnpackedAsFilesBelowTheFolder()
    {
        QTemporaryDir dir;
        // Archive/ is an entry for a folder, while Archive/Groups has none of its own and must be
        // created for a.csv. The leading ./ of top.txt has to vanish.
        const QString zip = writeZipFixture(dir.filePath(QStringLiteral("good.zip")),
                                            {{QStringLiteral("Archive/"), {}},
                                             {QStringLiteral("Archive/Groups/a.csv"), "1 text,2 text\n"},
                                             {QStringLiteral("./top.txt"), "top"}});
        QVERIFY(!zip.isEmpty());
        const QString into = dir.filePath(QStringLiteral("into"));
        QVERIFY(QDir().mkpath(into));
        QStringList reported;
        GMError error;
        QVERIFY2(GMExtractZipArchive(
                     zip, into, &error, {},
                     [&](const QString &path) { reported.append(QDir(into).relativeFilePath(path)); }),
                 qPrintable(error.description()));
        QCOMPARE(itemsBelow(into),
                 (QStringList{QStringLiteral("Archive"), QStringLiteral("Archive/Groups"),
                              QStringLiteral("Archive/Groups/a.csv"), QStringLiteral("top.txt")}));
        // The callback hears of files in archive order, not of folders: Archive is on disk but not
        // in this list.
        QCOMPARE(reported, (QStringList{QStringLiteral("Archive/Groups/a.csv"), QStringLiteral("top.txt")}));
        QFile file(QDir(into).filePath(QStringLiteral("Archive/Groups/a.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArrayLiteral("1 text,2 text\n"));
    }

    void unsafeArchivesWriteNothing_data()
    {
        QTest::addColumn<QList<ZipFixtureEntry>>("entries");
        QTest::addColumn<int>("code");
        // 4194304 bytes against the 1048576 that the test allows in total.
        const QByteArray zeros(4 << 20, '\0');
        QList<ZipFixtureEntry> many;
        for (int i = 0; i < 30; ++i)
            many.append({QStringLiteral("f%1.txt").arg(i), "x"});
        // Unpacked into outer/a/into, the second name would land at outer/a/escaped.txt, inside
        // the tree that the test lists. The good entry comes first, so writing entries before
        // checking all names would show up too.
        QTest::newRow("a name leading up")
            << QList<ZipFixtureEntry>{{QStringLiteral("ok.txt"), "ok"},
                                      {QStringLiteral("a/../../escaped.txt"), "bad"}}
            << 13;
        QTest::newRow("an absolute name")
            << QList<ZipFixtureEntry>{{QStringLiteral("ok.txt"), "ok"},
                                      {QStringLiteral("/tmp/escaped.txt"), "bad"}}
            << 13;
        // On Unix a backslash is an ordinary character in a file name, yet such a name is refused
        // with the same code as the other names that lead out.
        QTest::newRow("a backslash name")
            << QList<ZipFixtureEntry>{{QStringLiteral("..\\escaped.txt"), "bad"}} << 13;
        QTest::newRow("a link") << QList<ZipFixtureEntry>{{QStringLiteral("ok.txt"), "ok"},
                                                          {QStringLiteral("link"), "/etc", 0120777}}
                                << 14;
        // 30 entries against a maximum of 20.
        QTest::newRow("too many entries") << many << 11;
        QTest::newRow("too many bytes")
            << QList<ZipFixtureEntry>{{QStringLiteral("ok.txt"), "ok"}, {QStringLiteral("zeros.bin"), zeros}}
            << 15;
    }
    void unsafeArchivesWriteNothing()
    {
        QFETCH(QList<ZipFixtureEntry>, entries);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString zip = writeZipFixture(dir.filePath(QStringLiteral("bad.zip")), entries);
        QVERIFY(!zip.isEmpty());
        // The target lies two levels below outer, so listing outer also catches files that climbed
        // out of the target.
        const QString outer = dir.filePath(QStringLiteral("outer"));
        const QString into = outer + QStringLiteral("/a/into");
        QVERIFY(QDir().mkpath(into));
        GMZipReadLimits limits;
        limits.maximumEntries = 20;
        limits.maximumTotalBytes = 1 << 20;
        GMError error;
        int reported = 0;
        QVERIFY(!GMExtractZipArchive(zip, into, &error, limits, [&](const QString &) { ++reported; }));
        QCOMPARE(error.domain(), GMZipArchiveErrorDomain);
        QCOMPARE(error.code(), code);
        QCOMPARE(reported, 0);
        // Just the two folders made by mkpath may be there, so not even the good first entry was
        // written.
        QCOMPARE(itemsBelow(outer), (QStringList{QStringLiteral("a"), QStringLiteral("a/into")}));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.txt")));
    }

    void aFileThatIsNoZipIsRefused()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("plain.zip")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text starts with PK, the first two letters of a zip signature, so a check of those
        // two alone would not refuse it.
        file.write("PK but not really a zip archive");
        file.close();
        GMError error;
        QVERIFY(!GMExtractZipArchive(file.fileName(), dir.path(), &error));
        QCOMPARE(error.code(), 10);
    }

    void privateFoldersAreTheirOwnersOnly()
    {
        GMError error;
        const std::unique_ptr<QTemporaryDir> first =
            GMMakePrivateTemporaryFolder(QStringLiteral("unzip"), &error);
        // The same name is asked for twice, and the two folders must still get different paths.
        const std::unique_ptr<QTemporaryDir> second =
            GMMakePrivateTemporaryFolder(QStringLiteral("unzip"), &error);
        QVERIFY(first && second);
        QVERIFY(first->path() != second->path());
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(first->path()).constData(), &info), 0);
        // The mask drops the file type bits. The 0700 left over gives the owner full access and
        // nobody else any.
        QCOMPARE(int(info.st_mode & 0777), 0700);
    }
};

GM_TEST_MAIN(TestGMZipExtraction)

#include "TestGMZipExtraction.moc"
