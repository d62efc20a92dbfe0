/*
 * The executable runs in two roles, and main picks one by an environment variable. As the test, it
 * starts a private D-Bus session and an Avahi daemon, sets up its own servers, runs itself again
 * with a temporary home folder, and then examines what the servers received and what that folder
 * holds. As the program, it starts through runDeviceJourney and works through one slot of
 * DeviceJourneyProgram with keys, clicks and menu actions. The two processes share no memory:
 * addresses and settings go in through the environment, and results come back over the network or
 * as files in the home folder.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "JourneyWindows.h"
#include "ProgramTestSupport.h"
#include "app/companion/LoopbackAvahi.h"
#include "app/companion/devices/DeviceTestServer.h"
#include "app/companion/devices/FTPTestServer.h"
#include "companion/GMServicePublisher.h"
#include "companion/devices/IPhoneSubmitter.h"
#include "companion/devices/LernixGlossmereManager.h"
#include "companion/devices/LernixSubmitter.h"
#include "companion/download/GMLernixDownloaderController.h"
#include "data/model/ModelTestSupport.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "document/GMMainWindow.h"
#include "foundation/threads/GMOperationQueue.h"
#include "interchange/GMZipArchive.h"
#include "interchange/lrnx/LernixExportOperation.h"
#include "model/GMData.h"
#include "network/GMServiceSettings.h"
#include "shell/LernixAppDelegate.h"
#include "store/GMManagedObjectContext.h"
#include <QFileDialog>
#include <QTreeWidget>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

// A user sends a document to a companion device on the network: File ▸ Send to iPhone lists the
// device once it is found, the sheet asks for the title and sends, and Window ▸ Companion
// Devices shows the device. The device is this test's own small server, announced through a
// real Avahi daemon on the loopback interface; the program is this test's executable run again.
// The browser's Download… saves one of the device's files.
// Then File ▸ Submit Document sends a document to a submission server set up in the settings:
// this test's HTTP server and a real FTP server on loopback.

namespace {

// Holds the name of the DeviceJourneyProgram slot to run. That it is set at all is what makes main
// act as the program.
const char *const kDeviceStepVariable = "GM_DEVICE_JOURNEY_STEP";
// Both processes use this name: the test announces it, and the program looks for it as a menu item
// and a list row, so the two must stay equal.
const QString kDeviceName = QStringLiteral("Glossmere Journey Phone");

// Finds a visible document window by its exact title and returns null when there is none, so
// callers poll it until the new document's window has appeared.
GMMainWindow *untitledWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // The cast gives null for other kinds of top-level widgets, which is why the pointer is
        // tested before its title is read.
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == QStringLiteral("Untitled"))
            return window;
    }
    return nullptr;
}

// The part played inside the program's own process. A slot is the script for one run, chosen by
// name from the environment, and ends by quitting the program with the keyboard. A failed check
// leaves the slot early, before that quit.
class DeviceJourneyProgram : public QObject
{
    Q_OBJECT

private slots:
    // Sends the document, then downloads a file from the same device. The title typed here and the
    // file saved here are what the test process checks after the run.
    void sendTheNewDocumentToTheDevice()
    {
        // There is no active window until the program has shown its first one, and the key press
        // below needs a widget to go to.
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        // The assignment is part of the polled condition, so the search is made anew on each try.
        // The window must also be active before the step goes on.
        QTRY_VERIFY_WITH_TIMEOUT((window = untitledWindow()) && QApplication::activeWindow() == window,
                                 10000);

        // File ▸ Send to iPhone lists the device once the network has announced it.
        QAction *deviceItem = nullptr;
        // The File menu is opened and closed again on each try, so a look is at a freshly opened
        // menu and no popup is left when the waiting ends. Thirty seconds leave time for the
        // announcement to travel through the daemon.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QMenu *file = GMOpenMenu(window, QStringLiteral("File"));
                QAction *send = file ? GMMenuItem(file, QStringLiteral("Send to iPhone")) : nullptr;
                // A disabled item, or one without a submenu, leaves deviceItem null, and the
                // waiting goes on.
                if (send && send->isEnabled() && send->menu())
                    deviceItem = GMMenuItem(send->menu(), kDeviceName);
                if (file)
                    file->close();
                return deviceItem != nullptr;
            },
            30000));
        // The action is triggered directly, as its menu has been closed again by now and could not
        // be clicked.
        deviceItem->trigger();
        iPhoneSubmitter *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = window->findChild<iPhoneSubmitter *>()) && sheet->isVisible(),
                                 15000);
        auto *title = sheet->findChild<QLineEdit *>(QStringLiteral("title"));
        QVERIFY(title);
        // With the proposed title selected, typing replaces it. Otherwise the letters would join
        // the old text, and the title header the test compares would differ.
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Journey Words"));
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("submit")), Qt::LeftButton);
        // The sheet counts as done when it stands at tab index 2, its third tab. Nothing is said
        // here about what arrived: the test looks at the posted request itself.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentTab(), 2, 15000);
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("close")), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isVisible());

        // Window ▸ Companion Devices shows the device.
        QMenu *windows = GMOpenMenu(window, QStringLiteral("Window"));
        QVERIFY(windows);
        QAction *browser = GMMenuItem(windows, QStringLiteral("Companion Devices"));
        QVERIFY(browser);
        browser->trigger();
        LernixGlossmereManager *manager = LernixGlossmereManager::sharedInstance();
        QTRY_VERIFY(manager->isVisible());
        QList<QListWidgetItem *> devices;
        // The list is filled as devices are found, so the search is repeated until the exact name
        // is there. The items found are kept for the click below.
        QTRY_VERIFY(!(devices = manager->devicesList()->findItems(kDeviceName, Qt::MatchExactly)).isEmpty());
        // One of the device's files, saved by Download… where the user says.
        const QRect deviceRow = manager->devicesList()->visualItemRect(devices.first());
        // Item views take mouse events on their viewport, and visualItemRect gives its rectangle
        // in viewport coordinates, so the click has to go there and not to the list widget.
        QTest::mouseClick(manager->devicesList()->viewport(), Qt::LeftButton, {}, deviceRow.center());
        QTreeWidgetItem *file = nullptr;
        // topLevelItem(0) is null while the list is empty, so this waits for the device's answer
        // to the file list request.
        QTRY_VERIFY((file = manager->filesList()->topLevelItem(0)));
        // This title comes from the JSON the test put into the server's fileList.
        QCOMPARE(file->text(0), QStringLiteral("Birds"));
        QTest::mouseClick(manager->filesList()->viewport(), Qt::LeftButton, {},
                          manager->filesList()->visualItemRect(file).center());
        auto *download = manager->findChild<QPushButton *>(QStringLiteral("download"));
        // A disabled button ignores clicks, so the step waits until selecting the file has enabled
        // it.
        QTRY_VERIFY(download->isEnabled());
        QTest::mouseClick(download, Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = manager->findChild<QFileDialog *>()) && dialog->isVisible(),
                                 10000);
        // Qt gives this object name to the name field of its own file dialog. A native dialog
        // would have no such child, and the next check would fail.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // Keyboard focus takes effect in the active window, so the dialog must be active before
        // its field is given the focus.
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        name->setFocus();
        name->selectAll();
        // A full path typed as the name makes the dialog's current folder irrelevant. The test
        // reads a file of this very name from the home folder it gave to the process.
        const QString saved = QDir::home().filePath(QStringLiteral("Birds from the phone.zip"));
        QTest::keyClicks(name, saved);
        QTest::keyClick(name, Qt::Key_Return);
        // Here it is enough that the file exists. Its bytes are compared by the test once this
        // process is done.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved), 10000);
        manager->close();
        // The companion window was in front until now, and the quit key is meant for the document
        // window.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(GMQuitByKey(window));
    }

    // Submits a new document to the servers that runDeviceJourney wrote into the settings from the
    // environment before the step.
    void submitTheNewDocumentPublicly()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = untitledWindow()) && QApplication::activeWindow() == window,
                                 10000);
        QMenu *file = GMOpenMenu(window, QStringLiteral("File"));
        QVERIFY(file);
        QAction *submit = GMMenuItem(file, QStringLiteral("Submit Document"));
        // Unlike Send to iPhone, this item must be enabled at the first look: it does not depend
        // on a device being found.
        QVERIFY(submit && submit->isEnabled());
        submit->trigger();
        // Triggering an action from code does not close the menu it sits in, so that is done by
        // hand before the sheet is used.
        file->close();
        LernixSubmitter *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = window->findChild<LernixSubmitter *>()) && sheet->isVisible(),
                                 15000);
        auto *author = sheet->findChild<QLineEdit *>(QStringLiteral("author"));
        QVERIFY(author);
        // The text is typed without selecting first, so the step relies on the author field of a
        // new document being empty. The test later expects exactly “Journey Author”.
        QTest::keyClicks(author, QStringLiteral("Journey Author"));
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("submit")), Qt::LeftButton);
        // Twenty seconds have to cover both the HTTP requests and the FTP upload.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentTab(), 2, 20000);
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("close")), Qt::LeftButton);
        QTRY_VERIFY(!sheet->isVisible());
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(GMQuitByKey(window));
    }

    // Starts from the program's first window without making a document, so the window titled
    // “Shared Words” at the end can come from the download alone.
    void downloadASharedVocabulary()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QWidget *start = QApplication::activeWindow();
        // The menu is opened on a main window, so the first active window has to be one.
        auto *front = qobject_cast<QMainWindow *>(start);
        QVERIFY(front);
        QMenu *file = GMOpenMenu(front, QStringLiteral("File"));
        QVERIFY(file);
        QAction *download = GMMenuItem(file, QStringLiteral("Download Vocabularies…"));
        QVERIFY(download && download->isEnabled());
        download->trigger();
        file->close();
        GMLernixDownloaderController *window = GMLernixDownloaderController::sharedInstance();
        QTRY_VERIFY(window->isVisible());
        QList<QTreeWidgetItem *> found;
        // The recursive match finds the title below group rows too, so the check does not depend
        // on how the outline groups its entries.
        QTRY_VERIFY_WITH_TIMEOUT(!(found = window->filesOutline()->findItems(
                                       QStringLiteral("Shared Words"), Qt::MatchExactly | Qt::MatchRecursive))
                                      .isEmpty(),
                                 15000);
        window->filesOutline()->setCurrentItem(found.first());
        // The spy is connected before the click so that it records the signal. The wait then runs
        // the event loop until it comes or twenty seconds have passed.
        QSignalSpy finished(window, &GMLernixDownloaderController::downloadFinished);
        QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
        QVERIFY(finished.wait(20000));
        // The signal's first argument is true when the download succeeded.
        QCOMPARE(finished.first().first().toBool(), true);
        // The new document opens in its own window, titled as the list says.
        GMMainWindow *opened = nullptr;
        // The lambda is called inside the macro's condition, so the windows are gone through again
        // on each try.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *candidate = qobject_cast<GMMainWindow *>(widget);
                        candidate && candidate->isVisible() &&
                        candidate->windowTitle() == QStringLiteral("Shared Words"))
                        opened = candidate;
                return opened != nullptr;
            }(),
            20000);
        window->close();
        opened->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), opened);
        // The names the list gave are kept as every library edit is: saved shortly after.
        GMManagedObjectContext *library =
            GMApplication::instance()->delegate()->databaseManager()->managedObjectContext();
        // The test opens this library from disk after the program has quit, so the step waits
        // until no unsaved change is left.
        QTRY_VERIFY_WITH_TIMEOUT(!library->hasChanges(), 15000);
        QVERIFY(GMQuitByKey(opened));
    }
};

// Gives the program an argument list of just its name, so the test's own command line options do
// not reach it. QApplication keeps references to argc and argv for as long as it lives, hence the
// static storage.
int runDeviceJourney(char *argv[])
{
    static QByteArray programName = argv[0];
    static char *programArgv[] = {programName.data(), nullptr};
    static int programArgc = 1;
    // The services and the account, as a user would have set them.
    return GMRunJourneyStep<DeviceJourneyProgram>(programArgc, programArgv, qgetenv(kDeviceStepVariable), [] {
        // Each pair ties an environment variable set by the test to the settings key it fills.
        const std::pair<const char *, QString> keys[] = {
            {"GMSubmissionServerURL", GMServiceSettings::SubmissionBaseURLKey},
            {"GMSubmissionFTPURL", GMServiceSettings::SubmissionFTPURLKey},
            {"GMSubmissionFTPUser", GMServiceSettings::SubmissionUserNameKey},
            {"GMSubmissionFTPPassword", GMServiceSettings::SubmissionPasswordKey},
            {"GMDownloadServiceURL", GMServiceSettings::DownloadsBaseURLKey}};
        // A variable that is not set leaves its setting alone, so the step that sends to the
        // device runs without any of these servers.
        for (const auto &[variable, key] : keys)
            if (qEnvironmentVariableIsSet(variable))
                GMServiceSettings::setString(qEnvironmentVariable(variable), key);
    });
}

} // namespace

// The side that sets up the servers and judges the outcome. The bus and the daemon are shared by
// all its tests; servers and home folders are made anew in each test, so no run sees the files of
// another.
class TestDeviceJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;
    // Made after the bus and given up before it. The declaration order gives the same result
    // should cleanupTestCase not run.
    std::unique_ptr<LoopbackAvahi> m_avahi;

private slots:
    // A missing session bus is a failure, while a machine without a usable Avahi daemon skips the
    // whole class: a skip in initTestCase keeps Qt Test from running the other slots.
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
        m_avahi = std::make_unique<LoopbackAvahi>();
        if (!m_avahi->isReady())
            QSKIP("no Avahi daemon could be started here");
    }
    void cleanupTestCase()
    {
        m_avahi.reset();
        m_bus.reset();
    }

    void aDocumentSentFromTheMenuArrivesOnTheDevice()
    {
        DeviceTestServer phone;
        phone.fileList =
            R"({"files":[{"fileId":4,"info":{"title":"Birds","source":"English","target":"German",)"
            R"("url":"/var/mobile/Birds.lrnx","words":"12"}}]})";
        // The program builds this target from the list entry above: the last part of
        // “/var/mobile/Birds.lrnx” gives Birds.lrnx, “.zip” is added, and fileId 4 becomes the
        // query.
        phone.files.insert("/file/Birds.lrnx.zip?fileId=4", QByteArrayLiteral("PK\x03\x04 zipped birds"));
        GMServicePublisher publisher;
        // The announcement carries the port the server got, so the program needs no setting to
        // find it. Server and publisher are local variables and must live until the program has
        // finished.
        publisher.publish(kDeviceName, {QStringLiteral("_glossmere._tcp.")}, phone.serverPort(),
                          {{QStringLiteral("gmDeviceModel"), QStringLiteral("iPhone")}});
        QTemporaryDir home;
        // The program is given the address of the private bus, so it meets the same daemon as the
        // publisher.
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        // The value has to be the exact name of a slot of DeviceJourneyProgram.
        environment.insert(QString::fromLatin1(kDeviceStepVariable),
                           QStringLiteral("sendTheNewDocumentToTheDevice"));
        QVERIFY(GMRunProgramStep(home.path(), environment));

        QFile fetched(home.filePath(QStringLiteral("Birds from the phone.zip")));
        QVERIFY(fetched.open(QIODevice::ReadOnly));
        QCOMPARE(fetched.readAll(), QByteArrayLiteral("PK\x03\x04 zipped birds"));
        QList<DeviceTestServer::Request> posts;
        // The server also recorded the requests for the list and the file. The sent document is
        // the single POST among them.
        for (const DeviceTestServer::Request &request : phone.requests)
            if (request.method == "POST")
                posts << request;
        QCOMPARE(posts.size(), 1);
        // The title travels in a header in percent-encoded form, so the space typed in “Journey
        // Words” arrives as %20.
        QCOMPARE(posts.first().headers.value("title"), QByteArray("Journey%20Words"));
        QCOMPARE(posts.first().headers.value("words"), QByteArray("1"));
        QTemporaryDir dir;
        QFile zip(dir.filePath(QStringLiteral("sent.zip")));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.write(posts.first().body);
        // The archive is read back by its path, so the buffered bytes must be written out first.
        zip.close();
        const auto entries = GMReadZipArchive(zip.fileName());
        // An empty archive would let the loop below pass without checking anything. The entries
        // carry the document's own name, Untitled, and not the title typed in the sheet.
        QVERIFY(entries && !entries->isEmpty());
        // The document's package, whole, under its name.
        for (const GMZipEntry &entry : *entries)
            QVERIFY2(entry.name.startsWith(QStringLiteral("Untitled.lrnx/")), qPrintable(entry.name));
    }

    void aDocumentSubmittedFromTheMenuArrivesOnTheServers();
    void aSharedVocabularyIsDownloadedIntoTheLibrary();
};

// Follows one submission through two servers: HTTP answers the check and takes the description,
// FTP takes the archive. Last, the library left in the home folder is opened to see what was
// stored.
void TestDeviceJourney::aDocumentSubmittedFromTheMenuArrivesOnTheServers()
{
    FTPTestServer ftp;
    QVERIFY(ftp.start());
    DeviceTestServer server;
    // The key is the whole request target including its query, so a request with other parameters
    // would not get this answer.
    server.files.insert("/~lernix/submission/check.php?action=check", "OK");
    server.uploadReply = "OK";
    QTemporaryDir home;
    QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
    environment.insert(QString::fromLatin1(kDeviceStepVariable),
                       QStringLiteral("submitTheNewDocumentPublicly"));
    // Both servers listen on ports known only at run time, so their addresses are handed over in
    // variables that runDeviceJourney copies into the settings.
    environment.insert(QStringLiteral("GMSubmissionServerURL"),
                       QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    environment.insert(QStringLiteral("GMSubmissionFTPURL"),
                       QStringLiteral("ftp://127.0.0.1:%1").arg(ftp.port));
    environment.insert(QStringLiteral("GMSubmissionFTPUser"), QStringLiteral("tester"));
    environment.insert(QStringLiteral("GMSubmissionFTPPassword"), QStringLiteral("secret words"));
    QVERIFY(GMRunProgramStep(home.path(), environment));
    QCOMPARE(ftp.uploads().size(), 1);
    // The name of the uploaded file is taken from the server's record, so the test fixes the
    // folder but not the name.
    const auto entries =
        GMReadZipArchive(ftp.root.filePath(QStringLiteral("web/vocabulary/") + ftp.uploads().first()));
    QVERIFY(entries && !entries->isEmpty());
    // The description must be the last HTTP request. The line breaks on both sides make the whole
    // line match, with nothing before or after it.
    QVERIFY(server.requests.last().body.contains("\nAuthor:Journey Author\n"));
    // What the form said went back into the document, which the library kept.
    HomeLibrary library(home.path());
    const auto documents =
        GMData::allObjectsInContext(library.managedObjectContext(), GMPredicate(), QList<GMSortDescriptor>());
    // The program made one new document, so a second one here would mean that submitting had left
    // a copy behind.
    QVERIFY(documents && documents->size() == 1);
    QCOMPARE(documents->first()->author(), QStringLiteral("Journey Author"));
}

void TestDeviceJourney::aSharedVocabularyIsDownloadedIntoTheLibrary()
{
    // The shared package: words and no title or author of its own, which the list then gives.
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Shared.lrnx"));
    // Declared outside the block because the model it is counted from is gone when the downloaded
    // copy is compared with it.
    qsizetype words = 0;
    {
        // The block ends the source model's life before the program starts. Only the exported
        // package and the word count go on from here.
        ModelStack stack;
        DocumentTree tree(stack.ctx(), 2, 3);
        tree.document->setTitle(QString());
        tree.document->setAuthor(QString());
        words = tree.document->allWords().size();
        QVERIFY(LernixExportOperation::exportDocument(tree.document, QUrl::fromLocalFile(package), true));
    }
    // The export produced a single file, so its bytes can be served as they are.
    QFile zip(package);
    QVERIFY(zip.open(QIODevice::ReadOnly));
    const QByteArray bytes = zip.readAll();
    DeviceTestServer service;
    // The list names “/shared/Shared.lrnx”, but the program asks for “/files/Shared.lrnx”: only
    // the last part of the path is kept. Other targets get a 404. The handler refers to bytes,
    // which therefore must outlive the service.
    service.handler = [&](const DeviceTestServer::Request &request, QByteArray *status, QByteArray *body) {
        if (request.target.startsWith("/downloads?"))
            *body = R"({"data":[{"title":"Shared Words","author":"Someone","sourceLanguage":"English",)"
                    R"("targetLanguage":"German","url":"/shared/Shared.lrnx","words":6}]})";
        else if (request.target == "/files/Shared.lrnx")
            *body = bytes;
        else
            *status = "404 Not Found";
        return true;
    };
    QTemporaryDir home;
    QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
    environment.insert(QString::fromLatin1(kDeviceStepVariable), QStringLiteral("downloadASharedVocabulary"));
    environment.insert(QStringLiteral("GMDownloadServiceURL"),
                       QStringLiteral("http://127.0.0.1:%1").arg(service.serverPort()));
    QVERIFY(GMRunProgramStep(home.path(), environment));
    HomeLibrary library(home.path());
    const auto documents =
        GMData::allObjectsInContext(library.managedObjectContext(), GMPredicate(), QList<GMSortDescriptor>());
    // The number of documents is left open and the right one is found by title, so others in the
    // library do not disturb the check.
    QVERIFY(documents);
    const auto shared = std::find_if(documents->cbegin(), documents->cend(),
                                     [](GMData *d) { return d->title() == QLatin1String("Shared Words"); });
    QVERIFY(shared != documents->cend());
    QCOMPARE((*shared)->author(), QStringLiteral("Someone"));
    // The same number of words as in the source shows that the content came over along with the
    // names from the list.
    QCOMPARE((*shared)->allWords().size(), words);
}

int main(int argc, char *argv[])
{
    // This must come first: the program's process makes its own application object and must not
    // pass through the test setup below.
    if (qEnvironmentVariableIsSet(kDeviceStepVariable)) {
        Q_UNUSED(argc)
        return runDeviceJourney(argv);
    }
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    // Tells Qt Test where this source file lies, which it uses when looking for test data.
    QTEST_SET_MAIN_SOURCE_PATH
    TestDeviceJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestDeviceJourney.moc"
