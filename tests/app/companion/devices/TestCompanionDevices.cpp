/*
 * Runs the device classes against made-up services: serviceNamed() builds one, Notes logs the
 * notifications about it, and DeviceTestServer receives what a sheet posts. Alerts go to one
 * presenter shared by all tests and emptied before each, so a test can compare the whole list of
 * alerts shown. Uploads, timeouts and the test server need the event loop, which is why their
 * results are awaited with the QTRY macros and not compared at once.
 */
#include "../../FirstButtonPresenter.h"
#include "DeviceTestServer.h"
#include "GMTestMain.h"
#include "companion/devices/GMDeviceMenu.h"
#include "companion/devices/IPhoneManager.h"
#include "companion/devices/IPhoneSubmitter.h"
#include "companion/devices/LernixGlossmereManager.h"
#include "companion/devices/LernixIOSDevice.h"
#include "companion/devices/ZIPCompresser.h"
#include "foundation/events/GMNotificationCenter.h"
#include "interchange/GMZipArchive.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// What a user sees of companion devices without a network: the rows of a device's file list,
// the send menu, the device list's notifications, and the submission sheet packing a document
// and posting it to a device's server on this machine.

namespace {

// Without a port the service has neither address nor port, like one that was found but not
// resolved. With a port it points to this machine.
GMNetService serviceNamed(const QString &name, quint16 port = 0)
{
    GMNetService service;
    service.name = name;
    service.type = QStringLiteral("_glossmere._tcp");
    service.domain = QStringLiteral("local");
    if (port) {
        service.addresses = {QHostAddress(QHostAddress::LocalHost)};
        service.port = port;
    }
    return service;
}

// Notifications about the services of this test only: a daemon on the machine may announce others.
struct Notes
{
    // One line for each note: the notification's name, then a space and the service's name, then "
    // +device" if the note carries a device. Availability notes are logged by name alone.
    QStringList seen;
    quint64 tokens[3] = {};
    explicit Notes(const QStringList &services)
    {
        auto &center = GMNotificationCenter::defaultCenter();
        // The list of services is captured by value, because the constructor's parameter is gone
        // when the notes arrive.
        const auto note = [this, services](const GMNotification &n) {
            const QString service = n.userInfo.value(QStringLiteral("service")).toString();
            // Tested before the service filter: an availability note is logged whatever service it
            // names, so such notes count in every expected list.
            if (n.name == GMGlossmereAvailabilityChanged)
                seen << n.name;
            else if (services.contains(service))
                seen << n.name + QLatin1Char(' ') + service +
                            (n.userInfo.contains(QStringLiteral("device")) ? QStringLiteral(" +device")
                                                                           : QString());
        };
        tokens[0] = center.addObserver(nullptr, GlossmereServiceResolved, nullptr, note);
        tokens[1] = center.addObserver(nullptr, GlossmereServiceRemoved, nullptr, note);
        tokens[2] = center.addObserver(nullptr, GMGlossmereAvailabilityChanged, nullptr, note);
    }
    ~Notes()
    {
        // The observers hold a pointer to this object, so they must be removed before it goes.
        for (quint64 token : tokens)
            GMNotificationCenter::defaultCenter().removeObserver(token);
    }
};

// Sorted, so that the expected lists do not depend on the order inside the archive. An archive
// that cannot be read gives an empty list.
QStringList entryNames(const QString &zip)
{
    QStringList names;
    if (const auto entries = GMReadZipArchive(zip))
        for (const GMZipEntry &entry : *entries)
            names << entry.name;
    names.sort();
    return names;
}

} // namespace

// Each private slot is a test, except the set-up and clean-up slots and those ending in _data,
// which supply the rows for the test of the same name.
class TestCompanionDevices : public QObject
{
    Q_OBJECT

    FirstButtonPresenter m_alerts;

private slots:
    void initTestCase() { GMAlertPresenter::setShared(&m_alerts); }
    // The shared presenter is a member of this object, so the pointer to it is cleared before the
    // object goes.
    void cleanupTestCase() { GMAlertPresenter::setShared(nullptr); }
    // Qt Test calls this before each test and also before each data row, so a second row does not
    // see the alerts of the first.
    void init() { m_alerts.shown.clear(); }

