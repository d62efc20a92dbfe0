/*
 * Runs the vocabulary file search over real packages on disk, first through GMFindVocabularyFiles
 * and then through LernixSpotlighter, which offers the search behind a window. initTestCase builds
 * one folder tree in a temporary home and keeps the paths that later tests compare with, so those
 * tests only read it. The packages are written by the program's own export and then given fixed
 * modification times, because the expected order depends on them. An answer is an optional list: a
 * cancelled search has no value, while a search without matches has an empty list.
 */
#include "GMTestMain.h"
#include "app/WidgetScreenshots.h"
#include "app/training/TrainingSessionSupport.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "shell/services/LernixSpotlighter.h"
#include "shell/services/VocabularyFileSearchFunctions.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

// The vocabulary file finder over a home of its own: Documents, Desktop and Downloads with
// packages at several depths, some holding the text, some not, some not to be looked at.

namespace {

// Fills a new library with "word=translation" pairs, exports it to path and returns the canonical
// path of the result. Failures end the run through qFatal, since QVERIFY cannot be used in a
// function that returns a value.
QString writeFinderPackage(const QString &path, const QStringList &pairs, const QDateTime &written)
{
    QDir().mkpath(QFileInfo(path).path());
    TrainingLibrary library;
    library.document->setSourceLanguage(QStringLiteral("English"));
    library.document->setTargetLanguage(QStringLiteral("French"));
    library.addWords(pairs);
    library.save();
    GMError error;
    if (!LernixExportOperation::exportDocument(library.document, QUrl::fromLocalFile(path), false, &error))
        qFatal("fixture: %s", qPrintable(error.description()));
    // The time is set on the Data file inside the package, not on the package folder. It has to
    // come after the export, whose writing would set a new time. ReadWrite opens the file without
    // emptying it.
    QFile data(QDir(path).filePath(QStringLiteral("Data")));
    if (!data.open(QIODevice::ReadWrite) || !data.setFileTime(written, QFileDevice::FileModificationTime))
        qFatal("fixture: cannot date %s", qPrintable(path));
    // Links in the temporary folder's own path are resolved here, so the stored paths can be
    // compared with the search's results as plain strings. The package must exist by now, as the
    // canonical path of a missing file is empty.
    return QFileInfo(path).canonicalFilePath();
}

// A larger n is newer. Noon UTC keeps the order independent of the machine's time zone; n must be
// from 1 to 31 to give a valid day.
QDateTime day(int n)
{
    return QDateTime(QDate(2026, 3, n), QTime(12, 0), Qt::UTC);
}

} // namespace

class TestVocabularyFileSearch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QStringList m_roots;
    QString m_deep;
    QString m_desktop;
    QString m_recent;
    QString m_literal;

    QString at(const QString &relative) const { return m_home.filePath(relative); }

