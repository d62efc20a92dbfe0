/*
 * Opens sample files through the running application and checks what comes of each: the type
 * judged from its content, the window, import window or alert that appears, the completion call,
 * the recent list and the number of library documents. The samples are written once before the
 * first test, and the tests name them by their path below one folder. One library store, one
 * recording presenter and the application's delegate serve the whole run, so alerts and open
 * documents are cleared before each test, while library documents pile up and are compared with a
 * count taken earlier in the same test. Native packages and library documents are checked as soon
 * as the opening call returns; older packages and XML vocabularies are read on a worker, so their
 * tests wait for the completion.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "ProgramTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "document/DocumentPackageFunctions.h"
#include "document/DocumentTypeFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "exchange/GMCSVImportWindowController.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "interchange/xml/XordaWriter.h"
#include "kit/GMAlertPresenter.h"
#include "shell/ForeignDocumentFunctions.h"
#include "shell/GMApplication.h"
#include "shell/GMApplicationActions.h"
#include "shell/GMGlosmFilesDraggingDestinationView.h"
#include "shell/GMNewLibraryDocument.h"
#include "shell/LernixActionController.h"
#include "shell/LernixAppDelegate.h"
#include "store/GMFetchRequest.h"

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>

namespace {

// Stands in for the alert sheets. Each alert is answered at once with its first button, so no test
// stops at a sheet, and its text is kept as "message | informative text", the form the expected
// strings below are written in.
class RecordingPresenter : public GMAlertPresenter
{
public:
    void beginSheetModal(const GMAlert &alert, QWidget *window, std::function<void(int)> completion) override
    {
        Q_UNUSED(window)
        alerts.append(alert.messageText + QStringLiteral(" | ") + alert.informativeText);
        // The completion runs before beginSheetModal returns, so whatever the caller does on an
        // answer has been done by the time the call is over.
        if (completion)
            completion(GMAlertFirstButtonReturn);
    }
    QStringList alerts;
};

// Makes the parent folders first, so a name such as "Damaged.lrnx/Data" creates the package folder
// as well. A file already there is cut to nothing and written anew.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed QVERIFY returns from this helper alone. The caller goes on, with the test marked as
    // failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A native package with a few words, as a saved document leaves it.
void writePackage(const QString &package, const QString &title)
{
    // mkpath also makes the folders above the media folder, so this comes before the stack opens
    // its store file.
    QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(package)));
    // The stack lives for this call alone. What the tests later open is what the save below put on
    // disk.
    ModelStack stack(GMDocumentStorePath(package));
    // The first number is how many words the tree gets; three here, which the identifiers test
    // counts again.
    DocumentTree tree(stack.ctx(), 3, 5);
    tree.document->setTitle(title);
    QVERIFY(stack.ctx()->save());
}

// One page with one word, and the title "Mots" that the tables expect in the window. The comment
// stands between the declaration and the root element, so the root does not follow the first line
// directly.
const QByteArray kXorda =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a list -->\n"
    "<Vocabulary sourceLanguage=\"French\" targetLanguage=\"English\"><Info><Title>Mots</Title></Info><Root>"
    "<Page title=\"p\"><Word sourceWord=\"maison\" targetWord=\"house\"/></Page>"
    "</Root></Vocabulary>\n";

// Every kind of file the program meets, written under the folder; named for the table below.
void writeSamples(const QString &folder)
{
    const QDir dir(folder);
    writePackage(dir.filePath("Native.glosm"), QStringLiteral("Native"));
    // A native package under the older extension. Its title differs from its file name, so
    // "Renamed" in a result shows that the package's own store was read.
    writePackage(dir.filePath("Native named older.lrnx"), QStringLiteral("Renamed"));
    {
        // An older package as the older versions wrote it, and one whose archives are damaged.
        ModelStack stack;
        DocumentTree tree(stack.ctx(), 3, 5);
        tree.document->setTitle(QStringLiteral("Older"));
        // The last argument picks the form: false writes a folder with files such as "Data" in it,
        // true writes a single zip file.
        QVERIFY(LernixExportOperation::exportDocument(
            tree.document, QUrl::fromLocalFile(dir.filePath("Older.lrnx")), false));
    }
    {
        // The zip form, as the export and the companion write it.
        ModelStack stack;
        DocumentTree tree(stack.ctx(), 3, 5);
        tree.document->setTitle(QStringLiteral("Older"));
        QVERIFY(LernixExportOperation::exportDocument(
            tree.document, QUrl::fromLocalFile(dir.filePath("Exported zip.lrnx")), true));
        // The companion hands the zip form out under a name that ends in ".zip".
        QVERIFY(LernixExportOperation::exportDocument(
            tree.document, QUrl::fromLocalFile(dir.filePath("From the companion.lrnx.zip")), true));
    }
    // "bplist00" is the header of a binary property list, with nothing after it here. That is
    // enough to be taken for an older package, but reading it ends in an error, which the
    // damaged-package test relies on.
    writeFile(dir.filePath("Damaged.lrnx/Data"), "bplist00");
    writeFile(dir.filePath("Damaged.lrnx/PublicSettings"), "bplist00");
    writeFile(dir.filePath("Predecessor.vocabulary/Data"), "bplist00");
    writeFile(dir.filePath("Predecessor.vocabulary/PublicSettings"), "bplist00");
    // The four bytes that start a zip entry, then 60 bytes of filler. The type is judged an older
    // package, and the failure comes later, when the archive is to be unpacked.
    writeFile(dir.filePath("Zipped.lrnx"), QByteArray("PK\x03\x04", 4) + QByteArray(60, '\1'));
    writeFile(dir.filePath("Words.xorda"), kXorda);
    // The same bytes as the sample before it under a text name: content must win over the
    // extension.
    writeFile(dir.filePath("XML named text.txt"), kXorda);
    // Has the name and the folder layout of a library export, while the file holds just these 15
    // characters and is no usable database. It gets as far as the import, which then reports the
    // failure.
    writeFile(dir.filePath("Library.glosm3export/Glossmere.sqlite"), "SQLite format 3");
    writeFile(dir.filePath("Old library.glosm2export/vocabulary.db"), "SQLite format 3");
    // Recognised as a study archive, but it cannot be unpacked; the menu test expects that alert.
    writeFile(dir.filePath("Course.studyarch"), QByteArray("PK\x03\x04", 4) + QByteArray(60, '\2'));
    writeFile(dir.filePath("Words.csv"), "Haus,house\nBaum,tree\n");
    writeFile(dir.filePath("Words.tsv"), "Haus\thouse\n");
    // Cyrillic, Greek and Japanese in UTF-8, under a name that is not ASCII either, so paths are
    // tested along with the content.
    writeFile(dir.filePath("Слова.txt"), "дом;house\nλέξη;word\n単語;word\n");
    // Not valid UTF-8: 0xE9 would start a three-byte sequence, but a plain ";" follows it. The
    // file must still be taken for text.
    writeFile(dir.filePath("Latin-1.txt"), "caf\xe9;coffee\nna\xefve;naive\n");
    writeFile(dir.filePath("List named native.glosm"), "Haus;house\n");
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
    // as part of the escape. The length of 20 is given because the bytes contain zeros, at which a
    // plain C string would end.
    writeFile(dir.filePath("Binary.csv"), QByteArray("\x7f"
                                                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                                     20));
    writeFile(dir.filePath("Foreign.xorda"), "<?xml version=\"1.0\"?><html><body/></html>");
    // The full 16-byte SQLite header, its closing zero included, and so again an explicit length.
    // The .csv name must not turn a database into a word list.
    writeFile(dir.filePath("Store.csv"), QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0'));
    // No bytes at all, so there is nothing to judge a type by, and the extension alone must not be
    // enough.
    writeFile(dir.filePath("Empty.csv"), "");
    // Carries the native extension but holds no store. Opening it must neither succeed nor create
    // a store inside.
    QDir(folder).mkpath(QStringLiteral("Plain folder.glosm"));
    // Opening a pipe for reading blocks until something writes to it. Code that opened this file
    // to look at its content would hang the test rather than fail it.
    QVERIFY(mkfifo(QFile::encodeName(dir.filePath("Pipe.csv")).constData(), 0600) == 0);
    // The same database name as in the older library export, but in an ordinary folder. The list
    // beside it must stay a CSV file and not be taken for a part of an export.
    writeFile(dir.filePath("Downloads/vocabulary.db"), "SQLite format 3");
    writeFile(dir.filePath("Downloads/List.csv"), "Haus,house\n");
}

// Every file under a path (or the file itself) with its bytes, by its path below it.
QMap<QString, QByteArray> filesUnder(const QString &path)
{
    // Compared before and after to show that nothing was written. A path that does not exist gives
    // an empty map, and a file that cannot be opened is left out, so callers check first that the
    // map holds what they expect.
    QMap<QString, QByteArray> files;
    const auto read = [&files, &path](const QString &file) {
        QFile handle(file);
        if (handle.open(QIODevice::ReadOnly))
            files.insert(QDir(path).relativeFilePath(file), handle.readAll());
    };
    // A single file has no path below itself, so its own name is the key: "Exported zip.lrnx" for
    // the zip form, against "Data" and the like for the folder form.
    if (QFileInfo(path).isFile()) {
        QFile handle(path);
        if (handle.open(QIODevice::ReadOnly))
            files.insert(QFileInfo(path).fileName(), handle.readAll());
        return files;
    }
    // Hidden files are listed too, so one left behind in a package shows up as a difference.
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        read(it.next());
    return files;
}

// Copies a package in either form. For a single file the target's folder must exist already and
// the target must not, as QFile::copy makes no folders and does not overwrite.
void copyItem(const QString &from, const QString &to)
{
    if (QFileInfo(from).isFile()) {
        QVERIFY(QFile::copy(from, to));
        return;
    }
    // Called on a temporary, asKeyValueRange takes the map over, so it lasts for the whole loop. A
    // folder is copied file by file, so empty folders are not carried along.
    for (auto [name, bytes] : filesUnder(from).asKeyValueRange())
        writeFile(QDir(to).filePath(name), bytes);
}

// The identifiers of a document's objects, which a package keeps for their copies elsewhere.
QStringList identifiers(GMManagedObjectContext *context)
{
    // Each entry is the entity name, a space and the identifier. The prefix keeps a chapter's
    // identifier from passing for a word's, and the test that checks the identifiers' length cuts
    // it off at the space.
    QStringList ids;
    for (const QString &entity : {QStringLiteral("Document"), QStringLiteral("Chapter"),
                                  QStringLiteral("Page"), QStringLiteral("Word")}) {
        for (KZManagedObject *object : context->executeFetchRequest(GMFetchRequest(entity)))
            ids << entity + QLatin1Char(' ') + object->value(QStringLiteral("syncGlobalID")).toString();
    }
    // Sorted because the fetches ask for no order; two readings of the same package then compare
    // equal.
    ids.sort();
    return ids;
}

// Finds the chooser among the top-level widgets. Dialogs that are hidden but not yet deleted are
// passed over, so null means that the user sees none.
QFileDialog *visibleFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Callers compare two of these counts, since the library still holds the documents of earlier
// tests and a fixed number would depend on the order they ran in.
int libraryDocumentCount(GMManagedObjectContext *library)
{
    return int(library->countForFetchRequest(GMFetchRequest(GMData::classEntityName())));
}

} // namespace

// What the program does with each file it is asked to open: from the command line, a later
// start, the open command or a drop.
class TestDocumentOpening : public QObject
{
    Q_OBJECT

private:
    // Declared before m_library and so destroyed after it: the library's store is let go before
    // its folder is removed.
    QTemporaryDir m_dir;
    QString m_samples;
    // Lent to LernixDocument as a bare context pointer for the run, which cleanupTestCase takes
    // back before this is destroyed.
    std::unique_ptr<ModelStack> m_library;
    // Registered as the shared presenter by address, and likewise unregistered in cleanupTestCase.
    RecordingPresenter m_presenter;

    // Asked of the application each time, so it works only while the GMApplication made in main
    // exists.
    LernixAppDelegate *delegate() const { return GMApplication::instance()->delegate(); }
    // Joins paths and no more. Names that were never written, such as "Gone.csv", are used on
    // purpose.
    QString sample(const QString &name) const { return QDir(m_samples).filePath(name); }

    // Closing also writes a file document that was edited; the test of edited packages has no
    // other save.
    void closeAllDocuments()
    {
        LernixDocumentController *controller = delegate()->documentController();
        for (LernixDocument *document : controller->documents())
            controller->closeDocument(document);
        // Gives events that closing has posted a turn before the caller looks at files or at the
        // document list.
        QApplication::processEvents();
    }

    // The windows, the import window and the alerts that opening left.
    QStringList whatTheUserSees() const
    {
        // Lists windows first, then the import window, then the alerts, as in "window Native",
        // "import Words.csv" or "alert …". Comparing the whole list with a single entry also shows
        // that nothing else appeared.
        QStringList seen;
        for (LernixDocument *document : delegate()->documentController()->documents()) {
            auto *controller = qobject_cast<GMMainWindowController *>(document->mainWindowController());
            if (!document->isInLibrary() && controller && controller->window() &&
                controller->window()->isVisible())
                seen << QStringLiteral("window ") + document->gmData()->title();
        }
        // The import controller can be missing, and one from an earlier test can still exist while
        // hidden, so both are checked.
        GMCSVImportWindowController *import = delegate()->importController();
        if (import && import->isVisible())
            seen << QStringLiteral("import ") + QFileInfo(import->fileURL()).fileName();
        for (const QString &alert : m_presenter.alerts)
            seen << QStringLiteral("alert ") + alert;
        return seen;
    }

    // init() does not close the import window. Left open, it would turn up in what the next test
    // sees, so a test that may have opened it calls this.
    void closeImportWindow()
    {
        if (GMCSVImportWindowController *import = delegate()->importController())
            import->cancelAction();
    }

    // Opens a file and waits for the answer. Null means either that the completion handed over no
    // document or that it did not come within the wait; tests that care which look at the alerts.
    LernixDocument *openAndShow(const QString &path)
    {
        LernixDocument *opened = nullptr;
        bool answered = false;
        delegate()->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                                  [&](LernixDocument *document, bool, const GMError &) {
                                                      opened = document;
                                                      answered = true;
                                                  });
        // An older package or an XML vocabulary is read on a worker first.
        if (!QTest::qWaitFor([&answered] { return answered; }))
            return nullptr;
        return opened;
    }

private slots:
    void initTestCase()
    {
        // As the program does before it opens anything: the older formats' stores.
        GMDatabaseAndSyncManager::registerStoreClasses();
        // The samples have a folder of their own, with the library store and the files that tests
        // write placed beside it. The listing of this folder can then be compared before and after
        // an opening.
        m_samples = m_dir.filePath(QStringLiteral("samples"));
        writeSamples(m_samples);
        m_library = std::make_unique<ModelStack>(m_dir.filePath(QStringLiteral("Library.sqlite")));
        // Needs the stack made just above. From here on library documents are made and counted in
        // this context.
        LernixDocument::setLibraryContext(m_library->ctx());
        GMAlertPresenter::setShared(&m_presenter);
    }

    // The documents are closed while the presenter and the library are still in place. Both
    // pointers are then taken back, because they point into this object, which main destroys
    // before the application.
    void cleanupTestCase()
    {
        closeAllDocuments();
        GMAlertPresenter::setShared(nullptr);
        LernixDocument::setLibraryContext(nullptr);
    }

    // Runs before each row of a table as well as before each plain test. The alerts are cleared
    // first, so an alert raised while the last test's documents close counts in the test that
    // follows.
    void init()
    {
        m_presenter.alerts.clear();
        closeAllDocuments();
    }

    // Names and contents disagree in many rows on purpose. An empty type means that the program
    // does not open the file, and an error is then expected as well.
    void typeByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("native package") << "Native.glosm" << kLernixNativeType;
        QTest::newRow("native package named as older") << "Native named older.lrnx" << kLernixNativeType;
        // A chooser can hand over the store file within a package; it is mapped back to the
        // package before the type is asked for.
        QTest::newRow("store file inside a package")
            << "Native.glosm/StoreContent.nosync/persistentStore" << kLernixNativeType;
        QTest::newRow("older package folder") << "Older.lrnx" << kLernixOlderPackageType;
        QTest::newRow("predecessor document") << "Predecessor.vocabulary" << kLernixPredecessorType;
        QTest::newRow("zipped older package") << "Zipped.lrnx" << kLernixOlderPackageType;
        // The last extension is "zip", which names no document type, so the row passes only if the
        // content or the rest of the name counts.
        QTest::newRow("companion's zip") << "From the companion.lrnx.zip" << kLernixOlderPackageType;
        QTest::newRow("xml vocabulary") << "Words.xorda" << kLernixXordaType;
        QTest::newRow("xml vocabulary named as text") << "XML named text.txt" << kLernixXordaType;
        QTest::newRow("library export") << "Library.glosm3export" << kGMLibraryExportType;
        QTest::newRow("older library export") << "Old library.glosm2export" << kGMOlderLibraryExportType;
        QTest::newRow("study archive") << "Course.studyarch" << kGMStudyArchiveType;
        QTest::newRow("csv") << "Words.csv" << kGMCommaSeparatedTextType;
        // The folder also holds a vocabulary.db, which must not change what the list is.
        QTest::newRow("csv beside a database") << "Downloads/List.csv" << kGMCommaSeparatedTextType;
        QTest::newRow("tab separated") << "Words.tsv" << kGMDelimitedTextType;
        QTest::newRow("utf-8 text") << "Слова.txt" << kGMPlainTextType;
        QTest::newRow("single-byte text") << "Latin-1.txt" << kGMPlainTextType;
        // The reverse of the renamed package: the extension says native, the content is plain
        // text.
        QTest::newRow("word list named as native") << "List named native.glosm" << kGMPlainTextType;
        QTest::newRow("binary named csv") << "Binary.csv" << QString();
        QTest::newRow("foreign xml") << "Foreign.xorda" << QString();
        QTest::newRow("database named csv") << "Store.csv" << QString();
        QTest::newRow("empty file") << "Empty.csv" << QString();
        QTest::newRow("folder without a store") << "Plain folder.glosm" << QString();
        // No sample has this name, so this row is about a path that does not exist.
        QTest::newRow("missing") << "Gone.glosm" << QString();
        QTest::newRow("pipe") << "Pipe.csv" << QString();
    }

    // Each name goes through the same two steps: a path inside a package is first brought up to
    // the package, then the content decides the type.
    void typeByContent()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        GMError error;
        const QUrl url = GMPackageURLForChosenURL(QUrl::fromLocalFile(sample(name)));
        QCOMPARE(GMTypeForContentsOfURL(url, &error), type);
        // Type and error exclude each other: "Words.csv" gives a type and no error, "Pipe.csv" an
        // empty type and an error.
        QCOMPARE(error.isValid(), type.isEmpty());
        // Object URIs name library documents.
        QCOMPARE(GMTypeForContentsOfURL(QUrl(QStringLiteral("x-coredata://S/GMData/p1"))), kLernixNativeType);
    }

    // Checks both ways to pick a package, which is a folder on disk, in a dialog that chooses
    // files: going into it, and typing its name and pressing Open.
    void packagesOpenAsOneDocument()
    {
        // The chooser picks a package when the user goes into it, as it cannot pick folders.
        QList<QUrl> chosen;
        bool answered = false;
        // Returns before anything is chosen and answers through the callback later. The callback
        // writes to locals of this test, so they are declared before the chooser starts.
        LernixDocumentController::runOpenPanel(nullptr, [&](const QList<QUrl> &urls) {
            chosen = urls;
            answered = true;
        });
        // A QPointer, since the dialog may be deleted once it has answered; the check at the end
        // of this step accepts both a deleted and a hidden dialog.
        QPointer<QFileDialog> dialog;
        QTRY_VERIFY((dialog = [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
                    return found;
            return static_cast<QFileDialog *>(nullptr);
        }()));
        // The sample folder is an ordinary folder, so entering it must not count as a choice. The
        // next line would catch an answer given too early.
        dialog->setDirectory(m_samples);
        QVERIFY(!answered);
        // As when the user opens the package's folder in the chooser.
        dialog->setDirectory(sample(QStringLiteral("Native.glosm")));
        // Checked without waiting: entering the package has to give the answer within the call.
        QVERIFY(answered);
        // The choice is the package itself, not a file or folder within it.
        QCOMPARE(chosen, QList<QUrl>{QUrl::fromLocalFile(sample(QStringLiteral("Native.glosm")))});
        QTRY_VERIFY(!dialog || !dialog->isVisible());

        // The next chooser does not start inside that package, and Open on a package picks it.
        answered = false;
        // Emptied so that the result of the first chooser cannot pass for that of the second.
        chosen.clear();
        LernixDocumentController::runOpenPanel(nullptr, [&](const QList<QUrl> &urls) {
            chosen = urls;
            answered = true;
        });
        QTRY_VERIFY((dialog = [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
                    return found;
            return static_cast<QFileDialog *>(nullptr);
        }()));
        // Had the dialog started inside the last package, entering it would have been taken as a
        // choice. The pause gives such an answer time to arrive before the check.
        QTest::qWait(50);
        QVERIFY(!answered);
        dialog->setDirectory(m_samples);
        // The object name that Qt's widget dialog gives its name field. A desktop's native dialog
        // has no such child, and the check after this would fail.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // A bare name, which the dialog looks up in the folder set just before.
        name->setText(QStringLiteral("Native named older.lrnx"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
        QVERIFY(buttons->button(QDialogButtonBox::Open)->isEnabled());
        // For an ordinary folder, Open would just go into it. A package has to be accepted as the
        // choice, though it is a folder too.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        QTRY_VERIFY(answered);
        QCOMPARE(chosen, QList<QUrl>{QUrl::fromLocalFile(sample(QStringLiteral("Native named older.lrnx")))});
        // An ordinary folder is only entered.
        QVERIFY(!GMIsDocumentPackageFolder(m_samples));
        QVERIFY(GMIsDocumentPackageFolder(sample(QStringLiteral("Older.lrnx"))));
    }

    // Outcomes are in the words of whatTheUserSees(). Windows go by the title stored in the
    // document, the import window by the file's name, so "Words.xorda" leads to "window Mots".
    void opensInTheRightPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("native package") << "Native.glosm"
                                        << "window Native";
        QTest::newRow("chosen inside the package") << "Native.glosm/StoreContent.nosync/persistentStore"
                                                   << "window Native";
        QTest::newRow("renamed native package") << "Native named older.lrnx"
                                                << "window Renamed";
        QTest::newRow("csv") << "Words.csv"
                             << "import Words.csv";
        QTest::newRow("text") << "Слова.txt"
                              << "import Слова.txt";
        QTest::newRow("word list named as native") << "List named native.glosm"
                                                   << "import List named native.glosm";
        QTest::newRow("older package") << "Older.lrnx"
                                       << "window Older";
        QTest::newRow("xml vocabulary") << "Words.xorda"
                                        << "window Mots";
        QTest::newRow("zipped older package") << "Exported zip.lrnx"
                                              << "window Older";
        QTest::newRow("companion's zip") << "From the companion.lrnx.zip"
                                         << "window Older";
    }

    // Follows one file from the request to what is on screen, and checks that opening leaves the
    // library as it was.
    void opensInTheRightPlace()
    {
        QFETCH(QString, name);
        QFETCH(QString, outcome);
        const QList<QUrl> recentBefore = delegate()->documentController()->recentDocumentURLs();
        const int libraryBefore = libraryDocumentCount(m_library->ctx());

        // A list rather than a flag, so a completion that is called twice is noticed.
        QList<QString> completions;
        delegate()->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(sample(name)), true,
            [&](LernixDocument *document, bool alreadyOpen, const GMError &error) {
                // Document name, already open, error. "none 1 0" reads as no document, flagged as
                // open already, no error.
                completions.append(QStringLiteral("%1 %2 %3")
                                       .arg(document ? document->displayName() : QStringLiteral("none"))
                                       .arg(alreadyOpen)
                                       .arg(error.isValid()));
            });
        // An older package or an XML vocabulary is read on a worker first.
        QTRY_COMPARE(completions.size(), 1);
        for (LernixDocument *document : delegate()->documentController()->documents())
            QVERIFY(!document->isInLibrary());
        // A word list has no document to hand over yet. The completion reports it as dealt with,
        // by the already-open flag and without an error, and the import window takes over.
        if (outcome.startsWith(QLatin1String("import")))
            QCOMPARE(completions.first(), QStringLiteral("none 1 0"));
        QCOMPARE(whatTheUserSees(), QStringList{outcome});
        closeImportWindow();
        if (outcome.startsWith(QLatin1String("alert"))) {
            QCOMPARE(completions.first(), QStringLiteral("none 0 1"));
            QCOMPARE(delegate()->documentController()->recentDocumentURLs(), recentBefore);
        }
        // Nothing went into the library by opening.
        QCOMPARE(libraryDocumentCount(m_library->ctx()), libraryBefore);
    }

    // Library documents have no file; the URI of their object stands in for a path. Such a
    // document opens within the call, so nothing here waits.
    void libraryDocumentOpensByItsURI()
    {
        GMError error;
        GMData *data = GMInsertNewLibraryDocument(m_library->ctx(), &error);
        QVERIFY(data);
        data->setTitle(QStringLiteral("In the library"));
        // Saved before the URI is taken, so it names an object that is in the store.
        QVERIFY(m_library->ctx()->save());
        LernixDocument *opened = nullptr;
        delegate()->openDocumentWithContentsOfURL(
            data->objectID().URIRepresentation(), true,
            [&](LernixDocument *document, bool, const GMError &) { opened = document; });
        QVERIFY(opened && opened->isInLibrary());
        QCOMPARE(opened->fileType(), LernixAppDelegate::defaultType());
        QCOMPARE(opened->displayName(), QStringLiteral("In the library"));
        // A second request finds it open.
        bool again = false;
        delegate()->openDocumentWithContentsOfURL(
            data->objectID().URIRepresentation(), true,
            [&](LernixDocument *document, bool alreadyOpen, const GMError &) {
                // Needs both the flag and the very same document; a second LernixDocument for the
                // same object would fail here.
                again = alreadyOpen && document == opened;
            });
        QVERIFY(again);
    }

    // The new document is in the library as soon as the command returns, without a save by the
    // user. The count of one open document rests on init() having closed the others.
    void newDocumentIsShown()
    {
        const int libraryBefore = libraryDocumentCount(m_library->ctx());
        delegate()->actions()->action(QStringLiteral("newDocument:"))->trigger();
        QCOMPARE(libraryDocumentCount(m_library->ctx()), libraryBefore + 1);
        const QList<LernixDocument *> documents = delegate()->documentController()->documents();
        QCOMPARE(documents.size(), 1);
        QVERIFY(documents.first()->isInLibrary());
        QCOMPARE(documents.first()->displayName(), QStringLiteral("Untitled"));
        auto *controller = qobject_cast<GMMainWindowController *>(documents.first()->mainWindowController());
        QVERIFY(controller && controller->window()->isVisible());
    }

    // Without a display name the copy keeps the original's title, which is "Tree" for a tree whose
    // title was not set.
    void duplicateOfALibraryDocument_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("title");
        QTest::newRow("with a display name") << "Copy of the tree"
                                             << "Copy of the tree";
        QTest::newRow("without") << QString() << "Tree";
    }

    // Checks that a copy has the same content in the same order, but shares neither its object nor
    // its identifiers with the original.
    void duplicateOfALibraryDocument()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, title);
        DocumentTree tree(m_library->ctx(), 7, 3);
        // Permanent IDs are asked for before the save, so the URI passed on below is the one the
        // stored object keeps.
        QVERIFY(m_library->ctx()->obtainPermanentIDsForObjects(m_library->ctx()->insertedObjects()));
        QVERIFY(m_library->ctx()->save());
        const int libraryBefore = libraryDocumentCount(m_library->ctx());

        GMError error;
        LernixDocument *copy = delegate()->duplicateDocumentWithContentsOfURL(
            tree.document->objectID().URIRepresentation(), true, displayName, &error);
        QVERIFY2(copy, qPrintable(error.description()));
        QVERIFY(copy->isInLibrary());
        QVERIFY(copy->gmData() != tree.document);
        QCOMPARE(copy->gmData()->title(), title);
        QCOMPARE(libraryDocumentCount(m_library->ctx()), libraryBefore + 1);
        // One line for each page title, then one for each word as "source=target page" in file
        // order. Equal lists mean the same words in the same order, each on a page with the same
        // title.
        const auto dump = [](GMData *data) {
            QStringList lines;
            for (GMPage *page : data->allPages())
                lines << page->title();
            for (GMWord *word : data->allWordsOrderedBy(QStringLiteral("indexInFile"), true))
                lines << word->sourceWord() + QLatin1Char('=') + word->targetWord() + QLatin1Char(' ') +
                             word->page()->title();
            return lines;
        };
        QCOMPARE(dump(copy->gmData()), dump(tree.document));
        // To a sync peer the copy is a new document with new words.
        QSet<QString> originalIDs{tree.document->value(QStringLiteral("syncGlobalID")).toString()};
        // The set starts with the document's own identifier and takes in those of its words. No
        // identifier in the copy may be among them, or a peer would take the two for the same
        // object.
        for (GMWord *word : tree.document->allWords())
            originalIDs.insert(word->value(QStringLiteral("syncGlobalID")).toString());
        QVERIFY(!originalIDs.contains(copy->gmData()->value(QStringLiteral("syncGlobalID")).toString()));
        for (GMWord *word : copy->gmData()->allWords())
            QVERIFY(!originalIDs.contains(word->value(QStringLiteral("syncGlobalID")).toString()));
        // It is in the library as it is shown, after a save too.
        QVERIFY(m_library->ctx()->save());
        QCOMPARE(libraryDocumentCount(m_library->ctx()), libraryBefore + 1);

        // Only library documents are copied here.
        QVERIFY(!delegate()->duplicateDocumentWithContentsOfURL(
            QUrl::fromLocalFile(sample(QStringLiteral("Native.glosm"))), true, {}, &error));
        // A file URL gives no copy and has to say why.
        QVERIFY(error.isValid());
    }

    // The expected text is message and informative text joined as RecordingPresenter does it. A
    // missing file has a reason of its own; the other rows exist on disk but are of no kind the
    // program opens.
    void unreadableOrWrongFileChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alert");
        QTest::newRow("missing")
            << "Gone.csv"
            << "The document “Gone.csv” could not be opened. | The file could not be read. "
               "The file does not exist.";
        QTest::newRow("binary")
            << "Binary.csv"
            << "The document “Binary.csv” could not be opened. | Glossmere cannot open files "
               "of this kind.";
        QTest::newRow("foreign xml")
            << "Foreign.xorda"
            << "The document “Foreign.xorda” could not be opened. | Glossmere cannot "
               "open files of this kind.";
        QTest::newRow("pipe") << "Pipe.csv"
                              << "The document “Pipe.csv” could not be opened. | Glossmere cannot open files "
                                 "of this kind.";
        QTest::newRow("empty")
            << "Empty.csv"
            << "The document “Empty.csv” could not be opened. | Glossmere cannot open files "
               "of this kind.";
        QTest::newRow("folder without a store")
            << "Plain folder.glosm"
            << "The document “Plain folder.glosm” could not be opened. | Glossmere "
               "cannot open files of this kind.";
    }

    // Takes stock of the recent list, the library and the sample folder, tries to open the file,
    // and compares all three.
    void unreadableOrWrongFileChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, alert);
        const QList<QUrl> recentBefore = delegate()->documentController()->recentDocumentURLs();
        const int libraryBefore = libraryDocumentCount(m_library->ctx());
        const QStringList folderBefore = QDir(m_samples).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Takes plain paths, unlike the calls by URL elsewhere, and has no completion; the alert
        // is the sign that the attempt is over.
        delegate()->openFiles({sample(name)});
        QTRY_COMPARE(m_presenter.alerts, QStringList{alert});
        QVERIFY(delegate()->documentController()->documents().isEmpty());
        // The import controller may be left from an earlier test, so what counts is that its
        // window is not showing.
        QVERIFY(!delegate()->importController() || !delegate()->importController()->isVisible());
        QCOMPARE(delegate()->documentController()->recentDocumentURLs(), recentBefore);
        QCOMPARE(libraryDocumentCount(m_library->ctx()), libraryBefore);
        // Shows that nothing was created beside the files, not even by trying to open them.
        QCOMPARE(QDir(m_samples).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), folderBefore);
        // The listing above does not look inside the folder, so the store that must not be created
        // there is checked by itself.
        QVERIFY(!QFileInfo::exists(sample(QStringLiteral("Plain folder.glosm/StoreContent.nosync"))));
    }

    // The view hands each dropped URL to the function it was given, and one file that cannot be
    // opened must not hold up the rest.
    void droppedFilesOpenEachOnItsOwn()
    {
        QStringList opened;
        GMGlosmFilesDraggingDestinationView view([&](const QUrl &url) {
            delegate()->openDocumentWithContentsOfURL(url, true,
                                                      [&](LernixDocument *document, bool, const GMError &) {
                                                          if (document)
                                                              opened << document->gmData()->title();
                                                      });
        });
        view.resize(200, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Text without any URLs is turned away when the drag enters, before there can be a drop.
        QMimeData text;
        text.setText(QStringLiteral("just words"));
        QDragEnterEvent textDrag(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &textDrag);
        QVERIFY(!textDrag.isAccepted());

        QMimeData files;
        // The file that cannot be opened is second, with good ones on both sides, so stopping at
        // the first failure would be noticed.
        files.setUrls({QUrl::fromLocalFile(sample(QStringLiteral("Native.glosm"))),
                       QUrl::fromLocalFile(sample(QStringLiteral("Binary.csv"))),
                       QUrl::fromLocalFile(sample(QStringLiteral("Native named older.lrnx"))),
                       QUrl::fromLocalFile(sample(QStringLiteral("Exported zip.lrnx"))),
                       QUrl::fromLocalFile(sample(QStringLiteral("From the companion.lrnx.zip")))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &drop);
        QVERIFY(drop.isAccepted());
        // The older packages are read under the progress sheet and open when their read ends.
        QTRY_COMPARE(opened, (QStringList{"Native", "Renamed", "Older", "Older"}));
        QCOMPARE(m_presenter.alerts.size(), 1);
        QVERIFY(m_presenter.alerts.first().startsWith(QStringLiteral("The document “Binary.csv”")));
    }

    // A drop on a document's window opens another document beside it; it does not replace the one
    // shown.
    void documentWindowTakesDrops()
    {
        delegate()->openFiles({sample(QStringLiteral("Native.glosm"))});
        // value(0) gives null for an empty list, where first() would not be allowed, so a failed
        // opening ends at the next check.
        LernixDocument *document = delegate()->documentController()->documents().value(0);
        QVERIFY(document);
        QMainWindow *window =
            qobject_cast<GMMainWindowController *>(document->mainWindowController())->window();
        QVERIFY(window->acceptDrops());
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(sample(QStringLiteral("Native named older.lrnx")))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        QVERIFY(drop.isAccepted());
        // Compared without waiting, since the dropped file is a native package and opens within
        // the drop.
        QCOMPARE(delegate()->documentController()->documents().size(), 2);
        // The application's menus are in the window's menu bar.
        QStringList menus;
        for (QAction *menu : window->menuBar()->actions())
            menus << menu->text();
        QVERIFY2(menus.contains(QStringLiteral("File")) && menus.contains(QStringLiteral("Help")),
                 qPrintable(menus.join(',')));
    }

    void recentDocumentsInTheFileMenu()
    {
        LernixDocumentController *controller = delegate()->documentController();
        // Earlier tests have left their files in the recent list, and the exact comparison below
        // needs it empty at the start.
        controller->clearRecentDocuments();
        GMData *data = GMInsertNewLibraryDocument(m_library->ctx());
        QVERIFY(data);
        data->setTitle(QStringLiteral("Библиотека"));
        QVERIFY(m_library->ctx()->save());
        // The file is opened before the library document, and the newest entry comes first, so the
        // menu shows them the other way round.
        delegate()->openFiles({sample(QStringLiteral("Native.glosm"))});
        delegate()->openDocumentWithContentsOfURL(data->objectID().URIRepresentation(), true);
        closeAllDocuments();

        // All documents are closed by now, so the menus are put into a plain window to look at
        // them.
        QMainWindow window;
        delegate()->actions()->installInto(window.menuBar());
        QMenu *recent = nullptr;
        for (QAction *menu : window.menuBar()->actions())
            for (QAction *item : menu->menu()->actions())
                if (item->menu() && item->text() == QStringLiteral("Open Recent"))
                    recent = item->menu();
        QVERIFY(recent);
        // The menu is told that it is about to show, as when a user opens it, and its entries are
        // read after that. Separators become "-" so that their place can be compared too.
        const auto items = [recent] {
            emit recent->aboutToShow();
            QStringList texts;
            for (QAction *item : recent->actions())
                texts << (item->isSeparator() ? QStringLiteral("-") : item->text());
            return texts;
        };
        // A library document is listed by its title, a file by its file name.
        QCOMPARE(items(), (QStringList{"Библиотека", "Native.glosm", "-", "Clear Menu"}));
        // Entry 1 is "Native.glosm" in the list just compared.
        recent->actions().at(1)->trigger();
        QCOMPARE(controller->documents().size(), 1);
        QCOMPARE(controller->documents().first()->gmData()->title(), QStringLiteral("Native"));
        recent->actions().last()->trigger();
        QCOMPARE(items(), QStringList{"Clear Menu"});
        // With no documents left, "Clear Menu" is the one entry and has nothing to clear.
        QVERIFY(!recent->actions().last()->isEnabled());
    }

    // Starts the program a second time as a process of its own and expects the files in this one,
    // with the second ending normally.
    void secondStartOpensBothInTheFirst()
    {
        // A bus of its own keeps the test away from a copy of the program that runs in the user's
        // session.
        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), "dbus-daemon did not start");
        // Must be registered before the second process starts, or that one would find nobody to
        // hand its files to.
        QCOMPARE(GMApplication::instance()->listen(bus.connection()), GMApplicationService::Registered);

        QTemporaryDir home;
        ProgramProcess second(home.path(), bus.address(), m_samples);
        // One name is relative, the other absolute. The relative one can be found only from the
        // sample folder the process was given, so it has to be resolved before it reaches this
        // process.
        second.start({QStringLiteral("Native.glosm"), sample(QStringLiteral("Native named older.lrnx"))});
        QVERIFY(second.finished());
        QCOMPARE(second.process.exitCode(), 0);

        // The files arrive as messages, which are taken in while the event loop runs; hence the
        // wait.
        QTRY_COMPARE(delegate()->documentController()->documents().size(), 2);
        QStringList titles;
        for (LernixDocument *document : delegate()->documentController()->documents()) {
            titles << document->gmData()->title();
            auto *controller = qobject_cast<GMMainWindowController *>(document->mainWindowController());
            QVERIFY(controller && controller->window()->isVisible());
        }
        // The order of the command line is kept.
        QCOMPARE(titles, (QStringList{"Native", "Renamed"}));
        QVERIFY(m_presenter.alerts.isEmpty());
    }

    // The older formats open through their stores; one that cannot be read says so.
    void olderFormatsOpenAsDocumentsThroughTheirStores()
    {
        // Separates types that open as documents from those that go to an import. A library export
        // is of the second kind, though it is opened by the same call.
        QVERIFY(GMOpensAsFileDocument(kLernixXordaType));
        QVERIFY(GMOpensAsFileDocument(kLernixOlderPackageType));
        QVERIFY(!GMOpensAsFileDocument(kGMLibraryExportType));
        GMError error;
        bool answered = false;
        delegate()->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(sample(QStringLiteral("Damaged.lrnx"))), true,
            [&](LernixDocument *document, bool, const GMError &failure) {
                // Set before the checks: a QVERIFY that fails returns from the callback, and the
                // wait below would otherwise run to its time limit.
                answered = true;
                QVERIFY(!document);
                error = failure;
            });
        QTRY_VERIFY(answered);
        QVERIFY(error.isValid());
        // The failure is both passed to the completion and shown to the user, and shown just once.
        QCOMPARE(m_presenter.alerts.size(), 1);
        QVERIFY(!m_presenter.alerts.first().contains(QStringLiteral("not supported yet")));
    }

    // A zipped older package is read on a worker under the progress sheet: the program goes on
    // answering, Cancel opens nothing and keeps none of the unpacked files, and left alone the
    // document opens with every word. The read is held back until the test has looked, so that
    // what it sees does not hang on how fast the machine reads.
    // Cancelled while the worker reads, the read stops early; what the user sees is the same
    // whenever the cancel comes.
    void longReadsRunUnderTheProgressSheet_data()
    {
        // An empty cancel column lets the read finish. "before" presses Cancel while the read is
        // still held back, "during" once the worker has begun, and "after" when the worker is done
        // but its result has not been taken in.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("left alone") << "Large.lrnx"
                                    << "";
        QTest::newRow("cancelled before the read") << "Large.lrnx"
                                                   << "before";
        QTest::newRow("cancelled while it is read") << "Large.lrnx"
                                                    << "during";
        QTest::newRow("cancelled once the file is read") << "Large.lrnx"
                                                         << "after";
        QTest::newRow("vocabulary left alone") << "Large.xorda"
                                               << "";
        QTest::newRow("vocabulary cancelled before the read") << "Large.xorda"
                                                              << "before";
        QTest::newRow("vocabulary cancelled while it is read") << "Large.xorda"
                                                               << "during";
    }

    // Steps through one read: queue held, sheet up, queue released, Cancel at the moment the row
    // names. After that come the checks that hold for each row, and those for a cancelled or a
    // finished read.
    void longReadsRunUnderTheProgressSheet()
    {
        QFETCH(QString, file);
        QFETCH(QString, cancel);
        constexpr int kWords = 3000;
        const QString path = m_dir.filePath(file);
        // The first row for a name writes the file and later rows use it again. It is placed
        // outside the sample folder, whose listing other tests compare.
        if (!QFileInfo::exists(path)) {
            ModelStack stack;
            DocumentTree tree(stack.ctx(), kWords, 50);
            tree.document->setTitle(QStringLiteral("Large"));
            if (file.endsWith(QLatin1String(".lrnx"))) {
                QVERIFY(
                    LernixExportOperation::exportDocument(tree.document, QUrl::fromLocalFile(path), true));
            } else {
                GMError error;
                QVERIFY2(XordaWriteDocument(tree.document, path, &error), qPrintable(error.description()));
            }
        }
        LernixDocumentController *controller = delegate()->documentController();
        const QList<QUrl> recentBefore = controller->recentDocumentURLs();
        // Compared at the very end, so that anything unpacked for the read and left behind shows
        // up.
        const QStringList unpackedBefore =
            QDir(GMTemporaryDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // Holds the read in the queue. Everything up to the release then happens before the worker
        // starts, however fast the machine is.
        controller->readQueue()->setSuspended(true);

        int completions = 0;
        LernixDocument *opened = nullptr;
        GMError failure;
        delegate()->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                                  [&](LernixDocument *document, bool, const GMError &error) {
                                                      ++completions;
                                                      opened = document;
                                                      failure = error;
                                                  });
        QCOMPARE(completions, 0);
        LernixActionController *sheet = nullptr;
        // The sheet is already up when the opening call returns, so it is looked for without
        // waiting.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<LernixActionController *>(widget); found && found->isVisible())
                sheet = found;
        QVERIFY(sheet);
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Opening “%1”…").arg(file));
        // A maximum of 0 makes Qt's bar show activity with no measure, as the length of the read
        // is not known.
        QCOMPARE(sheet->progressBar()->maximum(), 0);
        bool ticked = false;
        // A timer of 0 fires only when the event loop turns, so the tick shows that the window
        // still responds while the read is pending.
        QTimer::singleShot(0, this, [&ticked] { ticked = true; });
        QTRY_VERIFY(ticked);
        QCOMPARE(completions, 0);

        // Turns null when the sheet is deleted. The plain pointer must not be used after that.
        QPointer<LernixActionController> sheetLeft(sheet);
        // Starts before any Cancel, so the line the stopped reader logs is caught.
        LogCapture log;
        if (cancel == QLatin1String("before"))
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        // Taken while the queue is still held and the operation is sure to be in it, even if it
        // has been cancelled. The shared pointer keeps it alive for the polling below after the
        // queue has let it go.
        const std::shared_ptr<KZOperation> read = controller->readQueue()->operations().front();
        controller->readQueue()->setSuspended(false);
        if (cancel == QLatin1String("during")) {
            // As soon as the worker has begun, without a turn of the event loop that could take
            // a result in; the sheet goes at once, before the read has ended.
            while (!read->isExecuting() && !read->isFinished())
                QThread::yieldCurrentThread();
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            // The click itself completes the request, without waiting for the worker to stop.
            QCOMPARE(completions, 1);
            QVERIFY(!opened);
        }
        // Waiting for the queue does not turn the event loop, so the result is ready but not
        // delivered, and Cancel still comes in time to discard it.
        if (cancel == QLatin1String("after")) {
            // The file is read and unpacked; its result waits for the next turn of the loop.
            controller->readQueue()->waitUntilAllOperationsAreFinished();
            QCOMPARE(completions, 0);
            QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        }
        // Also waits for a cancelled read, which goes on for a moment after the sheet has gone.
        // The checks below need the worker to be finished.
        QTRY_COMPARE(controller->readsUnderWay(), 0);
        // The cancel reached the reader, which stopped.
        if (cancel == QLatin1String("before"))
            QVERIFY(log.lines().contains(QStringLiteral("[info] reading “%1” stopped: cancelled").arg(file)));
        QTRY_VERIFY(!sheetLeft);
        // Still one: a result that comes in after a cancel must not call the completion again.
        QCOMPARE(completions, 1);
        // A cancel is the user's own choice, so it is neither an error nor an alert.
        QVERIFY(!failure.isValid());
        QVERIFY(m_presenter.alerts.isEmpty());
        if (!cancel.isEmpty()) {
            QVERIFY(!opened);
            QVERIFY(controller->documents().isEmpty());
            QCOMPARE(whatTheUserSees(), QStringList());
            QCOMPARE(controller->recentDocumentURLs(), recentBefore);
        } else {
            QVERIFY(opened);
            QCOMPARE(whatTheUserSees(), QStringList{QStringLiteral("window Large")});
            // Counted in the document's own context, so all 3000 words must have arrived.
            QCOMPARE(opened->gmData()->managedObjectContext()->countForFetchRequest(
                         GMFetchRequest(GMWord::classEntityName())),
                     kWords);
            QCOMPARE(controller->recentDocumentURLs().value(0), QUrl::fromLocalFile(path));
            // Closed before the temporary folder is compared, where files unpacked for an open
            // document could still be found.
            closeAllDocuments();
        }
        // The worker was stopped halfway here, so this row also shows that nothing of it gets in
        // the way of a later read.
        if (cancel == QLatin1String("during")) {
            // The program goes on as before: asked again, the same file opens whole.
            LernixDocument *again = openAndShow(path);
            QVERIFY(again);
            QCOMPARE(again->gmData()->managedObjectContext()->countForFetchRequest(
                         GMFetchRequest(GMWord::classEntityName())),
                     kWords);
            closeAllDocuments();
        }
        QCOMPARE(QDir(GMTemporaryDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 unpackedBefore);
    }

    // The File menu's choosers are the program's own widget dialog, used as a user does: the
    // path typed into its name field and Open pressed.
    void fileMenuChoosersOpenWhatIsChosen_data()
    {
        // The commands are the keys under which the actions are kept, colon included. The study
        // archive row ends in an alert because its sample cannot be unpacked.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("open a zipped package") << "openDocument:"
                                               << "Exported zip.lrnx"
                                               << "window Older";
        QTest::newRow("open the companion's zip") << "openDocument:"
                                                  << "From the companion.lrnx.zip"
                                                  << "window Older";
        QTest::newRow("open an xml vocabulary") << "openDocument:"
                                                << "Words.xorda"
                                                << "window Mots";
        QTest::newRow("open a word list") << "openDocument:"
                                          << "Words.csv"
                                          << "import Words.csv";
        QTest::newRow("new from a word list") << "newWithCSV:"
                                              << "Words.tsv"
                                              << "import Words.tsv";
        QTest::newRow("import a study archive")
            << "importStudyArchive:"
            << "Course.studyarch"
            << "alert The study archive could not be imported. | The study archive could not be unpacked.";
    }

    void fileMenuChoosersOpenWhatIsChosen()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, outcome);
        GMApplicationActions *actions = delegate()->actions();
        // Brings the enabled state up to date, which the check on the action relies on.
        actions->validate();
        QAction *action = actions->action(command);
        QVERIFY(action && action->isEnabled());
        action->trigger();
        QFileDialog *dialog = nullptr;
        // Assigned within the condition, so the same expression waits for the dialog and keeps it.
        QTRY_VERIFY((dialog = visibleFileDialog()));
        // Qt's own dialog, the same on every desktop.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(field);
        // A full path, so it does not matter which folder the dialog started in.
        field->setText(sample(name));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
        QVERIFY(buttons->button(QDialogButtonBox::Open)->isEnabled());
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
        // The dialog has to be gone before the result is looked at, and the result may come later
        // still when a worker reads the file.
        QTRY_VERIFY(!visibleFileDialog());
        QTRY_VERIFY(!whatTheUserSees().isEmpty());
        // Exact, so an extra alert or window beside the expected one fails as well.
        QCOMPARE(whatTheUserSees(), QStringList{outcome});
        closeImportWindow();
    }

    // A file that was only looked at is not written, to the byte, in either form.
    void anOlderPackageOpenedAndClosedIsUnchanged_data()
    {
        // Also serves the test of edited packages, so a row added here runs in both.
        QTest::addColumn<QString>("name");
        QTest::newRow("folder") << "Older.lrnx";
        QTest::newRow("zip") << "Exported zip.lrnx";
        QTest::newRow("companion's zip") << "From the companion.lrnx.zip";
    }

    void anOlderPackageOpenedAndClosedIsUnchanged()
    {
        QFETCH(QString, name);
        // The row's name is part of the path, as in "unchanged/zip/Exported zip.lrnx", so rows
        // never share a copy and the samples stay as they are for other tests.
        const QString path =
            m_dir.filePath(QStringLiteral("unchanged/%1/%2").arg(QTest::currentDataTag(), name));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        copyItem(sample(name), path);
        const QMap<QString, QByteArray> before = filesUnder(path);
        // Without this, an empty map before and an empty map after would count as unchanged.
        QVERIFY(
            before.contains(QFileInfo(path).isFile() ? QFileInfo(path).fileName() : QStringLiteral("Data")));
        LernixDocument *document = openAndShow(path);
        QVERIFY(document && document->gmData());
        QCOMPARE(document->gmData()->title(), QStringLiteral("Older"));
        // Past the difficulty limits, worked out half a second after opening.
        QTest::qWait(700);
        closeAllDocuments();
        // Compares names and bytes, so a file that was added, removed or written again with other
        // content is noticed.
        QCOMPARE(filesUnder(path), before);
        QVERIFY(m_presenter.alerts.isEmpty());
    }

    // An edited package is written with the identifiers it was read with, in its own form.
    void anEditedOlderPackageKeepsItsIdentifiers_data() { anOlderPackageOpenedAndClosedIsUnchanged_data(); }

    // Reads the identifiers, edits one word, closes, and reads the package again: the edit must be
    // there and the identifiers the same.
    void anEditedOlderPackageKeepsItsIdentifiers()
    {
        QFETCH(QString, name);
        const QString path =
            m_dir.filePath(QStringLiteral("edited/%1/%2").arg(QTest::currentDataTag(), name));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        copyItem(sample(name), path);
        const bool zipped = QFileInfo(path).isFile();
        LernixDocument *document = openAndShow(path);
        QVERIFY(document && document->gmData());
        const QStringList ids = identifiers(document->managedObjectContext());
        // One document, two chapters, one page and three words, seven in all.
        QCOMPARE(ids.size(), 1 + 2 + 1 + 3);
        // Section 1 onwards is what follows the entity name. 36 is the length of a UUID as text,
        // 32 digits and 4 hyphens, so an object without an identifier fails.
        for (const QString &id : ids)
            QVERIFY2(id.section(u' ', 1).size() == 36, qPrintable(id));
        GMWord *word = document->gmData()->allWords().first();
        word->setSourceWord(QStringLiteral("отредактировано"));
        // Closing writes the edited package; the test asks for no save of its own.
        closeAllDocuments();

        // A folder must still be a folder and a zip a single file.
        QCOMPARE(QFileInfo(path).isFile(), zipped);
        document = openAndShow(path);
        QVERIFY(document && document->gmData());
        // Taken from a fresh read of the written package, so identifiers made anew on writing or
        // reading would differ.
        QCOMPARE(identifiers(document->managedObjectContext()), ids);
        QStringList words;
        for (GMWord *each : document->gmData()->allWords())
            words << each->sourceWord();
        QVERIFY(words.contains(QStringLiteral("отредактировано")));
        QVERIFY(m_presenter.alerts.isEmpty());
    }

    // What went wrong with the file is said with its name, once.
    void aPackageThatCannotBeReadSaysWhy()
    {
        // The four zip bytes at its start get it as far as the reader, so the reason comes from
        // there and not from the check of the type.
        QVERIFY(!openAndShow(sample(QStringLiteral("Zipped.lrnx"))));
        QCOMPARE(m_presenter.alerts.size(), 1);
        const QString alert = m_presenter.alerts.first();
        QVERIFY2(alert.startsWith(QStringLiteral("The document “Zipped.lrnx” could not be opened. | ")),
                 qPrintable(alert));
        QVERIFY2(alert.contains(QStringLiteral("is no zip archive")), qPrintable(alert));
        // The user should read about the file, not about the store through which it was being
        // opened.
        QVERIFY2(!alert.contains(QStringLiteral("persistent store")), qPrintable(alert));
    }

    // A whole-library export goes to its import; one that is no library says so and adds nothing.
    void aLibraryExportIsImported()
    {
        // The sample is named and laid out as an export, but its database cannot be read, so the
        // count must be the same at the end.
        const int libraryBefore = libraryDocumentCount(m_library->ctx());
        QList<QString> completions;
        delegate()->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(sample(QStringLiteral("Library.glosm3export"))), true,
            [&](LernixDocument *document, bool alreadyOpen, const GMError &error) {
                completions << QStringLiteral("%1 %2 %3")
                                   .arg(document != nullptr)
                                   .arg(alreadyOpen)
                                   .arg(error.isValid());
            });
        // No document, reported as dealt with, no error, and all of it by the time the call
        // returns. The import then runs on its own and shows its failure later, hence the wait for
        // the alert.
        QCOMPARE(completions, QList<QString>{QStringLiteral("0 1 0")});
        QTRY_COMPARE(m_presenter.alerts.size(), 1);
        const QString alert = m_presenter.alerts.first();
        QVERIFY2(
            alert.startsWith(QStringLiteral("The document “Library.glosm3export” could not be opened. | ")),
            qPrintable(alert));
        QVERIFY2(!alert.contains(QStringLiteral("not supported")), qPrintable(alert));
        QCOMPARE(libraryDocumentCount(m_library->ctx()), libraryBefore);
    }

    // A row with too few fields is imported with what it has and named in one alert afterwards.
    void shortRowsAreSaid()
    {
        const QString path = m_dir.filePath(QStringLiteral("Short rows.csv"));
        // The second row has a single field. The others use a semicolon in spite of the .csv name,
        // so the separator must come from the content.
        writeFile(path, "Haus;house\nnur\nBaum;tree\n");
        // Watched from before the import starts, so the signal cannot be missed.
        QSignalSpy finished(delegate(), &LernixAppDelegate::textImportFinished);
        delegate()->openFiles({path});
        // Stands for pressing the import button in the window that opening the file has brought
        // up.
        delegate()->importController()->importAction();
        QTRY_COMPARE(finished.size(), 1);
        LernixDocument *document =
            delegate()->documentController()->documentForURL(finished.first().at(0).toUrl());
        QVERIFY(document);
        QStringList words;
        for (GMWord *word : document->gmData()->allWordsOrderedBy(QStringLiteral("indexInFile"), true))
            words << word->sourceWord() + QLatin1Char('=') + word->targetWord();
        // The short row keeps its place and gets an empty target word.
        QCOMPARE(words, (QStringList{"Haus=house", "nur=", "Baum=tree"}));
        QCOMPARE(m_presenter.alerts,
                 QStringList{QStringLiteral(
                     "The word list was imported with problems. | Line 2 has only 1 fields.")});
    }

    void wordListImportsUnderTheProgressSheet_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("finished") << false;
        QTest::newRow("cancelled") << true;
    }

    // Imports a long list and either lets it finish or cancels it once progress shows. Both ways
    // end in one signal, whose URL is empty after a cancel.
    void wordListImportsUnderTheProgressSheet()
    {
        QFETCH(bool, cancel);
        // Long enough that the sheet shows progress before the end.
        constexpr int kRows = 40000;
        QByteArray list;
        // Rows such as "слово 0;word 0", each different, up to number 39999.
        for (int i = 0; i < kRows; ++i)
            list += "слово " + QByteArray::number(i) + ";word " + QByteArray::number(i) + "\n";
        const QString path = m_dir.filePath(QStringLiteral("Long list.csv"));
        writeFile(path, list);
        const int libraryBefore = libraryDocumentCount(m_library->ctx());

        QSignalSpy finished(delegate(), &LernixAppDelegate::textImportFinished);
        delegate()->openFiles({path});
        GMCSVImportWindowController *import = delegate()->importController();
        QVERIFY(import && import->isVisible());
        // The window has read the whole file before the import is started; the sheet is about
        // putting the words into the library.
        QCOMPARE(import->csvData().size(), kRows);
        import->importAction();

        LernixActionController *sheet = nullptr;
        QTRY_VERIFY((sheet = [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *found = qobject_cast<LernixActionController *>(widget); found && found->isVisible())
                    return found;
            return static_cast<LernixActionController *>(nullptr);
        }()));
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Importing “Long list.csv”…"));
        // The sheet goes away by itself at the end, so from here on it is used through a pointer
        // that notices.
        QPointer<LernixActionController> watched(sheet);
        if (cancel) {
            // Cancel is to come after some words have gone in, or there would be nothing to take
            // back. If the sheet has gone already the wait ends at once, and the next check
            // reports it.
            QTRY_VERIFY(!watched || watched->progress() > 0.0f);
            QVERIFY(watched);
            QTest::mouseClick(watched->cancelButton(), Qt::LeftButton);
        }
        // Tens of thousands of words can take longer than the five seconds a plain QTRY check
        // allows.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QTRY_VERIFY(!watched);
        const QUrl documentURL = finished.first().at(0).toUrl();
        if (cancel) {
            // Not one word of a cancelled import stays.
            QVERIFY(documentURL.isEmpty());
            QCOMPARE(libraryDocumentCount(m_library->ctx()), libraryBefore);
            QVERIFY(delegate()->documentController()->documents().isEmpty());
            return;
        }
        // The whole list makes one document, in contrast to opening a file, which adds none to the
        // library.
        QCOMPARE(libraryDocumentCount(m_library->ctx()), libraryBefore + 1);
        LernixDocument *document = delegate()->documentController()->documentForURL(documentURL);
        QVERIFY(document && document->isInLibrary());
        // The title is the file's name without its extension.
        QCOMPARE(document->gmData()->title(), QStringLiteral("Long list"));
        QCOMPARE(document->gmData()->allWords().size(), kRows);
        QVERIFY(m_presenter.alerts.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    // Comes before the application is made, so that the application starts in the prepared
    // environment.
    GMPrepareTestEnvironment();
    GMApplication application(argc, argv);
    // Made after the application and so destroyed before it. That is why the test takes its
    // presenter and library context back in cleanupTestCase.
    TestDocumentOpening test;
    return GMExecTest(&test, argc, argv);
}

#include "TestDocumentOpening.moc"