    void fileRowsOfADeviceReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QVariantList>("rows");
        // A row is the entry's info plus three derived keys: "English" and "German" give the
        // languages "English / German", the fileId comes from beside the info, and the last part
        // of the url becomes the fileName.
        QTest::newRow("a file") << QByteArray(
                                       R"({"files":[{"fileId":7,"info":{"title":"Birds","source":"English",)"
                                       R"("target":"German","url":"/Users/a/Birds.lrnx"}}]})")
                                << QVariantList{QVariantMap{{"title", "Birds"},
                                                            {"source", "English"},
                                                            {"target", "German"},
                                                            {"url", "/Users/a/Birds.lrnx"},
                                                            {"languages", "English / German"},
                                                            {"fileId", 7},
                                                            {"fileName", "Birds.lrnx"}}};
        QTest::newRow("no address: no file name")
            << QByteArray(R"({"files":[{"fileId":"p3","info":{"source":"fr","target":"it","url":null}}]})")
            << QVariantList{QVariantMap{{"source", "fr"},
                                        {"target", "it"},
                                        {"url", QVariant::fromValue(nullptr)},
                                        {"languages", "fr / it"},
                                        {"fileId", "p3"}}};
        // Three entries give two rows: the bare 3 is skipped, while an object without info still
        // gives a row, whose languages are just the separator.
        QTest::newRow("an entry without info does not stop the rest")
            << QByteArray(R"({"files":[3,{"fileId":1},{"fileId":2,"info":{"source":"a","target":"b"}}]})")
            << QVariantList{
                   QVariantMap{{"languages", " / "}, {"fileId", 1}},
                   QVariantMap{{"source", "a"}, {"target", "b"}, {"languages", "a / b"}, {"fileId", 2}}};
        QTest::newRow("not JSON") << QByteArray("<html>") << QVariantList();
        QTest::newRow("no files") << QByteArray(R"({"documents":[]})") << QVariantList();
    }
    // Checks the number of rows first, since QCOMPARE leaves the test on a mismatch and got[i] is
    // then never read past its end.
    void fileRowsOfADeviceReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QVariantList, rows);
        const QVariantList got = LernixIOSDevice::fileRows(reply);
        QCOMPARE(got.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QVariantMap expected = rows[i].toMap(), row = got[i].toMap();
            // QVariantMap keeps its keys sorted, so this compares the set of keys, and a missing
            // or an extra key fails.
            QCOMPARE(row.keys(), expected.keys());
            // Values are compared as text, because a number read from JSON need not have the type
            // of the expected int: 7 is "7" either way.
            for (const QString &key : expected.keys())
                QCOMPARE(row.value(key).toString(), expected.value(key).toString());
            // As text a null and an empty string look the same, so a null address is checked on
            // its own.
            if (expected.contains(QStringLiteral("url")) && expected.value(QStringLiteral("url")).isNull())
                QVERIFY(row.value(QStringLiteral("url")).isNull());
        }
    }

    // Follows the menu from its placeholder through added and removed devices and back, comparing
    // all its titles after each step.
    void theSendMenuListsResolvedDevicesByTitle()
    {
        QMenu menu;
        QAction *placeholder = menu.addAction(QStringLiteral("No Device Found"));
        // The menu object is told by this property, not by the text, which item is the
        // placeholder.
        placeholder->setProperty("tag", GMDeviceMenu::kPlaceholderTag);
        QList<LernixIOSDevice *> sent;
        GMDeviceMenu devices(&menu, [&](LernixIOSDevice *device) { sent << device; });
        LernixIOSDevice phone(serviceNamed(QStringLiteral("Anna's Phone")));
        LernixIOSDevice tablet(serviceNamed(QStringLiteral("Tablet")));
        LernixIOSDevice samePhone(serviceNamed(QStringLiteral("Anna's Phone")));
        // Reads the menu anew at each call, so each comparison sees the items of that moment.
        const auto titles = [&] {
            QStringList list;
            for (QAction *action : menu.actions())
                list << action->text();
            return list;
        };
        devices.didAddGlossmereService(&phone);
        devices.didAddGlossmereService(&tablet);
        QCOMPARE(titles(), (QStringList{"Anna's Phone", "Tablet"}));
        // Two devices of one title share the item, which points to the later one.
        devices.didAddGlossmereService(&samePhone);
        QCOMPARE(titles(), (QStringList{"Anna's Phone", "Tablet"}));
        // The callback receives the later object, samePhone, although the item was made for phone.
        menu.actions().first()->trigger();
        QCOMPARE(sent, (QList<LernixIOSDevice *>{&samePhone}));
        // Removing phone takes the shared item away even though it points to samePhone: the
        // removal goes by title.
        devices.didRemoveGlossmereService(&phone);
        QCOMPARE(titles(), QStringList{"Tablet"});
        // With the last device gone the placeholder is back, and the next device added replaces it
        // again.
        devices.didRemoveGlossmereService(&tablet);
        QCOMPARE(titles(), QStringList{"No Device Found"});
        devices.didAddGlossmereService(&tablet);
        QCOMPARE(titles(), QStringList{"Tablet"});
    }

    // Feeds the manager the calls that browsing would make: found, resolved, removed. The first
    // part lets a service time out, the second takes two services through all three steps.
    void theDeviceListTellsWhatCameAndWent()
    {
        // One that browses nothing: a daemon on the machine would add devices of its own.
        IPhoneManager own;
        IPhoneManager *manager = &own;
        // 200 ms keeps the timeout well inside the 5 seconds that the QTRY macros wait by default.
        manager->setResolveTimeout(200);
        const GMNetService never = serviceNamed(QStringLiteral("Never Resolves"));
        const GMNetService one = serviceNamed(QStringLiteral("Device One"), 1);
        const GMNetService two = serviceNamed(QStringLiteral("Device Two"), 2);
        {
            // The inner block ends this log before the next one starts, so the second count begins
            // at nothing.
            Notes notes({never.name});
            manager->serviceFound(never);
            // A device counts from the moment it is found.
            QVERIFY(manager->deviceForService(never));
            QVERIFY(manager->foundIPhone());
            QTRY_VERIFY(!manager->deviceForService(never));
            // A service that timed out is reported as removed, without " +device", since it was
            // never resolved.
            QCOMPARE(notes.seen, (QStringList{GMGlossmereAvailabilityChanged,
                                              GlossmereServiceRemoved + QStringLiteral(" Never Resolves")}));
        }
        Notes notes({one.name, two.name});
        manager->serviceFound(one);
        manager->serviceFound(two);
        manager->serviceResolved(one);
        manager->serviceResolved(two);
        QVERIFY(manager->deviceForService(one)->service().isResolved());
        // Two removals of one burst: two notes, and availability once, after the last.
        manager->serviceRemoved(one);
        manager->serviceRemoved(two);
        // Two resolved notes, each followed by an availability note, make four; two removals and
        // one final availability note make seven. Waiting for the count lets the last note arrive
        // before the order is compared.
        QTRY_COMPARE(notes.seen.size(), 7);
        QCOMPARE(notes.seen, (QStringList{GlossmereServiceResolved + QStringLiteral(" Device One +device"),
                                          GMGlossmereAvailabilityChanged,
                                          GlossmereServiceResolved + QStringLiteral(" Device Two +device"),
                                          GMGlossmereAvailabilityChanged,
                                          GlossmereServiceRemoved + QStringLiteral(" Device One +device"),
                                          GlossmereServiceRemoved + QStringLiteral(" Device Two +device"),
                                          GMGlossmereAvailabilityChanged}));
        QVERIFY(!manager->deviceForService(one) && !manager->deviceForService(two));
    }

    // Covers the three ends of packing: done, cancelled and a source that does not exist.
    void theArchiveHoldsTheFolderUnderItsNameAndNoLinks()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Words.lrnx"));
        // Opening a file for writing does not create its folders, so Media must exist first.
        QDir().mkpath(package + QStringLiteral("/Media"));
        for (const QString &name :
             {QStringLiteral("Words.lrnx/data.plist"), QStringLiteral("Words.lrnx/Media/a.png")}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
        // A link in the package would take a file from elsewhere on the machine along.
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), package + QStringLiteral("/Media/secret")));
        const QString zip = dir.filePath(QStringLiteral("out.zip"));
        std::atomic_bool cancelled = false;
        // 0 means the archive was written. The sorted list has Media before data.plist because
        // capitals sort before small letters, and it has no Media/secret, so the link was left
        // out.
        QCOMPARE(ZIPCompresser::compress(package, zip, cancelled), 0);
        QCOMPARE(entryNames(zip), (QStringList{"Words.lrnx/Media/a.png", "Words.lrnx/data.plist"}));
        // The flag is set before the call, so the result does not depend on timing. The path still
        // holds the archive written above, and a cancelled run must leave nothing there.
        cancelled = true;
        QCOMPARE(ZIPCompresser::compress(package, zip, cancelled), 1);
        QVERIFY(!QFile::exists(zip));
        QVERIFY(!ZIPCompresser::make(dir.filePath(QStringLiteral("missing")), zip));
    }

    void aDocumentIsPackedAndPostedToTheDevice_data()
    {
        // endTab is the sheet's tab when the upload is over: 2 after success, while a refused
        // upload stays on tab 1, where submit() put it.
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<int>("endTab");
        QTest::newRow("accepted") << 200 << QStringList() << 2;
        // The device's own refusal first, then the sheet's.
        QTest::newRow("refused") << 201
                                 << QStringList{"HTTP Status: 201 : Created", "Error while uploading file"}
                                 << 1;
    }
    // Follows one document from the sheet's fields to the bytes the server received, then checks
    // what is left on disk.
    void aDocumentIsPackedAndPostedToTheDevice()
    {
        QFETCH(int, status);
        QFETCH(QStringList, alerts);
        QFETCH(int, endTab);
        DeviceTestServer server;
        server.uploadStatus = status;
        server.uploadReason = status == 200 ? "OK" : "Created";
        QTemporaryDir dir;
        // The umlauts and the space show how the name fares as a title, as a request header and as
        // an entry in the archive.
        const QString package = dir.filePath(QStringLiteral("Über Wörter.lrnx"));
        QDir().mkpath(package);
        QFile data(package + QStringLiteral("/data.plist"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("plist");
        data.close();

        iPhoneSubmitter sheet(serviceNamed(QStringLiteral("Phone"), server.serverPort()));
        // The sheet asks this before sending; aSendWithoutADeviceOrAnAddressEnds() shows what a
        // false does.
        sheet.deviceFound = [] { return true; };
        QVariantMap sent;
        sheet.updateSubmissionInfo = [&](const QVariantMap &info) { sent = info; };
        sheet.submitFile(package, QStringLiteral("German"), QStringLiteral("English"),
                         {{QStringLiteral("Words"), 12},
                          {QStringLiteral("Audio"), 3},
                          {QStringLiteral("Images"), 2},
                          {QStringLiteral("Movies"), 1},
                          {QStringLiteral("Submission Info"),
                           QVariantMap{{QStringLiteral("Title"), QString()},
                                       {QStringLiteral("Author"), QStringLiteral("Ann / Bob")}}}},
                         nullptr);
        // An empty title: the file's name without its extension.
        QCOMPARE(sheet.title(), QStringLiteral("Über Wörter"));
        QVERIFY(sheet.canSubmit());
        // Clearing the title must block sending; the title is then put back, because the header
        // check below expects it.
        sheet.setTitle(QString());
        QVERIFY(!sheet.canSubmit());
        sheet.setTitle(QStringLiteral("Über Wörter"));
        sheet.submit();
        QCOMPARE(sheet.currentTab(), 1);
        // The submission info gets the author up to the slash, space included, while the request's
        // author header further down carries the full "Ann / Bob".
        QCOMPARE(sent.value(QStringLiteral("Author")).toString(), QStringLiteral("Ann "));
        QCOMPARE(sent.value(QStringLiteral("SourceLanguage")).toString(), QStringLiteral("German"));
        // The server runs in this same thread, so the wait has to keep the event loop turning; a
        // blocking wait would stop the server too.
        QTRY_COMPARE(server.requests.size(), 1);
        // Tab 1 is already current right after submit(), so for a refusal the tab alone would pass
        // at once. The sheet being hidden shows that the refusal has been handled.
        QTRY_VERIFY(sheet.currentTab() == endTab && (endTab == 2 || sheet.isHidden()));
        QCOMPARE(m_alerts.shown, alerts);

        const DeviceTestServer::Request &posted = server.requests.first();
        QCOMPARE(posted.method, QByteArray("POST"));
        QVERIFY2(posted.target.startsWith("/Lernix_") && posted.target.endsWith(".zip"), posted.target);
        QCOMPARE(posted.headers.value("content-type"), QByteArray("application/zip; charset:UTF-8"));
        // Header values are percent-encoded UTF-8: Ü becomes %C3%9C, ö becomes %C3%B6 and a space
        // %20. The slash in the author stays as it is.
        QCOMPARE(posted.headers.value("title"), QByteArray("%C3%9Cber%20W%C3%B6rter"));
        QCOMPARE(posted.headers.value("author"), QByteArray("Ann%20/%20Bob"));
        QCOMPARE(posted.headers.value("source"), QByteArray("German"));
        QCOMPARE(posted.headers.value("words"), QByteArray("12"));
        QCOMPARE(posted.headers.value("audio"), QByteArray("3"));
        QCOMPARE(posted.headers.value("images"), QByteArray("2"));
        // The sheet was given a count for Movies, but it is not sent as a header.
        QVERIFY(!posted.headers.contains("movies") && !posted.headers.contains("filesize"));
        // entryNames() takes a path, so the posted bytes are written to a file first. Closing it
        // flushes them before the archive is read.
        QFile body(dir.filePath(QStringLiteral("posted.zip")));
        QVERIFY(body.open(QIODevice::WriteOnly));
        body.write(posted.body);
        body.close();
        QCOMPARE(entryNames(body.fileName()), QStringList{"Über Wörter.lrnx/data.plist"});
        // The archive goes when the sheet ends; the exported package stays.
        sheet.closeSheet();
        QVERIFY(!QFile::exists(sheet.compressedDestination()));
        QVERIFY(QFile::exists(package + QStringLiteral("/data.plist")));
    }

    // Three sends that cannot succeed, each with its own alerts: no device found, a service
    // without an address, and a port that refuses.
    void aSendWithoutADeviceOrAnAddressEnds()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("Words.lrnx")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        {
            iPhoneSubmitter sheet(serviceNamed(QStringLiteral("Gone")));
            sheet.deviceFound = [] { return false; };
            sheet.submitFile(file.fileName(), {}, {}, {}, nullptr);
            sheet.submit();
            // This alert appears within submit() itself, so it is compared without waiting.
            QCOMPARE(m_alerts.shown,
                     QStringList{"Could not find iPhone! Go to add vocabulary page on iPhone."});
        }
        m_alerts.shown.clear();
        iPhoneSubmitter sheet(serviceNamed(QStringLiteral("Unresolved")));
        // The device counts as found, but its service has neither address nor port, so the failure
        // comes from the upload and is awaited.
        sheet.deviceFound = [] { return true; };
        sheet.submitFile(file.fileName(), {}, {}, {}, nullptr);
        sheet.submit();
        QTRY_COMPARE(m_alerts.shown, QStringList{"Could not upload file"});
        // A port where nothing listens: the connection's own failure, then the sheet's.
        m_alerts.shown.clear();
        // Listening and closing again yields a port number at which a connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        iPhoneSubmitter refused(serviceNamed(QStringLiteral("Closed"), port));
        refused.deviceFound = [] { return true; };
        refused.submitFile(file.fileName(), {}, {}, {}, nullptr);
        refused.submit();
        // Two alerts are expected, but only the text of the last is compared.
        QTRY_COMPARE(m_alerts.shown.size(), 2);
        QCOMPARE(m_alerts.shown.last(), QStringLiteral("Error while uploading file"));
    }

    // Aborts a send right after it began and expects the sheet to close with no alert and no
    // archive left behind.
    void anAbortWhileCompressingShowsNothing()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Big.lrnx"));
        QDir().mkpath(package);
        // 200 files of 64 KiB make 12.5 MiB, enough work for the abort to come while packing is
        // still going on.
        for (int i = 0; i < 200; ++i) {
            QFile file(package + QStringLiteral("/%1.bin").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(64 * 1024, char(i)));
        }
        iPhoneSubmitter sheet(serviceNamed(QStringLiteral("Phone"), 1));
        sheet.deviceFound = [] { return true; };
        sheet.submitFile(package, {}, {}, {}, nullptr);
        sheet.submit();
        // This test does not return to the event loop between submit() and abort(). The sheet may
        // hide later, once the work has stopped, so that is awaited.
        sheet.abort();
        QTRY_VERIFY(sheet.isHidden());
        QVERIFY(m_alerts.shown.isEmpty());
        QVERIFY(!QFile::exists(sheet.compressedDestination()));
    }

    // Not a check: the picture of the device browser for the documentation, where asked for.
    void screenshot()
    {
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        // QSKIP leaves the function, so an ordinary run never touches the shared manager or opens
        // the window.
        if (folder.isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        // The devices and their files are put into the shared manager before the browser is shown.
        IPhoneManager *manager = IPhoneManager::sharedManager();
        for (const auto &[name, model] :
             {std::pair{QStringLiteral("Anna's iPhone"), QStringLiteral("iPhone")},
              std::pair{QStringLiteral("Living Room iPad"), QStringLiteral("iPad")}}) {
            GMNetService service = serviceNamed(name, 8000);
            service.txtRecord = {{QStringLiteral("gmDeviceModel"), model}};
            manager->serviceFound(service);
            manager->serviceResolved(service);
        }
        // Found by a service without a port, although it was added with port 8000: the lookup does
        // not depend on the port.
        LernixIOSDevice *phone = manager->deviceForService(serviceNamed(QStringLiteral("Anna's iPhone")));
        phone->setFiles(LernixIOSDevice::fileRows(
            R"({"files":[{"fileId":1,"info":{"title":"Holiday Words","source":"English","target":"Italian","words":"120","author":"Anna","url":"/a/Holiday Words.lrnx"}},)"
            R"({"fileId":2,"info":{"title":"Irregular Verbs","source":"English","target":"German","words":"85","author":"Anna","url":"/a/Verbs.lrnx"}},)"
            R"({"fileId":3,"info":{"title":"Kitchen","source":"French","target":"English","words":"42","author":"Tom","url":"/a/Kitchen.lrnx"}}]})"));
        LernixGlossmereManager *browser = LernixGlossmereManager::sharedInstance();
        browser->show();
        // A window that is not yet exposed may not have been painted, so the picture waits for it.
        QVERIFY(QTest::qWaitForWindowExposed(browser));
        browser->reloadDevices();
        // The device is chosen before the file, so topLevelItem(0) is looked up with that device's
        // row already current.
        browser->devicesList()->setCurrentRow(0);
        browser->filesList()->setCurrentItem(browser->filesList()->topLevelItem(0));
        // Lets the event loop run for a moment, so that pending updates are painted before the
        // picture is taken.
        QTest::qWait(200);
        // Qt's naming for high-resolution pictures: any ratio above 1 gets the @2x name, so 1.5
        // does as well as 2.
        const QString name = browser->devicePixelRatio() > 1 ? QStringLiteral("device-browser@2x.png")
                                                             : QStringLiteral("device-browser.png");
        QVERIFY(browser->grab().save(QDir(folder).filePath(name)));
        browser->close();
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output must be included after it;
// without that the test slots have no meta-object and the program does not link.
GM_TEST_MAIN(TestCompanionDevices)
#include "TestCompanionDevices.moc"
