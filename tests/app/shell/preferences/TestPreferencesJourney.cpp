/*
 * Plays two roles, chosen in main() by an environment variable. Without it, TestPreferencesJourney
 * runs as an ordinary test: it prepares a home folder, starts a child through runStep() and then
 * examines the files the child left. With it, the process is that child and runs the one slot of
 * PreferencesJourney that the variable names, driving the program with clicks and keys. Step and
 * argument travel through the environment and the result comes back as success or failure, so the
 * two sides share nothing else but the home folder.
 */
#include "GMTestMain.h"
#include "app/shell/JourneyStep.h"
#include "app/shell/JourneyWindows.h"
#include "app/shell/ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDataStream>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// The preferences as a user reaches them in the program that main() makes, in a home of the
// journey's own: the application menu's item and its key, each pane by its toolbar item, the
// synchronisation pane against a folder, and the settings file that the program writes as text
// and reads again after a hand edit. Each journey runs this executable again as the program.

namespace {

// Holds the name of the slot to run; that it is set at all is what makes main() act as the child.
const char *const kPreferencesStepVariable = "GM_PREFERENCES_JOURNEY_STEP";
// Its meaning depends on the step: the folder to synchronise with, the words "every pane", or a
// caption and a number separated by a comma.
const char *const kPreferencesArgumentVariable = "GM_PREFERENCES_JOURNEY_ARGUMENT";

class PreferencesJourney : public QObject
{
    Q_OBJECT

    // A new document's window, in front.
    // The application menu's Preferences… item, clicked.
    QMainWindow *preferencesFromTheMenu(QMainWindow *window)
    {
        // The window has to be active before its menu is opened. A step that fails gives a null
        // pointer, which the callers check with QVERIFY.
        window->activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000))
            return nullptr;
        QMenu *menu = GMOpenMenu(window, QStringLiteral("Glossmere"));
        if (!menu)
            return nullptr;
        QAction *item = GMMenuItem(menu, QStringLiteral("Preferences…"));
        if (!item || !item->isEnabled())
            return nullptr;
        // An entry of a menu is not a widget, so the click goes to the menu itself at the middle
        // of the entry's rectangle.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        QMainWindow *preferences = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The assignment is the condition: the wait ends as soon as the lookup gives a
                // window. After five seconds without one the result is null.
                return (preferences = GMVisibleWindowNamed<QMainWindow>(QStringLiteral("preferencesWindow")));
            },
            5000);
        return preferences;
    }

    // Clicks the toolbar item with this text and returns the pane that is then visible. With an
    // unknown label nothing is clicked and the pane shown before is returned, which is why
    // everyPaneFromTheMenus() compares the object name as well.
    static QWidget *selectPane(QMainWindow *preferences, const QString &label)
    {
        auto *toolbar = preferences->findChild<QToolBar *>(QStringLiteral("LXPreferencesToolbarIdentifier"));
        if (!toolbar)
            return nullptr;
        for (QAction *item : toolbar->actions())
            if (item->text() == label) {
                QTest::mouseClick(toolbar->widgetForAction(item), Qt::LeftButton);
                break;
            }
        // The panes are the direct children of the central widget; a deeper search would return
        // visible controls too.
        for (QWidget *pane :
             preferences->centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (pane->isVisible())
                return pane;
        return nullptr;
    }

    // A failed check here returns from this function and not from the caller; QtTest has recorded
    // the failure by then.
    static void closeWithEscape(QMainWindow *preferences)
    {
        preferences->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), preferences);
        QTest::keyClick(preferences, Qt::Key_Escape);
        QTRY_VERIFY(!preferences->isVisible());
    }

    void quit(QWidget *window)
    {
        // Listens before the key is sent, because the signal may be emitted while the key is still
        // being handled.
        QSignalSpy quitting(GMApplication::instance(), &GMApplication::terminationConfirmed);
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        // wait() sees signals that arrive during the wait, so one that came earlier lets it run
        // out; the count covers that case.
        QVERIFY(quitting.wait(15000) || quitting.size() == 1);
    }

private slots:
    // Every pane by its toolbar item; a training setting changed; the sync pane switched on
    // through a folder, showing the state the File menu shows; Check Now disabled without a feed.
    void everyPaneFromTheMenus()
    {
        const QString folder = qEnvironmentVariable(kPreferencesArgumentVariable);
        GMMainWindow *window = GMNewDocumentWindowByKey();
        QVERIFY(window);
        QMainWindow *preferences = preferencesFromTheMenu(window);
        QVERIFY(preferences);
        QCOMPARE(preferences->windowTitle(), QStringLiteral("Preferences - Untitled"));
        // Labels with the object names of their panes. The pairs prove that an item opens its own
        // pane and not merely some pane.
        const QList<std::pair<QString, QString>> panes = {
            {"General", "generalPreferences"},   {"Synchronisation", "syncPreferences"},
            {"Training", "trainingPreferences"}, {"Fonts", "fontPreferences"},
            {"Labels", "labelPreferences"},      {"Languages", "languagePreferences"},
            {"Updates", "updatesPreferences"}};
        for (const auto &[label, name] : panes) {
            QWidget *pane = selectPane(preferences, label);
            QVERIFY2(pane && pane->objectName() == name, qPrintable(label));
        }
        auto *check = preferences->findChild<QPushButton *>(QStringLiteral("checkForUpdates"));
        QVERIFY(check && !check->isEnabled());

        QWidget *training = selectPane(preferences, QStringLiteral("Training"));
        auto *repetitions = training->findChild<QSpinBox *>(QStringLiteral("learnedConsecutiveRepetitions"));
        // The value in a fresh home, before anything has been stored.
        QCOMPARE(repetitions->value(), 2);
        repetitions->setFocus();
        // Selects the old number first; typed beside the 2, the 5 would give a number of two
        // digits. The parent process later looks for this 5 in the settings file.
        QTest::keyClick(repetitions, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(repetitions, QStringLiteral("5"));
        QCOMPARE(repetitions->value(), 5);

        QWidget *sync = selectPane(preferences, QStringLiteral("Synchronisation"));
        auto *status = sync->findChild<QLabel *>(QStringLiteral("syncStatus"));
        QCOMPARE(status->text(), QStringLiteral("Synchronisation is off"));
        auto *backend = sync->findChild<QComboBox *>(QStringLiteral("syncBackend"));
        backend->setFocus();
        // The pop-up's keys: down to "A folder", which asks for the folder.
        QTest::keyClick(backend, Qt::Key_Down);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = preferences->findChild<QFileDialog *>()) && dialog->isVisible());
        // This is the object name of the name field in Qt's own file dialog, so the dialog must
        // not be the platform's native one.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setFocus();
        // Only the last part of the path is typed, so the dialog has to start in the folder's
        // parent. The parent process checks the full path in the settings.
        QTest::keyClicks(name, QFileInfo(folder).fileName());
        QTest::keyClick(name, Qt::Key_Return);
        // The dialog has to be gone before the message box is looked for and answered.
        QTRY_VERIFY(!preferences->findChild<QFileDialog *>());
        // The hint about slow transfers, answered.
        QMessageBox *hint = nullptr;
        QTRY_VERIFY((hint = preferences->findChild<QMessageBox *>()) && hint->isVisible());
        QTest::keyClick(hint, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Up to date"), 30000);
        // QDir::count() includes "." and "..", so more than 2 means that at least one device has
        // written an entry.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder + QStringLiteral("/SyncedData/devices")).count() > 2, 30000);
        auto *now = sync->findChild<QPushButton *>(QStringLiteral("syncNow"));
        QVERIFY(now->isEnabled());
        QTest::mouseClick(now, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Up to date"), 30000);
        closeWithEscape(preferences);

        // The File menu shows the same state, and the key opens the same window again.
        QMenu *file = GMOpenMenu(window, QStringLiteral("File"));
        QVERIFY(file);
        QAction *syncItem = GMMenuItem(file, QStringLiteral("Synchronisation"));
        // Makes the entry current without opening it; the Right key then opens its submenu as it
        // would for a user.
        file->setActiveAction(syncItem);
        QTest::keyClick(file, Qt::Key_Right);
        QVERIFY(QTest::qWaitForWindowExposed(syncItem->menu()));
        QCOMPARE(syncItem->menu()->actions().value(0)->text(), QStringLiteral("Up to date"));
        QVERIFY(GMMenuItem(syncItem->menu(), QStringLiteral("Synchronise Library"))->isChecked());
        // Closed from the inside out, so that no pop-up holds the keyboard when the window is
        // activated again.
        syncItem->menu()->close();
        file->close();
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        // The pointer from the first opening is still used: Escape has hidden the window, and the
        // key must bring back the same object.
        QTRY_VERIFY(preferences->isVisible());
        closeWithEscape(preferences);
        quit(window);
    }

    // Not a check: each pane of the real program's window, for the documentation.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        // Chooses between one sheet of seven panes and a picture of the Synchronisation pane
        // alone.
        const bool everyPane =
            qEnvironmentVariable(kPreferencesArgumentVariable) == QLatin1String("every pane");
        GMMainWindow *window = GMNewDocumentWindowByKey();
        QVERIFY(window);
        QMainWindow *preferences = preferencesFromTheMenu(window);
        QVERIFY(preferences);
        QList<QImage> shots;
        const QStringList labels = everyPane ? QStringList{"General", "Synchronisation", "Training", "Fonts",
                                                           "Labels",  "Languages",       "Updates"}
                                             : QStringList{"Synchronisation"};
        for (const QString &label : labels) {
            QVERIFY(selectPane(preferences, label));
            // The pointer away from the toolbar, which would show the item under it raised.
            QCursor::setPos(preferences->geometry().bottomRight() + QPoint(400, 400));
            // The buttons are also told directly that the pointer has left, in case moving the
            // cursor brings them no such event.
            for (QToolButton *button : preferences->findChildren<QToolButton *>()) {
                QEvent leave(QEvent::Leave);
                QApplication::sendEvent(button, &leave);
            }
            // Lets the event loop repaint the buttons before the window is grabbed.
            QTest::qWait(50);
            shots << preferences->grab().toImage();
        }
        // For a single pane this is already the finished picture; the block below replaces it when
        // there are several.
        QImage sheet = shots.first();
        if (everyPane) {
            // Two columns of panes on a neutral ground, each at its own size.
            const int gap = 16;
            int columnWidth[2] = {0, 0};
            // A column starts with the gap above its first pane, and each pane adds its own height
            // and the gap below it. Two panes of 300 and 200 make 16 + 300 + 16 + 200 + 16 = 548.
            int height[2] = {gap, gap};
            // Panes alternate between the columns, so the seven give four on the left and three on
            // the right. This first pass only measures, since the image needs its size before
            // anything is drawn.
            for (int i = 0; i < shots.size(); ++i) {
                columnWidth[i % 2] = std::max(columnWidth[i % 2], shots.at(i).width());
                height[i % 2] += shots.at(i).height() + gap;
            }
            // Three gaps across: left, between and right. Columns of 600 and 500 give a width of
            // 1148, and the taller column sets the height.
            sheet = QImage(columnWidth[0] + columnWidth[1] + 3 * gap, std::max(height[0], height[1]),
                           QImage::Format_ARGB32);
            sheet.fill(QColor(0xd0, 0xd0, 0xd0));
            // Lives to the end of this block, so it has finished with the image before the image
            // is saved.
            QPainter painter(&sheet);
            int y[2] = {gap, gap};
            for (int i = 0; i < shots.size(); ++i) {
                const int column = i % 2;
                // The left column starts at 16, the right one at 16 + the left width + 16; y moves
                // down by the same steps that were measured above.
                painter.drawImage(gap + column * (columnWidth[0] + gap), y[column], shots.at(i));
                y[column] += shots.at(i).height() + gap;
            }
        }
        // The "@2x" name is Qt's convention for pictures of double density; the parent runs that
        // step with a scale factor of 2.
        QVERIFY(sheet.save(QDir(folder).filePath(everyPane ? QStringLiteral("preferences.png")
                                                           : QStringLiteral("preferences@2x.png"))));
        closeWithEscape(preferences);
        quit(window);
    }

    // A value changed in the settings file by hand is what the next start shows.
    void aHandEditIsSeenAtTheNextStart()
    {
        // The window the program starts with, the library's document or its plain window; the
        // key, pressed again while the launch is still settling.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow(), 10000);
        QWidget *window = QApplication::activeWindow();
        QMainWindow *preferences = nullptr;
        // Up to ten presses with a second's wait after each, ending with the first that brings the
        // window up.
        for (int tries = 0; tries < 10 && !preferences; ++tries) {
            // A key goes to the focused widget if there is one, as a real key press would, and
            // otherwise to the active window.
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : QApplication::activeWindow(), Qt::Key_Comma, Qt::ControlModifier);
            (void)QTest::qWaitFor(
                [&] {
                    return (preferences =
                                GMVisibleWindowNamed<QMainWindow>(QStringLiteral("preferencesWindow")));
                },
                1000);
        }
        QVERIFY(preferences);
        QWidget *training = selectPane(preferences, QStringLiteral("Training"));
        // For "Your answer,2" the caption is "Your answer" and the interval is 2. The caption
        // itself must not contain a comma.
        const QStringList expected =
            qEnvironmentVariable(kPreferencesArgumentVariable).split(QLatin1Char(','));
        QCOMPARE(training->findChild<QLineEdit *>(QStringLiteral("translationCaption"))->text(),
                 expected.value(0));
        QCOMPARE(training->findChild<QSpinBox *>(QStringLiteral("learnedDistractInterval"))->value(),
                 expected.value(1).toInt());
        // The program's quit key works in the preferences too.
        Q_UNUSED(window)
        quit(preferences);
    }
};

// Runs the slot named by the step variable in an object of PreferencesJourney; its result becomes
// the exit code of the child.
int runPreferencesJourney(int argc, char *argv[])
{
    const QByteArray step = qgetenv(kPreferencesStepVariable);
    return GMRunJourneyStep<PreferencesJourney>(argc, argv, step);
}

// A file that cannot be opened gives an empty string, so the caller's check of the contents fails
// instead of needing a test of its own.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestPreferencesJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

    // Starts one run of the program in the given home and returns whether it succeeded. Runs given
    // the same home find the files of the earlier one; runs given different homes start fresh.
    bool runStep(const QString &home, const char *step, const QString &argument = {})
    {
        QProcessEnvironment environment = GMProgramEnvironment(home, m_bus->address());
        environment.insert(QString::fromLatin1(kPreferencesStepVariable), QString::fromLatin1(step));
        environment.insert(QString::fromLatin1(kPreferencesArgumentVariable), argument);
        return GMRunProgramStep(home, environment);
    }

private slots:
    void initTestCase()
    {
        // One private session bus serves all steps, so the program talks to this one and not to
        // the bus of the desktop the tests run on.
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }
    void cleanupTestCase() { m_bus.reset(); }

    void preferencesReachedThroughTheMenusAndKept()
    {
        QTemporaryDir home;
        // The space in the name is useful: the path has to appear unescaped in the settings file
        // checked below.
        const QString folder = home.filePath(QStringLiteral("Shared Vocabulary"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(runStep(home.path(), "everyPaneFromTheMenus", folder));
        // The program wrote its settings as lines of text.
        const QString settings = home.filePath(QStringLiteral(".config/Glossmere/Glossmere.conf"));
        const QString text = readText(settings);
        QVERIFY2(text.startsWith(QStringLiteral("[General]\n")), qPrintable(text));
        // Whole lines are compared, so "=5" would not be satisfied by "=50". Spaces in a key are
        // written as %20, while those in a value, as in the folder's path, stay as they are.
        for (const QString &line :
             {QStringLiteral("learnedConsecutiveRepetitions=5"), QStringLiteral("Upgraded%20to%20v4.0=true"),
              QStringLiteral("SyncBackendType=1"), QStringLiteral("SyncFolderPath=") + folder})
            QVERIFY2(text.split(QLatin1Char('\n')).contains(line),
                     qPrintable(line + QLatin1Char('\n') + text));
        // Changed by hand, seen at the next start.
        QFile file(settings);
        // The first run has ended by now, so the file can be replaced without the program writing
        // over it.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QString edited = text;
        // The new line goes directly under the section header, which puts the key into the General
        // section.
        edited.replace(QStringLiteral("[General]\n"),
                       QStringLiteral("[General]\ntranslationCaption=Your answer\n"));
        file.write(edited.toUtf8());
        file.close();
        // The same home is used again. The caption comes from the edit; the 2 belongs to a setting
        // that neither the first run nor the edit has changed.
        QVERIFY(runStep(home.path(), "aHandEditIsSeenAtTheNextStart", QStringLiteral("Your answer,2")));
        // The edit also has to survive the program's own writing of the file during the second
        // run.
        QVERIFY(readText(settings).contains(QStringLiteral("translationCaption=Your answer\n")));
    }

    void screenshotsForTheDocumentation()
    {
        if (qEnvironmentVariableIsEmpty("GM_SCREENSHOT_DIR"))
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        QTemporaryDir home;
        QVERIFY(runStep(home.path(), "screenshots", QStringLiteral("every pane")));
        // A home of its own, so the second run does not start with what the first one stored.
        QTemporaryDir twice;
        qputenv("QT_SCALE_FACTOR", "2");
        // The result is kept and checked after the variable is removed: a failing QVERIFY returns
        // at once and would leave the scale factor set for later tests.
        const bool done = runStep(twice.path(), "screenshots", QStringLiteral("one pane"));
        qunsetenv("QT_SCALE_FACTOR");
        QVERIFY(done);
    }

    // A user of an earlier version: the binary file's values are the program's at the first
    // start, written into the text file, and the old file is kept aside.
    void theOlderBinaryFileIsMovedOver()
    {
        QTemporaryDir home;
        const QString legacy =
            home.filePath(QStringLiteral(".config/Glossmere/Glossmere/Glossmere.defaults"));
        QVERIFY(QDir().mkpath(QFileInfo(legacy).path()));
        {
            // The inner block closes the file and so flushes it before the program is started.
            QFile file(legacy);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QDataStream stream(&file);
            // Fixes the layout of the stream, which otherwise would follow the Qt version the test
            // is built with.
            stream.setVersion(QDataStream::Qt_6_4);
            // First the marker, then the map of keys to values. Whole numbers are written as
            // qint64, since a variant stores its type along with the value.
            stream << QByteArray("GMUserDefaults1")
                   << QMap<QString, QVariant>{
                          {QStringLiteral("learnedDistractInterval"), qint64(9)},
                          {QStringLiteral("learnedConsecutiveRepetitions"), qint64(4)},
                          {QStringLiteral("translationCaption"), QStringLiteral("Antwort")}};
        }
        // The step for hand edits serves here as well, because it merely compares the shown
        // caption and interval with its argument: "Antwort" and 9, both from the binary file.
        QVERIFY(runStep(home.path(), "aHandEditIsSeenAtTheNextStart", QStringLiteral("Antwort,9")));
        // The old file must have been renamed, not copied: it is gone under its name and present
        // with ".moved" added.
        QVERIFY(!QFileInfo::exists(legacy));
        QVERIFY(QFileInfo::exists(legacy + QStringLiteral(".moved")));
        const QString text = readText(home.filePath(QStringLiteral(".config/Glossmere/Glossmere.conf")));
        QVERIFY2(text.contains(QStringLiteral("learnedDistractInterval=9\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("translationCaption=Antwort\n")), qPrintable(text));
    }
};

int main(int argc, char *argv[])
{
    // Decided before a QApplication exists, because a process may have just one and the child's
    // belongs to the program it runs as.
    if (qEnvironmentVariableIsSet(kPreferencesStepVariable))
        return runPreferencesJourney(argc, argv);
    // Comes before the application object, so that whatever it prepares is in place when Qt starts
    // up.
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestPreferencesJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestPreferencesJourney.moc"