private slots:
    void initTestCase()
    {
        m_roots = {at(QStringLiteral("Documents")), at(QStringLiteral("Desktop")),
                   at(QStringLiteral("Downloads"))};
        // Three folders below its root, so it is found only if the search goes down the tree.
        m_deep = writeFinderPackage(at(QStringLiteral("Documents/School/2025/French/Maison.lrnx")),
                                    {QStringLiteral("house=Maison"), QStringLiteral("tree=arbre")}, day(3));
        m_desktop = writeFinderPackage(at(QStringLiteral("Desktop/Trip.lrnx")),
                                       {QStringLiteral("station=gare"), QStringLiteral("my house=ma maison")},
                                       day(9));
        // Newer than the packages that hold "maison", so it would head that result if the text
        // were not checked.
        writeFinderPackage(at(QStringLiteral("Downloads/Food.lrnx")), {QStringLiteral("bread=pain")},
                           day(12));
        m_literal = writeFinderPackage(at(QStringLiteral("Downloads/Signs.lrnx")),
                                       {QStringLiteral("a*b=l'eau\\froide")}, day(1));
        // Never looked at: a hidden folder, a link to a package, a package with no words file.
        writeFinderPackage(at(QStringLiteral("Documents/.cache/Hidden.lrnx")),
                           {QStringLiteral("house=maison")}, day(20));
        // The link leads to a package that matches, so following it would list the same words
        // twice.
        QVERIFY(QFile::link(m_deep, at(QStringLiteral("Desktop/Link.lrnx"))));
        QVERIFY(QDir().mkpath(at(QStringLiteral("Documents/Empty.lrnx"))));
        // A package whose words cannot be decoded is left out, not fatal.
        const QString damaged = at(QStringLiteral("Documents/Damaged.lrnx"));
        QVERIFY(QDir().mkpath(damaged));
        for (const QString &name : {QStringLiteral("Data"), QStringLiteral("PublicSettings")}) {
            QFile file(QDir(damaged).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The plain bytes contain "maison" behind the signature of a binary property list. A
            // search of the raw bytes would find them; one that decodes the file first does not.
            file.write(QByteArray("bplist00maison") + QByteArray(100, '\x7f'));
        }
        // Outside the roots, but in the recent list.
        m_recent = writeFinderPackage(at(QStringLiteral("Elsewhere/Recent.lrnx")),
                                      {QStringLiteral("kitchen=cuisine de la maison")}, day(5));
    }

    void findsExactlyTheMatchingFilesNewestFirst_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Case and accents aside; the newest first.
        QTest::newRow("maison") << "MAISON" << QStringList{"Trip.lrnx", "Recent.lrnx", "Maison.lrnx"};
        // Here the accent is in the text searched for and not in the file, which holds "gare".
        QTest::newRow("accent-blind") << "gâre" << QStringList{"Trip.lrnx"};
        // Characters that would be a pattern or a quote elsewhere are matched as they are.
        QTest::newRow("star") << "a*b" << QStringList{"Signs.lrnx"};
        QTest::newRow("quote and backslash") << "l'eau\\" << QStringList{"Signs.lrnx"};
        // As a wildcard this would match "house" in Maison.lrnx.
        QTest::newRow("star not a wildcard") << "h*e" << QStringList{};
        QTest::newRow("nothing") << "Baum" << QStringList{};
    }
    void findsExactlyTheMatchingFilesNewestFirst()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        // m_recent lies outside the three roots, so it can only be found through the second
        // argument. For "MAISON" the days are 9 for Trip, 5 for Recent and 3 for Maison, which
        // gives the expected order.
        const std::optional<QStringList> found = GMFindVocabularyFiles(m_roots, {m_recent}, text);
        QVERIFY(found);
        QStringList foundNames;
        for (const QString &path : *found)
            foundNames.append(QFileInfo(path).fileName());
        QCOMPARE(foundNames, names);
    }

    void withoutATextEveryReadablePackageIsFound()
    {
        const std::optional<QStringList> found = GMFindVocabularyFiles(m_roots, {}, QString());
        QVERIFY(found);
        QStringList names;
        for (const QString &path : *found)
            names.append(QFileInfo(path).fileName());
        // Without a text nothing is read: the empty and the damaged folder count as found.
        names.sort();
        // The hidden package and the link stay out even without a text. Recent.lrnx is missing
        // because no recent paths were passed. The names were sorted, so this checks the set and
        // not the order.
        QCOMPARE(names, (QStringList{"Damaged.lrnx", "Empty.lrnx", "Food.lrnx", "Maison.lrnx", "Signs.lrnx",
                                     "Trip.lrnx"}));
    }

    void aCancelledSearchGivesNothing()
    {
        // The flag is raised before the search starts, so the outcome does not depend on timing.
        GMCancellationFlag cancel;
        cancel.cancel();
        QVERIFY(!GMFindVocabularyFiles(m_roots, {m_recent}, QStringLiteral("maison"), cancel));
    }

    void theFinderWindowWaitsForTheSearch()
    {
        LernixSpotlighter finder;
        finder.setSearchRoots(m_roots);
        finder.setRecentPaths({m_recent});
        const std::optional<QStringList> found = finder.allLernixFilesContaining(QStringLiteral("maison"));
        QVERIFY(found);
        QCOMPARE(*found, (QStringList{m_desktop, m_recent, m_deep}));
        QVERIFY(!finder.isVisible());
        // An empty list inside the optional means searched and nothing found, unlike the optional
        // without a value that a cancelled search returns.
        QCOMPARE(finder.allLernixFilesContaining(QStringLiteral("Baum")),
                 std::optional<QStringList>(QStringList()));
    }

    void cancellingTheFinderWindowGivesNothing()
    {
        LernixSpotlighter finder;
        // A root with a great many folders keeps the search busy while Cancel is pressed.
        QTemporaryDir wide;
        for (int i = 0; i < 3000; ++i)
            QDir().mkpath(wide.filePath(QStringLiteral("f%1/g").arg(i)));
        finder.setSearchRoots({wide.path()});
        // The click must be queued before the call below, which returns only when the search is
        // over. The timer fires once events are processed during that wait, so Cancel works only
        // if the wait keeps handling events.
        QTimer::singleShot(0, &finder,
                           [&finder] { QTest::mouseClick(finder.cancelButton(), Qt::LeftButton); });
        QCOMPARE(finder.allLernixFilesContaining(QStringLiteral("maison")), std::optional<QStringList>());
    }

    void screenshot()
    {
        LernixSpotlighter finder;
        finder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&finder));
        QVERIFY(GMSaveScreenshotsAtScales(&finder, QStringLiteral("vocabulary-finder")));
    }
};

GM_TEST_MAIN(TestVocabularyFileSearch)
#include "TestVocabularyFileSearch.moc"
