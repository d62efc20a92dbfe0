/*
 * The same executable plays two parts, and main picks one by an environment variable. Without the
 * variable it is an ordinary Qt Test run, whose case prepares a temporary home and a private
 * session bus and hands both to a program step. With the variable set it drives the real windows
 * by key and mouse from one long slot. The two parts share only the home directory: the outer case
 * opens the library there once the step has returned and checks the stored counts.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"
#include "shell/GMApplication.h"
#include "training/windows/LernixMCQView.h"
#include "training/windows/LernixResultPanel.h"
#include "training/windows/LernixSlideView.h"
#include "training/windows/LernixTestPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>

// A user takes a multiple-choice test, a learning-card test and two slideshows in the real
// program: File ▸ New, the training tab's mode chooser by keys, Training ▸ Start Test by its
// key, Training ▸ Start Slideshow from the menu. The test around reads the library it kept.

namespace {

// Its presence switches main to the journey, and its value names the slot to run, so the text set
// in the outer test must match that slot's name exactly.
const char *const kVariantStepVariable = "GM_VARIANT_JOURNEY_STEP";

// Returns null while no such window is visible, which lets callers poll it until File ▸ New has
// taken effect.
GMMainWindow *newDocumentWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == QStringLiteral("Untitled"))
            return window;
    }
    return nullptr;
}

// Searches allWidgets rather than the top-level ones, so views nested inside a window are found
// too. The first visible match wins.
template <typename Widget> Widget *shownWidget()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *found = qobject_cast<Widget *>(widget);
        if (found && found->isVisible())
            return found;
    }
    return nullptr;
}

QAbstractButton *buttonTitled(QWidget *window, const QString &title)
{
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->text() == title)
            return button;
    return nullptr;
}

// The menu is really popped up before its actions are read, so anything updated on showing is
// current. popup() returns at once, unlike exec(), so the test keeps control. The menu stays open
// on return, and closing it is left to the caller.
QAction *menuBarItem(QMainWindow *window, const QString &menuTitle, const QString &itemTitle)
{
    for (QAction *menu : window->menuBar()->actions()) {
        if (menu->text() != menuTitle || !menu->menu())
            continue;
        menu->menu()->popup(window->mapToGlobal(QPoint(0, 0)));
        if (!QTest::qWaitForWindowExposed(menu->menu()))
            return nullptr;
        for (QAction *item : menu->menu()->actions())
            if (item->text() == itemTitle)
                return item;
    }
    return nullptr;
}

void closeMenus()
{
    for (QWidget *menu : QApplication::topLevelWidgets())
        if (qobject_cast<QMenu *>(menu))
            menu->close();
}

// The training tab's mode chooser, moved by the arrow keys to the mode of that title.
bool chooseTrainingMode(GMMainWindow *window, const QString &title)
{
    QAbstractButton *training = buttonTitled(window, QStringLiteral("Training"));
    if (!training)
        return false;
    // The chooser is used only once it is visible, since a hidden widget cannot take the focus
    // that the arrow keys need.
    QTest::mouseClick(training, Qt::LeftButton);
    auto *chooser = window->findChild<QComboBox *>(QStringLiteral("trainingTypePopUp"));
    if (!chooser || !QTest::qWaitFor([chooser] { return chooser->isVisible(); }))
        return false;
    chooser->setFocus();
    // findText gives -1 for an unknown title; the loop is then skipped and the final comparison
    // decides. From index 0 to a wanted index 2, Down is pressed twice. The loop ends only when
    // the index arrives, so each key press has to move it.
    const int wanted = chooser->findText(title);
    while (wanted >= 0 && chooser->currentIndex() != wanted)
        QTest::keyClick(chooser, chooser->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    return chooser->currentText() == title;
}

void finishResult()
{
    LernixResultPanel *result = nullptr;
    // The assignment sits inside the condition so that each poll searches afresh and the pointer
    // from the successful poll is kept.
    QTRY_VERIFY_WITH_TIMEOUT((result = shownWidget<LernixResultPanel>()), 10000);
    QTest::mouseClick(result->terminateButton(), Qt::LeftButton);
    QTRY_VERIFY(!result->isVisible());
}

class VariantJourneyProgram : public QObject
{
    Q_OBJECT

private slots:
    void takeChoiceCardAndSlideshow()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        // Being visible is not enough: the shortcuts that follow need the new window to be the
        // active one as well.
        QTRY_VERIFY_WITH_TIMEOUT((window = newDocumentWindow()) && QApplication::activeWindow() == window,
                                 10000);
        QTest::qWait(200);

        // Multiple choice: the example word's answer picked by its digit, confirmed by Return.
        QVERIFY(chooseTrainingMode(window, QStringLiteral("Multiple Choice")));
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        LernixTestPanel *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = shownWidget<LernixTestPanel>()), 10000);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Multiple Choice Test"));
        LernixMCQView *grid = panel->findChild<LernixMCQView *>();
        QVERIFY(grid && grid->isVisible());
        // With a single answer in the grid, digit 1 can only mean index 0: the keys count from
        // one, selectedIndex from zero.
        QCOMPARE(grid->answers(), QStringList{"Example Target"});
        QTRY_VERIFY(grid->hasFocus());
        QTest::qWait(300);
        QTest::keyClick(grid, Qt::Key_1);
        QCOMPARE(grid->selectedIndex(), 0);
        QTest::keyClick(grid, Qt::Key_Return);
        finishResult();

        // Learning cards: turned over by the verify button, then "I Knew It".
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(chooseTrainingMode(window, QStringLiteral("Learn Cards")));
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        // The title is part of the polled condition because the panel type is the same as in the
        // first test, and a panel of that test must not be mistaken for this one.
        QTRY_VERIFY_WITH_TIMEOUT((panel = shownWidget<LernixTestPanel>()) &&
                                     panel->windowTitle() == QStringLiteral("Learning Card Test"),
                                 10000);
        QTest::qWait(300);
        QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
        // The label is read straight after the click without polling, so the answer must be set
        // while the click is handled.
        auto *answer = panel->findChild<QLabel *>(QStringLiteral("cardAnswerView"));
        QVERIFY(answer);
        QCOMPARE(answer->text(), QStringLiteral("Example Target"));
        auto *knew = panel->findChild<QPushButton *>(QStringLiteral("didKnowItButton"));
        QVERIFY(knew && knew->isVisible());
        QTest::qWait(300);
        QTest::mouseClick(knew, Qt::LeftButton);
        finishResult();

        // Training ▸ Start Slideshow: the word, its answer on a key, Escape.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QAction *slideshow =
            menuBarItem(window, QStringLiteral("Training"), QStringLiteral("Start Slideshow"));
        QVERIFY2(slideshow && slideshow->isEnabled(), "Training ▸ Start Slideshow is not offered");
        slideshow->trigger();
        // Triggering the action from code does not close the menu opened by menuBarItem, and an
        // open popup would take the keys meant for the slide.
        closeMenus();
        LernixSlideView *slide = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((slide = shownWidget<LernixSlideView>()), 10000);
        QCOMPARE(slide->shownTexts().first(), QStringLiteral("Example Source"));
        QTest::keyClick(slide, Qt::Key_Return);
        // value(1) yields an empty string when there is no second text, so a missing answer fails
        // the comparison instead of reading past the list.
        QCOMPARE(slide->shownTexts().value(1), QStringLiteral("Example Target"));
        QTest::keyClick(slide, Qt::Key_Escape);
        // Searches again instead of asking the old pointer, which would dangle if the view is
        // deleted on closing.
        QTRY_VERIFY(!shownWidget<LernixSlideView>());

        // A slideshow mode started like a test.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(chooseTrainingMode(window, QStringLiteral("Slideshow")));
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT((slide = shownWidget<LernixSlideView>()), 10000);
        QTest::mouseClick(slide, Qt::LeftButton);
        QTest::keyClick(slide, Qt::Key_Escape);
        QTRY_VERIFY(!shownWidget<LernixSlideView>());

        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(GMQuitByKey(window));
    }
};

int runVariantJourney(int argc, char *argv[])
{
    // QApplication keeps references to argc and argv, so these are static and outlive the call.
    // Only the program name is passed on, which keeps test options away from the program.
    static QByteArray programName = argv[0];
    static char *programArgv[] = {programName.data(), nullptr};
    static int programArgc = 1;
    Q_UNUSED(argc)
    return GMRunJourneyStep<VariantJourneyProgram>(programArgc, programArgv, qgetenv(kVariantStepVariable));
}

} // namespace

class TestChoiceCardAndSlideshowJourney : public QObject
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

    // Both tests were kept: two history entries, the word answered right twice.
    void choiceAndCardTestsAreKept()
    {
        // Declared before the library, so the directory is removed only after the library has been
        // destroyed.
        QTemporaryDir home;
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        environment.insert(QString::fromLatin1(kVariantStepVariable),
                           QStringLiteral("takeChoiceCardAndSlideshow"));
        QVERIFY(GMRunProgramStep(home.path(), environment));

        HomeLibrary library(home.path());
        const auto histories = GMHistory::allObjectsInContext(library.managedObjectContext());
        QVERIFY(histories);
        // One entry each for the choice and card tests; the two slideshows are expected to add
        // none.
        QCOMPARE(histories->size(), 2);
        const auto words = GMWord::allObjectsInContext(library.managedObjectContext());
        QVERIFY(words && words->size() == 1);
        QCOMPARE(words->first()->right(), qint64(2));
        QCOMPARE(words->first()->wrong(), qint64(0));
    }
};

int main(int argc, char *argv[])
{
    // Decided before any QApplication exists, because a process may hold only one.
    if (qEnvironmentVariableIsSet(kVariantStepVariable))
        return runVariantJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestChoiceCardAndSlideshowJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestChoiceCardAndSlideshowJourney.moc"
