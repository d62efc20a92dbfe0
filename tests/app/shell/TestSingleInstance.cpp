/*
 * Checks what a later start of the program does while another instance is running. The bus tests
 * register a GMApplicationService inside this process to play the first instance, and a real child
 * process plays the later start, so its exit code and the signals of the service can be compared.
 * Where the bus address leads nowhere, two child processes meet over the lock file instead. The
 * tables for the argument functions need neither. One private bus serves the whole class: it
 * starts before the first test and ends after the last.
 */
#include "GMTestMain.h"
#include "ProgramTestSupport.h"
#include "shell/GMApplicationService.h"
#include "shell/LaunchArgumentFunctions.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QSignalSpy>

// A later start hands its command line to the instance that holds the name on the bus.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateSessionBus> m_bus;
    // Home of the second starts in both bus tests. One of them checks that no data folder appeared
    // here, so a test that lets the program launch fully needs a home of its own.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        // A failure here makes Qt Test skip the test functions, so they need not check for the bus
        // again.
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
        QVERIFY(m_bus->connection().isConnected());
    }

    void cleanupTestCase() { m_bus.reset(); }

    // Rows for arguments(), which resolves relative names against /work. The expected texts are
    // fully percent-encoded: ö becomes its two UTF-8 bytes, %C3%B6.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("urls");

        QTest::newRow("relative path")
            << QStringList{"Wörter.glosm"} << QStringList{"file:///work/W%C3%B6rter.glosm"};
        QTest::newRow("absolute path")
            << QStringList{"/tmp/a b.lrnx"} << QStringList{"file:///tmp/a%20b.lrnx"};
        // /work/../x/./y.xorda: the two dots climb from /work to the root and the single dot drops
        // out, which leaves /x/y.xorda.
        QTest::newRow("dot segments") << QStringList{"../x/./y.xorda"} << QStringList{"file:///x/y.xorda"};
        QTest::newRow("address") << QStringList{"glossmere-auth://done?code=1"}
                                 << QStringList{"glossmere-auth://done?code=1"};
        // Already encoded input stays as it is; encoding it again would turn %D1 into %25D1.
        QTest::newRow("file address")
            << QStringList{"file:///tmp/%D1%81.glosm"} << QStringList{"file:///tmp/%D1%81.glosm"};
        // A plain URL parse would read "a" as a scheme here.
        QTest::newRow("colon inside a name is a path")
            << QStringList{"a:b.csv"} << QStringList{"file:///work/a:b.csv"};
        // Words with a leading dash and the empty word vanish without an error; the file after
        // them is still taken.
        QTest::newRow("options are not taken")
            << QStringList{"--reset", "-x", "", "list.csv"} << QStringList{"file:///work/list.csv"};
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, urls);
        QStringList texts;
        for (const QUrl &url : GMURLsFromArguments(arguments, QStringLiteral("/work")))
            texts.append(url.toString(QUrl::FullyEncoded));
        QCOMPARE(texts, urls);
    }

    void splitIntoPathsAndAddresses()
    {
        QStringList paths;
        QList<QUrl> addresses;
        // The third, empty URL must land in neither list. Local files come back as decoded paths,
        // other addresses as the URLs they were.
        GMSplitOpenURLs({QUrl::fromLocalFile("/tmp/ф.glosm"), QUrl("glossmere-auth://x"), QUrl()}, &paths,
                        &addresses);
        QCOMPARE(paths, QStringList{"/tmp/ф.glosm"});
        QCOMPARE(addresses, QList<QUrl>{QUrl("glossmere-auth://x")});
    }

    void secondStartHandsItsFilesToTheFirst()
    {
        GMApplicationService first;
        QCOMPARE(first.registerService(m_bus->connection()), GMApplicationService::Registered);
        // The spy has to exist before the second process starts, or the signal could pass unseen.
        QSignalSpy opened(&first, &GMApplicationService::openRequested);

        QTemporaryDir folder;
        // The relative name below is expected inside this folder, so the second start must resolve
        // it before handing it over: the first instance has another working directory.
        ProgramProcess second(m_home.path(), m_bus->address(), folder.path());
        second.start({QStringLiteral("Лексика.glosm"), QStringLiteral("/srv/shared list.csv"),
                      QStringLiteral("glossmere-auth://done?code=7")});
        QVERIFY(second.finished());
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);

        // Polls with the event loop running, so a call still on its way over the bus can arrive.
        QTRY_COMPARE(opened.size(), 1);
        const auto urls = opened.first().first().value<QList<QUrl>>();
        QCOMPARE(urls, (QList<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("Лексика.glosm"))),
                                    QUrl::fromLocalFile(QStringLiteral("/srv/shared list.csv")),
                                    QUrl(QStringLiteral("glossmere-auth://done?code=7"))}));
        // The second start left nothing in its home: it never launched.
        QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral(".local/share/Glossmere"))));
    }

    void secondStartWithoutFilesBringsTheFirstForward()
    {
        GMApplicationService first;
        QCOMPARE(first.registerService(m_bus->connection()), GMApplicationService::Registered);
        QSignalSpy activated(&first, &GMApplicationService::activateRequested);
        // Watched as well, because a start without files must not show up as a request to open an
        // empty list.
        QSignalSpy opened(&first, &GMApplicationService::openRequested);

        ProgramProcess second(m_home.path(), m_bus->address());
        second.start();
        QVERIFY(second.finished());
        QCOMPARE(second.process.exitCode(), 0);
        QTRY_COMPARE(activated.size(), 1);
        QCOMPARE(opened.size(), 0);
    }

    void withoutABusTheLockKeepsASecondCopyOut()
    {
        QTemporaryDir home;
        // A socket path inside the fresh home where nothing listens, so connecting to the bus
        // fails.
        const QString noBus = QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus"));
        const QString lock =
            home.filePath(QStringLiteral(".local/share/Glossmere/Database/Glossmere.sqlite.lock"));
        ProgramProcess first(home.path(), noBus);
        first.start();
        // The second process may start only once the lock exists; otherwise it could win the race
        // and become the holder itself.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 30000));

        ProgramProcess second(home.path(), noBus);
        // Lets the wait below find the message on either output channel.
        second.process.setProcessChannelMode(QProcess::MergedChannels);
        second.start();
        QByteArray said;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // readAll() empties the buffer, so the pieces are gathered until the
                         // whole sentence is there.
                         said += second.process.readAll();
                         return said.contains("Glossmere is already open.");
                     },
                     30000),
                 said.constData());
        QVERIFY(said.contains(QByteArray::number(first.process.processId())));
        // Asked to end while its message shows, it ends as refused and leaves the library alone.
        second.process.terminate();
        // A process killed by the signal would report a crash exit; a normal exit with code 1
        // shows that it handled the request itself.
        QVERIFY(second.finished());
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 1);
        QVERIFY(QFileInfo::exists(lock));
        QCOMPARE(first.process.state(), QProcess::Running);

        first.process.terminate();
        QVERIFY(first.finished());
        QCOMPARE(first.process.exitCode(), 0);
        // The lock file goes when its holder ends, after having outlived the refused copy above.
        QVERIFY(!QFileInfo::exists(lock));
    }

    void onlyOneInstanceHoldsTheName()
    {
        GMApplicationService first;
        GMApplicationService second;
        QCOMPARE(first.registerService(m_bus->connection()), GMApplicationService::Registered);
        // A bus name belongs to a connection, so the rival needs a second one; on the first it
        // would be asking for a name its own connection already owns.
        QCOMPARE(second.registerService(m_bus->secondConnection()), GMApplicationService::AlreadyRunning);
        // A connection name that was never opened yields a disconnected QDBusConnection.
        QCOMPARE(second.registerService(QDBusConnection(QStringLiteral("no such bus"))),
                 GMApplicationService::NoBus);
    }

    void desktopActionsArrive()
    {
        GMApplicationService first;
        QCOMPARE(first.registerService(m_bus->connection()), GMApplicationService::Registered);
        QSignalSpy actions(&first, &GMApplicationService::actionRequested);

        QDBusMessage call =
            QDBusMessage::createMethodCall(kGMApplicationServiceName, kGMApplicationObjectPath,
                                           kGMApplicationInterface, QStringLiteral("ActivateAction"));
        call << kGMQuitAction << QVariantList() << QVariantMap();
        // BlockWithGui keeps the event loop running during the wait; the service that has to
        // answer lives in this same process.
        const QDBusMessage reply = m_bus->connection().call(call, QDBus::BlockWithGui);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(actions.size(), 1);
        // Compared with the literal, not the constant, so a changed action name is noticed here.
        QCOMPARE(actions.first().first().toString(), QStringLiteral("quit"));
    }
};

GM_TEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
