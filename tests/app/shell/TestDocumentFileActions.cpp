/*
 * Runs the file actions of a document window within one process, against real packages in a
 * temporary folder. openWindow builds a package, reads it and shows its window, and chooseList
 * triggers the import item. A test then starts the action, waits for the delegate's signal or
 * polls, and compares the words and the alerts. Delegate, alert presenter and library live for the
 * whole run, while the document and the file choosers are taken away after each row. Questions to
 * the user are answered by functions and prepared button codes, so no dialog waits for input.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "exchange/GMCSVImportWindowController.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/FolderAccessFunctions.h"
#include "kit/GMAlertPresenter.h"
#include "kit/controls/GMImportNeededBadgeView.h"
#include "kit/tables/LernixOutlineView.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMImageFile.h"
#include "shell/GMApplicationActions.h"
#include "shell/LernixActionController.h"
#include "shell/LernixAppDelegate.h"
#include "store/GMManagedObjectContext.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

namespace {

// Answers each alert with the next of the given buttons (the first when none are left).
class PageImportPresenter : public GMAlertPresenter
{
public:
    // Answers before it returns, so the code that asked has already gone on by the time control is
    // back in the test. That is why several tests can compare the alerts straight after a click or
    // trigger.
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        // The whole alert becomes one string, so a test compares text and buttons together, as in
        // “Import into library | … [Import/Cancel]”.
        shown.append(alert.messageText + QStringLiteral(" | ") + alert.informativeText +
                     QStringLiteral(" [") + alert.buttonTitles.join(QLatin1Char('/')) + QLatin1Char(']'));
        // Answers are used up from the front. With none left the first button is taken, so a test
        // that expects a plain OK need not prepare it.
        const int response = answers.isEmpty() ? GMAlertFirstButtonReturn : answers.takeFirst();
        if (completion)
            completion(response);
    }
    // Emptied before each row, so a test can compare the complete list and notice an alert too
    // many.
    QStringList shown;
    QList<int> answers;
};

// The words of a page as the word list shows them, in their order: "source=target[+picture]".
QStringList wordsOf(GMPage *page)
{
    QStringList words;
    // A page that is not there counts as having no words. “Page 3” before the import gives an
    // empty list, which leaves just the imported rows as the expected result, and a page missing
    // afterwards fails the comparison without a crash.
    if (!page)
        return words;
    // The order in which the page hands out its words is not relied on: a copy is sorted by word
    // number.
    QList<GMWord *> sorted = page->words();
    std::sort(sorted.begin(), sorted.end(), [](GMWord *a, GMWord *b) { return a->number() < b->number(); });
    for (GMWord *word : sorted)
        words.append(word->sourceWord() + u'=' + word->targetWord() +
                     (word->imageFile() ? QStringLiteral("+picture") : QString()));
    return words;
}

// Returns the first page with this title, or null when the document has none.
GMPage *pageTitled(GMData *data, const QString &title)
{
    for (GMPage *page : data->allPages())
        if (page->title() == title)
            return page;
    return nullptr;
}

// The bytes of the picture file that an import test writes to disk. Kept in the source, they spare
// the tests a separate image file.
QByteArray tinyPng()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJ"
        "RU5ErkJggg==");
}

} // namespace

// The file actions of a document window: File ▸ Import Word List… puts the rows of a word list
// into the sidebar's current page under the progress sheet, folders the program may not use are
// named with the offer to choose another, and a file document's "Not in library" badge offers
// the copy into the library.
class TestDocumentFileActions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The delegate gets this as a plain pointer. Being declared first, it is destroyed after the
    // delegate.
    std::unique_ptr<GMUserDefaults> m_defaults;
    std::unique_ptr<LernixAppDelegate> m_delegate;
    // Registered as the shared presenter by plain pointer, so it is withdrawn in cleanupTestCase
    // before this object ends.
    PageImportPresenter m_presenter;
    // Its context serves as the library for all documents of the run and is likewise withdrawn at
    // the end.
    ModelStack m_library;
    // The package of the current row, kept so that a test can write the document back to it and
    // read it again.
    QString m_package;
    // One document at a time: openWindow sets it, and cleanup closes and drops it.
    std::unique_ptr<LernixDocument> m_document;

    // Returns null as soon as one stage fails, so a test has to check the result before using it.
    // On success the window is shown, the sidebar has a selection and the document is the current
    // one.
    GMMainWindowController *openWindow()
    {
        // The package is named after the data row, so “a chapter” becomes “a-chapter.glosm”. A
        // test without rows has no tag and gets “.glosm”.
        m_package =
            m_dir.filePath(QStringLiteral("%1.glosm").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        {
            // Names repeat, since tests without rows share one and “another folder chosen” is a
            // row of two tests. What an earlier test left is removed first.
            QDir(m_package).removeRecursively();
            if (!QDir().mkpath(GMDocumentMediaFolderPath(m_package)))
                return nullptr;
            // The block closes this stack again before the document opens the same store.
            ModelStack stack(GMDocumentStorePath(m_package));
            // "page 0" under the root, "page 1" in "chapter".
            DocumentTree tree(stack.ctx(), 4, 2);
            // The document is read from disk, so a tree that was not saved would be missing from
            // it.
            if (!stack.ctx()->save())
                return nullptr;
        }
        m_document = std::make_unique<LernixDocument>();
        if (!m_document->readFromURL(QUrl::fromLocalFile(m_package), kLernixNativeType))
            return nullptr;
        // The factory must be registered before makeWindowControllers, which is expected to
        // produce the controller used below.
        GMMainWindowController::registerWindowControllerFactory();
        m_document->makeWindowControllers();
        auto *controller = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        if (!controller)
            return nullptr;
        controller->showWindow();
        auto *sidebar = qobject_cast<GMPageOutlineController *>(controller->pageOutlineController());
        // The sidebar makes its first selection after the window is shown. Waiting for it keeps
        // that selection from coming later and replacing the one a test makes.
        if (!sidebar || !QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000))
            return nullptr;
        // The import item is enabled through the current document, so without this chooseList
        // would return null.
        LernixDocument::setCurrentDocument(m_document.get());
        return controller;
    }

    // Chooses a visible row by the first line of its text, so further lines in a row do not
    // matter. If no row matches, the selection stays as it was.
    static void selectInSidebar(GMMainWindowController *controller, const QString &title)
    {
        auto *sidebar = qobject_cast<GMPageOutlineController *>(controller->pageOutlineController());
        QItemSelectionModel *selection = sidebar->pageOutlineView()->selectionModel();
        for (const QModelIndex &row : sidebar->visibleRows())
            if (row.data(Qt::DisplayRole).toString().section(QLatin1Char('\n'), 0, 0) == title)
                selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    }

    // Returns an empty path when the file cannot be opened or not all bytes are written. The file
    // is closed on leaving the method, so the list is complete on disk when the import opens it.
    QString writeList(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        return path;
    }

    // File ▸ Import Word List… with the file chosen: the import window that shows it.
    GMCSVImportWindowController *chooseList(const QString &path)
    {
        // The chooser calls back at once with the path, so the import window can be looked for as
        // soon as trigger returns.
        m_delegate->setTextFileChooser([path](QWidget *, std::function<void(const QList<QUrl> &)> done) {
            done({QUrl::fromLocalFile(path)});
        });
        // The enabled state is brought up to date by validate, so it must run before the item is
        // examined.
        m_delegate->actions()->validate();
        QAction *item = m_delegate->actions()->action(QStringLiteral("import:"));
        if (!item || !item->isEnabled())
            return nullptr;
        item->trigger();
        GMCSVImportWindowController *window = m_delegate->importController();
        // Checking the path as well makes sure that an import window showing some other list is
        // not taken for this one.
        return window && window->isVisible() && window->fileURL() == path ? window : nullptr;
    }

private slots:
    // Presenter and library are in place before the delegate is made.
    void initTestCase()
    {
        GMAlertPresenter::setShared(&m_presenter);
        LernixDocument::setLibraryContext(m_library.ctx());
        // The settings go to a file in the temporary folder, so the user's own stay untouched.
        m_defaults = std::make_unique<GMUserDefaults>(m_dir.filePath(QStringLiteral("test.defaults")));
        m_delegate = std::make_unique<LernixAppDelegate>(m_defaults.get());
    }

    void cleanupTestCase()
    {
        // The delegate goes first, while the presenter and the library it may still use are set.
        m_delegate.reset();
        GMAlertPresenter::setShared(nullptr);
        LernixDocument::setLibraryContext(nullptr);
    }

    // Runs before each data row too, so alerts and unused answers do not pass from one row to the
    // next.
    void init()
    {
        m_presenter.shown.clear();
        m_presenter.answers.clear();
    }

    // Runs after a failed row as well. It lifts the folder check and the choosers, some of which
    // refer to variables of the finished test, and closes the window.
    void cleanup()
    {
        GMSetFolderAccessCheck({});
        m_delegate->setTextFileChooser({});
        m_delegate->setFolderChooser({});
        // The current document is a plain pointer and has to be cleared before the document is
        // destroyed.
        LernixDocument::setCurrentDocument(nullptr);
        if (m_document) {
            // There may be a document without a controller when openWindow gave up halfway.
            if (auto *controller = GMMainWindowController::of(m_document.get()))
                controller->window()->close();
            m_document->close();
            m_document.reset();
        }
    }

    // Without a document window there is nothing to import into.
    void offeredOnADocumentWindowOnly()
    {
        // Relies on cleanup having left no current document. The state is refreshed again after
        // the window opens, as the action's enabled flag is read directly.
        m_delegate->actions()->validate();
        QVERIFY(!m_delegate->actions()->action(QStringLiteral("import:"))->isEnabled());
        QVERIFY(openWindow());
        m_delegate->actions()->validate();
        QVERIFY(m_delegate->actions()->action(QStringLiteral("import:"))->isEnabled());
    }

    // “selected” is the sidebar row chosen, “page” the title of the page that should get the
    // words. The tree holds two pages, so the one made for the last row is the third, “Page 3”.
    void rowsGoIntoTheCurrentPage_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("page");
        QTest::newRow("the selected page") << "page 0"
                                           << "page 0";
        // A chapter stands for its pages; the last of them is the current one.
        QTest::newRow("a chapter") << "chapter"
                                   << "page 1";
        // A history item stands for no page: a page with the default title is made.
        QTest::newRow("no page chosen") << "Last Tests"
                                        << "Page 3";
    }

    void rowsGoIntoTheCurrentPage()
    {
        QFETCH(QString, selected);
        QFETCH(QString, page);
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        // The selection is made before the import window opens, and the expected words are noted
        // before any row is read.
        selectInSidebar(controller, selected);
        // The page's own words stay first.
        const QStringList words = wordsOf(pageTitled(m_document->gmData(), page)) +
                                  QStringList{QStringLiteral("Haus=house"), QStringLiteral("Baum=tree")};
        // Two rows with semicolons between the columns: “Haus;house” should become the word
        // “Haus=house”. The umlaut in the file name is checked again in the sheet's title.
        const QString list = writeList(QStringLiteral("Wörter.csv"), "Haus;house\nBaum;tree\n");
        GMCSVImportWindowController *window = chooseList(list);
        QVERIFY(window);
        QSignalSpy finished(m_delegate.get(), &LernixAppDelegate::wordListImportFinished);
        window->importAction();
        // The progress sheet must be there as soon as importAction returns, before the event loop
        // has run again.
        auto *sheet = controller->window()->findChild<LernixActionController *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->actionTitle(), QStringLiteral("Importing “Wörter.csv”…"));
        // Connected before the event loop runs again, so the progress delivered during the wait
        // below is recorded.
        QSignalSpy progress(sheet, &LernixActionController::progressChanged);
        QVERIFY(finished.wait(10000));
        // The signal carries the number of words made and an error, which is not valid when all
        // went well.
        QCOMPARE(finished.first().at(0).toLongLong(), qint64(2));
        QVERIFY(!finished.first().at(1).value<GMError>().isValid());
        // The bar went to its end while the rows were read.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toFloat(), 1.0f);
        QCOMPARE(m_presenter.shown, QStringList());
        // Collected for the failure message alone: a page “page 0” with six words reads “page 06”.
        QStringList titles;
        for (GMPage *each : m_document->gmData()->allPages())
            titles << each->title() + QString::number(each->words().size());
        QVERIFY2(pageTitled(m_document->gmData(), page), qPrintable(titles.join(u',')));
        // The count is reported before the words need to be visible in the document's own context,
        // so the comparison is repeated until they are.
        QTRY_COMPARE(wordsOf(pageTitled(m_document->gmData(), page)), words);
        // The document has them to write, and its file keeps them.
        QVERIFY(m_delegate->writeDocumentAs(m_document.get(), QUrl::fromLocalFile(m_package)));
        // A second stack on the same store reads what was written to disk, independent of the open
        // document's memory.
        ModelStack stored(GMDocumentStorePath(m_package));
        const auto pages = GMPage::allObjectsInContext(stored.ctx());
        QVERIFY(pages);
        GMPage *kept = nullptr;
        for (GMPage *candidate : *pages)
            if (candidate->title() == page)
                kept = candidate;
        QCOMPARE(wordsOf(kept), words);
    }

    // Cancel on the progress sheet keeps nothing of the rows.
    void cancelKeepsNothing()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        selectInSidebar(controller, QStringLiteral("page 0"));
        const QStringList before = wordsOf(pageTitled(m_document->gmData(), QStringLiteral("page 0")));
        GMCSVImportWindowController *window =
            chooseList(writeList(QStringLiteral("Cancelled.csv"), "Haus;house\nBaum;tree\n"));
        QVERIFY(window);
        QSignalSpy finished(m_delegate.get(), &LernixAppDelegate::wordListImportFinished);
        // The import waits for its turn while the user cancels.
        GMOperationQueue *queue = m_delegate->databaseManager()->backgroundQueue();
        // A suspended queue starts no new operation, so the rows cannot be read before the click
        // on Cancel. Without this the outcome would depend on which came first.
        queue->setSuspended(true);
        window->importAction();
        auto *sheet = controller->window()->findChild<LernixActionController *>();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        // The cancelled operation still has to get its turn, since the finished signal waited for
        // below comes after it.
        queue->setSuspended(false);
        QVERIFY(finished.wait(10000));
        // Cancelling is no failure: nothing was imported, the error is not valid, and no alert
        // appears.
        QCOMPARE(finished.first().at(0).toLongLong(), qint64(0));
        QVERIFY(!finished.first().at(1).value<GMError>().isValid());
        QCOMPARE(m_presenter.shown, QStringList());
        // Gives changes still waiting in the event queue the chance to arrive, so that a late word
        // would be noticed.
        QCoreApplication::processEvents();
        QCOMPARE(wordsOf(pageTitled(m_document->gmData(), QStringLiteral("page 0"))), before);
    }

    // The page gone before the import's turn came: said, and no word is made.
    void pageGoneIsSaid()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        selectInSidebar(controller, QStringLiteral("page 0"));
        GMPage *page = pageTitled(m_document->gmData(), QStringLiteral("page 0"));
        QVERIFY(page);
        GMCSVImportWindowController *window =
            chooseList(writeList(QStringLiteral("Late.csv"), "Haus;house\nBaum;tree\n"));
        QVERIFY(window);
        QSignalSpy finished(m_delegate.get(), &LernixAppDelegate::wordListImportFinished);
        GMOperationQueue *queue = m_delegate->databaseManager()->backgroundQueue();
        // Holds the import back so that the page is sure to be gone when the operation starts.
        queue->setSuspended(true);
        window->importAction();
        GMManagedObjectContext *context = m_document->managedObjectContext();
        const qint64 wordsBefore = GMWord::countOfObjectsInContext(context);
        context->deleteObject(page);
        // Has the deletion carried through now, so that the count that follows no longer includes
        // the page's words.
        context->processPendingChanges();
        // The import is measured against this count and not against the one before the deletion,
        // which was higher.
        const qint64 wordsLeft = GMWord::countOfObjectsInContext(context);
        queue->setSuspended(false);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().at(0).toLongLong(), qint64(0));
        QVERIFY(finished.first().at(1).value<GMError>().isValid());
        QCOMPARE(m_presenter.shown.size(), 1);
        // Just the headline is compared. What follows the bar is the reason, which the test leaves
        // open.
        QVERIFY2(
            m_presenter.shown.first().startsWith(QStringLiteral("The word list could not be imported. | ")),
            qPrintable(m_presenter.shown.first()));
        QCoreApplication::processEvents();
        QCOMPARE(GMWord::countOfObjectsInContext(context), wordsLeft);
        // Shows that the page took its words with it, so the unchanged count above is not that of
        // a page that stayed.
        QVERIFY(wordsLeft < wordsBefore);
    }

    // A picture folder the program may not read is named, with the offer to choose another.
    void unreadablePictureFolder_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("chooseFolder");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<QStringList>("words");
        // The folder is not filled in here: %1 stays in the text until the test replaces it.
        const QString refused =
            QStringLiteral("Glossmere may not read the folder “%1”. | Please choose the "
                           "directory containing the CSV and the images you want to import "
                           "so Glossmere can access them. [Choose Another Folder…/Import "
                           "Without Pictures]");
        QTest::newRow("another folder chosen")
            << QList<int>{GMAlertFirstButtonReturn} << true << QStringList{refused}
            << QStringList{"Haus=house+picture", "Baum=tree"};
        QTest::newRow("without pictures") << QList<int>{GMAlertSecondButtonReturn} << false
                                          << QStringList{refused} << QStringList{"Haus=house", "Baum=tree"};
        // Two alerts but one prepared answer: the second has a single button, which the presenter
        // presses by default.
        QTest::newRow("the folder panel cancelled")
            << QList<int>{GMAlertFirstButtonReturn} << false
            << QStringList{refused, "The word list is imported without its pictures. | Images will not be "
                                    "imported [OK]"}
            << QStringList{"Haus=house", "Baum=tree"};
    }

    void unreadablePictureFolder()
    {
        QFETCH(QList<int>, answers);
        QFETCH(bool, chooseFolder);
        QFETCH(QStringList, alerts);
        QFETCH(QStringList, words);
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        const QString pictures = m_dir.filePath(QStringLiteral("pictures"));
        QVERIFY(QDir().mkpath(pictures));
        // The name matches the fifth column of the first row in the list below, which is how the
        // import can find the picture.
        QFile picture(pictures + QStringLiteral("/haus.png"));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(tinyPng());
        picture.close();
        // The list's own folder refuses its pictures; the chosen one does not.
        const QString listFolder = QDir(m_dir.path()).absolutePath();
        // Whole paths are compared, so the refusal covers the list's folder but not “pictures”,
        // although that lies inside it. Kinds of access other than reading are refused everywhere.
        GMSetFolderAccessCheck(
            [listFolder](const QString &folder, GMFolderAccess access, const QStringList &) {
                return access == GMFolderAccess::Read && QDir(folder).absolutePath() != listFolder;
            });
        // An empty list of folders stands for a cancelled panel.
        m_delegate->setFolderChooser([&](QWidget *, std::function<void(const QList<QUrl> &)> done) {
            done(chooseFolder ? QList<QUrl>{QUrl::fromLocalFile(pictures)} : QList<QUrl>{});
        });
        m_presenter.answers = answers;
        // With no page chosen the rows go into a new “Page 3”, so the expected words are those of
        // the list alone.
        selectInSidebar(controller, QStringLiteral("Last Tests"));
        // The first row names a picture in its fifth column and the second leaves that column
        // empty, so “Baum” has no picture in any outcome.
        GMCSVImportWindowController *window =
            chooseList(writeList(QStringLiteral("Pictures.csv"), "Haus;house;;;haus.png\nBaum;tree;;;\n"));
        QVERIFY(window);
        window->lessonCheckBox()->setChecked(false);
        window->imageCheckBox()->setChecked(true);
        QSignalSpy finished(m_delegate.get(), &LernixAppDelegate::wordListImportFinished);
        window->importAction();
        QVERIFY(finished.wait(10000));
        // The program shows the path with the platform's separators, so the expected text gets the
        // same form.
        for (QString &alert : alerts)
            alert.replace(QStringLiteral("%1"), QDir::toNativeSeparators(listFolder));
        QCOMPARE(m_presenter.shown, alerts);
        QTRY_COMPARE(wordsOf(pageTitled(m_document->gmData(), QStringLiteral("Page 3"))), words);
    }
    // Export… into a folder the program may not write into: named, and another one chosen.
    void unwritableExportFolder_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("another folder chosen") << int(GMAlertFirstButtonReturn) << true;
        QTest::newRow("cancelled") << int(GMAlertSecondButtonReturn) << false;
    }

    void unwritableExportFolder()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        QVERIFY(openWindow());
        const QString refused = m_dir.filePath(QStringLiteral("refused"));
        // The temporary folder is shared by both rows. A target folder per answer keeps the file
        // exported in the first row from being found in the second, which expects none.
        const QString other = m_dir.filePath(QStringLiteral("other-%1").arg(answer));
        QVERIFY(QDir().mkpath(refused) && QDir().mkpath(other));
        // This check refuses one folder for any kind of access and permits all others.
        GMSetFolderAccessCheck([refused](const QString &folder, GMFolderAccess, const QStringList &) {
            return QDir(folder).absolutePath() != QDir(refused).absolutePath();
        });
        QStringList proposed;
        m_delegate->setSaveChooser(
            [&](QWidget *, const QString &name, std::function<void(const QString &)> done) {
                proposed << name;
                // The name is recorded first, so the size is 1 during the first call. That call
                // returns the refused folder, and later ones the other.
                done((proposed.size() == 1 ? refused : other) + u'/' + name);
            });
        m_presenter.answers = {answer};
        m_delegate->actions()->validate();
        m_delegate->actions()->action(QStringLiteral("exportDocument:"))->trigger();
        // Action, chooser and presenter all answer without delay, so the alert and the proposed
        // names can be compared right after the trigger.
        QCOMPARE(m_presenter.shown,
                 QStringList{
                     QStringLiteral("Glossmere may not write into the folder “%1”. | Please choose another "
                                    "folder to save into. [Choose Another Folder…/Cancel]")
                         .arg(QDir::toNativeSeparators(refused))});
        // The name the user gave is proposed again.
        const QStringList asked = written ? QStringList{"Tree.lrnx", "Tree.lrnx"} : QStringList{"Tree.lrnx"};
        QCOMPARE(proposed, asked);
        // The file is written in the background, so up to ten seconds are allowed for it to
        // appear.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo::exists(other + QStringLiteral("/Tree.lrnx")), written, 10000);
        QVERIFY(!QFileInfo::exists(refused + QStringLiteral("/Tree.lrnx")));
        // No export may still be at work when cleanup closes the document.
        m_delegate->databaseManager()->backgroundQueue()->waitUntilAllOperationsAreFinished();
        // The chooser refers to variables of this method and is not among those cleanup takes
        // away.
        m_delegate->setSaveChooser({});
    }

    // The badge stands for a file document of a synchronised library; clicking it asks first.
    void notInLibraryBadge_data()
    {
        QTest::addColumn<bool>("synchronised");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<int>("imports");
        QTest::newRow("without synchronisation, no badge") << false << QList<int>{} << 0 << 0;
        QTest::newRow("clicked, imported") << true << QList<int>{GMAlertFirstButtonReturn} << 1 << 1;
        QTest::newRow("clicked, cancelled") << true << QList<int>{GMAlertSecondButtonReturn} << 1 << 0;
        // A double click is two clicks: asked twice.
        QTest::newRow("double click")
            << true << QList<int>{GMAlertSecondButtonReturn, GMAlertFirstButtonReturn} << 2 << 1;
    }

    void notInLibraryBadge()
    {
        QFETCH(bool, synchronised);
        QFETCH(QList<int>, answers);
        QFETCH(int, clicks);
        QFETCH(int, imports);
        int imported = 0;
        // Sets what an import does and how the window learns whether the library is synchronised.
        // Both must be in place before openWindow, as the badge is checked right after it.
        GMMainWindowController::setLibraryImporter([&](GMMainWindowController *) { ++imported; },
                                                   [synchronised] { return synchronised; });
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        QCOMPARE(controller->isImportNeededBadgeVisible(), synchronised);
        GMImportNeededBadgeView *badge = controller->importNeededBadgeView();
        QVERIFY(badge);
        // The badge view exists in either case; without synchronisation it is merely hidden.
        QCOMPARE(badge->isVisible(), synchronised);
        if (synchronised) {
            QCOMPARE(badge->text(), QStringLiteral("Not in library"));
            QCOMPARE(badge->toolTip(), QStringLiteral("This document is not in your library. Click here to "
                                                      "import it into your library."));
            QCOMPARE(badge->parentWidget(), controller->toolbar());
        }
        m_presenter.answers = answers;
        if (clicks == 1)
            QTest::mouseClick(badge, Qt::LeftButton);
        else if (clicks == 2) {
            // A double click reaches a widget as a press and then a double-click press.
            QTest::mouseClick(badge, Qt::LeftButton);
            QTest::mouseDClick(badge, Qt::LeftButton);
        }
        const QString asked =
            QStringLiteral("Import into library | The document will be imported into your library "
                           "and can then be modified and even synced. [Import/Cancel]");
        QStringList expected;
        // One question is expected per click, whatever the answer was.
        for (int i = 0; i < clicks; ++i)
            expected << asked;
        QCOMPARE(m_presenter.shown, expected);
        QCOMPARE(imported, imports);
        // Both functions are shared by all windows and refer to variables of this test, so they
        // are withdrawn at its end.
        GMMainWindowController::setLibraryImporter({}, {});
    }

    // Synchronisation switched on while the window is open: the badge comes when the window is
    // made main again, and the question a moment later.
    void badgeAfterSynchronisationStarts()
    {
        bool synchronised = false;
        int imported = 0;
        // The second function reads the variable by reference, so changing it later changes what
        // the open window is told.
        GMMainWindowController::setLibraryImporter([&](GMMainWindowController *) { ++imported; },
                                                   [&synchronised] { return synchronised; });
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        QVERIFY(!controller->isImportNeededBadgeVisible());
        synchronised = true;
        // Called directly, so the test does not depend on the window system really making the
        // window main.
        controller->windowDidBecomeMain();
        QVERIFY(controller->isImportNeededBadgeVisible());
        // The badge is there at once, but the question must not have come yet.
        QCOMPARE(m_presenter.shown, QStringList());
        // Three times the prompt's delay leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(m_presenter.shown.size(), 1,
                                  GMMainWindowController::kImportPromptDelay * 3);
        QCOMPARE(
            m_presenter.shown.first(),
            QStringLiteral("Import into library? | The document was of an old file format. It needs to be "
                           "imported into your library so that you can edit it and sync it to your other "
                           "devices. [Import/Cancel]"));
        // No answer was prepared, so the presenter pressed the first button, Import, and the
        // importer ran once.
        QCOMPARE(imported, 1);
        // Asked once only.
        controller->windowDidBecomeMain();
        QTest::qWait(50);
        QCOMPARE(m_presenter.shown.size(), 1);
        GMMainWindowController::setLibraryImporter({}, {});
    }

    // While the document is copied, the loading view covers the window's content, resized or not.
    void loadingViewCoversTheContent()
    {
        GMMainWindowController *controller = openWindow();
        QVERIFY(controller);
        // The view is switched on directly; no copying takes place in this test.
        controller->setLoadingViewVisible(true);
        QWidget *veil = controller->loadingView();
        QVERIFY(veil && veil->isVisible());
        QWidget *content = controller->window()->centralWidget();
        // A child's geometry is given in its parent's coordinates, so being equal to the content's
        // rectangle means that the content is covered to its edges.
        QCOMPARE(veil->geometry(), content->rect());
        controller->window()->resize(controller->window()->size() + QSize(60, 40));
        // The new size reaches the view through events, so the comparison is repeated until it has
        // followed.
        QTRY_COMPARE(veil->geometry(), content->rect());
        controller->setLoadingViewVisible(false);
        QVERIFY(!veil->isVisible());
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so its moc output has to be included after
// it, below.
GM_TEST_MAIN(TestDocumentFileActions)
#include "TestDocumentFileActions.moc"
