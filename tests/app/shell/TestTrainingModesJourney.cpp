/*
 * Plays two roles from one executable, and main() picks between them by an environment variable.
 * Without it, the outer Qt test sets up a private bus and a temporary home, then launches the
 * second role with the variable set. With it, the process becomes the program, and the journey
 * slot works its windows through the helper functions above it. The two roles share no memory: the
 * outer test judges the journey by the result of the step and by the presets it then reads from
 * the library in that home. The steps of the journey build on each other's names and counts, so
 * their order matters.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "document/sidebar/GMPageOutlineView.h"
#include "model/GMData.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"
#include "training/windows/LernixResultPanel.h"
#include "training/windows/LernixTestPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocumentFragment>

// A user makes training modes in the real program: File ▸ New, the training tab, Training ▸
// New Training Mode ▸ Multiple Choice, an edit of it undone by its key, Duplicate, a rename and
// Remove, then a test started from the mode's row button, paused, resumed and finished. The
// journey runs this test's own executable again as the program, in a home of its own, and
// drives it through keys, menus and buttons only; the test around reads the library it kept.

namespace {

// Its presence selects the journey role in main(), and its value names the slot to run. It is set
// in the child's environment only.
const char *const kModesStepVariable = "GM_TRAINING_MODES_JOURNEY_STEP";

// Returns null until the window is visible under exactly this title, which suits the polling in
// the journey.
GMMainWindow *untitledDocumentWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == QStringLiteral("Untitled"))
            return window;
    }
    return nullptr;
}

// Skips hidden widgets, because a paused test panel still exists while it is out of sight. Qt
// promises no order for allWidgets(), so the result is definite only while a single widget of the
// type is shown.
template <typename Widget> Widget *visibleWidget()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *found = qobject_cast<Widget *>(widget);
        if (found && found->isVisible())
            return found;
    }
    return nullptr;
}

// Searches all windows of the application, so it finds a tab button in the document window as well
// as the confirming button of a question.
QAbstractButton *visibleButton(const QString &title)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        if (button && button->isVisible() && button->text() == title)
            return button;
    }
    return nullptr;
}

// The Training menu opened as a click on it opens it; the item whose title starts so, in it or
// in its submenu of that title.
QAction *trainingItem(QMainWindow *window, const QString &title, const QString &submenu = {})
{
    for (QAction *menu : window->menuBar()->actions()) {
        if (menu->text() != QStringLiteral("Training") || !menu->menu())
            continue;
        // popup() returns at once, where exec() would hold the journey until the menu closed.
        // Waiting for exposure lets the items be brought up to date before they are read.
        menu->menu()->popup(window->mapToGlobal(QPoint(0, 0)));
        if (!QTest::qWaitForWindowExposed(menu->menu()))
            return nullptr;
        QMenu *shown = menu->menu();
        if (!submenu.isEmpty()) {
            // Cleared first, so that a missing submenu ends in null and is not mistaken for the
            // Training menu itself.
            shown = nullptr;
            for (QAction *item : menu->menu()->actions())
                if (item->text() == submenu)
                    shown = item->menu();
            if (!shown)
                return nullptr;
            // The submenu is never put on screen, so its signal is sent by hand for whatever
            // updates the items on opening.
            emit shown->aboutToShow();
        }
        // A prefix is enough, and the first match wins. The menu stays open on return; closing it
        // is up to the caller.
        for (QAction *item : shown->actions())
            if (item->text().startsWith(title))
                return item;
    }
    return nullptr;
}

// Needed because QAction::trigger() does not close the menu the way a click on the item would.
void closeMenus()
{
    for (QWidget *menu : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu *>(menu))
            menu->close();
}

// Returns false for a missing or disabled item, and closes the menus in either case.
bool chooseTrainingItem(QMainWindow *window, const QString &title, const QString &submenu = {})
{
    QAction *item = trainingItem(window, title, submenu);
    if (!item || !item->isEnabled()) {
        closeMenus();
        return false;
    }
    // The Remove step depends on this returning while its question is still open; if the action
    // waited here for the answer, the journey would never reach the click on Delete.
    item->trigger();
    closeMenus();
    return true;
}

// Looks under the third top-level row of the outline, the same group that trainingModeCount()
// counts; if the groups are reordered, both must change. The index is good only until the model
// changes, so look the row up again after adding or removing a mode.
QModelIndex trainingModeRow(GMPageOutlineView *outline, const QString &name)
{
    QAbstractItemModel *model = outline->model();
    const QModelIndex group = model->index(2, 0);
    for (int row = 0; row < model->rowCount(group); ++row) {
        const QModelIndex index = model->index(row, 0, group);
        if (index.data(Qt::EditRole).toString() == name)
            return index;
    }
    return {};
}

int trainingModeCount(GMPageOutlineView *outline)
{
    return outline->model()->rowCount(outline->model()->index(2, 0));
}

// The label holds rich text; markup in front of the words would defeat the startsWith() check.
QString editorDescription(QLabel *label)
{
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

// Menus, questions and test panels can leave another window active, and keyboard focus inside the
// document window counts only once that window is active again.
void backToWindow(QWidget *window)
{
    window->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), window);
}

// The inner role. The outer test passes the name of the slot as a string, so renaming it means
// changing that string too.
class TrainingModesJourneyProgram : public QObject
{
    Q_OBJECT

private slots:
    void makeEditRemoveAndStartTrainingModes()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        // The window is looked up again on each poll, and it must also be active, since the keys
        // that follow go to it.
        QTRY_VERIFY_WITH_TIMEOUT(
            (window = untitledDocumentWindow()) && QApplication::activeWindow() == window, 10000);
        QTest::qWait(200);
        QAbstractButton *training = visibleButton(QStringLiteral("Training"));
        QVERIFY(training);
        QTest::mouseClick(training, Qt::LeftButton);
        auto *outline = window->findChild<GMPageOutlineView *>(QStringLiteral("pageOutlineView"));
        QVERIFY(outline);
        // Counted, not assumed, because the names below derive from it: with 3 modes at the start,
        // the new one is "Training Mode 4" and its duplicate "Training Mode 5".
        const int before = trainingModeCount(outline);
        QVERIFY(before >= 1);

        // Training ▸ New Training Mode ▸ Multiple Choice: shown at once in the editor.
        QVERIFY(chooseTrainingItem(window, QStringLiteral("Multiple Choice"),
                                   QStringLiteral("New Training Mode")));
        const QString made = QStringLiteral("Training Mode %1").arg(before + 1);
        auto *name = window->findChild<QLineEdit *>(QStringLiteral("presetNameField"));
        QVERIFY(name);
        QTRY_COMPARE(name->text(), made);
        QTRY_COMPARE(trainingModeCount(outline), before + 1);
        auto *description = window->findChild<QLabel *>(QStringLiteral("presetDescriptionLabel"));
        auto *choices = window->findChild<QSpinBox *>(QStringLiteral("choicesField"));
        QVERIFY(description && choices);
        QTRY_VERIFY(choices->isVisible() && choices->isEnabled());
        // Read before the edit, as the value that Undo has to bring back.
        const int defaultChoices = choices->value();

        // Six choices, typed; Tab leaves the field, then Edit ▸ Undo by its key.
        backToWindow(window);
        choices->setFocus();
        // Selects the old number so that the 6 replaces it instead of joining its digits.
        QTest::keyClick(choices, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(choices, QStringLiteral("6"));
        QTest::keyClick(choices, Qt::Key_Return);
        QTRY_VERIFY2(editorDescription(description).startsWith(QStringLiteral("6 choices. ")),
                     qPrintable(editorDescription(description)));
        QTest::keyClick(choices, Qt::Key_Tab);
        // While the field has focus, the undo key would act on the field's own text and not on the
        // document's edit.
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != choices);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(choices->value(), defaultChoices);

        // Training ▸ Duplicate Training Mode, renamed, then removed after the question.
        QVERIFY(chooseTrainingItem(window, QStringLiteral("Duplicate Training Mode")));
        QTRY_COMPARE(name->text(), QStringLiteral("Training Mode %1").arg(before + 2));
        backToWindow(window);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("Copy of choices"));
        QTest::keyClick(name, Qt::Key_Return);
        // The new name in the outline shows that the rename reached the model; the Remove item
        // below is found by that name.
        QTRY_VERIFY(trainingModeRow(outline, QStringLiteral("Copy of choices")).isValid());
        QVERIFY(chooseTrainingItem(window, QStringLiteral("Remove “Copy of choices”")));
        QAbstractButton *confirm = nullptr;
        QTRY_VERIFY((confirm = visibleButton(QStringLiteral("Delete"))));
        QTest::mouseClick(confirm, Qt::LeftButton);
        // One more than at the start: the copy is gone and the multiple-choice mode remains.
        QTRY_COMPARE(trainingModeCount(outline), before + 1);
        QVERIFY(!trainingModeRow(outline, QStringLiteral("Copy of choices")).isValid());
        backToWindow(window);

        // The row's start button: a multiple-choice test of the example word.
        const QModelIndex row = trainingModeRow(outline, made);
        QVERIFY(row.isValid());
        // The rectangle can still be empty just after the change to the list, so it is polled
        // before its centre is clicked.
        QTRY_VERIFY(!outline->startButtonRect(row).isEmpty());
        // Item views receive the mouse on their viewport, so the click goes there and not to the
        // outline widget.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->startButtonRect(row).center());
        LernixTestPanel *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = visibleWidget<LernixTestPanel>()), 10000);
        // The title shows that the clicked row's own mode was started, not a mode of another type.
        QCOMPARE(panel->windowTitle(), QStringLiteral("Multiple Choice Test"));
        QTest::qWait(300);
        QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
        // Pausing only hides the panel; the same pointer is used again after Resume Test.
        QTRY_VERIFY(!panel->isVisible());
        backToWindow(window);
        // While the test is held a copy only beeps.
        QVERIFY(chooseTrainingItem(window, QStringLiteral("Duplicate Training Mode")));
        // The item is enabled and can be triggered, so the refusal shows only in the count. The
        // fixed wait gives an unwanted copy time to appear; a polling comparison would pass at
        // once.
        QTest::qWait(200);
        QCOMPARE(trainingModeCount(outline), before + 1);
        QVERIFY(chooseTrainingItem(window, QStringLiteral("Resume Test")));
        QTRY_VERIFY(panel->isVisible());
        QTest::qWait(300);
        QTest::mouseClick(panel->finishButton(), Qt::LeftButton);
        // Asks for any visible panel and leaves the old pointer alone, since finishing may delete
        // the panel.
        QTRY_VERIFY(!visibleWidget<LernixTestPanel>());
        // Its result, and the end of the test.
        LernixResultPanel *result = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((result = visibleWidget<LernixResultPanel>()), 10000);
        // The panel may be deleted or merely hidden when the test ends. QPointer turns null on
        // deletion, so both count as closed.
        const QPointer<LernixResultPanel> lastResult(result);
        QTest::mouseClick(result->terminateButton(), Qt::LeftButton);
        QTRY_VERIFY(!lastResult || !lastResult->isVisible());
        backToWindow(window);
        // Only looks the item up, because choosing it would start another test.
        QAction *start = trainingItem(window, QStringLiteral("Start Test"));
        closeMenus();
        QVERIFY2(start && start->isEnabled(), "Training ▸ Start Test is not offered again");
        QVERIFY(GMQuitByKey(window));
    }
};

// Passes on the program name alone, so the program sees no command line arguments. The variables
// are static because a Qt application refers to argc and argv for as long as it lives.
int runTrainingModesJourney(int argc, char *argv[])
{
    static QByteArray programName = argv[0];
    static char *programArgv[] = {programName.data(), nullptr};
    static int programArgc = 1;
    Q_UNUSED(argc)
    return GMRunJourneyStep<TrainingModesJourneyProgram>(programArgc, programArgv,
                                                         qgetenv(kModesStepVariable));
}

} // namespace

// The outer role: it launches the journey and afterwards opens the library that was left behind.
class TestTrainingModesJourney : public QObject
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

    // The new multiple-choice mode is kept with its type's number of choices (the edit was
    // undone); the removed copy is gone.
    void trainingModesMadeFromTheMenusAreKept()
    {
        // Declared first, so the folder outlives the library opened from it further down.
        QTemporaryDir home;
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        // The value must match the slot's name letter for letter.
        environment.insert(QString::fromLatin1(kModesStepVariable),
                           QStringLiteral("makeEditRemoveAndStartTrainingModes"));
        QVERIFY(GMRunProgramStep(home.path(), environment));

        HomeLibrary library(home.path());
        const auto presets = GMPreset::allObjectsInContext(library.managedObjectContext());
        QVERIFY(presets);
        QStringList names;
        GMPreset *made = nullptr;
        for (GMPreset *preset : *presets) {
            names.append(preset->presetName());
            // With several matches the last one is kept; the journey should leave its
            // multiple-choice mode under this prefix, since the copy was renamed before it was
            // removed.
            if (preset->presetName().startsWith(QStringLiteral("Training Mode ")))
                made = preset;
        }
        // On failure the message lists the names that were found.
        QVERIFY2(made, qPrintable(names.join(QStringLiteral(", "))));
        QVERIFY(!names.contains(QStringLiteral("Copy of choices")));
        QCOMPARE(made->trainingType(), GMTrainingType::MultipleChoice);
        // Rules out just the typed number; the exact default was already compared inside the
        // journey.
        QVERIFY(made->testMCQNumber() != 6);
    }
};

int main(int argc, char *argv[])
{
    // Decided before a QApplication exists, since a process can have only one and the journey role
    // must not run inside the one made below.
    if (qEnvironmentVariableIsSet(kModesStepVariable))
        return runTrainingModesJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestTrainingModesJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestTrainingModesJourney.moc"
