/*
 * Drives LernixDocument through whole sessions on real packages in a temporary folder: a package
 * is written, opened, changed, saved and closed, then opened again to see what was kept. Library
 * documents take the same path, but share the context set with setLibraryContext and are opened by
 * the URI of their object. Failures are provoked with a file size limit, broken layouts and links,
 * and are judged by the error and by what is left on disk. A large part follows media kept outside
 * the store, whose files may go only once neither the saved data nor an undo step needs them. The
 * cleanup after each test resets the document class's shared settings and empties the folder.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMDocumentMedia.h"
#include "document/LernixDocument.h"
#include "foundation/events/GMNotificationCenter.h"
#include "store/GMUndoManager.h"

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

namespace {

// Plain text rather than real audio: the tests compare these bytes and never decode them.
const QByteArray kOutsideSound("outside sound bytes");

// Turns the content of a document into text, so that two states can be compared with one QCOMPARE
// that shows where they differ. Words are ordered by indexInFile to keep the result independent of
// fetch order. Pictures and movies are given by size only, so a change of content with the same
// size goes unnoticed here.
QString packageDump(GMData *data)
{
    QStringList lines{data->title(), data->sourceLanguage() + QLatin1Char('/') + data->targetLanguage()};
    auto words = data->allWordsOrderedBy(QStringLiteral("indexInFile"), true);
    for (GMWord *word : words) {
        QString line = word->sourceWord() + QLatin1Char('=') + word->targetWord() +
                       QStringLiteral(" label %1 difficulty %2 answered %3 on %4")
                           .arg(word->label())
                           .arg(word->persistentDifficulty())
                           .arg(word->lastAnswered().toString(Qt::ISODate), word->page()->title());
        if (GMImageFile *image = word->imageFile())
            line += QStringLiteral(" image %1 bytes %2x%3")
                        .arg(image->data().size())
                        .arg(image->width())
                        .arg(image->height());
        // Eight hex digits, the first four bytes of the sound, are enough to tell one sound from
        // another.
        if (GMAudioFile *sound = word->sourceAudioFile())
            line += QStringLiteral(" sound %1").arg(QString::fromLatin1(sound->data().toHex().left(8)));
        // Prints the name of the outside file. Once the bytes have been taken into the store the
        // name is empty and the line ends in "outside " with nothing after it.
        if (GMAudioFile *outside = word->targetAudioFile())
            line += QStringLiteral(" outside %1").arg(outside->ghostData());
        if (GMMovieFile *movie = word->movieFile())
            line += QStringLiteral(" movie %1").arg(movie->data().size());
        lines << line;
    }
    lines << QStringLiteral("presets %1 histories %2 setting %3")
                 .arg(data->presets().size())
                 .arg(data->histories().size())
                 .arg(data->settings()->objectForKey(QStringLiteral("key")).toString());
    return lines.join(QLatin1Char('\n'));
}

// A package as a previous session left it: a document tree, one word's sound still outside.
void writePackage(const QString &package, int words = 12)
{
    // In a helper a failed QVERIFY marks the test as failed but returns from the helper only; the
    // calling test goes on.
    QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(package)));
    // The stack lives until the end of this function, so its store is closed before a test opens
    // the package.
    ModelStack stack(GMDocumentStorePath(package));
    DocumentTree tree(stack.ctx(), words, 5);
    tree.document->setSourceLanguage(QStringLiteral("French"));
    tree.document->setTargetLanguage(QStringLiteral("English"));
    QVERIFY(stack.ctx()->save());
    // This is the file that the target sound of the first word names. The other outside sounds of
    // the tree get no file here, so a test that needs one creates it.
    QFile outside(QDir(GMDocumentMediaFolderPath(package)).filePath(QStringLiteral("sound-0.m4a")));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write(kOutsideSound);
}

// Returns null when reading fails, with the reason in error if the caller passed one.
std::unique_ptr<LernixDocument> openPackage(const QString &package, GMError *error = nullptr)
{
    auto document = std::make_unique<LernixDocument>();
    // Set before reading, so that no autosave comes between a test's changes and its own checks.
    // The autosave test raises the delay itself.
    document->setAutosaveDelay(0);
    if (!document->readFromURL(QUrl::fromLocalFile(package), kLernixNativeType, error))
        return nullptr;
    return document;
}

// Writes past this many bytes into any file fail as on a full disk.
class FileSizeLimit
{
public:
    // The limit holds for the whole process, so it should enclose nothing but the write that is
    // meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // The default action of SIGXFSZ ends the process. With the signal ignored the write call
        // returns an error instead, which is the failure the document has to handle. This has to
        // come before the limit is lowered.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard limit is kept, since a process without
        // privileges could not raise it again in the destructor.
        rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The reverse of the constructor: the limit is lifted first, so that no write can meet it
        // with the old handler back in place.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

// Hidden entries are included so that a staging folder with a leading dot is seen too. QDir sorts
// by name, which lets the tests compare with a list in alphabetical order.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Width and height are in pixels. A ratio of 2 makes the same pixels cover half the width and
// height when shown.
QImage picture(int width, int height, QColor colour, qreal ratio = 1.0)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

// File documents in native packages and library documents by their object URI, as a user
// sees them after saving, closing and opening again.
class TestLernixDocument : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Gives a path inside the temporary folder without creating anything there.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // Runs after failed tests as well. A failing QVERIFY leaves a test early and skips the resets
    // at its end, so the shared pointers and the exporter are cleared here again.
    void cleanup()
    {
        LernixDocument::setLibraryContext(nullptr);
        LernixDocument::setPredecessorExporter({});
        LernixDocument::setCurrentDocument(nullptr);
        // The folder serves all tests and some use the same package name, so it is emptied.
        // Otherwise the checks on leftovers would also see entries of earlier tests.
        for (const QString &name : leftovers(m_dir.path()))
            QFileInfo(path(name)).isDir() ? void(QDir(path(name)).removeRecursively())
                                          : void(QFile::remove(path(name)));
    }

    // Changes one thing of each kind, a title, a word, a picture and a setting, and expects the
    // text dump to be the same after closing and opening again.
    void savedChangesComeBackWithTheirMedia()
    {
        const QString package = path(QStringLiteral("Words.glosm"));
        writePackage(package);
        QString expected;
        {
            auto document = openPackage(package);
            QVERIFY(document);
            QVERIFY(!document->isInLibrary());
            QCOMPARE(document->displayName(), QStringLiteral("Tree"));
            GMData *data = document->gmData();
            data->setTitle(QStringLiteral("Les mots"));
            // The display name follows the title at once, before anything is saved.
            QCOMPARE(document->displayName(), QStringLiteral("Les mots"));
            GMWord *first = data->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
            first->setTargetWord(QStringLiteral("le premier 一"));
            GMImageFileSetImage(first->imageFile(), picture(32, 24, Qt::red), document->media(), nullptr);
            data->settings()->setString(QStringLiteral("changed"), QStringLiteral("key"));
            QVERIFY(document->flushUnsavedChanges());
            // Taken after the save but before close, while the document still has its data.
            expected = packageDump(data);
            document->close();
        }
        auto reopened = openPackage(package);
        QVERIFY(reopened);
        QCOMPARE(packageDump(reopened->gmData()), expected);
        GMWord *first = reopened->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
        const QImage image = GMImageFileImage(first->imageFile(), reopened->media(), nullptr);
        QCOMPARE(image.size(), QSize(32, 24));
        // The picture is stored as JPEG, which does not keep colours exactly, so a strong red is
        // asked for rather than 255.
        QCOMPARE(QColor(image.pixel(5, 5)).red() > 200, true);
        GMError error;
        // The outside sound was not touched by the save: its file can still be read through the
        // reopened document.
        QCOMPARE(GMTakeInExternalBytes(first->targetAudioFile(), reopened->media(), &error), true);
        QCOMPARE(first->targetAudioFile()->data(), kOutsideSound);
    }

    // The desktop's search index reads these from the store without opening the document.
    void savingKeepsTheSearchAttributesInTheStore()
    {
        const QString package = path(QStringLiteral("Indexed.glosm"));
        writePackage(package);
        // Reads the metadata from the store file at each call, so it is called only after the
        // document has been closed.
        const auto stored = [&] {
            return GMSQLiteStore::metadataForPersistentStoreWithURL(
                QUrl::fromLocalFile(GMDocumentStorePath(package)));
        };
        {
            auto document = openPackage(package);
            QVERIFY(document);
            GMData *data = document->gmData();
            // A Cyrillic title, to show that the attribute keeps text beyond Latin letters.
            data->setTitle(QStringLiteral("\u0421\u043b\u043e\u0432\u0430"));
            data->setAuthor(QStringLiteral("Ann"));
            data->setSourceLanguage(QStringLiteral("German"));
            data->setTargetLanguage(QStringLiteral("Russian"));
            QVERIFY(document->flushUnsavedChanges());
            document->close();
        }
        QVariantMap metadata = stored();
        QCOMPARE(metadata.value(QStringLiteral("kMDItemDisplayName")).toString(),
                 QStringLiteral("\u0421\u043b\u043e\u0432\u0430"));
        QCOMPARE(metadata.value(QStringLiteral("kMDItemAuthors")).toStringList(),
                 QStringList{QStringLiteral("Ann")});
        // The source language comes first, then the target language.
        QCOMPARE(metadata.value(QStringLiteral("kMDItemLanguages")).toStringList(),
                 (QStringList{QStringLiteral("German"), QStringLiteral("Russian")}));
        {
            auto document = openPackage(package);
            document->gmData()->setAuthor(QString());
            QVERIFY(document->flushUnsavedChanges());
            document->close();
        }
        metadata = stored();
        // An emptied author has to remove the key left by the first save, not keep "Ann" or store
        // an empty list; the title's key stays.
        QVERIFY(!metadata.contains(QStringLiteral("kMDItemAuthors")));
        QVERIFY(metadata.contains(QStringLiteral("kMDItemDisplayName")));
    }

    void aCopyOfThePackageHoldsTheStoreAndTheOutsideMedia()
    {
        const QString package = path(QStringLiteral("Source.glosm"));
        const QString copy = path(QStringLiteral("Copy.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        // Not saved before the copy is made, so a plain copy of the store file would lack it. The
        // copy has to hold the document as it is in memory.
        document->gmData()->setTitle(QStringLiteral("unsaved title"));
        GMError error;
        QVERIFY2(document->writeSafelyToURL(QUrl::fromLocalFile(copy), kLernixNativeType,
                                            LernixSaveOperation::SaveTo, &error),
                 qPrintable(error.description()));
        // Written beside and renamed: no staging folder stays behind.
        QCOMPARE(leftovers(m_dir.path()),
                 QStringList({QStringLiteral("Copy.glosm"), QStringLiteral("Source.glosm")}));
        auto opened = openPackage(copy);
        QVERIFY(opened);
        QCOMPARE(packageDump(opened->gmData()), packageDump(document->gmData()));
        QCOMPARE(opened->gmData()->title(), QStringLiteral("unsaved title"));
        GMWord *first = opened->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
        // Reads the sound through the media of the copy, which shows that the outside file was
        // copied along with the store.
        QVERIFY(GMTakeInExternalBytes(first->targetAudioFile(), opened->media()));
        QCOMPARE(first->targetAudioFile()->data(), kOutsideSound);

        // Writing again over the copy replaces it whole.
        document->gmData()->setTitle(QStringLiteral("second"));
        // The copy is closed before it is written over, so that no open store still refers to the
        // files being replaced.
        opened.reset();
        QVERIFY(document->writeSafelyToURL(QUrl::fromLocalFile(copy), kLernixNativeType,
                                           LernixSaveOperation::SaveTo, &error));
        QCOMPARE(openPackage(copy)->gmData()->title(), QStringLiteral("second"));
        // Still the source and the copy only: replacing leaves neither a staging folder nor a
        // backup.
        QCOMPARE(leftovers(m_dir.path()).size(), 2);
    }

    // Save As of a library document: a package of its own, holding the document as the window
    // shows it and the bytes of the media the library keeps outside its store.
    void aLibraryDocumentIsWrittenToAPackageOfItsOwn()
    {
        const QString mediaFolder = path(QStringLiteral("SavedLibraryMedia"));
        QVERIFY(QDir().mkpath(mediaFolder));
        ModelStack library(path(QStringLiteral("SavedLibrary.sqlite")));
        LernixDocument::setLibraryContext(library.ctx());
        // Tells GMFile which folder holds the library's outside media and which coordinator's
        // objects it belongs to. It is withdrawn before the package is opened, so the package has
        // to do without it.
        GMFile::setLibraryMedia({QUrl::fromLocalFile(mediaFolder), nullptr, library.coordinator.get()});
        DocumentTree tree(library.ctx(), 6, 3);
        // Another document of the library stays out of the package.
        DocumentTree other(library.ctx(), 2, 1);
        tree.document->setTitle(QStringLiteral("Library words"));
        QVERIFY(library.ctx()->save());
        QFile outside(QDir(mediaFolder).filePath(QStringLiteral("sound-0.m4a")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(kOutsideSound);
        outside.close();

        LernixDocument document;
        QVERIFY(document.readFromURL(tree.document->objectID().URIRepresentation(), kLernixNativeType));
        // Left unsaved, so that the package shows whether the state of the window was written or
        // that of the library store.
        document.gmData()->setTitle(QStringLiteral("unsaved title"));
        const QString copy = path(QStringLiteral("FromLibrary.glosm"));
        GMError error;
        QVERIFY2(document.writeSafelyToURL(QUrl::fromLocalFile(copy), kLernixNativeType,
                                           LernixSaveOperation::SaveTo, &error),
                 qPrintable(error.description()));
        // Has to be taken before close, after which the document no longer gives access to its
        // data.
        const QString libraryDump = packageDump(document.gmData());
        document.close();
        LernixDocument::setLibraryContext(nullptr);
        GMFile::setLibraryMedia({});

        auto opened = openPackage(copy);
        QVERIFY(opened);
        QVERIFY(!opened->isInLibrary());
        // One data object: the second document of the library, made above, did not come along.
        QCOMPARE(GMData::allObjectsInContext(opened->managedObjectContext())->size(), 1);
        QCOMPARE(opened->gmData()->title(), QStringLiteral("unsaved title"));
        // The outside sound is in the package's store now; the rest is as in the library.
        QString expected = libraryDump;
        // The expected difference is a single name. In the first word's line " outside
        // sound-0.m4a" becomes " outside ", because the bytes now lie in the store and no outside
        // file is named.
        expected.replace(QStringLiteral(" outside sound-0.m4a"), QStringLiteral(" outside "));
        QCOMPARE(packageDump(opened->gmData()), expected);
        GMWord *first = opened->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
        QCOMPARE(first->targetAudioFile()->data(), kOutsideSound);
        // Writing the package takes the bytes from the library's file but leaves the file, which
        // the library document still names.
        QVERIFY(outside.exists());
    }

    void aFailedWriteLeavesThePreviousPackageWhole_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("disk full midway") << true;
        QTest::newRow("destination folder missing") << false;
    }

    void aFailedWriteLeavesThePreviousPackageWhole()
    {
        QFETCH(bool, fullDisk);
        const QString package = path(QStringLiteral("Big.glosm"));
        // In the second row the folder "missing" is never made, so the write fails for want of a
        // place rather than of space.
        const QString previous = fullDisk ? path(QStringLiteral("Previous.glosm"))
                                          : path(QStringLiteral("missing/Previous.glosm"));
        // With 400 words the store is far larger than that of the previous package with 3, so old
        // and new content are easy to tell apart by the word count.
        writePackage(package, 400);
        if (fullDisk)
            writePackage(previous, 3);
        auto document = openPackage(package);
        QVERIFY(document);
        QVERIFY(document->flushUnsavedChanges());
        GMError error;
        bool written = true;
        {
            // An optional lets one block serve both rows. The limit ends with the block, before
            // the checks below open packages again.
            std::optional<FileSizeLimit> limit;
            if (fullDisk)
                limit.emplace(QFileInfo(GMDocumentStorePath(package)).size() / 2);
            written = document->writeSafelyToURL(QUrl::fromLocalFile(previous), kLernixNativeType,
                                                 LernixSaveOperation::SaveTo, &error);
        }
        QVERIFY(!written);
        QVERIFY(error.isValid());
        // The other row had no earlier package that could have been damaged.
        if (!fullDisk)
            return;
        // The unfinished copy was cleared away after the failure, although the failure came while
        // it was being written.
        QCOMPARE(leftovers(m_dir.path()),
                 QStringList({QStringLiteral("Big.glosm"), QStringLiteral("Previous.glosm")}));
        auto old = openPackage(previous);
        QVERIFY(old);
        // The 3 words of the earlier package, not a part of the 400.
        QCOMPARE(old->gmData()->allWords().size(), 3);
    }

    // A save that fails midway must leave the file as it was and the edits in memory, so that the
    // same save can be tried again later.
    void aFailedSaveInPlaceKeepsTheStoreAndTheChanges()
    {
        const QString package = path(QStringLiteral("InPlace.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        QVERIFY(document->flushUnsavedChanges());
        GMWord *first = document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
        first->setSourceWord(QStringLiteral("never stored"));
        // Four megabytes of picture make sure that the save has to exceed the limit set below.
        first->imageFile()->setData(DocumentTree::bytes(3, 4 * 1024 * 1024));
        // The limit is measured from the largest file in the store folder, whichever it is, plus
        // 1024 bytes. Files already there stay under it, and the 4 MiB picture does not fit.
        qint64 largest = 0;
        for (const QFileInfo &file : QDir(GMDocumentStoreFolderPath(package)).entryInfoList(QDir::Files))
            largest = std::max(largest, file.size());
        // Catches the log from here on, so that the message about the failed save can be checked.
        LogCapture log;
        GMError error;
        bool saved = true;
        {
            FileSizeLimit limit(rlim_t(largest) + 1024);
            saved = document->flushUnsavedChanges(&error);
        }
        QVERIFY(!saved);
        QVERIFY(error.isValid());
        QVERIFY(log.lines()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("[fatal] could not save main managedObjectContext")));
        // The failed save did not mark the context as clean; without this the second save below
        // would find nothing to store.
        QVERIFY(document->managedObjectContext()->hasChanges());
        {
            // A second document on the same package reads what is really on disk, the word as the
            // tree made it.
            auto other = openPackage(package);
            QVERIFY(other);
            QCOMPARE(
                other->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first()->sourceWord(),
                QStringLiteral("source 0 ÿ"));
        }
        // The same changes, now without the limit: nothing had to be entered again.
        QVERIFY(document->flushUnsavedChanges());
        QCOMPARE(openPackage(package)
                     ->gmData()
                     ->allWordsOrderedBy(QStringLiteral("indexInFile"), true)
                     .first()
                     ->sourceWord(),
                 QStringLiteral("never stored"));
    }

    void autosaveStoresChangesAndRevertDropsThem()
    {
        const QString package = path(QStringLiteral("Auto.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        QVERIFY(document->flushUnsavedChanges());
        // A short delay lets the autosave timer fire soon. QTRY_VERIFY runs the event loop until
        // the context has no changes left.
        document->setAutosaveDelay(20);
        document->gmData()->setTitle(QStringLiteral("autosaved"));
        QTRY_VERIFY(!document->managedObjectContext()->hasChanges());
        // Opened separately, so the title comes from the store and not from the document's memory.
        QCOMPARE(openPackage(package)->gmData()->title(), QStringLiteral("autosaved"));

        // Switched off again, otherwise the next title might be stored before the revert and there
        // would be nothing to drop.
        document->setAutosaveDelay(0);
        document->gmData()->setTitle(QStringLiteral("to be reverted"));
        GMError error;
        QVERIFY(document->revertToContentsOfURL(document->fileURL(), kLernixNativeType, &error));
        QCOMPARE(document->gmData()->title(), QStringLiteral("autosaved"));
        QCOMPARE(document->displayName(), QStringLiteral("autosaved"));
        QVERIFY(!document->managedObjectContext()->hasChanges());
        // Undo steps from before the revert would act on edits that no longer exist, so they have
        // to go too.
        QVERIFY(!document->undoManager()->canUndo());

        bool called = false;
        // Starts as a valid error, so that an invalid one afterwards proves that the callback
        // delivered a success.
        GMError handed(QStringLiteral("x"), 1);
        document->gmData()->setTitle(QStringLiteral("explicit"));
        document->autosaveWithImplicitCancellability(false, [&](const GMError &e) {
            called = true;
            handed = e;
        });
        QTRY_VERIFY(called);
        QVERIFY(!handed.isValid());
        QCOMPARE(openPackage(package)->gmData()->title(), QStringLiteral("explicit"));
    }

    void oneUserActionIsOneUndoStep()
    {
        const QString package = path(QStringLiteral("Undo.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        GMUndoManager *undo = document->undoManager();
        QVERIFY(undo);
        // Whatever opening the document registered is dropped, so that canUndo speaks of the edits
        // below alone.
        undo->removeAllActions();
        auto words = document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true);
        const qint64 count = words.size();
        // One turn of the event loop: what one menu command does.
        words[0]->setSourceWord(QStringLiteral("a"));
        words[1]->setTargetWord(QStringLiteral("b"));
        GMWord *added = GMWord::insertNewObjectInContext(document->managedObjectContext());
        added->setSourceWord(QStringLiteral("new"));
        added->setPage(words[0]->page());
        QCoreApplication::processEvents();
        // The undo manager closes its group when the turn of the event loop ends. Undoing before
        // the level is back at 0 would not cover one complete step.
        QTRY_COMPARE(undo->groupingLevel(), 0);
        QVERIFY(undo->canUndo());
        undo->undo();
        // Nothing is left after a single undo: two edited words and one inserted word made up one
        // step.
        QVERIFY(!undo->canUndo());
        QCOMPARE(words[0]->sourceWord(), QStringLiteral("source 0 ÿ"));
        QCOMPARE(words[1]->targetWord(), QStringLiteral("ziel 1 слово"));
        // The inserted word is gone again, not merely detached from its page.
        QCOMPARE(qint64(document->gmData()->allWords().size()), count);
    }

    void libraryDocumentOpensByItsURIAfterARestart()
    {
        const QString library = path(QStringLiteral("Library.sqlite"));
        QUrl uri;
        {
            // The block stands for the first run of the program: the stack is destroyed at its
            // end, and the second run begins with a new stack on the same file.
            ModelStack stack(library);
            LernixDocument::setLibraryContext(stack.ctx());
            LernixDocument document;
            QVERIFY(document.initWithType(kLernixNativeType));
            QVERIFY(document.isInLibrary());
            QCOMPARE(document.fileType(), kLernixNativeType);
            // Kept beyond the block, as the only thing the second run knows of the document.
            uri = document.fileURL();
            QCOMPARE(uri.scheme(), QStringLiteral("x-coredata"));
            QVERIFY(document.gmData()->rootChapter());
            document.gmData()->setTitle(QStringLiteral("Library words"));
            // No save is asked for in this block, so closing has to store the title; the second
            // run reads it back.
            document.close();
            LernixDocument::setLibraryContext(nullptr);
        }
        ModelStack stack(library);
        LernixDocument::setLibraryContext(stack.ctx());
        LernixDocument document;
        GMError error;
        QVERIFY2(document.readFromURL(uri, kLernixNativeType, &error), qPrintable(error.description()));
        QCOMPARE(document.displayName(), QStringLiteral("Library words"));
        // A library document works in the library's own context and has no coordinator of its own,
        // unlike a document opened from a package.
        QCOMPARE(document.managedObjectContext(), stack.ctx());
        QVERIFY(!document.persistentStoreCoordinator());
        QVERIFY(document.gmData()->settings()->boolForKey(QStringLiteral("dimTestBackground")));
        // The library's context is every library document's: one cannot throw away the others' edits.
        document.gmData()->setAuthor(QStringLiteral("kept"));
        // A revert would drop the unsaved edits of the whole shared context, so it is refused with
        // an error and the author set above survives.
        QVERIFY(!document.revertToContentsOfURL(uri, kLernixNativeType, &error));
        QVERIFY(error.isValid());
        QCOMPARE(document.gmData()->author(), QStringLiteral("kept"));

        // Deleting its data anywhere in the library closes it; a URI that names nothing opens nothing.
        QSignalSpy deleted(&document, &LernixDocument::dataWasDeleted);
        stack.ctx()->deleteObject(document.gmData());
        // Makes the context announce the deletion now. The document reacts to it through the event
        // loop, hence the waiting checks below.
        stack.ctx()->processPendingChanges();
        QTRY_COMPARE(deleted.count(), 1);
        QTRY_VERIFY(document.isClosed());
        QVERIFY(!document.gmData());
        // Only when the deletion is saved does the URI stop naming an object in the store.
        QVERIFY(stack.ctx()->save());
        LernixDocument gone;
        QVERIFY(!gone.readFromURL(uri, kLernixNativeType, &error));
        QCOMPARE(error.domain(), QStringLiteral("LernixDocument"));
        QCOMPARE(error.code(), 25);
    }

    void aLibraryWithoutItsModelMakesNoDocument()
    {
        // A context without a coordinator, and so without a model from which data could be made.
        GMManagedObjectContext bare;
        LernixDocument::setLibraryContext(&bare);
        LernixDocument document;
        GMError error;
        QVERIFY(!document.initWithType(kLernixNativeType, &error));
        QCOMPARE(error.code(), 25);
        QVERIFY(!document.gmData());
        // The context is a local of this test, so the shared pointer to it is cleared while it
        // still exists.
        LernixDocument::setLibraryContext(nullptr);
    }

    // The opposite of a library document, which closes when its data is deleted: a package's
    // document stays open after the same announcement and a turn of the event loop.
    void fileDocumentStaysOpenWhenItsDataIsDeleted()
    {
        const QString package = path(QStringLiteral("Stays.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        document->managedObjectContext()->deleteObject(document->gmData());
        document->managedObjectContext()->processPendingChanges();
        QCoreApplication::processEvents();
        QVERIFY(!document->isClosed());
    }

    void storesThatCannotOpen_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::newRow("empty package") << "empty"
                                       << "LernixDocument" << 25;
        QTest::newRow("folder of the package missing") << "noParent"
                                                       << "LernixDocument" << 20;
        // The store opens but its content cannot be repaired, so the error comes from another
        // domain than those for the files.
        QTest::newRow("no root chapter at all") << "noRoot"
                                                << "GMErrorDomain" << 501;
    }

    void storesThatCannotOpen()
    {
        QFETCH(QString, layout);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QString package = path(QStringLiteral("Broken.glosm"));
        if (layout == QLatin1String("empty")) {
            QVERIFY(QDir().mkdir(package));
        } else if (layout == QLatin1String("noParent")) {
            package = path(QStringLiteral("nowhere/Broken.glosm"));
        } else {
            QVERIFY(QDir().mkpath(GMDocumentStoreFolderPath(package)));
            ModelStack stack(GMDocumentStorePath(package));
            auto *data = GMData::insertNewObjectInContext(stack.ctx());
            auto *chapter = GMChapter::insertNewObjectInContext(stack.ctx());
            // The title is what disqualifies this chapter as a root. The repair test has an
            // untitled chapter in the same position, and there the document opens.
            chapter->setTitle(QStringLiteral("titled, so no root"));
            chapter->setDocument(data);
            QVERIFY(stack.ctx()->save());
        }
        GMError error;
        QVERIFY(!openPackage(package, &error));
        QCOMPARE(error.domain(), domain);
        QCOMPARE(error.code(), code);
        // Only the package folder was made above, so the store folder was created by the attempt
        // to open, even though that attempt failed.
        if (layout == QLatin1String("empty"))
            QVERIFY(QFileInfo(GMDocumentStoreFolderPath(package)).isDir());
    }

    // A package from elsewhere whose parts are links: opening it would show, and saving change,
    // a store or file outside it (another document, the library).
    void aPackageThatLinksOutsideItselfIsNotOpened_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("store") << "store";
        QTest::newRow("store folder") << "folder";
        QTest::newRow("write-ahead log") << "wal";
        QTest::newRow("media file") << "media";
        QTest::newRow("metadata file") << "metadata";
    }
    void aPackageThatLinksOutsideItselfIsNotOpened()
    {
        QFETCH(QString, link);
        const QString outside = path(QStringLiteral("Elsewhere.glosm"));
        writePackage(outside);
        QFile store(GMDocumentStorePath(outside));
        QVERIFY(store.open(QIODevice::ReadOnly));
        // Kept to show at the end that the refused opening wrote nothing through the link.
        const QByteArray before = store.readAll();
        store.close();
        const QString package = path(QStringLiteral("Linked.glosm"));
        // Here the package folder is real and the store folder within it is a link, so checking
        // the store file alone would not be enough.
        if (link == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(package));
            QVERIFY(QFile::link(GMDocumentStoreFolderPath(outside), GMDocumentStoreFolderPath(package)));
        } else if (link == QLatin1String("store")) {
            QVERIFY(QDir().mkpath(GMDocumentStoreFolderPath(package)));
            QVERIFY(QFile::link(GMDocumentStorePath(outside), GMDocumentStorePath(package)));
        } else {
            // The remaining rows start from a complete package that would open, and add a single
            // link to it.
            writePackage(package);
            // SQLite looks for its write-ahead log under the name of the store with "-wal" added.
            // QFile::link fails if a name is taken, so this row relies on writePackage having
            // closed its store and left no log behind.
            const QString target =
                link == QLatin1String("wal") ? GMDocumentStorePath(package) + QStringLiteral("-wal")
                : link == QLatin1String("metadata")
                    ? QDir(package).filePath(kGMDocumentMetadataFileName)
                    : QDir(GMDocumentMediaFolderPath(package)).filePath(QStringLiteral("x.m4a"));
            // All three links lead to the other package's store; what differs is the place from
            // which they lead there.
            QVERIFY(QFile::link(GMDocumentStorePath(outside), target));
        }
        GMError error;
        QVERIFY(!openPackage(package, &error));
        QCOMPARE(error.domain(), kLernixDocumentErrorDomain);
        // The same code for every kind of link, so the refusal does not depend on which part is
        // linked.
        QCOMPARE(error.code(), 21);
        QVERIFY(store.open(QIODevice::ReadOnly));
        QCOMPARE(store.readAll(), before);
        // The package linked to opens normally: it was the link that was refused, not the store
        // behind it.
        QVERIFY(openPackage(outside));
    }

    void storesThatOpenWithRepairs()
    {
        const QString package = path(QStringLiteral("Repair.glosm"));
        QVERIFY(QDir().mkpath(GMDocumentStoreFolderPath(package)));
        {
            ModelStack stack(GMDocumentStorePath(package));
            auto *first = GMData::insertNewObjectInContext(stack.ctx());
            first->setTitle(QStringLiteral("first"));
            // Saved on its own, so that the first data object is in the store before the second is
            // inserted; the document is expected to choose the first.
            QVERIFY(stack.ctx()->save());
            auto *second = GMData::insertNewObjectInContext(stack.ctx());
            second->setTitle(QStringLiteral("second"));
            // Belongs to the document but is not set as its root chapter. Having no title, it can
            // be taken as the root when the document is opened, which then logs that none was set.
            auto *root = GMChapter::insertNewObjectInContext(stack.ctx());
            root->setDocument(first);
            auto *settings = GMSettings::insertNewObjectInContext(stack.ctx());
            // A new document has this setting on, so a stored false shows whether the repair
            // leaves existing settings alone.
            settings->setBool(false, QStringLiteral("dimTestBackground"));
            first->setSettings(settings);
            QVERIFY(stack.ctx()->save());
        }
        LogCapture log;
        auto document = openPackage(package);
        QVERIFY(document);
        QCOMPARE(document->gmData()->title(), QStringLiteral("first"));
        QVERIFY(document->gmData()->rootChapter());
        // Exactly one line for each repair: the check would also fail if the same fault were
        // reported twice.
        QCOMPARE(log.lines().filter(QStringLiteral("!! more than one gmData !!")).size(), 1);
        QCOMPARE(log.lines().filter(QStringLiteral("no root chapter in gmData")).size(), 1);
        // The second argument is true, so that the answer can be false only if the stored value
        // was found.
        QVERIFY(!document->gmData()->settings()->boolForKey(QStringLiteral("dimTestBackground"), true));
    }

    void metadataContentNameNeverLeavesItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("used");
        // A plain name is used as it stands; the other rows would lead out of the folder if they
        // were appended to a path.
        QTest::newRow("plain") << "Vocabulary-1" << true;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("path") << "../../etc" << false;
        QTest::newRow("absolute") << "/tmp/x" << false;
    }

    void metadataContentNameNeverLeavesItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, used);
        const QString package = path(QStringLiteral("Meta.glosm"));
        QVERIFY(QDir().mkdir(package));
        QFile plist(QDir(package).filePath(kGMDocumentMetadataFileName));
        QVERIFY(plist.open(QIODevice::WriteOnly));
        // A minimal property list with one key, written by hand so that the name reaches the
        // loader exactly as the row gives it.
        plist.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                   "<key>NSPersistentStoreUbiquitousContentNameKey</key><string>%1</string>"
                                   "</dict></plist>")
                        .arg(name)
                        .toUtf8());
        plist.close();
        const auto metadata = LernixDocument::loadMetadataOfDocumentAtURL(QUrl::fromLocalFile(package));
        QVERIFY(metadata);
        // Loading does not judge the name and hands it on unchanged. The refusal happens in the
        // two places checked next: the content name comes out empty, and the store options carry
        // no content URL.
        QCOMPARE(metadata->value(kGMUbiquitousContentNameKey).toString(), name);
        QCOMPARE(GMDocumentContentName(*metadata).isEmpty(), !used);
        const QVariantMap options = LernixDocument::persistentStoreOptions({}, name, {});
        QCOMPARE(options.contains(kGMUbiquitousContentURLKey), used);
        // Without a package there is no result at all, which differs from metadata that holds no
        // name.
        QVERIFY(
            !LernixDocument::loadMetadataOfDocumentAtURL(QUrl::fromLocalFile(path(QStringLiteral("none")))));
    }

    void saveAsAnotherFormatReportsItsRealResult()
    {
        const QString package = path(QStringLiteral("Export.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        const QUrl destination = QUrl::fromLocalFile(path(QStringLiteral("Export.vocabulary")));
        GMError error;
        // Without an exporter the format cannot be written, and that has to be reported as a
        // failure with an error rather than pass as a save.
        QVERIFY(!document->writeSafelyToURL(destination, kLernixPredecessorType, LernixSaveOperation::SaveAs,
                                            &error));
        QVERIFY(error.isValid());
        // Stands in for an exporter that fails for a reason of its own. The code 512 has to reach
        // the completion handler unchanged, not replaced by a general error.
        LernixDocument::setPredecessorExporter([](GMData *, const QUrl &, GMError *exportError) {
            GMError::set(exportError, QStringLiteral("LernixDocument"), 512);
            return false;
        });
        GMError handed;
        bool called = false;
        document->saveToURL(destination, kLernixPredecessorType, LernixSaveOperation::SaveAs,
                            [&](const GMError &e) {
                                called = true;
                                handed = e;
                            });
        // The handler may be called after saveToURL has returned, so the event loop is run until
        // it is.
        QTRY_VERIFY(called);
        QCOMPARE(handed.code(), 512);
    }

    void languageCodesAfterLoading_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("storedCode");
        QTest::addColumn<QString>("code");
        // A language that is itself given as a code is accepted, and the stored code is left as it
        // is.
        QTest::newRow("a code stays") << "de"
                                      << "de"
                                      << "de";
        // The stored code "xx" does not fit the name, so opening replaces it with the one found
        // for French.
        QTest::newRow("a name takes the catalogue's code") << "French"
                                                           << "xx"
                                                           << "fr";
        QTest::newRow("an unknown name leaves none") << "Klingonish Tongue"
                                                     << "xx" << QString();
    }

    void languageCodesAfterLoading()
    {
        QFETCH(QString, name);
        QFETCH(QString, storedCode);
        QFETCH(QString, code);
        const QString package = path(QStringLiteral("Languages.glosm"));
        QVERIFY(QDir().mkpath(GMDocumentStoreFolderPath(package)));
        {
            ModelStack stack(GMDocumentStorePath(package));
            DocumentTree tree(stack.ctx(), 1);
            // Set by key rather than with setSourceLanguage, so that a name and a code that do not
            // match can be put into the store.
            tree.document->setValue(name, QStringLiteral("sourceLanguage"));
            tree.document->setValue(storedCode, QStringLiteral("sourceLanguageCode"));
            QVERIFY(stack.ctx()->save());
        }
        auto document = openPackage(package);
        QVERIFY(document);
        QCOMPARE(document->gmData()->sourceLanguageCode(), code);
        // QCOMPARE treats a null string and an empty one as equal, so a separate check makes sure
        // that an unknown language leaves no value instead of an empty one.
        QCOMPARE(document->gmData()->value(QStringLiteral("sourceLanguageCode")).isNull(), code.isNull());
    }

    void savingUnderItsOwnURLSavesInPlace()
    {
        const QString package = path(QStringLiteral("Own.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        document->gmData()->setTitle(QStringLiteral("saved in place"));
        bool called = false;
        GMError handed(QStringLiteral("x"), 1);
        // The destination is the package that is open. The document has to save into its store
        // rather than replace the package beneath itself.
        document->saveToURL(document->fileURL(), kLernixNativeType, LernixSaveOperation::Save,
                            [&](const GMError &e) {
                                called = true;
                                handed = e;
                            });
        QTRY_VERIFY(called);
        QVERIFY(!handed.isValid());
        // Only the package itself is there, so no copy was staged beside it.
        QCOMPARE(leftovers(m_dir.path()), QStringList{QStringLiteral("Own.glosm")});
        QCOMPARE(openPackage(package)->gmData()->title(), QStringLiteral("saved in place"));

        // The same package by another spelling of its path is still saved in place, and the
        // open store goes on saving into it.
        document->gmData()->setTitle(QStringLiteral("by another path"));
        GMError error;
        // The path goes through the package and back to it, "Own.glosm/../Own.glosm", so comparing
        // the two paths as text would take them for different packages.
        QVERIFY(document->writeSafelyToURL(QUrl::fromLocalFile(package + QStringLiteral("/../Own.glosm")),
                                           kLernixNativeType, LernixSaveOperation::SaveTo, &error));
        document->gmData()->setTitle(QStringLiteral("after"));
        QVERIFY(document->flushUnsavedChanges());
        // Had the package been replaced by a copy, the open store would still be writing to the
        // old files and this title would not be found.
        QCOMPARE(openPackage(package)->gmData()->title(), QStringLiteral("after"));
    }

    void typesAndOperations()
    {
        LernixDocument document;
        QCOMPARE(LernixDocument::writableTypes(), QStringList({kLernixNativeType, kLernixPredecessorType}));
        // Save allows the native type alone and Save As the predecessor's alone, while Save To
        // offers both. The three autosave operations offer none.
        QCOMPARE(document.writableTypesForSaveOperation(LernixSaveOperation::Save),
                 QStringList{kLernixNativeType});
        QCOMPARE(document.writableTypesForSaveOperation(LernixSaveOperation::SaveAs),
                 QStringList{kLernixPredecessorType});
        QCOMPARE(document.writableTypesForSaveOperation(LernixSaveOperation::SaveTo),
                 QStringList({kLernixNativeType, kLernixPredecessorType}));
        for (auto operation : {LernixSaveOperation::Autosave, LernixSaveOperation::AutosaveElsewhere,
                               LernixSaveOperation::AutosaveInPlace})
            QVERIFY(document.writableTypesForSaveOperation(operation).isEmpty());
        QCOMPARE(LernixDocument::persistentStoreTypeForFileType(kLernixXordaType), kXordaFileStoreType);
        QCOMPARE(LernixDocument::persistentStoreTypeForFileType(kLernixPredecessorTypeName),
                 kLernixFileStoreType);
        // An unknown type gives an empty name rather than some default store.
        QVERIFY(LernixDocument::persistentStoreTypeForFileType(QStringLiteral("public.text")).isEmpty());
    }

    void renamingSetsTheTitleFromTheURL()
    {
        const QString package = path(QStringLiteral("Rename.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        bool called = false;
        // No such file exists and none is made: the test looks only at the title. The completion
        // runs before moveToURL returns, so it is checked without waiting.
        document->moveToURL(QUrl(QStringLiteral("file:///tmp/My%20Words.glosm")),
                            [&](const GMError &error) { called = !error.isValid(); });
        QVERIFY(called);
        // The title is the last part of the URL with %20 decoded to a space and the extension
        // kept.
        QCOMPARE(document->gmData()->title(), QStringLiteral("My Words.glosm"));
        QCOMPARE(document->displayName(), QStringLiteral("My Words.glosm"));
        // An emptied title leaves the display name empty; it does not fall back to the file name.
        document->gmData()->setTitle(QString());
        QCOMPARE(document->displayName(), QString());
    }

    void currentDocumentChangesAreAnnounced()
    {
        QStringList heard;
        GMNotificationCenter &center = GMNotificationCenter::defaultCenter();
        QObject owner;
        for (const QString &name : {kGMWillChangeCurrentDocument, kGMDidChangeCurrentDocument})
            center.addObserver(&owner, name, nullptr, [&heard](const GMNotification &note) {
                // Each note is written as its name and a 1 or 0, for whether it carries a new
                // document under the new key.
                heard << note.name + QLatin1Char(':') +
                             QString::number(note.userInfo.contains(kGMKeyValueChangeNewKey));
            });
        LernixDocument first;
        LernixDocument::setCurrentDocument(&first);
        // Setting the document that is already current announces nothing, so four notes are heard
        // in all and not six.
        LernixDocument::setCurrentDocument(&first);
        QVERIFY(first.isCurrentDocument());
        LernixDocument::setCurrentDocument(nullptr);
        // The announcement of the coming change precedes that of the finished one, both for a new
        // document and for none.
        QCOMPARE(heard, QStringList({QStringLiteral("GMWillChangeCurrentDocument:1"),
                                     QStringLiteral("GMDidChangeCurrentDocument:1"),
                                     QStringLiteral("GMWillChangeCurrentDocument:0"),
                                     QStringLiteral("GMDidChangeCurrentDocument:0")}));
    }

    void outsideMediaGoOnlyAfterTheSaveThatDropsThem()
    {
        const QString package = path(QStringLiteral("Media.glosm"));
        writePackage(package);
        const QString outside =
            QDir(GMDocumentMediaFolderPath(package)).filePath(QStringLiteral("sound-0.m4a"));
        {
            auto document = openPackage(package);
            QVERIFY(document);
            GMWord *first =
                document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
            // Copies the bytes of the outside file into the object. From here the object no longer
            // counts as stored outside, but only in memory.
            QVERIFY(GMTakeInExternalBytes(first->targetAudioFile(), document->media()));
            QVERIFY(!first->targetAudioFile()->isStoredExternal());
            // Never saved: the outside file is all there is of the sound.
            document->managedObjectContext()->rollback();
            // Had the file been removed when its bytes were taken in, the rollback would have lost
            // the sound altogether.
            QVERIFY(QFile::exists(outside));
        }
        auto document = openPackage(package);
        GMWord *first = document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
        // The block above saved nothing, so the store still names the outside file and the same
        // step can be repeated, this time with a save.
        QVERIFY(first->targetAudioFile()->isStoredExternal());
        QVERIFY(GMTakeInExternalBytes(first->targetAudioFile(), document->media()));
        QVERIFY(QFile::exists(outside));
        QVERIFY(document->flushUnsavedChanges());
        // Undoing the take-in would name the outside file again.
        QVERIFY(QFile::exists(outside));
        // With the last undo step gone nothing can name the outside file any more. It is removed
        // through the event loop, hence the waiting check.
        document->undoManager()->removeAllActions();
        QTRY_VERIFY(!QFile::exists(outside));
        QCOMPARE(openPackage(package)
                     ->gmData()
                     ->allWordsOrderedBy(QStringLiteral("indexInFile"), true)
                     .first()
                     ->targetAudioFile()
                     ->data(),
                 kOutsideSound);

        // A word deleted with an outside sound: the file goes with the save, not before.
        GMWord *seventh = document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).at(7);
        const QString name = seventh->targetAudioFile()->ghostData();
        const QString file = QDir(GMDocumentMediaFolderPath(package)).filePath(name);
        // The tree gives this sound a name but no file, so an empty one is created to see when it
        // disappears.
        QFile(file).open(QIODevice::WriteOnly);
        document->managedObjectContext()->deleteObject(seventh);
        QVERIFY(QFile::exists(file));
        QVERIFY(document->flushUnsavedChanges());
        // The deletion is saved, yet undoing could still bring the word back with its sound, so
        // the file has to stay.
        QVERIFY(QFile::exists(file));
        document->undoManager()->removeAllActions();
        QTRY_VERIFY(!QFile::exists(file));

        // A picture still outside that is replaced: the new picture is what shows, and the
        // outside file goes with the save.
        GMImageFile *image =
            document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).at(5)->imageFile();
        // Naming an outside file makes the picture count as stored outside; the save below puts
        // that name into the store before the picture is replaced.
        image->setGhostData(QStringLiteral("picture.jpg"));
        const QString picturePath =
            QDir(GMDocumentMediaFolderPath(package)).filePath(QStringLiteral("picture.jpg"));
        QVERIFY(picture(4, 4, Qt::black).save(picturePath, "JPEG"));
        QVERIFY(document->flushUnsavedChanges());
        GMImageFileSetImage(image, picture(20, 10, Qt::white), document->media(), nullptr);
        QVERIFY(!image->isStoredExternal());
        // The new picture is shown although the old file is still there, so the object's own bytes
        // are what counts.
        QCOMPARE(GMImageFileImage(image, document->media(), nullptr).size(), QSize(20, 10));
        QVERIFY(QFile::exists(picturePath));
        QVERIFY(document->flushUnsavedChanges());
        QVERIFY(QFile::exists(picturePath));
        document->close();
        // Closing ends the undo steps, and the file is gone by the time close returns, without a
        // wait.
        QVERIFY(!QFile::exists(picturePath));
    }

    // Documents autosave and keep their undo steps: a word deleted, saved and brought back by
    // undoing has its sound and picture, saved again with it; the outside files go only once
    // nothing can bring the word back.
    void undoneDeletionAfterASaveKeepsTheWordsMedia_data()
    {
        // The steps taken after the deletion was saved, separated by spaces and carried out in
        // order by the loop below.
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("removed");
        QTest::newRow("undone, saved, closed") << "undo save close" << false;
        QTest::newRow("closed without undoing") << "close" << true;
        QTest::newRow("reverted") << "revert" << true;
        // Redoing deletes the word a second time, so the files have to go at the end although they
        // were needed again in between.
        QTest::newRow("undone, redone, saved, closed") << "undo redo save close" << true;
    }
    void undoneDeletionAfterASaveKeepsTheWordsMedia()
    {
        QFETCH(QString, end);
        QFETCH(bool, removed);
        const QString package = path(QStringLiteral("Undo.glosm"));
        writePackage(package);
        const QString media = GMDocumentMediaFolderPath(package);
        const QString soundPath = QDir(media).filePath(QStringLiteral("sound-0.m4a"));
        const QString picturePath = QDir(media).filePath(QStringLiteral("picture-0.jpg"));
        QVERIFY(picture(8, 6, Qt::darkGreen).save(picturePath, "JPEG"));
        {
            auto document = openPackage(package);
            QVERIFY(document);
            GMWord *first =
                document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
            // The word's picture is turned into an outside one like its sound, by emptying its
            // bytes and naming the file, so that both kinds are followed through the same steps.
            first->imageFile()->setData({});
            first->imageFile()->setGhostData(QStringLiteral("picture-0.jpg"));
            QVERIFY(document->flushUnsavedChanges());
            // The preparation is not to be undone: the only step left will be the deletion.
            document->undoManager()->removeAllActions();
            const QString sourceWord = first->sourceWord();

            GMUndoManager *undo = document->undoManager();
            // An explicit group makes the deletion one finished step at once, without waiting for
            // the event loop to close it.
            undo->beginUndoGrouping();
            document->managedObjectContext()->deleteObject(first);
            undo->endUndoGrouping();
            // The autosave of the deletion.
            QVERIFY(document->flushUnsavedChanges());
            QVERIFY(QFile::exists(soundPath) && QFile::exists(picturePath));
            for (const QString &step : end.split(QLatin1Char(' '))) {
                if (step == QLatin1String("undo")) {
                    undo->undo();
                    // The same pointer is used as before the deletion: undoing has to revive this
                    // object, not insert another in its place.
                    QVERIFY(!first->isDeleted());
                    QCOMPARE(first->sourceWord(), sourceWord);
                } else if (step == QLatin1String("redo")) {
                    undo->redo();
                } else if (step == QLatin1String("save")) {
                    QVERIFY(document->flushUnsavedChanges());
                    // No save may remove the files while the undo manager still holds a step,
                    // whether that step is the deletion or its reversal.
                    QVERIFY(QFile::exists(soundPath) && QFile::exists(picturePath));
                } else if (step == QLatin1String("close")) {
                    document->close();
                } else if (step == QLatin1String("revert")) {
                    QVERIFY(document->revertToContentsOfURL(QUrl::fromLocalFile(package), kLernixNativeType));
                    QTRY_VERIFY(!QFile::exists(soundPath));
                }
            }
        }
        // Checked after the block, when the document itself has been destroyed as well.
        QCOMPARE(!QFile::exists(soundPath), removed);
        QCOMPARE(!QFile::exists(picturePath), removed);
        if (removed)
            return;
        // Opened again, the word shows its picture and plays its sound.
        auto reopened = openPackage(package);
        QVERIFY(reopened);
        GMWord *first = reopened->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
        QCOMPARE(GMImageFileImage(first->imageFile(), reopened->media(), nullptr).size(), QSize(8, 6));
        // That the file exists is not enough: the saved word also has to name it again, or the
        // sound could not be taken in.
        QVERIFY(GMTakeInExternalBytes(first->targetAudioFile(), reopened->media()));
        QCOMPARE(first->targetAudioFile()->data(), kOutsideSound);
    }

    // Sounds of the library are found through the settings given to GMFile, and their outside
    // files follow a simpler rule than those of a package: they go with the save.
    void libraryMediaFollowTheLibrarysRule()
    {
        const QString folder = path(QStringLiteral("LibraryMedia"));
        QVERIFY(QDir().mkpath(folder));
        ModelStack library(path(QStringLiteral("MediaLibrary.sqlite")));
        GMFile::setLibraryMedia({QUrl::fromLocalFile(folder), nullptr, library.coordinator.get()});
        auto *sound = GMAudioFile::insertNewObjectInContext(library.ctx());
        sound->setGhostData(QStringLiteral("library.m4a"));
        QVERIFY(library.ctx()->save());
        QFile outside(QDir(folder).filePath(QStringLiteral("library.m4a")));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write(kOutsideSound);
        outside.close();
        // Passing no media makes the lookup use the library's. Asking for a player also takes the
        // bytes into the object, which the next checks rely on.
        auto player = GMAudioFileAudioPlayer(sound, nullptr);
        QVERIFY(player && player->device());
        QCOMPARE(sound->data(), kOutsideSound);
        QVERIFY(outside.exists());
        QVERIFY(library.ctx()->save());
        // Gone right after the save, with no undo steps to clear and no event loop to run.
        QVERIFY(!outside.exists());
        GMFile::setLibraryMedia({});
    }

    void picturesAndSounds()
    {
        const QString package = path(QStringLiteral("Pictures.glosm"));
        writePackage(package);
        auto document = openPackage(package);
        QVERIFY(document);
        GMWord *first = document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true).first();
        GMImageFile *imageFile = first->imageFile();
        QCache<QString, QImage> cache;
        // At a ratio of 2 the 1281 by 961 pixels measure 640.5 by 480.5, and the recorded size
        // drops the halves: 640 by 480.
        GMImageFileSetImage(imageFile, picture(1281, 961, Qt::green, 2.0), document->media(), &cache);
        QCOMPARE(imageFile->width(), qint64(640));
        QCOMPARE(imageFile->height(), qint64(480));
        QCOMPARE(imageFile->size(), qint64(imageFile->data().size()));
        // The two bytes with which a JPEG stream begins.
        QVERIFY(imageFile->data().startsWith("\xff\xd8"));
        // The cached picture answers without decoding the bytes again.
        imageFile->setData(QByteArray("no picture"));
        // The stored bytes cannot be decoded now, so this size can come from the cache alone. It
        // is the size in pixels, not the halved one recorded in the object.
        QCOMPARE(GMImageFileImage(imageFile, document->media(), &cache).size(), QSize(1281, 961));
        GMImageFileSetImage(imageFile, QImage(), document->media(), &cache);
        // Setting a null image also has to remove the cached picture, otherwise the old one would
        // still be returned. The recorded width is left as it was.
        QVERIFY(GMImageFileImage(imageFile, document->media(), &cache).isNull());
        QCOMPARE(imageFile->width(), qint64(640));

        GMAudioFile *sound = first->sourceAudioFile();
        auto fromBytes = GMAudioFileAudioPlayer(sound, document->media());
        QVERIFY(fromBytes);
        QVERIFY(fromBytes->device());
        // The player reads from memory here, so it has a device and no URL.
        QVERIFY(fromBytes->url().isEmpty());
        QCOMPARE(fromBytes->device()->readAll(), sound->data());
        // With this type the bytes are played from a file, whose extension .mp3 follows from the
        // type.
        sound->setMimeType(QStringLiteral("audio/mpeg"));
        auto fromFile = GMAudioFileAudioPlayer(sound, document->media());
        auto another = GMAudioFileAudioPlayer(sound, document->media());
        QVERIFY(fromFile && another);
        QVERIFY(fromFile->url().toLocalFile().endsWith(QStringLiteral(".mp3")));
        // Each player gets a file of its own, so that the end of one does not take the file from
        // another that is still playing.
        QVERIFY(fromFile->url() != another->url());
        QFile played(fromFile->url().toLocalFile());
        QVERIFY(played.open(QIODevice::ReadOnly));
        QCOMPARE(played.readAll(), sound->data());
        // The path is kept as a string because the player and its URL are gone when the file's
        // removal is checked.
        const QString playedPath = played.fileName();
        fromFile.reset();
        QVERIFY(!QFile::exists(playedPath));
        // Without bytes there is nothing to play, so no player is made at all, rather than one
        // that fails later.
        sound->setData(QByteArray());
        QVERIFY(!GMAudioFileAudioPlayer(sound, document->media()));
    }
};

GM_TEST_MAIN(TestLernixDocument)
#include "TestLernixDocument.moc"
