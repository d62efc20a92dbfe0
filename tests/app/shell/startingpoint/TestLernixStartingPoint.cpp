/*
 * Drives the starting point window through the running application: which page it shows, how the
 * library is listed, searched and deleted from, and how recent files are imported. The tests share
 * one application, one object context and one set of user defaults, so init() closes documents,
 * empties the library and resets the defaults before each of them. Alerts go to a presenter that
 * records them and answers at once. Most tests add documents to the context, set the welcome step
 * as passed, call idle() and then look at the page. Some build a second starting point to see what
 * a later start would read.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "model/GMData.h"
#include "shell/GMApplication.h"
#include "shell/LernixAppDelegate.h"
#include "shell/startingpoint/GMDocumentCardDelegate.h"
#include "shell/startingpoint/GMFilesCollectionView.h"
#include "shell/startingpoint/GMStartingPointDatabaseDocumentsViewController.h"
#include "shell/startingpoint/GMStartingPointOnboardingViewController.h"
#include "shell/startingpoint/GMStartingPointRecentDocumentsViewController.h"
#include "shell/startingpoint/GMStartingPointSyncViewController.h"
#include "shell/startingpoint/LernixStartingPoint.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Stands in for the program's alerts. The completion runs inside beginSheetModal, so whatever the
// answer triggers has happened by the time the call that raised the alert goes on. The response
// has to be set before the alert is raised.
class AnsweringPresenter : public GMAlertPresenter
{
public:
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        messages.append(alert.messageText);
        informative.append(alert.informativeText);
        buttons.append(alert.buttonTitles);
        if (completion)
            completion(response);
    }
    // The three lists grow together: the same index in each belongs to the same alert.
    QStringList messages;
    QStringList informative;
    QList<QStringList> buttons;
    // The first button is the default answer, which in the delete alert means "Delete Document". A
    // test that wants to cancel must change it.
    int response = GMAlertFirstButtonReturn;
};

// A native package of that title and number of words, as a saved document leaves it.
void writeNativePackage(const QString &package, const QString &title, int words)
{
    // A failed QVERIFY returns from this helper only; the test is marked as failed, but the caller
    // goes on to its next line.
    QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(package)));
    ModelStack stack(GMDocumentStorePath(package));
    DocumentTree tree(stack.ctx(), words, 5);
    tree.document->setTitle(title);
    // Saved before the stack goes out of scope, since the import later reads the package from
    // disk.
    QVERIFY(stack.ctx()->save());
}

} // namespace

// The starting point as the program has it: the application's own delegate, the library of
// the test's home.
class TestLernixStartingPoint : public QObject
{
    Q_OBJECT

    AnsweringPresenter m_presenter;
    QTemporaryDir m_files;

    static LernixAppDelegate *delegate() { return GMApplication::instance()->delegate(); }
    static GMUserDefaults &defaults() { return GMUserDefaults::standardUserDefaults(); }
    static LernixStartingPoint *startingPoint() { return delegate()->startingPoint(); }
    // The library page of the delegate's own starting point. Tests that build a second one have to
    // ask that one for its page.
    static GMStartingPointDatabaseDocumentsViewController *library()
    {
        return startingPoint()->databaseDocumentsViewController();
    }
    static GMManagedObjectContext *context() { return delegate()->managedObjectContext(); }

    // Puts a document with the given number of words into the shared context. The two languages
    // are set one by one and again as a joined text such as "French - English". The helper does
    // not save, so a test that opens the document by its address must first obtain a permanent ID
    // for it.
    static GMData *addDocument(const QString &title, const QString &source, const QString &target, int words)
    {
        DocumentTree tree(context(), words, 5);
        tree.document->setTitle(title);
        tree.document->setValue(source, QStringLiteral("sourceLanguage"));
        tree.document->setValue(target, QStringLiteral("targetLanguage"));
        tree.document->setLanguages(source + QStringLiteral(" - ") + target);
        return tree.document;
    }

    // Objects marked as deleted are skipped, so a deletion counts here at once and the tests need
    // no save in between. The order is not fixed by the request; callers that compare titles sort
    // them.
    static QList<GMData *> libraryDocuments()
    {
        QList<GMData *> found;
        for (KZManagedObject *object :
             context()->executeFetchRequest(GMFetchRequest(GMData::classEntityName())))
            if (!object->isDeleted())
                found.append(static_cast<GMData *>(object));
        return found;
    }

    // Each window is closed before its document, and documents without a window are closed as
    // well. The events are processed at the end because the starting point reacts to a closed
    // window one turn later, and that must not reach into the next test.
    static void closeAllDocuments()
    {
        LernixDocumentController *controller = delegate()->documentController();
        for (LernixDocument *document : controller->documents()) {
            if (auto *windowController = GMMainWindowController::of(document))
                if (windowController->window())
                    windowController->window()->close();
            controller->closeDocument(document);
        }
        QApplication::processEvents();
    }

    // Reads the text from the model behind the cards, so it does not depend on what is painted.
    // The row is the position in the arranged list, not the order in which documents were added.
    static QString cardText(int row, int role)
    {
        QAbstractItemModel *model = library()->collectionView()->model();
        return model->data(model->index(row, 0), role).toString();
    }

private slots:
    void initTestCase()
    {
        GMDatabaseAndSyncManager::registerStoreClasses();
        GMAlertPresenter::setShared(&m_presenter);
        QVERIFY(context());
    }

    void cleanupTestCase()
    {
        closeAllDocuments();
        // The shared pointer refers to a member of this test object and must not outlive it.
        // Documents are closed first, while alerts are still answered.
        GMAlertPresenter::setShared(nullptr);
    }

    void init()
    {
        // Documents go before the data they show is deleted below.
        closeAllDocuments();
        for (GMData *data : libraryDocuments())
            context()->deleteObject(data);
        // A fresh presenter forgets recorded alerts and also the response, which deleteAsksFirst
        // may have left on the second button.
        m_presenter = AnsweringPresenter();
        // The keys are removed rather than set to false, so each test starts as if nothing had
        // been stored.
        defaults().removeObjectForKey(kGMSkipICloudKey);
        defaults().removeObjectForKey(kGMForceOnboardingKey);
        delegate()->documentController()->clearRecentDocuments();
    }

    // The rows spell out the rule for idle(): the welcome page shows when it is forced or has not
    // been passed, even beside an open document. Otherwise the library shows when nothing is open,
    // and no window shows when a document is.
    void decides_data()
    {
        QTest::addColumn<bool>("forceOnboarding");
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<bool>("documentOpen");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("page");

        QTest::newRow("first start") << false << false << false << true << "onboardingPage";
        QTest::newRow("welcome due beside a document") << false << false << true << true << "onboardingPage";
        QTest::newRow("nothing open") << false << true << false << true << "libraryPage";
        // No page name is compared when nothing is shown, so it is left empty.
        QTest::newRow("a document open") << false << true << true << false << "";
        QTest::newRow("welcome forced") << true << true << true << true << "onboardingPage";
    }

    void decides()
    {
        QFETCH(bool, forceOnboarding);
        QFETCH(bool, skipped);
        QFETCH(bool, documentOpen);
        QFETCH(bool, shown);
        QFETCH(QString, page);
        defaults().setBool(skipped, kGMSkipICloudKey);
        defaults().setBool(forceOnboarding, kGMForceOnboardingKey);
        if (documentOpen) {
            GMData *data =
                addDocument(QStringLiteral("Open"), QStringLiteral("French"), QStringLiteral("English"), 3);
            // The document is opened by the address of its object ID, so that ID has to be
            // permanent first. The same holds wherever such an address is used below.
            QVERIFY(context()->obtainPermanentIDsForObjects({data}));
            delegate()->openDocumentWithContentsOfURL(data->objectID().URIRepresentation(), true);
            QCOMPARE(delegate()->documentController()->documents().size(), 1);
        }
        startingPoint()->idle();
        QCOMPARE(startingPoint()->isWindowVisible(), shown);
        if (shown)
            QCOMPARE(startingPoint()->activeViewController()->objectName(), page);
        // Asked for from the menu, it shows whatever the rules say.
        startingPoint()->idle(true);
        QVERIFY(startingPoint()->isWindowVisible());
    }

    void anEmptyLibraryListsNothingAndOffersToBegin()
    {
        defaults().setBool(true, kGMSkipICloudKey);
        startingPoint()->idle();
        QVERIFY(startingPoint()->isWindowVisible());
        QCOMPARE(startingPoint()->activeViewController(), library());
        QVERIFY(library()->arrangedTitles().isEmpty());
        // With no documents there are no languages to offer, so only the caption and "All" remain.
        QCOMPARE(library()->scopeBarItems(), (QStringList{"Languages:", "All"}));
        QVERIFY(library()->findChild<QLabel *>(QStringLiteral("emptyLibraryLabel"))->isVisible());
        QVERIFY(!library()->openButton()->isEnabled());
        QVERIFY(!library()->canDeleteDocument());
        // Return, open and delete do nothing.
        QTest::keyClick(library()->collectionView(), Qt::Key_Return);
        // Called directly as well, because the disabled button alone would not show that the
        // methods cope with an empty selection. No recorded message further down means that not
        // even the question was asked.
        library()->openSelectedDocument();
        library()->deleteDocument();
        QVERIFY(delegate()->documentController()->documents().isEmpty());
        QVERIFY(m_presenter.messages.isEmpty());
        // New, import and the companion are offered; the ones not in the program yet are disabled.
        const auto button = [](const QString &name) {
            // Buttons are found by object name, with the colon where there is one. An unknown name
            // gives null, so a button renamed in the program must be renamed here too.
            return startingPoint()->window()->findChild<QPushButton *>(name);
        };
        QVERIFY(button(QStringLiteral("newDocument"))->isEnabled());
        QVERIFY(button(QStringLiteral("openDocument"))->isEnabled());
        QVERIFY(button(QStringLiteral("newWithCSV:"))->isEnabled());
        QVERIFY(button(QStringLiteral("importStudyArchive:"))->isEnabled());
        QVERIFY(button(QStringLiteral("openGlossmereITunes:"))->isEnabled());
        QVERIFY(button(QStringLiteral("importTermshare:"))->isVisible());
        QVERIFY(button(QStringLiteral("importTermshare:"))->isEnabled());
        QVERIFY(button(QStringLiteral("downloadDocuments:"))->isEnabled());
        // The welcome step counts as passed once the library was shown.
        QVERIFY(defaults().boolForKey(kGMSkipICloudKey));
    }

    void documentsAreListedWithTheirCountsAndNarrowed()
    {
        // Added in the opposite of the expected order, so the list cannot pass by keeping the
        // order of insertion. French comes before German, hence Mots before Verben.
        addDocument(QStringLiteral("Verben"), QStringLiteral("German"), QStringLiteral("English"), 3);
        addDocument(QStringLiteral("Mots"), QStringLiteral("French"), QStringLiteral("English"), 6);
        defaults().setBool(true, kGMSkipICloudKey);
        startingPoint()->idle();
        // By languages, then by title.
        QCOMPARE(library()->arrangedTitles(), (QStringList{"Mots", "Verben"}));
        // The card joins the languages with a dash, while addDocument stores them joined with a
        // hyphen.
        QCOMPARE(cardText(0, GMDocumentCardDelegate::LanguagesRole), QStringLiteral("French – English"));
        // Six words come with two images and three words with one, so both the plural and the
        // singular wording are checked.
        QCOMPARE(cardText(0, GMDocumentCardDelegate::CountsRole),
                 QStringLiteral("6 words · 2 images · 1 audio"));
        QCOMPARE(cardText(1, GMDocumentCardDelegate::CountsRole),
                 QStringLiteral("3 words · 1 image · 1 audio"));
        // Source and target languages are gathered together, sorted and listed once each: English
        // belongs to both documents but appears a single time.
        QCOMPARE(library()->scopeBarItems(),
                 (QStringList{"Languages:", "English", "French", "German", "All"}));

        library()->setLanguageSelected(QStringLiteral("French"), true);
        QCOMPARE(library()->arrangedTitles(), QStringList{"Mots"});
        // Selected languages add up: with French and German both on, a document in either is
        // listed.
        library()->setLanguageSelected(QStringLiteral("German"), true);
        QCOMPARE(library()->arrangedTitles(), (QStringList{"Mots", "Verben"}));
        // Choosing "All" switches the single languages off instead of joining them.
        library()->setLanguageSelected(kGMAllLanguagesIdentifier, true);
        QVERIFY(!library()->isLanguageSelected(QStringLiteral("French")));
        QVERIFY(!library()->isLanguageSelected(QStringLiteral("German")));
        QCOMPARE(library()->arrangedTitles(), (QStringList{"Mots", "Verben"}));

        // A search typed into the field narrows the list as the user types.
        QTest::keyClicks(library()->searchField(), QStringLiteral("verb"));
        // The lower-case text finds the capitalised title, so case does not matter.
        QCOMPARE(library()->arrangedTitles(), QStringList{"Verben"});
        library()->searchField()->clear();
        QCOMPARE(library()->arrangedTitles(), (QStringList{"Mots", "Verben"}));

        // Tab "2" is the list and tab "1" the cards.
        library()->selectTab(QStringLiteral("2"));
        QCOMPARE(library()->selectedTab(), QStringLiteral("2"));
        QVERIFY(library()->listView()->isVisible());
        library()->selectTab(QStringLiteral("1"));
        QVERIFY(library()->collectionView()->isVisible());
    }

    void returnOpensTheSelectedDocumentAndTheWindowStepsBack()
    {
        addDocument(QStringLiteral("Mots"), QStringLiteral("French"), QStringLiteral("English"), 3);
        defaults().setBool(true, kGMSkipICloudKey);
        startingPoint()->idle();
        library()->selectDocumentAt(0);
        QTest::keyClick(library()->collectionView(), Qt::Key_Return);
        QCOMPARE(delegate()->documentController()->documents().size(), 1);
        QCOMPARE(delegate()->documentController()->documents().first()->gmData()->title(),
                 QStringLiteral("Mots"));
        QVERIFY(!startingPoint()->isWindowVisible());

        // Closing the last document window brings it back, one turn later.
        auto *controller = GMMainWindowController::of(delegate()->documentController()->documents().first());
        QVERIFY(controller && controller->window());
        controller->window()->close();
        QTRY_VERIFY(startingPoint()->isWindowVisible());
        // Only the window was closed, so the document must have been closed along with it.
        QVERIFY(delegate()->documentController()->documents().isEmpty());
        QCOMPARE(startingPoint()->activeViewController(), library());
    }

    void showsWhileTheLibrarySynchronises()
    {
        auto *label = startingPoint()->window()->findChild<QLabel *>(QStringLiteral("syncingLabel"));
        defaults().setBool(true, kGMSkipICloudKey);
        startingPoint()->idle();
        QVERIFY(!label->isVisible());
        // The notification reaches the window during post() itself, which is why the checks follow
        // without waiting.
        GMNotificationCenter::defaultCenter().post(kGMDatabaseSyncDidBeginSyncing, nullptr);
        QVERIFY(startingPoint()->isSyncing());
        QVERIFY(label->isVisible());
        GMNotificationCenter::defaultCenter().post(kGMDatabaseSyncDidFinishSyncing, nullptr);
        QVERIFY(!label->isVisible());
    }

    // The languages in the scope bar are gathered when the page is shown, not when a document
    // changes. After French becomes Italian the bar still offers French, and only hiding and
    // showing the page again brings Italian.
    void aLanguageAddedMeanwhileAppearsWhenThePageShowsAgain()
    {
        GMData *data =
            addDocument(QStringLiteral("Mots"), QStringLiteral("French"), QStringLiteral("English"), 3);
        defaults().setBool(true, kGMSkipICloudKey);
        startingPoint()->idle();
        data->setValue(QStringLiteral("Italian"), QStringLiteral("sourceLanguage"));
        QCOMPARE(library()->scopeBarItems(), (QStringList{"Languages:", "English", "French", "All"}));
        startingPoint()->hide();
        startingPoint()->idle();
        QCOMPARE(library()->scopeBarItems(), (QStringList{"Languages:", "English", "Italian", "All"}));
    }

    void theWindowKeepsItsPlace()
    {
        defaults().setBool(true, kGMSkipICloudKey);
        startingPoint()->idle(true);
        startingPoint()->window()->setGeometry(QRect(120, 90, 700, 480));
        startingPoint()->hide();
        // A second starting point on the same defaults takes the place of a later start. It reads
        // the geometry while it is built, so the first one must have stored it by the time hide()
        // returned.
        LernixStartingPoint later(delegate(), &defaults());
        QCOMPARE(later.window()->geometry().size(), QSize(700, 480));
        QCOMPARE(later.window()->geometry().topLeft(), QPoint(120, 90));
        // The smallest a page is shown.
        QCOMPARE(startingPoint()->activeViewController()->minimumSize(), QSize(300, 200));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("deleted");
        // The column is declared as int, and test data must be streamed in exactly the declared
        // type, hence the conversion.
        QTest::newRow("confirmed") << int(GMAlertFirstButtonReturn) << true;
        QTest::newRow("cancelled") << int(GMAlertSecondButtonReturn) << false;
    }

    void deleteAsksFirst()
    {
        QFETCH(int, response);
        QFETCH(bool, deleted);
        addDocument(QStringLiteral("Verben"), QStringLiteral("German"), QStringLiteral("English"), 3);
        addDocument(QStringLiteral("Mots"), QStringLiteral("French"), QStringLiteral("English"), 3);
        defaults().setBool(true, kGMSkipICloudKey);
        startingPoint()->idle();
        // Mots is row 0 and Verben row 1, as the list goes by languages first, so this selects the
        // German document.
        library()->selectDocumentAt(1);
        // Set before the key press, because the alert is answered while the press is being
        // handled.
        m_presenter.response = response;
        QTest::keyClick(library()->findChild<QPushButton *>(QStringLiteral("deleteDocument")), Qt::Key_Space);
        QCOMPARE(m_presenter.messages, QStringList{"Confirm Deletion"});
        QCOMPARE(m_presenter.buttons.value(0), (QStringList{"Delete Document", "Cancel"}));
        QVERIFY2(m_presenter.informative.value(0).contains(QStringLiteral("“Verben”")),
                 qPrintable(m_presenter.informative.value(0)));
        QStringList titles;
        for (GMData *data : libraryDocuments())
            titles << data->title();
        titles.sort();
        QCOMPARE(titles, deleted ? QStringList{"Mots"} : (QStringList{"Mots", "Verben"}));
        QCOMPARE(library()->arrangedTitles(),
                 deleted ? QStringList{"Mots"} : (QStringList{"Mots", "Verben"}));
        // German leaves the bar with its only document, while English stays because Mots still
        // uses it.
        if (deleted)
            QCOMPARE(library()->scopeBarItems(), (QStringList{"Languages:", "English", "French", "All"}));
    }

    void aDeleteSheetClosedOtherwiseDeletesNothing()
    {
        addDocument(QStringLiteral("Mots"), QStringLiteral("French"), QStringLiteral("English"), 3);
        defaults().setBool(true, kGMSkipICloudKey);
        startingPoint()->idle();
        library()->selectDocumentAt(0);
        // The program's own sheet, closed with Escape.
        GMAlertPresenter::setShared(nullptr);
        // Without the recording presenter this returns while the sheet is still open, so the sheet
        // has to be waited for.
        library()->deleteDocument();
        QMessageBox *sheet = nullptr;
        // The assignment inside the check is repeated on each try and leaves the found sheet in
        // the variable.
        QTRY_VERIFY((sheet = startingPoint()->window()->findChild<QMessageBox *>()));
        QTest::keyClick(sheet, Qt::Key_Escape);
        GMAlertPresenter::setShared(&m_presenter);
        // Waits until the sheet is gone, so that its answer has been dealt with before the library
        // is counted.
        QTRY_VERIFY(!startingPoint()->window()->findChild<QMessageBox *>());
        QCOMPARE(libraryDocuments().size(), 1);
        QCOMPARE(library()->arrangedTitles(), QStringList{"Mots"});
    }

    void deletingAnOpenDocumentClosesItsWindowFirst()
    {
        GMData *data =
            addDocument(QStringLiteral("Mots"), QStringLiteral("French"), QStringLiteral("English"), 3);
        QVERIFY(context()->obtainPermanentIDsForObjects({data}));
        delegate()->openDocumentWithContentsOfURL(data->objectID().URIRepresentation(), true);
        QCOMPARE(delegate()->documentController()->documents().size(), 1);
        // From the Window menu's Library, with the document open.
        defaults().setBool(true, kGMSkipICloudKey);
        // Shown by request, since by its own rules the window stays away while a document is open.
        startingPoint()->idle(true);
        library()->selectDocumentAt(0);
        // The presenter confirms at once, so both the open document and its data must be gone when
        // this returns.
        library()->deleteDocument();
        QVERIFY(delegate()->documentController()->documents().isEmpty());
        QVERIFY(libraryDocuments().isEmpty());
        QTRY_VERIFY(startingPoint()->isWindowVisible());
    }

    void recentFilesAreOfferedForImport()
    {
        const QString first = m_files.filePath(QStringLiteral("Reise.glosm"));
        const QString second = m_files.filePath(QStringLiteral("Küche.glosm"));
        const QString gone = m_files.filePath(QStringLiteral("Gone.glosm"));
        writeNativePackage(first, QStringLiteral("Reise"), 4);
        writeNativePackage(second, QStringLiteral("Küche"), 2);
        writeNativePackage(gone, QStringLiteral("Gone"), 2);
        LernixDocumentController *controller = delegate()->documentController();
        // Noted from oldest to newest, so Reise, noted last of the three, heads the list.
        for (const QString &path : {gone, second, first})
            controller->noteNewRecentDocumentURL(QUrl::fromLocalFile(path));
        GMData *inLibrary =
            addDocument(QStringLiteral("Mots"), QStringLiteral("French"), QStringLiteral("English"), 3);
        QVERIFY(context()->obtainPermanentIDsForObjects({inLibrary}));
        // A library document is put among the recent ones too. Four entries are noted in all; this
        // one and the removed file are left out, which gives the two rows below.
        controller->noteNewRecentDocumentURL(inLibrary->objectID().URIRepresentation());
        // Removed only after it was noted, so the stored list still names it.
        QVERIFY(QDir(gone).removeRecursively());

        // What a later start reads from the stored list: the files still there, newest first.
        LernixStartingPoint later(delegate(), &defaults());
        GMStartingPointRecentDocumentsViewController *recent = later.recentDocumentsViewController();
        QCOMPARE(recent->rowCount(), 2);
        QCOMPARE(recent->rows().at(0).title, QStringLiteral("Reise"));
        QCOMPARE(recent->rows().at(1).title, QStringLiteral("Küche"));

        // The walk: welcome, synchronisation skipped, then the recent documents.
        later.idle(true);
        QCOMPARE(later.activeViewController()->objectName(), QStringLiteral("onboardingPage"));
        QTest::mouseClick(later.onboardingViewController()->continueButton(), Qt::LeftButton);
        QCOMPARE(later.activeViewController(), later.syncViewController());
        QTest::mouseClick(later.syncViewController()->skipButton(), Qt::LeftButton);
        QCOMPARE(later.activeViewController(), recent);
        QVERIFY(defaults().boolForKey(kGMSkipICloudKey));

        // A row clicked twice is unticked again; ticking every row ticks the select-all box.
        QVERIFY(!recent->importButton()->isEnabled());
        // Two toggles cancel each other out. The third ticks row 0 alone, which is enough to
        // enable the import but not to tick the select-all box.
        recent->toggleRow(0);
        recent->toggleRow(0);
        QVERIFY(!recent->rows().at(0).selected);
        QVERIFY(!recent->selectAllCheckbox()->isChecked());
        recent->toggleRow(0);
        QVERIFY(recent->importButton()->isEnabled());
        QVERIFY(!recent->selectAllCheckbox()->isChecked());
        recent->toggleRow(1);
        QVERIFY(recent->selectAllCheckbox()->isChecked());
        // The box is already ticked because both rows are. A click then leaves everything ticked
        // instead of clearing it.
        QTest::mouseClick(recent->selectAllCheckbox(), Qt::LeftButton);
        QVERIFY(recent->rows().at(0).selected && recent->rows().at(1).selected);
        QVERIFY(recent->selectAllCheckbox()->isChecked());
        // Unticks Küche, so Reise is the only file to import.
        recent->toggleRow(1);

        // Only the ticked one is copied; then the library shows it.
        QTest::mouseClick(recent->importButton(), Qt::LeftButton);
        // The button is disabled as soon as the import starts, so it cannot be started twice. The
        // import goes on after the click returns, hence the long wait for the library page.
        QVERIFY(!recent->importButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(later.activeViewController(), later.databaseDocumentsViewController(),
                                  30000);
        // Progress counts the ticked files, not the rows: one of one, although two are listed.
        QCOMPARE(recent->progressIndicator()->value(), 1);
        QCOMPARE(recent->progressIndicator()->maximum(), 1);
        QVERIFY(recent->rows().at(0).finished);
        QVERIFY(!recent->rows().at(1).finished);
        // Mots was there before and Reise is the copy.
        QTRY_COMPARE(later.databaseDocumentsViewController()->arrangedTitles().size(), 2);
        QVERIFY(later.databaseDocumentsViewController()->arrangedTitles().contains(QStringLiteral("Reise")));
        QVERIFY(m_presenter.messages.isEmpty());
    }

    void aFailedImportIsSaid()
    {
        const QString broken = m_files.filePath(QStringLiteral("Broken.glosm"));
        // An empty folder with the package's ending is listed as a recent file, but there is no
        // store in it to import.
        QVERIFY(QDir().mkpath(broken));
        delegate()->documentController()->noteNewRecentDocumentURL(QUrl::fromLocalFile(broken));
        LernixStartingPoint later(delegate(), &defaults());
        GMStartingPointRecentDocumentsViewController *recent = later.recentDocumentsViewController();
        QCOMPARE(recent->rowCount(), 1);
        // Goes to the recent documents directly, without clicking through the welcome and
        // synchronisation pages.
        later.checkImportRecentFiles();
        recent->selectAllDocumentsToImport();
        recent->importLernixDocuments();
        QTRY_COMPARE_WITH_TIMEOUT(later.activeViewController(), later.databaseDocumentsViewController(),
                                  30000);
        QVERIFY(!recent->rows().at(0).finished);
        // A failed file still counts as dealt with, so the progress reaches its end and the
        // library page follows, while the row stays unfinished.
        QCOMPARE(recent->progressIndicator()->value(), 1);
        QCOMPARE(m_presenter.messages, QStringList{"Some documents could not be imported."});
        // The alert names the file without its ending, as the empty package has no title to give.
        QCOMPARE(m_presenter.informative, QStringList{"Broken"});
        QVERIFY(libraryDocuments().isEmpty());
    }
};

// Written out because the tests need GMApplication with its delegate. The environment is prepared
// before the application is built, and the test object is created after the application so that it
// is destroyed first.
int main(int argc, char *argv[])
{
    GMPrepareTestEnvironment();
    GMApplication application(argc, argv);
    TestLernixStartingPoint test;
    return GMExecTest(&test, argc, argv);
}

#include "TestLernixStartingPoint.moc"
