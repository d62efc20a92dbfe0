/*
 * Checks how lists of shared files are read and how a downloaded archive is unpacked. A JSON reply
 * and an older XML list both end as VocabularyFileInfo values, with counts read leniently in both.
 * For the archive tests zipWith() writes a small zip into m_dir, GMUnzipper unpacks it below the
 * temporary directory, and the paths it reports are compared. The rows of the package test use one
 * archive name and so one destination, which lets a row check that leftovers of the row before are
 * gone.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/GMUnzipper.h"
#include "interchange/GMZipArchive.h"
#include "interchange/LernixFilesListXMLReader.h"
#include "interchange/VocabularyFileInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// The download service's list of shared files as entries, and a downloaded archive unpacked
// with its vocabulary package found.

class TestSharedFilesList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each entry's content is its own path, so the names alone describe an archive. The result is
    // an empty string if opening, adding an entry or closing fails.
    QString zipWith(const QString &name, const QStringList &entries)
    {
        const QString path = m_dir.filePath(name);
        GMZipArchiveWriter writer;
        if (!writer.open(path))
            return {};
        for (const QString &entry : entries)
            if (!writer.addEntry(entry, entry.toUtf8()))
                return {};
        // A zip's directory stands at the end of the file, so the path is handed out only once
        // close() has succeeded.
        return writer.close() ? path : QString();
    }

private slots:
    void entriesAreReadFromTheServicesList()
    {
        const QVariantMap reply = QJsonDocument::fromJson(R"({"data": [
            {"title": "Verbs", "author": null, "sourceLanguage": "English", "targetLanguage": "Spanish",
             "url": "files/verbs.zip", "date": "2013-05-01", "words": "12", "audio": null, "images": 3.7,
             "movies": " -2x", "filesize": 2048, "rating": "abc", "other": 1},
            "not an object",
            {}
        ]})")
                                      .object()
                                      .toVariantMap();
        // The string in "data" is dropped, but the empty object still makes an entry: three
        // elements give two files.
        const QList<VocabularyFileInfo> files = VocabularyFileInfo::filesFromJSON(reply);
        QCOMPARE(files.size(), 2);
        const VocabularyFileInfo &verbs = files.first();
        QCOMPARE(verbs.languages(), QStringLiteral("English - Spanish"));
        // Counts take the leading whole number and fall back to 0: "12" gives 12, null 0, 3.7 is
        // cut to 3, " -2x" gives -2 and "abc" 0.
        QCOMPARE(QList<qint32>(
                     {verbs.words, verbs.audio, verbs.images, verbs.movies, verbs.filesize, verbs.rating}),
                 (QList<qint32>{12, 0, 3, -2, 2048, 0}));
        // Qt turns a JSON null into a QVariant holding nullptr, which counts as valid, so the
        // reader has to make it an invalid one itself.
        QVERIFY(!verbs.author.isValid());
        const QVariantMap dictionary = verbs.asDictionary();
        // QVariantMap keeps its keys sorted, hence the alphabetical list. The null author, the
        // absent comments and the unknown "other" have no key, while audio stays although its
        // source was null.
        QCOMPARE(dictionary.keys(),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("date"), QStringLiteral("filesize"),
                              QStringLiteral("images"), QStringLiteral("movies"), QStringLiteral("rating"),
                              QStringLiteral("sourceLanguage"), QStringLiteral("targetLanguage"),
                              QStringLiteral("title"), QStringLiteral("url"), QStringLiteral("words")}));
        QCOMPARE(dictionary.value(QStringLiteral("words")), QVariant(qint32(12)));
        QCOMPARE(
            verbs.description(),
            QStringLiteral("<VocabularyFileInfo url:files/verbs.zip, source:English, target:Spanish, "
                           "date:2013-05-01, title:Verbs, author:, comments:, words:12, audio:0, images:3, "
                           "movies:-2, filesize:2048, rating:0>"));
        // The entry made from {} keeps six keys, as many as there are counts; the five text values
        // seen above drop out.
        QCOMPARE(files.last().asDictionary().size(), 6);
        QVERIFY(VocabularyFileInfo::filesFromJSON({}).isEmpty());
    }

    void theOlderXMLListIsReadToo()
    {
        LernixFilesListXMLReader reader;
        // Tag names differ by case: <a> holds the text "Lu" while <A> is the audio count. The raw
        // string starts right at the XML declaration because nothing may stand before it.
        QVERIFY(reader.parseXMLFromData(R"(<?xml version="1.0"?>
<list><f><p> files/a.zip </p><l1>English</l1><l2>French</l2><d>2012-03-04</d><t>Food</t><a>Lu</a>
<c>Nice</c><W>40</W><A>2</A><I>1</I><M>0</M><s>1024</s><r>5</r></f><f><t>Second</t><W>x</W></f></list>)"));
        QCOMPARE(reader.files().size(), 2);
        const VocabularyFileInfo &food = reader.files().first();
        // The spaces around the path inside <p> are trimmed.
        QCOMPARE(food.url.toString(), QStringLiteral("files/a.zip"));
        QCOMPARE(food.languages(), QStringLiteral("English - French"));
        QCOMPARE(food.date.toDate(), QDate(2012, 3, 4));
        QCOMPARE(
            QList<qint32>({food.words, food.audio, food.images, food.movies, food.filesize, food.rating}),
            (QList<qint32>{40, 2, 1, 0, 1024, 5}));
        QCOMPARE(reader.files().last().words, 0);
        // The capture starts after the good read, so its first line belongs to the failing one
        // below, which uses the same reader again.
        LogCapture log;
        GMError error;
        QVERIFY(!reader.parseXMLFromData("<list><f>", &error));
        QVERIFY(error.isValid());
        QVERIFY(log.lines().value(0).startsWith(QStringLiteral("parse error: ")));
    }

    void theVocabularyPackageIsFoundInTheArchive_data()
    {
        // In the "package" column a name is a folder inside the destination, an empty string the
        // destination itself, and "-" no package at all.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("package");
        QTest::newRow("a package folder")
            << QStringList{QStringLiteral("Words.lrnx/Media/a.png"), QStringLiteral("Words.lrnx/Data"),
                           QStringLiteral("Words.lrnx/Settings")}
            << QStringLiteral("Words.lrnx");
        QTest::newRow("a package's files alone")
            << QStringList{QStringLiteral("Data"), QStringLiteral("Settings"),
                           QStringLiteral("PublicSettings")}
            << QString();
        QTest::newRow("nothing of a package")
            << QStringList{QStringLiteral("readme.txt")} << QStringLiteral("-");
    }
    void theVocabularyPackageIsFoundInTheArchive()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, package);
        const QString zip = zipWith(QStringLiteral("download.zip"), entries);
        GMUnzipper unzipper;
        GMError error;
        QVERIFY2(unzipper.unzipZipFile(zip, &error), qPrintable(error.description()));
        // The destination is named "-" plus the archive's file name. destinationPath() adds a
        // closing slash; lernixPath() has none.
        const QString destination = QDir(GMTemporaryDirectory()).filePath(QStringLiteral("-download.zip"));
        QCOMPARE(unzipper.destinationPath(), destination + u'/');
        if (package == QLatin1String("-"))
            QVERIFY(unzipper.lernixPath().isEmpty());
        else
            QCOMPARE(unzipper.lernixPath(), package.isEmpty() ? destination : destination + u'/' + package);
        // contains() compares whole strings, so "Words.lrnx/Settings" in the first row doesn't
        // match and the check runs for the second row alone.
        if (entries.contains(QStringLiteral("Settings")))
            QCOMPARE(unzipper.settingsFilePath(), destination + QStringLiteral("/Settings"));
        // The next unpacking of the same name replaces this one.
        QVERIFY(!QFile::exists(destination + QStringLiteral("/stale")));
        // Left for the next row, whose unpacking has to clear the folder and not merely write over
        // it.
        QFile stale(destination + QStringLiteral("/stale"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }

    void aMediaFolderIsNoted()
    {
        const QString zip = zipWith(QStringLiteral("media.zip"), {QStringLiteral("Pack.lrnx/Media/a.png")});
        GMUnzipper unzipper;
        QVERIFY(unzipper.unzipZipFile(zip));
        // destinationPath() already ends in a slash, so none is added here.
        QCOMPARE(unzipper.mediaPath(), unzipper.destinationPath() + QStringLiteral("Pack.lrnx/Media"));
    }

    void anArchiveLeadingOutIsRefused()
    {
        // From the destination this entry name climbs two folders up, so unpacking has to fail
        // with an error and report no package.
        const QString zip = zipWith(QStringLiteral("evil.zip"), {QStringLiteral("../../evil.txt")});
        GMUnzipper unzipper;
        GMError error;
        QVERIFY(!unzipper.unzipZipFile(zip, &error));
        QCOMPARE(error.code(), 13);
        QVERIFY(unzipper.lernixPath().isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output is included after it, where the class
// is complete.
GM_TEST_MAIN(TestSharedFilesList)

#include "TestSharedFilesList.moc"
