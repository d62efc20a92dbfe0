/*
 * Runs the program as a separate process in a temporary home on a private session bus, steers it
 * with D-Bus actions or a termination request, and then reads the files it left. The usual path is
 * to start it, wait for its service name, activate actions, wait for its end and open the library
 * from this process. The process object mostly sits in an inner block, so that program and test do
 * not have the library open together. The cases share one bus, so a program must have given up its
 * name before the next case waits for it.
 */
#include "GMTestMain.h"
#include "ProgramTestSupport.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/values/GMUserDefaults.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMSettings.h"
#include "shell/GMApplicationService.h"
#include "store/GMManagedObjectContext.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>

// The real program, started offscreen in a temporary home, edited through the library and
// quit as the desktop quits it.
class TestGlossmereProgram : public QObject
{
    Q_OBJECT

private:
    // Made once for all cases; its address goes to every program process, which keeps the runs
    // apart from the desktop's own session.
    std::unique_ptr<PrivateSessionBus> m_bus;

    bool programIsOnTheBus()
    {
        // Polls for up to 30 seconds while events are still handled, and gives false when the name
        // does not appear.
        return QTest::qWaitFor(
            [this] {
                return m_bus->connection().interface()->isServiceRegistered(kGMApplicationServiceName);
            },
            30000);
    }

