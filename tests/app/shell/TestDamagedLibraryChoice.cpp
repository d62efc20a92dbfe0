#include "GMTestMain.h"
#include "ProgramTestSupport.h"
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

// A damaged library at launch, answered by the user. Each run starts this test's own
// executable again as the program (the application as main() makes it, in a home of its
// own), which clicks the alert's button from inside its event loop; the test around it reads
// what was left in the library's folder.

namespace {

const char *const kChoiceVariable = "GM_DAMAGED_LIBRARY_CHOICE";
const QString kQuit = QStringLiteral("Quit");
const QString kNewLibrary = QStringLiteral("Start with a New Library");

QMessageBox *shownAlert()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// The user's half, run as the program.
class ChoosingUser : public QObject
{
    Q_OBJECT

private slots:
    void choose()
    {
        const QString choice = qEnvironmentVariable(kChoiceVariable);
        QMessageBox *alert = nullptr;
        QVERIFY2(QTest::qWaitFor([&] { return (alert = shownAlert()) != nullptr; }, 30000), "no alert");
        QCOMPARE(alert->text(), QStringLiteral("Your library could not be opened."));
        QStringList titles;
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : alert->buttons()) {
            // Not the button that opens the details.
            if (alert->buttonRole(button) == QMessageBox::ActionRole)
                continue;
            titles.append(button->text());
            if (button->text() == choice)
                chosen = button;
        }
        QCOMPARE(titles, (QStringList{kNewLibrary, kQuit}));
        QVERIFY(chosen);
        QTest::mouseClick(chosen, Qt::LeftButton);
        if (choice == kQuit)
            return; // the program ends by itself
        // The new library is empty: the program shows its plain window, where the user quits.
        QWidget *window = nullptr;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         for (QWidget *widget : QApplication::topLevelWidgets())
                             if (qobject_cast<QMainWindow *>(widget) && widget->isVisible())
                                 window = widget;
                         return window != nullptr;
                     },
                     30000),
                 "no window after the new library");
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        // The program ends as quitting ends it; the test around reads its exit.
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    }
};

int runAsProgram(int argc, char *argv[])
{
    GMSelectMediaBackend();
    GMApplication application(argc, argv);
    ChoosingUser user;
    int failures = 0;
    QTimer::singleShot(0, &application, [&] {
        QList<char *> testArgv{argv[0]};
        failures = GMExecTest(&user, int(testArgv.size()), testArgv.data());
        // The program ends as the user's choice ends it; a failed step ends it here.
        if (failures)
            QCoreApplication::exit(failures);
    });
    const int exitCode = application.run();
    return failures != 0 ? 100 + failures : exitCode;
}

} // namespace

class TestDamagedLibraryChoice : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void theDamagedFileIsKeptWhateverIsChosen_data()
    {
        QTest::addColumn<GMLibraryDamage>("damage");
        QTest::addColumn<QString>("choice");
        QTest::newRow("word table, quit") << GMLibraryDamage::WordTable << kQuit;
        QTest::newRow("word table, new library") << GMLibraryDamage::WordTable << kNewLibrary;
        QTest::newRow("no byte, quit") << GMLibraryDamage::ZeroLength << kQuit;
        QTest::newRow("no byte, new library") << GMLibraryDamage::ZeroLength << kNewLibrary;
    }

    void theDamagedFileIsKeptWhateverIsChosen()
    {
        QFETCH(GMLibraryDamage, damage);
        QFETCH(QString, choice);
        QTemporaryDir home;
        const QString store = GMHomeLibraryPath(home.path());
        const QByteArray damaged = GMWriteDamagedLibrary(home.path(), damage);
        QVERIFY(!damaged.isEmpty() || damage == GMLibraryDamage::ZeroLength);

        QProcess program;
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        environment.insert(QString::fromLatin1(kChoiceVariable), choice);
        program.setProcessEnvironment(environment);
        program.setProgram(QCoreApplication::applicationFilePath());
        program.setWorkingDirectory(home.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start();
        const bool ended = QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 120000);
        const QByteArray output = program.readAll();
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        QVERIFY2(ended, output.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Quitting says that the library did not open.
        QVERIFY2(
            program.exitCode() == (choice == kQuit ? 1 : 0),
            qPrintable(QStringLiteral("exit %1: %2").arg(program.exitCode()).arg(QString::fromUtf8(output))));

        const QDir folder = QFileInfo(store).dir();
        const QStringList aside =
            folder.entryList({QStringLiteral("Glossmere (damaged *).sqlite")}, QDir::Files);
        auto bytesOf = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        };
        if (choice == kQuit) {
            QCOMPARE(aside, QStringList());
            QCOMPARE(bytesOf(store), damaged);
            return;
        }
        // Moved aside as it was; the library in its place is a new one.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(bytesOf(folder.filePath(aside.first())), damaged);
        QVERIFY(!QFileInfo::exists(store) || bytesOf(store) != damaged);
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kChoiceVariable))
        return runAsProgram(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    TestDamagedLibraryChoice test;
    return GMExecTest(&test, argc, argv);
}

#include "TestDamagedLibraryChoice.moc"
