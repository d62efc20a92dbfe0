/*
 * The same executable plays two parts. Without the step variable, main runs the test class, which
 * prepares homes and environments and starts the executable again as child processes; with it,
 * main runs one slot of the journey class. In the two-program test the children have only the
 * network and a folder of small files between them: each leaves there the code it saw and, later,
 * a "done" file. The menu side signals first, and the preferences side waits for that before it
 * removes the pairing. Once both have ended, the parent compares the codes and reads both
 * libraries from disk.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "JourneyWindows.h"
#include "ProgramTestSupport.h"
#include "app/companion/LoopbackAvahi.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "document/GMMainWindow.h"
#include "document/LernixDocument.h"
#include "model/GMWord.h"
#include "shell/GMApplication.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>

// Two Glossmere programs on one machine find each other through a real Avahi daemon on
// loopback, are paired by the code both show, and each one's new word reaches the other. One
// user goes through File ▸ Synchronisation ▸ Synchronise With Nearby Computers… and presses
// Pair; the other through Preferences ▸ Synchronisation ▸ Nearby computers ▸ Pair with a
// Nearby Computer…, confirms and at the end removes the paired computer. Each program is this
// executable again, in a home of its own, driven by keys, menus and buttons.

namespace {

// Its presence alone sends main down the child's branch; its value names the slot to run.
const char *const kNearbyStepVariable = "GM_NEARBY_JOURNEY_STEP";
// Set by the two-program test only; the step without Avahi reads and writes no shared file.
const char *const kNearbySharedVariable = "GM_NEARBY_JOURNEY_SHARED";

// Both children are given the same folder, while their homes differ, so a name means the same file
// to each: "menu.code" written by one is what the parent later reads.
QString sharedFile(const QString &name)
{
    return qEnvironmentVariable(kNearbySharedVariable) + QLatin1Char('/') + name;
}

// A file that cannot be opened is not reported here. It shows later, as a wait for a "done" file
// that runs out or as a code file the parent cannot open. Another process may see the file before
// its text is in it, which does no harm: "done" files are only tested for existence, and the codes
// are read after both writers have ended.
void writeShared(const QString &name, const QByteArray &text)
{
    QFile file(sharedFile(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

// Made for polling: each call asks the library again, so a word that arrives between two calls is
// noticed. A failed fetch counts as "not there yet", and the caller's wait simply goes on.
bool libraryHasWord(const QString &source)
{
    const auto words = GMWord::allObjectsInContext(LernixDocument::libraryContext(), GMPredicate(),
                                                   QList<GMSortDescriptor>());
    if (!words)
        return false;
    return std::any_of(words->begin(), words->end(),
                       [&](GMWord *word) { return word->sourceWord() == source; });
}

// Each child process runs one of the private slots, picked by name. The helpers stand outside the
// slots section, since Qt Test would otherwise take those without parameters for tests.
class NearbySyncJourney : public QObject
{
    Q_OBJECT

    // A new library document whose example word the user renamed.
    GMMainWindow *documentWithWord(const QString &source)
    {
        // Just after the start there may be no active window yet, and the key press below needs
        // one to go to.
        if (!QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000))
            return nullptr;
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        if (!QTest::qWaitFor(
                [&] {
                    // Visible is not enough: the callers go on with menus and keys on this window,
                    // so it must be the active one too.
                    return (window = GMVisibleDocumentWindow()) && QApplication::activeWindow() == window;
                },
                10000))
            return nullptr;
        const auto words = GMWord::allObjectsInContext(LernixDocument::libraryContext(), GMPredicate(),
                                                       QList<GMSortDescriptor>());
        // The home is new, so the example word must be the only one in the library. With any other
        // count, first() could be a different word from the one meant.
        if (!words || words->size() != 1)
            return nullptr;
        // The two programs pass different words, "Haus" and "Baum"; otherwise a word that came
        // from the other side could not be told from the program's own.
        words->first()->setSourceWord(source);
        GMDatabaseAndSyncManager::sharedInstance()->save();
        return window;
    }

    // The code shown, confirmed; true once both computers confirmed.
    static bool confirmTheCode(QWidget *pairing, const QString &role)
    {
        auto *code = pairing->findChild<QLabel *>(QStringLiteral("pairingCode"));
        // On the side that did not press Pair the code appears only when the other one asks, so
        // both a hidden and an empty label are waited out.
        if (!QTest::qWaitFor([&] { return code->isVisible() && !code->text().isEmpty(); }, 30000))
            return false;
        // Written before the click, while the code is known to be showing. The role keeps the two
        // programs' files apart: "menu.code" and "preferences.code".
        writeShared(role + QStringLiteral(".code"), code->text().toUtf8());
        // Not a check: the window with its code, for the documentation, where asked for.
        const QString screens = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        // Only one of the two programs takes the picture, as both would write to the same file
        // name.
        if (!screens.isEmpty() && role == QStringLiteral("preferences")) {
            QTest::qWait(100);
            const QImage shot = pairing->grab().toImage();
            // The ratio picks the name: a screen at 2.0 gives the @2x file, one at 1.0 or 1.25 the
            // @1x file.
            shot.save(QDir(screens).filePath(shot.devicePixelRatio() > 1.5
                                                 ? QStringLiteral("sync-nearby-pairing@2x.png")
                                                 : QStringLiteral("sync-nearby-pairing@1x.png")));
        }
        QTest::mouseClick(pairing->findChild<QPushButton *>(QStringLiteral("confirmPairing")),
                          Qt::LeftButton);
        auto *paired = pairing->findChild<QListWidget *>(QStringLiteral("pairedPeers"));
        return QTest::qWaitFor(
            [&] {
                // A row alone does not do; its text must also end in "(connected)". Exactly one
                // row is expected because the home is new and has no earlier pairings.
                return paired->count() == 1 &&
                       paired->item(0)->text().endsWith(QStringLiteral("(connected)"));
            },
            30000);
    }

    // File ▸ Synchronisation ▸ Synchronise With Nearby Computers…: the pairing window.
    static QWidget *openPairingFromTheFileMenu(GMMainWindow *window)
    {
        QMenu *file = GMOpenMenu(window, QStringLiteral("File"));
        QAction *sync = file ? GMMenuItem(file, QStringLiteral("Synchronisation")) : nullptr;
        if (!sync || !sync->menu())
            return nullptr;
        // The Right key opens the submenu of the active item, so the item has to be made active
        // first.
        file->setActiveAction(sync);
        QTest::keyClick(file, Qt::Key_Right);
        if (!QTest::qWaitForWindowExposed(sync->menu()))
            return nullptr;
        QAction *nearby = GMMenuItem(sync->menu(), QStringLiteral("Synchronise With Nearby Computers…"));
        if (!nearby || !nearby->isEnabled())
            return nullptr;
        // Menu items are not widgets of their own, so the click goes to the menu, at the middle of
        // the item's rectangle.
        QTest::mouseClick(sync->menu(), Qt::LeftButton, {}, sync->menu()->actionGeometry(nearby).center());
        QWidget *pairing = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return (pairing = GMVisibleWindowNamed(QStringLiteral("nearbyPairingWindow"))); }, 10000);
        return shown ? pairing : nullptr;
    }

private slots:
    // Without the network's discovery service the window says why nothing is found, instead of
    // looking for ever.
    void pairingWithoutAvahi()
    {
        GMMainWindow *window = documentWithWord(QStringLiteral("Haus"));
        QVERIFY(window);
        QWidget *pairing = openPairingFromTheFileMenu(window);
        QVERIFY(pairing);
        QTRY_COMPARE_WITH_TIMEOUT(
            pairing->findChild<QLabel *>(QStringLiteral("pairingStatus"))->text(),
            QStringLiteral("Computers nearby cannot be found: the service that finds them "
                           "on the network (Avahi) is not running on this computer."),
            10000);
        pairing->close();
        // The quit key is meant for the document window, which gets the focus back first.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(GMQuitByKey(window));
    }

    // This side starts the pairing. Its order matters to the other program: it signals once the
    // other's word has arrived, then stays running until the other signals back, since quitting
    // sooner could cut off its own word on the way.
    void pairFromTheFileMenu()
    {
        GMMainWindow *window = documentWithWord(QStringLiteral("Haus"));
        QVERIFY(window);
        QWidget *pairing = openPairingFromTheFileMenu(window);
        QVERIFY(pairing);

        // The other computer is found; the user picks it and presses Pair.
        auto *found = pairing->findChild<QListWidget *>(QStringLiteral("nearbyPeers"));
        // Exactly one, not at least one: the click below takes row 0, which is surely the other
        // program only when nothing else is listed.
        QTRY_VERIFY_WITH_TIMEOUT(found->count() == 1, 30000);
        QTest::mouseClick(found->viewport(), Qt::LeftButton, {},
                          found->visualItemRect(found->item(0)).center());
        auto *pair = pairing->findChild<QPushButton *>(QStringLiteral("pairNearbyPeer"));
        // A click on a disabled button does nothing, so the button's reaction to the chosen row is
        // awaited.
        QTRY_VERIFY(pair->isEnabled());
        QTest::mouseClick(pair, Qt::LeftButton);
        QVERIFY(confirmTheCode(pairing, QStringLiteral("menu")));

        // "Baum" is the other program's word, so finding it here proves the way from there to
        // here.
        QTRY_VERIFY_WITH_TIMEOUT(libraryHasWord(QStringLiteral("Baum")), 40000);
        writeShared(QStringLiteral("menu.done"), "done");
        // The other computer removes this one when it has this one's word too.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sharedFile(QStringLiteral("preferences.done"))), 40000);
        pairing->close();
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(GMQuitByKey(window));
    }

    // The side that answers: it never presses Pair, but opens the pairing window and waits for the
    // code. It also ends the pairing, after both words have crossed.
    void pairFromThePreferences()
    {
        GMMainWindow *window = documentWithWord(QStringLiteral("Baum"));
        QVERIFY(window);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QMainWindow *preferences = nullptr;
        QTRY_VERIFY((preferences = qobject_cast<QMainWindow *>(
                         GMVisibleWindowNamed(QStringLiteral("preferencesWindow")))));
        auto *toolbar = preferences->findChild<QToolBar *>(QStringLiteral("LXPreferencesToolbarIdentifier"));
        QVERIFY(toolbar);
        // An action has no place on the screen; the click goes to the button the toolbar made for
        // it.
        for (QAction *item : toolbar->actions())
            if (item->text() == QStringLiteral("Synchronisation"))
                QTest::mouseClick(toolbar->widgetForAction(item), Qt::LeftButton);
        auto *backend = preferences->findChild<QComboBox *>(QStringLiteral("syncBackend"));
        // findChild also finds widgets on hidden panes, so it is visibility that tells that the
        // pane has changed.
        QTRY_VERIFY(backend && backend->isVisible());
        backend->setFocus();
        // The pop-up's keys: its first letter.
        QTest::keyClick(backend, Qt::Key_N);
        // The key selects an entry by its first letter, so this makes sure it did not land on
        // another entry beginning with N.
        QCOMPARE(backend->currentText(), QStringLiteral("Nearby computers"));
        // The hint about slow transfers, answered.
        QMessageBox *hint = nullptr;
        QTRY_VERIFY((hint = preferences->findChild<QMessageBox *>()) && hint->isVisible());
        QTest::keyClick(hint, Qt::Key_Return);
        auto *open = preferences->findChild<QPushButton *>(QStringLiteral("pairNearbyComputer"));
        QTRY_VERIFY(open->isVisible());
        QTest::mouseClick(open, Qt::LeftButton);
        QWidget *pairing = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((pairing = GMVisibleWindowNamed(QStringLiteral("nearbyPairingWindow"))),
                                 10000);
        // The other user presses Pair; the code shows here too.
        QVERIFY(confirmTheCode(pairing, QStringLiteral("preferences")));

        QTRY_VERIFY_WITH_TIMEOUT(libraryHasWord(QStringLiteral("Haus")), 40000);
        // Having "Haus" here says nothing about "Baum" over there. Removing the pairing before
        // this file exists could leave the other program waiting for the word until its time runs
        // out.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sharedFile(QStringLiteral("menu.done"))), 40000);
        // Removed: the computer is no longer paired.
        auto *paired = pairing->findChild<QListWidget *>(QStringLiteral("pairedPeers"));
        // Row 0 is there to click, as confirmTheCode succeeds only with one paired computer in the
        // list.
        QTest::mouseClick(paired->viewport(), Qt::LeftButton, {},
                          paired->visualItemRect(paired->item(0)).center());
        QTest::mouseClick(pairing->findChild<QPushButton *>(QStringLiteral("removePairedPeer")),
                          Qt::LeftButton);
        QTRY_COMPARE(paired->count(), 0);
        // Comes after the list is empty, so the other program is still running during the removal.
        writeShared(QStringLiteral("preferences.done"), "done");
        pairing->close();
        preferences->close();
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(GMQuitByKey(window));
    }
};

// QApplication keeps referring to the argc and argv it is given, so they are static and outlive
// this call. Only the program name is passed on; the closing null pointer follows the argv
// convention and is not counted.
int runNearbySyncJourney(char *argv[])
{
    static QByteArray programName = argv[0];
    static char *programArgv[] = {programName.data(), nullptr};
    static int programArgc = 1;
    return GMRunJourneyStep<NearbySyncJourney>(programArgc, programArgv, qgetenv(kNearbyStepVariable));
}

} // namespace

class TestNearbySyncJourney : public QObject
{
    Q_OBJECT

    // A session bus each, as on two computers: on one bus the second program would hand its
    // arguments to the first and end.
    std::unique_ptr<PrivateSessionBus> m_busA;
    std::unique_ptr<PrivateSessionBus> m_busB;

private slots:
    void initTestCase()
    {
        // The buses are started once for the class. The first serves both tests, one after the
        // other; the second is needed only where two programs run at once.
        m_busA = std::make_unique<PrivateSessionBus>();
        m_busB = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_busA->isRunning() && m_busB->isRunning(), "dbus-daemon did not start");
    }
    void cleanupTestCase()
    {
        // By now the tests have waited for their children or killed them, so no program loses its
        // bus while running.
        m_busA.reset();
        m_busB.reset();
    }

    void withoutAvahiThePairingWindowSaysSo()
    {
        // Declared before the process, hence destroyed after it: the folder is not deleted under a
        // running program.
        QTemporaryDir home;
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_busA->address());
        environment.insert(QString::fromLatin1(kNearbyStepVariable), QStringLiteral("pairingWithoutAvahi"));
        // No system bus, so no Avahi daemon, whatever this machine runs.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           QStringLiteral("unix:path=%1/no-system-bus").arg(home.path()));
        QProcess program;
        program.setProcessEnvironment(environment);
        // The executable starts itself; the step variable in the environment is what makes it a
        // child.
        program.setProgram(QCoreApplication::applicationFilePath());
        program.setWorkingDirectory(home.path());
        // Standard output and error come back as one stream, so a failing child's report can be
        // printed whole.
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start();
        const bool ended = program.waitForFinished(60000);
        // After the kill a second wait collects the process, so it is gone before its home is
        // deleted.
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        const bool ok = ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
        if (!ok)
            qInfo("%s", program.readAll().constData());
        QVERIFY(ok);
    }

    void twoProgramsPairAndSyncBothWays()
    {
        // Lives until the end of the test and, being declared first, is destroyed last, after the
        // processes that use it.
        LoopbackAvahi avahi;
        // Skipped and not failed, since a missing daemon says nothing about the program under
        // test.
        if (!avahi.isLocked() || !avahi.isReady())
            QSKIP("no Avahi daemon on loopback could be started here");
        QTemporaryDir shared;
        QTemporaryDir homeA;
        QTemporaryDir homeB;
        // QProcess can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QProcess>> programs;
        const QList<std::tuple<QString, QString, QString>> runs = {
            {homeA.path(), m_busA->address(), QStringLiteral("pairFromTheFileMenu")},
            {homeB.path(), m_busB->address(), QStringLiteral("pairFromThePreferences")}};
        // Both are started without a wait in between. Each one's step depends on the other, so
        // running them in turn would leave the first waiting in vain.
        for (const auto &[home, bus, step] : runs) {
            QProcessEnvironment environment = GMProgramEnvironment(home, bus);
            environment.insert(QString::fromLatin1(kNearbyStepVariable), step);
            environment.insert(QString::fromLatin1(kNearbySharedVariable), shared.path());
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            process->setProgram(QCoreApplication::applicationFilePath());
            process->setWorkingDirectory(home);
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->start();
            programs.push_back(std::move(process));
        }
        // One limit for both together. qWaitFor keeps the parent's event loop turning, which lets
        // the process states change.
        const bool ended = QTest::qWaitFor(
            [&] {
                return std::all_of(programs.begin(), programs.end(),
                                   [](const auto &p) { return p->state() == QProcess::NotRunning; });
            },
            120000);
        bool passed = ended;
        // Results are gathered and checked only after the loop, so the output of both programs is
        // printed even when the first has failed. A program still running here is killed, and
        // "ended" already makes the test fail.
        for (const auto &program : programs) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(5000);
            }
            const bool ok = program->exitStatus() == QProcess::NormalExit && program->exitCode() == 0;
            // With the variable set, the output of programs that passed is printed too.
            if (!ok || qEnvironmentVariableIsSet("GM_NEARBY_JOURNEY_VERBOSE"))
                qInfo("%s", program->readAll().constData());
            passed = passed && ok;
        }
        QVERIFY(passed);

        // Both showed the same code.
        QFile menuCode(shared.filePath(QStringLiteral("menu.code")));
        QFile preferencesCode(shared.filePath(QStringLiteral("preferences.code")));
        QVERIFY(menuCode.open(QIODevice::ReadOnly) && preferencesCode.open(QIODevice::ReadOnly));
        const QByteArray code = menuCode.readAll();
        // Without a check of the length, two empty files would pass as the same code.
        QCOMPARE(code.size(), 7);
        QCOMPARE(preferencesCode.readAll(), code);
        // Each library file holds both words.
        for (const QString &home : {homeA.path(), homeB.path()}) {
            // Opened only after both programs have ended, so what counts is what they saved and
            // not what they had in memory.
            HomeLibrary library(home);
            const auto words = GMWord::allObjectsInContext(library.managedObjectContext(), GMPredicate(),
                                                           QList<GMSortDescriptor>());
            QVERIFY(words);
            QStringList sources;
            for (GMWord *word : *words)
                sources << word->sourceWord();
            // The fetch asks for no order, so the words are sorted before the comparison.
            sources.sort();
            // The whole list is compared, which also catches duplicates. The first home began with
            // "Haus" and received "Baum", giving Baum, Haus; a word stored twice would make three
            // entries and fail.
            QCOMPARE(sources, (QStringList{"Baum", "Haus"}));
        }
    }
};

int main(int argc, char *argv[])
{
    // Decided before anything else, so a child gets neither the test's environment nor its
    // QApplication; a process can have only one.
    if (qEnvironmentVariableIsSet(kNearbyStepVariable))
        return runNearbySyncJourney(argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestNearbySyncJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestNearbySyncJourney.moc"