    // Failure comes back as a message too: an error or a timeout after 10 seconds has another type
    // than ReplyMessage, which is why callers compare the type.
    QDBusMessage activateAction(const QString &name)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kGMApplicationServiceName, kGMApplicationObjectPath,
                                           kGMApplicationInterface, QStringLiteral("ActivateAction"));
        // Both empty containers have to be sent, because the argument types are part of the call:
        // a string, an array of variants and a map from string to variant.
        call << name << QVariantList() << QVariantMap();
        return m_bus->connection().call(call, QDBus::BlockWithGui, 10000);
    }

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void editIsInTheStoreAfterQuitting()
    {
        QTemporaryDir home;
        {
            // The block ends this process before the library is opened below.
            ProgramProcess program(home.path(), m_bus->address());
            program.start();
            QVERIFY2(programIsOnTheBus(), "the program did not come up");
            QCOMPARE(activateAction(kGMNewDocumentAction).type(), QDBusMessage::ReplyMessage);
            QCOMPARE(activateAction(kGMQuitAction).type(), QDBusMessage::ReplyMessage);
            // The reply to the quit action only says that the request arrived; the store may be
            // read once the process has ended.
            QVERIFY2(program.finished(), "the program did not quit");
            // Compared before the exit code, which means something only after a normal exit.
            QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.process.exitCode(), 0);
        }
        // A name left on the bus would make the next case believe its own program is up.
        QVERIFY(!m_bus->connection().interface()->isServiceRegistered(kGMApplicationServiceName));

        const QString store =
            home.filePath(QStringLiteral(".local/share/Glossmere/Database/Glossmere.sqlite"));
        // Checked before the library is opened here, so the file found is the program's own work.
        QVERIFY2(QFileInfo::exists(store), qPrintable(store));
        HomeLibrary library(home.path());
        const auto documents = GMData::allObjectsInContext(library.managedObjectContext());
        // Empty when the fetch failed, which is different from a list without documents.
        QVERIFY(documents);
        QCOMPARE(documents->size(), 1);
        GMData *document = documents->first();
        QCOMPARE(document->title(), QStringLiteral("Untitled"));
        QCOMPARE(document->sourceLanguage(), QStringLiteral("English"));
        QVERIFY(document->rootChapter());
        // The new document copied the defaults the program registered at launch.
        QVERIFY(document->settings());
        QCOMPARE(document->settings()->objectForKey(QStringLiteral("LXPrefSynonymSeparator")).toString(),
                 QStringLiteral("/"));
        QCOMPARE(document->settings()->objectForKey(QStringLiteral("Labels")).toList().size(), 9);

        // And the launch left its marks in the user defaults.
        GMUserDefaults defaults(home.filePath(QStringLiteral(".config/Glossmere/Glossmere.conf")));
        QVERIFY(defaults.boolForKey(QStringLiteral("Upgraded to v4.0")));
        QCOMPARE(defaults.arrayForKey(QStringLiteral("Labels")).size(), 9);
    }

    void endingSignalSavesFirst()
    {
        QTemporaryDir home;
        {
            ProgramProcess program(home.path(), m_bus->address());
            program.start();
            QVERIFY2(programIsOnTheBus(), "the program did not come up");
            QCOMPARE(activateAction(kGMNewDocumentAction).type(), QDBusMessage::ReplyMessage);
            // At once, before the coalesced save would have run.
            program.process.terminate();
            QVERIFY2(program.finished(), "the program did not end");
            // A process killed by the signal itself would report CrashExit, so NormalExit shows
            // that the program handled it and left by its own path.
            QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.process.exitCode(), 0);
        }
        HomeLibrary library(home.path());
        const auto documents = GMData::allObjectsInContext(library.managedObjectContext());
        QVERIFY(documents);
        QCOMPARE(documents->size(), 1);
    }

    void aDamagedLibraryIsAskedAboutAndLeftAlone_data()
    {
        QTest::addColumn<GMLibraryDamage>("damage");
        QTest::newRow("garbage from the start") << GMLibraryDamage::Header;
        // Used to open as a library without a word, the fetch's error only logged.
        QTest::newRow("garbage over the word table") << GMLibraryDamage::WordTable;
        // Used to become a new library, written into the file.
        QTest::newRow("no byte at all") << GMLibraryDamage::ZeroLength;
    }

    void aDamagedLibraryIsAskedAboutAndLeftAlone()
    {
        QFETCH(GMLibraryDamage, damage);
        QTemporaryDir home;
        const QString store = GMHomeLibraryPath(home.path());
        const QString folder = QFileInfo(store).path();
        const QByteArray damaged = GMWriteDamagedLibrary(home.path(), damage);
        // Empty bytes are right only for the zero length row; in the others they mean that no
        // damaged file was prepared.
        QVERIFY(!damaged.isEmpty() || damage == GMLibraryDamage::ZeroLength);
        QVERIFY(QFileInfo(store).isFile());
        ProgramProcess program(home.path(), m_bus->address());
        // Puts standard output and standard error into one stream, so readAll() finds the message
        // whichever of them it was written to.
        program.process.setProcessChannelMode(QProcess::MergedChannels);
        program.start();
        QByteArray said;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // Output comes in pieces and the sentence may be split between two reads,
                         // so the pieces are collected. After a timeout they serve as the failure
                         // message.
                         said += program.process.readAll();
                         return said.contains("Your library could not be opened.");
                     },
                     30000),
                 said.constData());
        // Ended while it asks: nothing was opened, moved or written, and the exit says so.
        program.process.terminate();
        QVERIFY2(program.finished(), "the program did not end");
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        // Unlike the ordinary endings above, which give 0.
        QCOMPARE(program.process.exitCode(), 1);
        QFile file(store);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte; for the zero length row both sides are empty, so a single byte
        // written would fail.
        QCOMPARE(file.readAll(), damaged);
        // No copy beside it, and no journal that the next open would apply to it.
        QCOMPARE(QDir(folder).entryList(
                     {QStringLiteral("*damaged*"), QStringLiteral("*-wal"), QStringLiteral("*-journal")},
                     QDir::Files),
                 QStringList());
    }

    void launchRemovesLanguagesNoDocumentUses()
    {
        QTemporaryDir home;
        {
            // This block prepares the library from the test process and closes it before the
            // program starts.
            HomeLibrary library(home.path());
            GMManagedObjectContext *context = library.managedObjectContext();
            auto *document = GMData::insertNewObjectInContext(context);
            document->setSourceLanguage(QStringLiteral("Deutsch"));
            document->setTargetLanguage(QStringLiteral("Русский"));
            // Four languages, of which the document names two: Deutsch as source and Русский as
            // target. The other two belong to no document.
            for (const char *name : {"Deutsch", "Русский", "Ελληνικά", "日本語"})
                GMLanguage::insertNewObjectInContext(context)->setName(QString::fromUtf8(name));
            GMError error;
            // Without this save the objects exist only in the context, and the program would find
            // none of them.
            QVERIFY2(context->save(&error), qPrintable(error.description()));
        }
        {
            ProgramProcess program(home.path(), m_bus->address());
            program.start();
            QVERIFY2(programIsOnTheBus(), "the program did not come up");
            // At once: quitting waits for the clean-up queued at the end of launching.
            QCOMPARE(activateAction(kGMQuitAction).type(), QDBusMessage::ReplyMessage);
            QVERIFY2(program.finished(), "the program did not quit");
            QCOMPARE(program.process.exitCode(), 0);
        }
        HomeLibrary library(home.path());
        const auto languages = GMLanguage::allObjectsInContext(library.managedObjectContext(), GMPredicate(),
                                                               QStringLiteral("name"), true);
        QVERIFY(languages);
        QStringList names;
        for (const GMLanguage *language : *languages)
            names.append(language->name());
        // The expected order is by name, with the Latin D before the Cyrillic Р.
        QCOMPARE(names, (QStringList{"Deutsch", "Русский"}));
    }

    void startsAgainOnTheSameLibrary()
    {
        QTemporaryDir home;
        for (int launch = 0; launch < 2; ++launch) {
            // Built inside the loop, so the first process is gone before the second starts on the
            // same home.
            ProgramProcess program(home.path(), m_bus->address());
            program.start();
            QVERIFY2(programIsOnTheBus(), "the program did not come up");
            QCOMPARE(activateAction(kGMNewDocumentAction).type(), QDBusMessage::ReplyMessage);
            QCOMPARE(activateAction(kGMQuitAction).type(), QDBusMessage::ReplyMessage);
            QVERIFY2(program.finished(), "the program did not quit");
            QCOMPARE(program.process.exitCode(), 0);
        }
        HomeLibrary library(home.path());
        const auto documents = GMData::allObjectsInContext(library.managedObjectContext());
        QVERIFY(documents);
        // Each launch adds one document. A second launch that began a new library instead of
        // opening the old one would leave 1.
        QCOMPARE(documents->size(), 2);
    }
};

GM_TEST_MAIN(TestGlossmereProgram)
#include "TestGlossmereProgram.moc"
