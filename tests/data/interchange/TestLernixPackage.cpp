/*
 * Tests the reading and writing of Lernix packages, as a folder and as a zip, against the
 * in-memory document model. Small builder functions assemble archive records by hand, nested from
 * word to page to chapter to document, so that old or malformed forms can be fed to the reader.
 * FullDocument supplies the other direction: a filled document that is exported, opened again and
 * compared through its text dump. Failures travel as a GMError on the opened stack and are checked
 * there. The tests share one temporary directory, and the store type has to be registered before a
 * package is opened.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "LernixTestSupport.h"
#include "foundation/color/TypedStreamColorEncoder.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/GMZipArchive.h"
#include "interchange/InterchangePaths.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "interchange/lrnx/LernixPackage.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <sys/stat.h>

namespace {

// A document with every kind of value the older package carries.
struct FullDocument
{
    // Declared before the tree on purpose: members are built in this order, and the tree's
    // constructor already needs the context of this stack. On destruction the tree goes first,
    // while the context still exists.
    ModelStack stack;
    DocumentTree tree;

    // Fills the generated tree with values that a careless round trip would lose: accents, Greek,
    // Cyrillic and Chinese text, a line break, negative numbers, and booleans that are false
    // rather than missing. The steps below use the words at 1 and 2, so the tree must have at
    // least three words.
    FullDocument() : tree(stack.ctx(), 23, 6)
    {
        GMData *document = tree.document;
        document->setTitle(QStringLiteral("Verbes irréguliers"));
        document->setAuthor(QStringLiteral("Zoë Ωmega"));
        document->setComments(QStringLiteral("Kommentar\nzweite Zeile 漢字"));
        document->setSourceLanguage(QStringLiteral("Français"));
        document->setTargetLanguage(QStringLiteral("Русский"));
        document->setSourceLanguageCode(QStringLiteral("fr"));
        document->setTargetLanguageCode(QStringLiteral("ru"));
        // These settings belong to the language objects, not to the document, so the language
        // names have to be set first. The round-trip test looks up the French object afterwards
        // and checks the first two of them one by one.
        GMLanguage *source = document->sourceLanguageObject();
        source->setValue(true, QStringLiteral("caseSensitive"));
        source->setValue(QStringLiteral("le la les"), QStringLiteral("facultativeDeterminents"));
        source->setValue(QStringLiteral("fr"), QStringLiteral("languageCode"));
        document->targetLanguageObject()->setValue(false, QStringLiteral("accentSensitive"));
        tree.root->setValue(true, QStringLiteral("opened"));
        // The root is open and the chapters directly below it are closed, so both states pass
        // through the package. Pages among the children fail the cast and are left alone; deeper
        // chapters are not visited.
        for (GMSource *child : tree.root->orderedChildren()) {
            if (auto *inner = dynamic_cast<GMChapter *>(child))
                inner->setValue(false, QStringLiteral("opened"));
        }
        // Markup characters in a comment must come back as plain text, neither escaped twice nor
        // dropped.
        tree.words.at(1)->setComment(QStringLiteral("a <b>comment</b>"));
        tree.words.at(1)->setValue(qint32(4), QStringLiteral("right"));
        tree.words.at(1)->setValue(qint32(-2), QStringLiteral("wrong"));
        tree.words.at(2)->setValue(qint32(-1), QStringLiteral("mark"));
        // A second preset, selected, with a label filter and test parameters.
        GMPreset *first = document->selectedPreset();
        // The defaults go in first, because the lines after it override some of them. In the other
        // order the chosen training type and labels could be overwritten.
        first->setupDefaultValues();
        first->setValue(qint32(0), QStringLiteral("trainingType"));
        // The set has a run (3, 4, 5) and single members (1, 9), so a reader that handles only one
        // range, or only single values, gives a different set.
        first->setLabelsToTest(GMIndexSet::withIndexes({1, 3, 4, 5, 9}));
        GMPreset *second = GMPreset::insertNewObjectInContext(stack.ctx());
        second->setupDefaultValues();
        second->setPresetName(QStringLiteral("Labels 2 and 7"));
        // The number is the preset's position counted from 0, so this one comes second. Selecting
        // the second preset rather than the first shows whether the stored index is really used: a
        // reader that falls back to 0 would select the wrong one.
        second->setNumber(1);
        second->setLabelsToTest(GMIndexSet::withIndexes({2, 7}));
        second->setValue(qint32(1), QStringLiteral("trainingType"));
        second->setValue(true, QStringLiteral("testMCQ"));
        // 0.75 is exact in binary, so it reads the same as float or double and the text dumps
        // cannot differ by rounding. The same holds for the 2.5 used as font size below.
        second->setValue(0.75f, QStringLiteral("testDirectionProbability"));
        second->setDocument(document);
        document->setSelectedPreset(second);
        // The older presets always carry these; a reader takes NO for a missing one.
        for (GMPreset *preset : {first, second}) {
            for (const char *key : {"displayLabels", "colorWindowWithLabel", "displayLabelText",
                                    "testOldWords", "testLimit", "testWordsToReview", "dontShuffleWords"}) {
                // Only a null value is replaced. What the defaults or the lines above have set,
                // such as testMCQ on the second preset, stays as it is.
                if (IsNull(preset->value(QString::fromLatin1(key))))
                    preset->setValue(false, QString::fromLatin1(key));
            }
        }
        // Four kinds of value under the settings: an integer, a text outside ASCII, a
        // floating-point number and a boolean. The test of saving in place later looks for
        // "timer=45" in the dump, so this number is tied to that check.
        document->settings()->setObjectForKey(qlonglong(45), QStringLiteral("timer"));
        document->settings()->setObjectForKey(QStringLiteral("Ünïcode ✓"), QStringLiteral("fontName"));
        document->settings()->setObjectForKey(2.5, QStringLiteral("fontSize"));
        document->settings()->setObjectForKey(true, QStringLiteral("autoPlayMedia"));
        GMHistory *older = GMHistory::insertNewObjectInContext(stack.ctx());
        // Given in UTC, so the moment it names does not depend on the time zone of the machine
        // that runs the test.
        older->setDate(QDateTime(QDate(2019, 2, 3), QTime(4, 5, 6), Qt::UTC));
        older->setValue(qint32(2), QStringLiteral("mode"));
        // Writes repetition0 to repetition3 as 10, 11, 12 and 13. The four differ, so counts that
        // come back in another order cannot pass for the right ones.
        for (int i = 0; i < 4; ++i)
            older->setValue(qint32(10 + i), QStringLiteral("repetition%1").arg(i));
        older->setDocument(document);
        // Ends the whole run, since the tests that use this fixture would otherwise go on with a
        // document that was not saved and fail in places that say nothing about the cause.
        if (!stack.ctx()->save())
            qFatal("could not save the document");
    }
};

// Opens the package in a stack of its own and returns its dump. A package that does not open, or
// has no document, gives a text saying so: compared with an expected dump, it shows the reason in
// the failure message instead of ending in a null pointer. The stack is gone on return, so the
// caller may open or change the package again.
QString dumpOf(const QString &package)
{
    PackageStack opened(package);
    if (!opened.store)
        return QStringLiteral("not opened: ") + opened.error.description();
    GMData *document = opened.document();
    return document ? documentDump(document) : QStringLiteral("no document");
}

// The first line where two dumps differ, or nothing.
QString firstDifference(const QString &actual, const QString &expected)
{
    const QStringList a = actual.split(u'\n');
    const QStringList e = expected.split(u'\n');
    // Runs to the longer of the two lists. With the shorter one, lines added or lost at the end
    // would go unnoticed.
    for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i) {
        if (a.value(i) == e.value(i))
            continue;
        // Long lines: from a little before the first differing character.
        qsizetype at = 0;
        // Both lengths are checked before a character is read. If one line is the beginning of the
        // other, the loop stops at the end of the shorter one.
        while (at < a.value(i).size() && at < e.value(i).size() && a.value(i).at(at) == e.value(i).at(at))
            ++at;
        // Starts 20 characters before the difference but not before the line: a difference at
        // character 50 shows characters 30 to 129, one at character 5 shows the line from 0.
        const qsizetype from = std::max<qsizetype>(0, at - 20);
        // The two excerpts go in with one arg() call. Chained calls would look for place markers
        // in the text already inserted, so a "%3" inside a document's own text would be replaced.
        return QStringLiteral("line %1:\n  read back: %2\n  expected:  %3")
            .arg(i + 1)
            .arg(a.value(i).mid(from, 100), e.value(i).mid(from, 100));
    }
    return {};
}

// Lists what lies below a folder as sorted relative paths, so two lists can be compared although
// the iterator promises no order. Hidden and system entries are included; without them temporary
// files, broken links and named pipes would be missed. Links to folders are not descended into. It
// compares names only: a file whose content changed gives the same list.
QStringList filesBelow(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

// A word record in the current form with the given media names.
QVariant wordWithMedia(const QVariantMap &media)
{
    return hand(QStringLiteral("LernixWord"), [media](GMKeyedArchiver &c) {
        c.encodeObject(QStringLiteral("Wort"), QStringLiteral("LernixSourceWord"));
        c.encodeObject(media, QStringLiteral("Media"));
    });
}

// With withSelected set to false the key is left out altogether, not written as false. The outline
// test uses this to check that a page without the key reads as not selected.
QVariant page(const QString &title, const QVariantList &words, bool withSelected = true)
{
    return hand(
        QStringLiteral("LernixPage"),
        [=](GMKeyedArchiver &c) {
            c.encodeObject(title, QStringLiteral("Title"));
            if (withSelected)
                c.encodeBool(true, QStringLiteral("selected"));
            c.encodeObject(words, QStringLiteral("Words"));
        },
        sourceChain(QStringLiteral("LernixPage")));
}

// The optional separates three cases: no "opened" key, the key with true, and the key with false.
// A missing key has to read as open, so leaving it out and writing false give different results.
QVariant chapter(const QString &title, const QVariantList &children,
                 std::optional<bool> opened = std::nullopt)
{
    return hand(
        QStringLiteral("LernixChapter"),
        [=](GMKeyedArchiver &c) {
            c.encodeObject(title, QStringLiteral("Title"));
            if (opened)
                c.encodeBool(*opened, QStringLiteral("opened"));
            c.encodeObject(children, QStringLiteral("Children"));
        },
        sourceChain(QStringLiteral("LernixChapter")));
}

// Wraps a root record into a complete "Data" archive. The root is not checked, which lets a test
// pass something that is no chapter. The two language names are fixed, and tests that read the
// languages back expect exactly these. Format and depth are handed on to the archiver; only the
// deeply nested case gives a depth of its own.
QByteArray dataArchive(const QVariant &root,
                       GMKeyedArchiver::OutputFormat format = GMKeyedArchiver::BinaryFormat,
                       int maximumDepth = 0)
{
    return archived(hand(QStringLiteral("LernixData"),
                         [root](GMKeyedArchiver &c) {
                             c.encodeObject(root, QStringLiteral("RootChapter"));
                             c.encodeObject(QStringLiteral("Deutsch"), QStringLiteral("SourceLanguage"));
                             c.encodeObject(QStringLiteral("Ελληνικά"), QStringLiteral("TargetLanguage"));
                         }),
                    format, maximumDepth);
}

// The name and the parameters are written without a key, so the reader knows them by their
// position alone: swapping the two calls would change the record's meaning. The name is a QVariant
// so that a test can pass an empty one, which reads back as "Preset". The id is keyed and does not
// take up a position.
QVariant presetRecord(const QVariant &name, const QVariantMap &parameters)
{
    return hand(QStringLiteral("LernixPreset"), [=](GMKeyedArchiver &c) {
        c.encodeObject(QStringLiteral("ignored-id"), QStringLiteral("uniqueID"));
        c.encodeObject(name);
        c.encodeObject(parameters);
    });
}

// Date, mode and counts have no keys and must stay in this order. The list of counts may be
// shorter than the four repetitions of the model; the ones left out read as 0.
QVariant historyRecord(const QDateTime &date, int mode, const QVariantList &counts)
{
    return hand(QStringLiteral("LernixHistory"), [=](GMKeyedArchiver &c) {
        c.encodeObject(QStringLiteral("ignored-id"), QStringLiteral("uniqueID"));
        c.encodeObject(date);
        c.encodeInt32(mode);
        c.encodeObject(counts);
    });
}

} // namespace

// The slots run under Qt Test, which calls a slot once per row of the matching "_data" slot. The
// temporary directory belongs to the object and so lasts for the whole run: what one test writes
// is still there for the next.
class TestLernixPackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The tests write into one directory, so a new test needs a file name of its own. A name used
    // twice would meet the package left by the earlier test.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Qt Test calls this once, before the first test. The stacks open packages through the store
    // type, so the type has to be known by then.
    void initTestCase() { LernixAtomicStore::registerStore(); }

    void aDocumentRoundTripsThroughBothForms_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::newRow("folder") << false;
        QTest::newRow("zip") << true;
    }
    // Exports the full document, opens the result and compares dumps taken before and after. For
    // the zip row the archive is first unpacked here by hand, so both rows end in the folder
    // reader; opening a zip directly is tested separately.
    void aDocumentRoundTripsThroughBothForms()
    {
        QFETCH(bool, zip);
        FullDocument original;
        // Taken before the export, so a change that the export itself made to the document would
        // show up as a difference.
        const QString expected = documentDump(original.tree.document);
        const QString destination =
            path(zip ? QStringLiteral("round.lrnx.zip") : QStringLiteral("round.lrnx"));
        // Holds each report as done and total. The callback returns true to let the export go on;
        // returning false stops it, as the test of the stopped write does.
        QList<std::pair<qint64, qint64>> progress;
        GMError error;
        QVERIFY2(LernixExportOperation::exportDocument(original.tree.document,
                                                       QUrl::fromLocalFile(destination), zip, &error,
                                                       [&](qint64 done, qint64 total) {
                                                           progress.append({done, total});
                                                           return true;
                                                       }),
                 qPrintable(error.description()));
        // Must come first, because last() needs a list that is not empty. The final report has to
        // reach the total, or a progress bar would end short of full.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first, progress.last().second);
        QString package = destination;
        if (zip) {
            QVERIFY(QFileInfo(destination).isFile());
            const auto entries = GMReadZipArchive(destination, &error);
            QVERIFY2(entries, qPrintable(error.description()));
            const QString unpacked = path(QStringLiteral("unpacked"));
            // The top folder in the zip carries the document's title, not the name of the zip: the
            // file is round.lrnx.zip, its entries begin with "Verbes irréguliers.lrnx/". The
            // package path below is built from that name.
            for (const GMZipEntry &entry : *entries) {
                QVERIFY2(entry.name.startsWith(QStringLiteral("Verbes irréguliers.lrnx/")),
                         qPrintable(entry.name));
                writeBytes(unpacked + u'/' + entry.name, entry.bytes);
            }
            package = unpacked + QStringLiteral("/Verbes irréguliers.lrnx");
        }
        const QString reread = dumpOf(package);
        // What the format does not carry: a medium known only by an outside name comes back
        // under its package name, still without bytes.
        QCOMPARE(firstDifference(reread, expected), QString());
        // Stored the way the earlier program stores it: languages with their settings.
        PackageStack opened(package);
        GMLanguage *french = nullptr;
        // Found by name, since the order in which all() lists the objects is not something to rely
        // on. If no language matches, the pointer stays null and the check after the loop ends the
        // test before it is used.
        for (GMLanguage *language : opened.all<GMLanguage>()) {
            if (language->name() == QStringLiteral("Français"))
                french = language;
        }
        QVERIFY(french);
        QCOMPARE(french->value(QStringLiteral("caseSensitive")).toBool(), true);
        QCOMPARE(french->value(QStringLiteral("facultativeDeterminents")).toString(),
                 QStringLiteral("le la les"));
    }

    // Opens a package through the store, changes it, saves it and reads it again, twice over. Each
    // stack is closed at the end of its block, so the dump that follows comes from the files on
    // disk and not from objects still in memory.
    void theStoreSavesInPlaceAndKeepsWhatItRead()
    {
        FullDocument original;
        const QString package = path(QStringLiteral("inplace.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(original.tree.document, QUrl::fromLocalFile(package),
                                                      false));
        QString expected;
        {
            PackageStack opened(package);
            QVERIFY2(opened.store, qPrintable(opened.error.description()));
            GMData *document = opened.document();
            QVERIFY(document);
            // value(0) gives a null pointer for an empty list where first() would fail outright,
            // so the next check can report a package without words.
            GMWord *first = opened.all<GMWord>().value(0);
            QVERIFY(first);
            first->setSourceWord(QStringLiteral("geändert"));
            document->setTitle(QStringLiteral("Neuer Titel"));
            // Taken from memory after the changes and before the save: it is what the files must
            // give back.
            expected = documentDump(document);
            GMError error;
            QVERIFY2(opened.context->save(&error), qPrintable(error.description()));
        }
        QCOMPARE(firstDifference(dumpOf(package), expected), QString());
        // Saved once more without changes, the package reads the same: preferences included.
        {
            PackageStack opened(package);
            // Just the author changes here. The rest has to survive a save that had no reason to
            // touch it, so the dump is searched for the new author and also for the timer that
            // FullDocument put into the settings.
            opened.document()->setAuthor(QStringLiteral("B"));
            QVERIFY(opened.context->save());
        }
        QString again = dumpOf(package);
        QVERIFY(again.contains(QStringLiteral("| B |")));
        QVERIFY(again.contains(QStringLiteral("timer=45")));
        // No temporary package is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".inplace*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // Exports a package, then exports a changed document over it and stops halfway. The export has
    // to return false with an error, and the old package must still be there with the same files
    // and the same "Data".
    void aStoppedWriteLeavesTheOldPackageWhole()
    {
        FullDocument original;
        const QString package = path(QStringLiteral("kept.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(original.tree.document, QUrl::fromLocalFile(package),
                                                      false));
        const QStringList before = filesBelow(package);
        // The list of files holds names only, so the bytes of the main archive are kept as well.
        // Because title and first word change below, a "Data" that had been replaced would differ
        // from them.
        const QByteArray data = fileBytes(package + QStringLiteral("/Data"));
        original.tree.document->setTitle(QStringLiteral("changed"));
        original.tree.words.first()->setSourceWord(QStringLiteral("changed"));
        GMError error;
        // The callback allows the reports with done at 0 or 1 and refuses the first with 2 or
        // more, so the stop comes when the work has begun and not before it.
        QVERIFY(!LernixExportOperation::exportDocument(original.tree.document, QUrl::fromLocalFile(package),
                                                       false, &error,
                                                       [](qint64 done, qint64) { return done < 2; }));
        QVERIFY(error.isValid());
        QCOMPARE(filesBelow(package), before);
        QCOMPARE(fileBytes(package + QStringLiteral("/Data")), data);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".kept*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // Word 0 has four media and three of them have bytes, so three files are expected. The sound
    // known only by its name must not produce an empty file.
    void savingWritesOneMediaFilePerMedium()
    {
        ModelStack stack;
        DocumentTree tree(stack.ctx(), 1);
        // Word 0 has an image, a source sound with bytes, a target sound known only by name and a movie.
        QVERIFY(stack.ctx()->save());
        const QString package = path(QStringLiteral("media.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(tree.document, QUrl::fromLocalFile(package), false));
        const QStringList media = QDir(package + QStringLiteral("/Media")).entryList(QDir::Files);
        QCOMPARE(media.size(), 3);
        // Each prefix has to match exactly one file. Together with the total of three, this leaves
        // no room for a further or misnamed file. The number after "_p" is not fixed, so a name
        // such as imageFile_p3 matches, while one with an extension does not.
        for (const QString &prefix : {QStringLiteral("imageFile_p"), QStringLiteral("sourceAudioFile_p"),
                                      QStringLiteral("movieFile_p")})
            QVERIFY2(media.filter(QRegularExpression(u'^' + prefix + QStringLiteral("\\d+$"))).size() == 1,
                     qPrintable(media.join(u' ')));
        // The number in the name is not known beforehand, so the file is found by its prefix. The
        // loop above has already shown that there is one, which first() depends on.
        const QString name = media.filter(QStringLiteral("imageFile_")).first();
        QCOMPARE(fileBytes(package + QStringLiteral("/Media/") + name),
                 tree.words.first()->imageFile()->data());
    }

    // Builds a tree whose records carry no numbers and checks that path, number and level come
    // from the place of each record in the archive.
    void theOutlineIsNumberedFromTheArchive()
    {
        // A hundred pages bring the numbering past two digits. Numbers below ten are padded, as in
        // "0.03", while the last page must read "0.04.100" in full.
        const QVariantList hundred = [] {
            QVariantList pages;
            for (int i = 0; i < 100; ++i)
                pages.append(page(QStringLiteral("p%1").arg(i), {}));
            return pages;
        }();
        // Besides the order, the second page has no "selected" key and the third child is a
        // chapter explicitly closed. The checks at the end refer to both by index, so new children
        // belong after them.
        const QByteArray data = dataArchive(
            chapter(QStringLiteral("root"),
                    {page(QStringLiteral("one"), {wordWithMedia({})}), page(QStringLiteral("two"), {}, false),
                     chapter(QStringLiteral("inner"), {page(QStringLiteral("deep"), {})}, false),
                     chapter(QStringLiteral("many"), hundred)}));
        PackageStack opened(writePackage(path(QStringLiteral("outline.lrnx")), data));
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        GMData *document = opened.document();
        QStringList outline;
        // A std::function, because the lambda has to call itself. It adds a source before its
        // children, so the list follows the reading order of the outline.
        std::function<void(GMSource *)> walk = [&](GMSource *source) {
            outline.append(QStringLiteral("%1 %2 n%3 l%4")
                               .arg(source->hierarchyPath(), source->title())
                               .arg(source->value(QStringLiteral("number")).toLongLong())
                               .arg(source->hierarchyLevel()));
            if (auto *chapter = dynamic_cast<GMChapter *>(source)) {
                for (GMSource *child : chapter->orderedChildren())
                    walk(child);
            }
        };
        walk(document->rootChapter());
        QCOMPARE(outline.mid(0, 6),
                 (QStringList{QStringLiteral("0 root n0 l0"), QStringLiteral("0.01 one n1 l1"),
                              QStringLiteral("0.02 two n2 l1"), QStringLiteral("0.03 inner n3 l1"),
                              QStringLiteral("0.03.01 deep n1 l2"), QStringLiteral("0.04 many n4 l1")}));
        // The first six entries are root, one, two, inner, deep and many, so page p0 stands at
        // index 6 and p10 at 16. Titles count from 0 and numbers from 1, hence p10 with number 11.
        QCOMPARE(outline.at(6 + 10), QStringLiteral("0.04.11 p10 n11 l2"));
        QCOMPARE(outline.last(), QStringLiteral("0.04.100 p99 n100 l2"));
        // A chapter without "opened" is open; one that says NO stays closed.
        QCOMPARE(document->rootChapter()->value(QStringLiteral("opened")).toBool(), true);
        // Children come back in archive order: index 2 is "inner", and index 1 used below is
        // "two".
        auto *inner = dynamic_cast<GMChapter *>(document->rootChapter()->orderedChildren().at(2));
        QCOMPARE(inner->value(QStringLiteral("opened")).toBool(), false);
        auto *two = dynamic_cast<GMPage *>(document->rootChapter()->orderedChildren().at(1));
        QCOMPARE(two->isSelected(), false);
        QCOMPARE(document->sourceLanguage(), QStringLiteral("Deutsch"));
        QCOMPARE(document->targetLanguage(), QStringLiteral("Ελληνικά"));
        // Neither settings archive: the file name is the title.
        QCOMPARE(document->title(), QStringLiteral("outline"));
        QCOMPARE(document->author(), QString());
    }

    // Both rows read the same content, so the reader may not depend on how the archive was
    // encoded. The format is passed as an int and cast back where the archives are made; it is
    // also part of the file name, which keeps the rows apart.
    void theEarlierFormsReadAsTheyMeant_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("binary") << int(GMKeyedArchiver::BinaryFormat);
        QTest::newRow("xml") << int(GMKeyedArchiver::XMLFormat);
    }
    // Writes the three archives of a package in their older form and checks what each missing or
    // renamed entry turns into. The main archive gives pages and words, the settings give presets,
    // histories, labels and the title.
    void theEarlierFormsReadAsTheyMeant()
    {
        QFETCH(int, format);
        // The earliest document: a flat page list, languages under the older keys, pages
        // with their words under "LernixWordsArray", a word with nothing but its text.
        const QVariant bareWord = hand(QStringLiteral("LernixWord"), [](GMKeyedArchiver &c) {
            c.encodeObject(QStringLiteral("maison"), QStringLiteral("LernixSourceWord"));
        });
        // Sets right, difficulty and number but no count of wrong answers, which must then read as
        // 0: the dump is expected to show "r3 w0 d1.5 n7". The bare word checks the same for the
        // whole row of numbers.
        const QVariant fullWord = hand(QStringLiteral("LernixWord"), [](GMKeyedArchiver &c) {
            c.encodeObject(QStringLiteral("chat"), QStringLiteral("LernixSourceWord"));
            c.encodeObject(QStringLiteral("кот"), QStringLiteral("LernixTargetWord"));
            c.encodeInt32(3, QStringLiteral("LernixRight"));
            c.encodeFloat(1.5f, QStringLiteral("LernixDifficulty"));
            c.encodeInt32(7, QStringLiteral("LernixNumber"));
        });
        // Uses "LernixPageTitle" and "LernixWordsArray" where the page() helper writes "Title" and
        // "Words". The reader has to accept either pair.
        auto oldPage = [](const QString &title, const QVariantList &words) {
            return hand(
                QStringLiteral("LernixPage"),
                [=](GMKeyedArchiver &c) {
                    c.encodeObject(title, QStringLiteral("LernixPageTitle"));
                    c.encodeObject(words, QStringLiteral("LernixWordsArray"));
                },
                sourceChain(QStringLiteral("LernixPage")));
        };
        // There is no "RootChapter" entry here. The reader has to make the root itself and place
        // the two pages below it, numbered 0.01 and 0.02.
        const QByteArray data = archived(
            hand(QStringLiteral("LernixData"),
                 [=](GMKeyedArchiver &c) {
                     c.encodeObject(QVariantList{oldPage(QStringLiteral("Erste"), {bareWord, fullWord}),
                                                 oldPage(QStringLiteral("Zweite"), {})},
                                    QStringLiteral("LernixPageArray"));
                     c.encodeObject(QStringLiteral("Français"), QStringLiteral("LernixSourceLanguage"));
                     c.encodeObject(QStringLiteral("Русский"), QStringLiteral("LernixTargetLanguage"));
                 }),
            GMKeyedArchiver::OutputFormat(format));
        const QDateTime when(QDate(2009, 6, 1), QTime(12, 0), Qt::UTC);
        // The preset index counts from 0, so 1 selects "MCQ". The three presets cover the older
        // flags: none gives training type 0, testMCQ gives 1 and testLearningCards gives 2. The
        // second label has a text where colour data belongs, and must lose the colour but keep its
        // title.
        const QByteArray settings = archived(
            QVariantMap{
                {QStringLiteral("PresetSettings"),
                 QVariantMap{
                     {QStringLiteral("IndexOfCurrentPresets"), qlonglong(1)},
                     {QStringLiteral("Presets"),
                      QVariantList{presetRecord(QVariant(), {}),
                                   presetRecord(QStringLiteral("MCQ"), {{QStringLiteral("testMCQ"), true}}),
                                   presetRecord(QStringLiteral("Cards"),
                                                {{QStringLiteral("testLearningCards"), true},
                                                 {QStringLiteral("timer"), qlonglong(30)}})}}}},
                {QStringLiteral("Histories"),
                 QVariantList{historyRecord(when, 1, {qlonglong(5), qlonglong(6)})}},
                {QStringLiteral("UsedLanguageSettings"),
                 QVariantList{QVariantMap{{QStringLiteral("Name"), QStringLiteral("Français")}}}},
                {QStringLiteral("SubmissionInfo"),
                 QVariantMap{{QStringLiteral("Title"), QStringLiteral("Aus Settings")},
                             {QStringLiteral("Author"), QStringLiteral("Autorin")}}},
                {QStringLiteral("Preferences"),
                 QVariantMap{
                     {QStringLiteral("Labels"),
                      QVariantList{
                          QVariantMap{{QStringLiteral("Title"), QStringLiteral("Rot")},
                                      {QStringLiteral("ColorData"),
                                       GMTypedStreamDataFromColor(GMColor::calibratedRGB(1, 0, 0, 1))}},
                          QVariantMap{{QStringLiteral("Title"), QStringLiteral("Kaputt")},
                                      {QStringLiteral("ColorData"), QStringLiteral("red")}}}}}}},
            GMKeyedArchiver::OutputFormat(format));
        // "PublicSettings" without a title: the submission information of "Settings" counts.
        const QByteArray publicSettings =
            archived(QVariantMap{{QStringLiteral("SubmissionInfo"),
                                  QVariantMap{{QStringLiteral("Author"), QStringLiteral("x")}}}},
                     GMKeyedArchiver::OutputFormat(format));
        PackageStack opened(writePackage(path(QStringLiteral("earliest%1.lrnx").arg(format)), data, settings,
                                         publicSettings));
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        GMData *document = opened.document();
        QVERIFY(document);
        // The author shows that the two sources are not mixed: "PublicSettings" has the author
        // "x", but since it has no title its information is passed over as a whole and "Autorin"
        // is taken from "Settings".
        QCOMPARE(document->title(), QStringLiteral("Aus Settings"));
        QCOMPARE(document->author(), QStringLiteral("Autorin"));
        QCOMPARE(document->sourceLanguage(), QStringLiteral("Français"));
        QCOMPARE(document->targetLanguage(), QStringLiteral("Русский"));
        // The flat pages are kept under a root chapter, in their order.
        QVERIFY(document->rootChapter());
        QStringList pages;
        for (GMSource *source : document->rootChapter()->orderedChildren())
            pages.append(source->hierarchyPath() + u' ' + source->title());
        QCOMPARE(pages, (QStringList{QStringLiteral("0.01 Erste"), QStringLiteral("0.02 Zweite")}));
        const QString dump = documentDump(document);
        QVERIFY2(dump.contains(QStringLiteral("word maison |  |  | r0 w0 d0 n0 m0 l0 |  | i0")),
                 qPrintable(dump));
        QVERIFY2(dump.contains(QStringLiteral("word chat | кот |  | r3 w0 d1.5 n7")), qPrintable(dump));
        // Presets: a missing name reads as "Preset", training types from the older flags,
        // the flags that default to NO are NO, the second preset is selected.
        const QList<GMPreset *> presets = document->orderedPresets();
        QCOMPARE(presets.size(), 3);
        QCOMPARE(presets.at(0)->presetName(), QStringLiteral("Preset"));
        QCOMPARE(presets.at(0)->value(QStringLiteral("trainingType")).toInt(), 0);
        // Compared as a QVariant and not through toBool(), which would also give false for a value
        // that is missing. The flag must really be stored as false.
        QCOMPARE(presets.at(0)->value(QStringLiteral("dontShuffleWords")), QVariant(false));
        // Invalid and null both count as no timer. Reading it with toInt() would give 0 and hide
        // the difference between no timer and a timer of 0; the third preset shows that a given
        // timer arrives as 30.
        QCOMPARE(presets.at(0)->value(QStringLiteral("timer")).isValid() &&
                     !presets.at(0)->value(QStringLiteral("timer")).isNull(),
                 false);
        QCOMPARE(presets.at(1)->value(QStringLiteral("trainingType")).toInt(), 1);
        QCOMPARE(presets.at(2)->value(QStringLiteral("trainingType")).toInt(), 2);
        QCOMPARE(presets.at(2)->value(QStringLiteral("timer")).toInt(), 30);
        // Compares the pointers, so it must be the same object as in the ordered list and not one
        // with equal values.
        QCOMPARE(document->selectedPreset(), presets.at(1));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(presets.at(i)->number(), i);
        // A history with two counts: the others are 0.
        const QList<GMHistory *> histories = document->orderedHistories();
        // Checked before first() is used below, which needs a list with at least one entry.
        QCOMPARE(histories.size(), 1);
        QCOMPARE(histories.first()->date(), when);
        QCOMPARE(histories.first()->value(QStringLiteral("mode")).toInt(), 1);
        QCOMPARE((QList<qint64>{
                     histories.first()->numberOfRepetition(0), histories.first()->numberOfRepetition(1),
                     histories.first()->numberOfRepetition(2), histories.first()->numberOfRepetition(3)}),
                 (QList<qint64>{5, 6, 0, 0}));
        // One language dictionary only: no language is taken from the file.
        QVERIFY(!static_cast<LernixAtomicStore *>(opened.store)
                     ->dictionaryForLanguage(QStringLiteral("Français")));
        // Label colours in the older colour archive become four components; a text is dropped.
        const QVariantList labels = document->settings()->objectForKey(QStringLiteral("Labels")).toList();
        QCOMPARE(labels.size(), 2);
        // The archived colour was pure red, so the list must hold four numbers of which the first
        // is 1.0.
        QCOMPARE(labels.at(0).toMap().value(QStringLiteral("ColorData")).toList().size(), 4);
        QCOMPARE(labels.at(0).toMap().value(QStringLiteral("ColorData")).toList().at(0).toDouble(), 1.0);
        QVERIFY(!labels.at(1).toMap().contains(QStringLiteral("ColorData")));
        QCOMPARE(labels.at(1).toMap().value(QStringLiteral("Title")).toString(), QStringLiteral("Kaputt"));
    }

    // A stored index equal to kLernixNotFound means that no preset is selected. One preset exists,
    // so the null result cannot come from an empty list, and the reader must not fall back to the
    // first.
    void theNotFoundIndexSelectsNoPreset()
    {
        const QByteArray settings = archived(QVariantMap{
            {QStringLiteral("PresetSettings"),
             QVariantMap{{QStringLiteral("IndexOfCurrentPresets"), qlonglong(kLernixNotFound)},
                         {QStringLiteral("Presets"), QVariantList{presetRecord(QStringLiteral("a"), {})}}}},
            {QStringLiteral("UsedLanguageSettings"),
             QVariantList{QVariantMap{{QStringLiteral("Name"), QStringLiteral("Deutsch")}},
                          QVariantMap{{QStringLiteral("Name"), QStringLiteral("Ελληνικά")},
                                      {QStringLiteral("SpaceSensitive"), true}}}}});
        // Two language dictionaries are given here and both are taken over, unlike the single one
        // in the test of the earlier forms.
        PackageStack opened(writePackage(path(QStringLiteral("nopreset.lrnx")),
                                         dataArchive(chapter(QStringLiteral("r"), {})), settings));
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        QCOMPARE(opened.document()->orderedPresets().size(), 1);
        QCOMPARE(opened.document()->selectedPreset(), nullptr);
        // Name and setting are joined into one text and sorted, which makes the check independent
        // of the order of the objects. "Deutsch" has no space setting, so its value is null and
        // adds nothing after the blank: "Deutsch ".
        QStringList languages;
        for (GMLanguage *language : opened.all<GMLanguage>())
            languages.append(language->value(QStringLiteral("name")).toString() + u' ' +
                             language->value(QStringLiteral("spaceSensitive")).toString());
        languages.sort();
        QCOMPARE(languages, (QStringList{QStringLiteral("Deutsch "), QStringLiteral("Ελληνικά true")}));
    }

    void mediaAreReadFromTheMediaFolderOnly()
    {
        // Lies in the test directory, outside the package. If its bytes ever appear as the data of
        // a medium, the link made below has been followed.
        const QString outside = path(QStringLiteral("secret.png"));
        writeBytes(outside, QByteArrayLiteral("private bytes"));
        // A real picture of 3 by 2 pixels, encoded as PNG, because the test also expects the width
        // and height that the reader finds out. Different sides show whether the two are swapped.
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The first word names two files that exist. The second names a link and a movie for which
        // no file is written, so both of its media have to come back without bytes.
        const QByteArray data = dataArchive(chapter(
            QStringLiteral("r"),
            {page(QStringLiteral("p"),
                  {wordWithMedia({{QStringLiteral("Image"), QStringLiteral("imageFile_p3")},
                                  {QStringLiteral("SourceAudio"), QStringLiteral("sourceAudioFile_p4")}}),
                   wordWithMedia({{QStringLiteral("Image"), QStringLiteral("imageFile_link")},
                                  {QStringLiteral("Movie"), QStringLiteral("movieFile_gone")}})})}));
        const QString package =
            writePackage(path(QStringLiteral("media-in.lrnx")), data, {}, {},
                         {{QStringLiteral("imageFile_p3"), png},
                          {QStringLiteral("sourceAudioFile_p4"), QByteArrayLiteral("RIFF")}});
        // A link in "Media" that points out of the package is not followed.
        QVERIFY(QFile::link(outside, package + QStringLiteral("/Media/imageFile_link")));
        PackageStack opened(package);
        QVERIFY2(opened.store, qPrintable(opened.error.description()));
        QList<GMWord *> words = opened.all<GMWord>();
        // Sorted by the row of the object id to get a fixed order, in which the first word of the
        // archive is expected at index 0.
        std::sort(words.begin(), words.end(),
                  [](GMWord *a, GMWord *b) { return a->objectID().row() < b->objectID().row(); });
        QCOMPARE(words.size(), 2);
        QCOMPARE(words.at(0)->imageFile()->data(), png);
        QCOMPARE(words.at(0)->imageFile()->value(QStringLiteral("width")).toInt(), 3);
        QCOMPARE(words.at(0)->imageFile()->value(QStringLiteral("height")).toInt(), 2);
        QCOMPARE(words.at(0)->imageFile()->size(), png.size());
        QCOMPARE(words.at(0)->sourceAudioFile()->data(), QByteArrayLiteral("RIFF"));
        // A medium that cannot be read does not stop the package from opening. Its data are empty
        // and the name from the archive is kept as ghostData, in the same way for a refused link
        // and for a missing file.
        QCOMPARE(words.at(1)->imageFile()->data(), QByteArray());
        QCOMPARE(words.at(1)->imageFile()->ghostData(), QStringLiteral("imageFile_link"));
        QCOMPARE(words.at(1)->movieFile()->ghostData(), QStringLiteral("movieFile_gone"));
    }

    // Puts a link in place of the media folder, the public settings and the main archive in turn.
    // The first two leave the package usable without what lies behind the link; the third makes it
    // unreadable.
    void linksInAPackageAreNeverFollowed()
    {
        QTemporaryDir folder;
        const QString outside = folder.filePath(QStringLiteral("outside"));
        // Has the very name the word refers to. The medium would be found if the linked folder
        // were read, so empty data below can only mean that it was not.
        writeBytes(outside + QStringLiteral("/imageFile_p1"), QByteArrayLiteral("private"));
        writeBytes(outside + QStringLiteral("/victim"), QByteArrayLiteral("keep me"));
        const QByteArray data = dataArchive(
            chapter(QStringLiteral("r"),
                    {page(QStringLiteral("p"),
                          {wordWithMedia({{QStringLiteral("Image"), QStringLiteral("imageFile_p1")}})})}));
        // "Media" as a link to another folder: its files are not read.
        const QString linkedMedia = folder.filePath(QStringLiteral("media-link.lrnx"));
        writeBytes(linkedMedia + QStringLiteral("/Data"), data);
        QVERIFY(QFile::link(outside, linkedMedia + QStringLiteral("/Media")));
        {
            PackageStack opened(linkedMedia);
            QVERIFY2(opened.store, qPrintable(opened.error.description()));
            // value(0) may give null, so the word is tested before its image is asked for.
            GMWord *word = opened.all<GMWord>().value(0);
            QVERIFY(word && word->imageFile());
            QCOMPARE(word->imageFile()->data(), QByteArray());
            QCOMPARE(word->imageFile()->ghostData(), QStringLiteral("imageFile_p1"));
        }
        // "PublicSettings" as a link: the languages are not written through it.
        const QString linkedSettings = folder.filePath(QStringLiteral("settings-link.lrnx"));
        writeBytes(linkedSettings + QStringLiteral("/Data"), data);
        writeBytes(linkedSettings + QStringLiteral("/Settings"),
                   archived(QVariantMap{{QStringLiteral("SubmissionInfo"),
                                         QVariantMap{{QStringLiteral("Title"), QStringLiteral("T")}}}}));
        QVERIFY(QFile::link(outside + QStringLiteral("/victim"),
                            linkedSettings + QStringLiteral("/PublicSettings")));
        // Called with its default arguments, this also writes the languages back into
        // "PublicSettings". That makes the link a real test: following it would replace the text
        // in the victim file. The title "T" comes from "Settings".
        const auto info = LernixAtomicStore::submissionInfoForFileAtURL(QUrl::fromLocalFile(linkedSettings));
        QVERIFY(info);
        QCOMPARE(info->value(QStringLiteral("Title")).toString(), QStringLiteral("T"));
        QCOMPARE(fileBytes(outside + QStringLiteral("/victim")), QByteArrayLiteral("keep me"));
        // "Data" as a link: the package does not open.
        const QString linkedData = folder.filePath(QStringLiteral("data-link.lrnx"));
        // This archive is valid and opens elsewhere in the test, so the refusal comes from the
        // link and not from the content.
        writeBytes(outside + QStringLiteral("/Data"), data);
        QDir().mkpath(linkedData);
        QVERIFY(QFile::link(outside + QStringLiteral("/Data"), linkedData + QStringLiteral("/Data")));
        PackageStack refused(linkedData);
        QVERIFY(!refused.store);
    }

    // No test creates this file, so the metadata can only come from the type that was passed in.
    void theStoreTypeIsKnownWithoutReadingTheFile()
    {
        QCOMPARE(
            GMPersistentStoreCoordinator::metadataForPersistentStoreOfType(
                LernixAtomicStore::storeType(), QUrl::fromLocalFile(path(QStringLiteral("absent.lrnx")))),
            (QVariantMap{{QStringLiteral("NSStoreType"), QStringLiteral("LernixFileStore")}}));
    }

    void craftedPackagesAreRefused_data()
    {
        // The text has two uses: it picks a branch in the test, and a kind without a branch is
        // itself the name of the medium in the package. A new row with a misspelled kind would
        // therefore silently test a media name.
        QTest::addColumn<QString>("kind");
        QTest::newRow("media name with ../") << QStringLiteral("../secret.png");
        QTest::newRow("absolute media name") << QStringLiteral("/etc/passwd");
        QTest::newRow("10,000-deep chapters") << QStringLiteral("deep");
        QTest::newRow("truncated archive") << QStringLiteral("truncated");
        QTest::newRow("huge declared object count") << QStringLiteral("huge-count");
        QTest::newRow("huge archive file") << QStringLiteral("huge-file");
        QTest::newRow("record of an unknown class") << QStringLiteral("unknown-class");
        QTest::newRow("settings of the wrong kind") << QStringLiteral("wrong-kind");
        // Forty chapters, each holding the next one twice: a tree of 2^40 chapters in 1 KB.
        QTest::newRow("chapters sharing their children") << QStringLiteral("shared-children");
        QTest::newRow("word shared by two pages") << QStringLiteral("shared-word");
        QTest::newRow("named pipe in Media") << QStringLiteral("fifo");
    }
    // Builds one malformed package per row and opens it. The store must be missing, the error must
    // have the same domain and code for every row and give a reason, and no file may appear in the
    // folder.
    void craftedPackagesAreRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        writeBytes(folder.filePath(QStringLiteral("secret.png")), QByteArrayLiteral("private"));
        const QString package = folder.filePath(QStringLiteral("crafted.lrnx"));
        QByteArray data;
        QByteArray settings;
        if (kind == QLatin1String("deep")) {
            // Written on a thread with a large stack: the writer recurses once per level.
            std::unique_ptr<QThread> writer(QThread::create([&data] {
                // Wraps the leaf 10,000 times. The nested value is local to this function, so it
                // is also destroyed on the thread with the large stack.
                QVariant nested = chapter(QStringLiteral("leaf"), {});
                for (int i = 0; i < 10000; ++i)
                    nested = chapter(QStringLiteral("c"), {nested});
                // The high depth lets the writer finish the archive, so that it is the reader's
                // own limit that is tested. The result is handed out by reference, and the main
                // thread must not touch it before wait() returns.
                data = dataArchive(nested, GMKeyedArchiver::BinaryFormat, 1000000);
            }));
            // One GiB; it takes effect only if set before start(). The product is 1,073,741,824
            // and still fits an int, while doubling it would overflow.
            writer->setStackSize(1024 * 1024 * 1024);
            writer->start();
            QVERIFY(writer->wait());
        } else if (kind == QLatin1String("truncated")) {
            data =
                dataArchive(chapter(QStringLiteral("r"), {page(QStringLiteral("p"), {wordWithMedia({})})}));
            // Half of the file loses the end, where a binary property list keeps the trailer that
            // says where its objects are.
            data.truncate(data.size() / 2);
        } else if (kind == QLatin1String("huge-count")) {
            // The field begins at size - 32 + 8, which is size - 24. It is written in big-endian
            // order, as the format stores its numbers, and claims 2^60 objects in a file that
            // holds only a few.
            data = dataArchive(chapter(QStringLiteral("r"), {}));
            // The trailer's object count: the last 32 bytes hold it at offset 8.
            qToBigEndian<quint64>(quint64(1) << 60, data.data() + data.size() - 24);
        } else if (kind == QLatin1String("unknown-class")) {
            // The archive is well formed apart from the class of its root, so the refusal must
            // come from the check of the class.
            data = dataArchive(hand(QStringLiteral("NSURL"), [](GMKeyedArchiver &) {}));
        } else if (kind == QLatin1String("wrong-kind")) {
            data = dataArchive(chapter(QStringLiteral("r"), {}));
            // "Data" is good in this row. A text where a list belongs has to be refused and not
            // read as an empty list of histories.
            settings = archived(QVariantMap{{QStringLiteral("Histories"), QStringLiteral("not a list")}});
        } else if (kind == QLatin1String("shared-children")) {
            // The same value is used twice at every level, so the archive holds it once and refers
            // to it twice. Forty doublings give 2^40, about 1.1 million million, paths to the
            // leaf: a reader that builds each path would not come to an end.
            QVariant shared = chapter(QStringLiteral("leaf"), {page(QStringLiteral("p"), {})});
            for (int i = 0; i < 40; ++i)
                shared = chapter(QStringLiteral("c"), {shared, shared});
            data = dataArchive(shared);
            // Guards the test case itself: a small file shows that the writer really shared the
            // chapters instead of copying them.
            QVERIFY(data.size() < 4096);
        } else if (kind == QLatin1String("shared-word")) {
            // One value placed in both pages. Calling the helper twice would give two separate
            // words, which is a normal document.
            const QVariant word = wordWithMedia({});
            data = dataArchive(chapter(
                QStringLiteral("r"), {page(QStringLiteral("a"), {word}), page(QStringLiteral("b"), {word})}));
        } else if (kind == QLatin1String("fifo")) {
            // The word has to name the pipe made below, or the reader would have no cause to look
            // at it.
            data = dataArchive(chapter(
                QStringLiteral("r"),
                {page(QStringLiteral("p"),
                      {wordWithMedia({{QStringLiteral("Image"), QStringLiteral("imageFile_p1")}})})}));
        } else if (kind != QLatin1String("huge-file")) {
            // Covers the rows whose kind is the media name. For "huge-file" nothing is built,
            // since its "Data" is replaced after the package is written.
            data = dataArchive(
                chapter(QStringLiteral("r"),
                        {page(QStringLiteral("p"), {wordWithMedia({{QStringLiteral("Image"), kind}})})}));
        }
        // Comes before the two steps below, which change the finished package. The settings are
        // empty in all rows but the one for the wrong kind.
        writePackage(package, data, settings);
        if (kind == QLatin1String("huge-file")) {
            // Opening for writing empties the file, and resizing makes it one byte longer than the
            // limit, the smallest size that must be refused. The file is closed at the end of the
            // block, before the package is opened.
            QFile file(package + QStringLiteral("/Data"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(kLernixMaximumArchiveFileSize + 1)); // sparse: nothing is written
        }
        // The pipe needs an existing "Media" folder; without one mkfifo fails and the check ends
        // the test here instead of letting the row pass for another reason.
        if (kind == QLatin1String("fifo")) {
            // Nothing ever writes to it: opening it to read would wait for good.
            QVERIFY(::mkfifo(QFile::encodeName(package + QStringLiteral("/Media/imageFile_p1")).constData(),
                             0600) == 0);
        }
        // Taken when the package is complete, so a difference at the end can only come from
        // opening it.
        const QStringList before = filesBelow(folder.path());
        LogCapture log;
        PackageStack opened(package);
        QVERIFY(!opened.store);
        QVERIFY2(opened.error.isValid(), qPrintable(kind));
        // The error may arrive wrapped in another one. The inner error is checked if there is one,
        // otherwise the outer one, so the test does not depend on which layer reports it.
        const GMError underlying =
            opened.error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>();
        const GMError &reported = underlying.isValid() ? underlying : opened.error;
        QCOMPARE(reported.domain(), QStringLiteral("GlossmereDataDomain"));
        QCOMPARE(reported.code(), 401);
        QVERIFY2(!reported.localizedFailureReason().isEmpty(), qPrintable(reported.description()));
        QCOMPARE(filesBelow(folder.path()), before);
    }

    // The zip form, as the export and the companion write it, opens as the folder does and is
    // saved back as a zip with the same top folder.
    void aZippedPackageOpensAndIsSavedAsOne()
    {
        FullDocument original;
        const QString expected = documentDump(original.tree.document);
        // The file is a zip although its name ends like that of a folder package. The reader
        // therefore cannot go by the suffix.
        const QString zip = path(QStringLiteral("zipped.lrnx"));
        // A zip entry keeps its time to two seconds.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        QVERIFY(
            LernixExportOperation::exportDocument(original.tree.document, QUrl::fromLocalFile(zip), true));
        // Opened directly as a zip here, with the same result as the document it was made from.
        QCOMPARE(firstDifference(dumpOf(zip), expected), QString());
        {
            PackageStack opened(zip);
            QVERIFY2(opened.store, qPrintable(opened.error.description()));
            // A change makes the save write. The block closes the stack, so the checks below see
            // the zip as it was left on disk.
            opened.all<GMWord>().value(0)->setSourceWord(QStringLiteral("geändert"));
            GMError error;
            QVERIFY2(opened.context->save(&error), qPrintable(error.description()));
        }
        // The save must not turn the zip into a folder of the same name.
        QVERIFY(QFileInfo(zip).isFile());
        GMError error;
        const auto entries = GMReadZipArchive(zip, &error);
        QVERIFY2(entries, qPrintable(error.description()));
        // Keeps the first part of each entry name: "Verbes irréguliers.lrnx/Data" gives "Verbes
        // irréguliers.lrnx". With duplicates removed, a single name must remain, still the one
        // from the export.
        QStringList names;
        for (const GMZipEntry &entry : *entries)
            names << entry.name.section(u'/', 0, 0);
        names.removeDuplicates();
        QCOMPARE(names, QStringList{QStringLiteral("Verbes irréguliers.lrnx")});
        // Together with the time taken at the start this forms a window around the test. An entry
        // without a proper time, say one from 1980, falls outside it.
        const QDateTime after = QDateTime::currentDateTime().addSecs(2);
        for (const GMZipEntry &entry : *entries)
            QVERIFY2(entry.modified >= before && entry.modified <= after,
                     qPrintable(entry.name + u' ' + entry.modified.toString(Qt::ISODate)));
        QVERIFY(dumpOf(zip).contains(QStringLiteral("geändert")));
    }

    // A cancel ends the read of either form with the cancel's error and no document, and the
    // files unpacked from a zip are gone with it.
    void aCancelledReadEndsAsCancelled_data()
    {
        QTest::addColumn<bool>("zip");
        QTest::newRow("folder") << false;
        QTest::newRow("zip") << true;
    }
    void aCancelledReadEndsAsCancelled()
    {
        QFETCH(bool, zip);
        const QString package =
            path(zip ? QStringLiteral("cancelled.lrnx.zip") : QStringLiteral("cancelled.lrnx"));
        // Exported without a cancel, so a complete package exists and the refusal below can only
        // come from the flag.
        if (!QFileInfo::exists(package)) {
            FullDocument original;
            QVERIFY(LernixExportOperation::exportDocument(original.tree.document,
                                                          QUrl::fromLocalFile(package), zip));
        }
        // The state of the temporary directory before the read, compared again after it. The
        // comparison holds only as long as nothing else adds or removes entries there in between.
        const QStringList unpackedBefore =
            QDir(GMTemporaryDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        LogCapture log;
        GMCancellationFlag stop;
        // Cancelled before the read starts, so the outcome does not depend on timing. The flag
        // reaches the store through the options, which is why it is added to them before the stack
        // is built.
        stop.cancel();
        QVariantMap options;
        stop.addToOptions(&options);
        {
            // The stack lives in a block of its own, so it is closed before the temporary
            // directory is listed again.
            PackageStack opened(package, options);
            QVERIFY(!opened.store);
            QVERIFY2(GMIsUserCancelledError(opened.error), qPrintable(opened.error.description()));
        }
        // The level is part of the expected line: a cancel is logged as information and not as an
        // error. Just the file name appears, without its folder.
        QVERIFY(log.lines().contains(
            QStringLiteral("[info] reading “%1” stopped: cancelled").arg(QFileInfo(package).fileName())));
        QCOMPARE(QDir(GMTemporaryDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 unpackedBefore);
        if (zip) {
            GMError error;
            // The zip reader takes the flag directly, without a store, and has to report the same
            // kind of error.
            QVERIFY(!GMReadZipArchive(package, &error, {}, stop));
            QVERIFY(GMIsUserCancelledError(error));
        }
        // Opened once more without the flag: the cancelled read must have left the package as it
        // was.
        PackageStack whole(package);
        QVERIFY2(whole.store, qPrintable(whole.error.description()));
    }

    void zipEntriesKeepTheTimeTheyAreGiven_data()
    {
        QTest::addColumn<QDateTime>("given");
        QTest::addColumn<QDateTime>("read");
        // The seconds are even, so this time comes back unchanged. One second more, 13:14:17, is
        // stored as 13:14:16, because the zip format counts seconds in steps of two and the odd
        // one is cut off, not rounded up.
        const QDateTime leapDay(QDate(2024, 2, 29), QTime(13, 14, 16));
        QTest::newRow("a leap day") << leapDay << leapDay;
        QTest::newRow("odd seconds, kept to two") << leapDay.addSecs(1) << leapDay;
        // Zip dates begin in 1980.
        QTest::newRow("before 1980") << QDateTime(QDate(1970, 1, 1), QTime(0, 0))
                                     << QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    }
    void zipEntriesKeepTheTimeTheyAreGiven()
    {
        QFETCH(QDateTime, given);
        QFETCH(QDateTime, read);
        // The rows write the same file one after the other, so each archive replaces the one
        // before.
        const QString zip = path(QStringLiteral("dated.zip"));
        {
            // The archive has to be closed before it is read, because a zip has its directory at
            // the end and that is written last.
            GMZipArchiveWriter writer;
            QVERIFY(writer.open(zip));
            QVERIFY(writer.addEntry(QStringLiteral("a.txt"), "a", nullptr, given));
            QVERIFY(writer.close());
        }
        const auto entries = GMReadZipArchive(zip);
        // The number of entries is checked along with the result, since first() needs one to be
        // there.
        QVERIFY(entries && entries->size() == 1);
        QCOMPARE(entries->first().modified, read);
    }

    // Two cases that must give an error and no store: a valid zip with nothing of a package
    // inside, and a path where there is no file.
    void aZipWithoutAPackageOrAMissingFileDoesNotLoad()
    {
        const QString notAPackage = path(QStringLiteral("other.lrnx"));
        GMZipArchiveWriter writer;
        QVERIFY(writer.open(notAPackage));
        QVERIFY(writer.addEntry(QStringLiteral("notes/readme.txt"), "hello"));
        QVERIFY(writer.close());
        PackageStack other(notAPackage);
        QVERIFY(!other.store);
        // Looks for the inner error first, as in the test of the crafted packages.
        const GMError underlying = other.error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>();
        const GMError &reported = underlying.isValid() ? underlying : other.error;
        QCOMPARE(reported.code(), 401);
        // The message has to name the file, so that a user who opened several can tell which one
        // failed.
        QVERIFY2(reported.localizedDescription().contains(QStringLiteral("other.lrnx")),
                 qPrintable(reported.description()));
        QVERIFY2(!reported.localizedFailureReason().isEmpty(), qPrintable(reported.description()));
        // For a missing file only the presence of an error is checked, not its code.
        PackageStack missing(path(QStringLiteral("nothing-here.lrnx")));
        QVERIFY(!missing.store);
        QVERIFY(missing.error.isValid());
    }

    // Follows one package through three calls: reading alone, reading with the languages written
    // back, and reading after the main archive is gone. Then come a file and a folder that are no
    // packages.
    void submissionInformationIsReadWithoutAStore()
    {
        // Has no "Languages" entry. In the first two calls the languages must therefore come from
        // "Data", where they stand under the older keys.
        const QByteArray publicSettings = archived(
            QVariantMap{{QStringLiteral("Preferences"), QVariantMap{{QStringLiteral("fontSize"), 12.0}}},
                        {QStringLiteral("SubmissionInfo"),
                         QVariantMap{{QStringLiteral("Title"), QStringLiteral("Wörter")},
                                     {QStringLiteral("Author"), QStringLiteral("A")},
                                     {QStringLiteral("Comments"), QString(QLatin1String(""))}}}});
        const QByteArray data = archived(hand(QStringLiteral("LernixData"), [](GMKeyedArchiver &c) {
            c.encodeObject(QStringLiteral("Deutsch"), QStringLiteral("LernixSourceLanguage"));
            c.encodeObject(QStringLiteral("日本語"), QStringLiteral("LernixTargetLanguage"));
        }));
        const QString package = writePackage(path(QStringLiteral("recent.lrnx")), data, {}, publicSettings);
        // Only reading (a list of recent files) leaves the package as it was.
        const auto read =
            LernixAtomicStore::submissionInfoForFileAtURL(QUrl::fromLocalFile(package), nullptr, false);
        QVERIFY(read);
        QCOMPARE(read->value(QStringLiteral("Languages")).toStringList(),
                 (QStringList{QStringLiteral("Deutsch"), QStringLiteral("日本語")}));
        // With false as the third argument nothing is written, so the file must match the original
        // bytes exactly.
        QCOMPARE(fileBytes(package + QStringLiteral("/PublicSettings")), publicSettings);
        // The default arguments allow writing: this call also stores the languages it found in
        // "PublicSettings".
        const auto info = LernixAtomicStore::submissionInfoForFileAtURL(QUrl::fromLocalFile(package));
        QVERIFY(info);
        QCOMPARE(info->value(QStringLiteral("Title")).toString(), QStringLiteral("Wörter"));
        QCOMPARE(info->value(QStringLiteral("Languages")).toStringList(),
                 (QStringList{QStringLiteral("Deutsch"), QStringLiteral("日本語")}));
        // Written back: read again without "Data".
        QVERIFY(QFile::remove(package + QStringLiteral("/Data")));
        const auto again = LernixAtomicStore::submissionInfoForFileAtURL(QUrl::fromLocalFile(package));
        QVERIFY(again);
        QCOMPARE(again->value(QStringLiteral("Languages")).toStringList(),
                 (QStringList{QStringLiteral("Deutsch"), QStringLiteral("日本語")}));
        // Writing the languages back must keep the other entries of the file; the font size was
        // put there at the start and has nothing to do with them.
        QCOMPARE(unarchivedSettings(fileBytes(package + QStringLiteral("/PublicSettings")))
                     .value(QStringLiteral("Preferences"))
                     .toMap()
                     .value(QStringLiteral("fontSize"))
                     .toDouble(),
                 12.0);
        // A file of another kind gives nothing and stays as it was.
        const QString other = path(QStringLiteral("words.csv"));
        writeBytes(other, QByteArrayLiteral("a;b\n"));
        QVERIFY(!LernixAtomicStore::submissionInfoForFileAtURL(QUrl::fromLocalFile(other)));
        QCOMPARE(fileBytes(other), QByteArrayLiteral("a;b\n"));
        const QString folder = path(QStringLiteral("plain-folder"));
        QDir().mkpath(folder);
        QVERIFY(!LernixAtomicStore::submissionInfoForFileAtURL(QUrl::fromLocalFile(folder)));
        // The folder was empty and must remain so: no "PublicSettings" may be created in a folder
        // that is not a package.
        QCOMPARE(filesBelow(folder), QStringList());
    }

    // Converts the archives with an outside program and searches the XML for the structure of a
    // keyed archive. A mistake shared by the writer and the reader here would pass a round trip,
    // but not this test.
    void theArchivesHaveThePlatformLayout()
    {
        FullDocument original;
        const QString package = path(QStringLiteral("layout.lrnx"));
        QVERIFY(LernixExportOperation::exportDocument(original.tree.document, QUrl::fromLocalFile(package),
                                                      false));
        // The program is optional, so the test is skipped without it. The export has been checked
        // by then and counts in either case.
        const QString plistutil = QStandardPaths::findExecutable(QStringLiteral("plistutil"));
        if (plistutil.isEmpty())
            QSKIP("plistutil (libplist-utils) is not installed");
        for (const QString &name :
             {QStringLiteral("Data"), QStringLiteral("Settings"), QStringLiteral("PublicSettings")}) {
            QProcess process;
            process.start(plistutil, {QStringLiteral("-i"), package + u'/' + name, QStringLiteral("-f"),
                                      QStringLiteral("xml")});
            // Waits up to 30 seconds. The result is also false if the program could not be
            // started, so the exit code is read only after a real run.
            QVERIFY(process.waitForFinished(30000));
            QCOMPARE(process.exitCode(), 0);
            const QString xml = QString::fromUtf8(process.readAllStandardOutput());
            // The searched text includes line breaks and tabs, so it depends on how plistutil
            // indents its output: one tab per level, with the value on the line after its key.
            QVERIFY2(xml.contains(QStringLiteral("<key>$archiver</key>\n\t<string>NSKeyedArchiver</string>")),
                     qPrintable(name));
            QVERIFY(xml.contains(QStringLiteral("<key>$version</key>\n\t<integer>100000</integer>")));
            QVERIFY(xml.contains(QStringLiteral("<key>$top</key>")));
            QVERIFY(xml.contains(QStringLiteral("<key>root</key>")));
            // A keyed archive has "$null" as its first object, because references to index 0 stand
            // for no object. The text begins right after the opening of the array and so checks
            // the position too.
            QVERIFY(
                xml.contains(QStringLiteral("<key>$objects</key>\n\t<array>\n\t\t<string>$null</string>")));
            QVERIFY(xml.contains(QStringLiteral("<key>$classname</key>")));
            if (name == QLatin1String("Data")) {
                for (const QString &record : {QStringLiteral("LernixData"), QStringLiteral("LernixChapter"),
                                              QStringLiteral("LernixPage"), QStringLiteral("LernixWord"),
                                              QStringLiteral("LernixSource")})
                    QVERIFY2(xml.contains(QStringLiteral("<string>%1</string>").arg(record)),
                             qPrintable(record));
                QVERIFY(xml.contains(QStringLiteral("<key>LernixSourceWord</key>")));
                QVERIFY(xml.contains(QStringLiteral("<key>NS.time</key>")));
            } else if (name == QLatin1String("Settings")) {
                // Both kinds of record must be in "Settings". In the form built by the helpers
                // above, a preset has two values without a key and a history has three, so the
                // generated key "$2" is reached by a history.
                QVERIFY(xml.contains(QStringLiteral("<string>LernixPreset</string>")));
                QVERIFY(xml.contains(QStringLiteral("<string>LernixHistory</string>")));
                // Positional values under the generated keys.
                QVERIFY(xml.contains(QStringLiteral("<key>$0</key>")));
                QVERIFY(xml.contains(QStringLiteral("<key>$2</key>")));
                // The label filters that FullDocument sets on its presets are index sets, and this
                // class name shows that they are stored as such.
                QVERIFY(xml.contains(QStringLiteral("<string>NSIndexSet</string>")));
            }
        }
    }
};

// Supplies the main function for this class. The include after it brings in the code generated by
// moc, which a class with Q_OBJECT needs when it is declared in a source file and not in a header.
GM_TEST_MAIN(TestLernixPackage)
#include "TestLernixPackage.moc"
