#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "document/LernixHistoryView.h"
#include "kit/fields/LernixTextField.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"
#include "store/GMManagedObjectContext.h"
#include "training/windows/LernixResultPanel.h"
#include "training/windows/LernixResultView.h"
#include "training/windows/LernixSlideView.h"
#include "training/windows/LernixTestPanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>

// A user takes tests in the real program: File ▸ New, Training ▸ Start Test by its key, the
// result panel with its repeat of the wrong words, a pause and its resume, and the analysis
// tab's chart. The journey runs this test's own executable again as the program, in a home of
// its own, and drives it through keys, menus and buttons only; the test around reads the
// library it kept.

namespace {

const char *const kTrainingStepVariable = "GM_TRAINING_JOURNEY_STEP";

GMMainWindow *untitledWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == QStringLiteral("Untitled"))
            return window;
    }
    return nullptr;
}

template <typename Widget> Widget *visibleWindowOf()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *found = qobject_cast<Widget *>(widget);
        if (found && found->isVisible())
            return found;
    }
    return nullptr;
}

QString shownQuestion(LernixTestPanel *panel)
{
    return panel->questionView()->toPlainText().trimmed();
}

// The menu bar's menu with that title, opened as a click on it opens it; the item's title.
QAction *menuItem(QMainWindow *window, const QString &menuTitle, const QString &itemTitle)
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

class TrainingJourneyProgram : public QObject
{
    Q_OBJECT

private slots:
    void takeTestsAndReadTheirHistory()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = untitledWindow()) && QApplication::activeWindow() == window,
                                 10000);
        QTest::qWait(200);

        // Training ▸ Start Test, by its key: the one example word is asked.
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        LernixTestPanel *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = visibleWindowOf<LernixTestPanel>()), 10000);
        QCOMPARE(shownQuestion(panel), QStringLiteral("Example Source"));
        // Given up and rejected with the no key: wrong.
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QTest::qWait(300);
        QTest::keyClick(panel->answerField(), Qt::Key_N);

        LernixResultPanel *result = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((result = visibleWindowOf<LernixResultPanel>()), 10000);
        QCOMPARE(result->resultView()->results().value(1).title, QStringLiteral("Wrong"));
        QCOMPARE(result->resultView()->results().value(1).value, 1u);
        // Marked with the flag, then asked again.
        QTest::mouseClick(result->markWrongWordsBox(), Qt::LeftButton);
        QCOMPARE(result->labelPopUp()->currentText(), QStringLiteral("Flag"));
        QTest::mouseClick(result->retryButton(), Qt::LeftButton);
        // The wrong word as a slide first (the preference is on unless the user turned it off),
        // left by Escape.
        LernixSlideView *slide = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((slide = visibleWindowOf<LernixSlideView>()), 10000);
        QCOMPARE(slide->shownTexts().first(), QStringLiteral("Example Source"));
        QTest::keyClick(slide, Qt::Key_Escape);
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(shownQuestion(panel), QStringLiteral("Example Source"));
        // Typed right, as a user types: not within the tester's rebound guard of the last press.
        QTest::qWait(300);
        QTest::keyClicks(panel->answerField(), QStringLiteral("Example Target"));
        QTest::keyClick(panel->answerField(), Qt::Key_Return);
        QTRY_VERIFY(result->isVisible());
        // Nothing left to repeat: Return finishes.
        QVERIFY(result->retryButton()->isHidden());
        QTest::keyClick(result, Qt::Key_Return);
        QTRY_VERIFY(!result->isVisible());

        // A second test, paused: Training ▸ Resume Test goes on with it.
        // The user clicks on the document window again.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        // A new test, with a panel of its own.
        QTRY_VERIFY_WITH_TIMEOUT((panel = visibleWindowOf<LernixTestPanel>()), 10000);
        QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
        QTRY_VERIFY(!panel->isVisible());
        // The user clicks on the document window again.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QAction *resume = menuItem(window, QStringLiteral("Training"), QStringLiteral("Resume Test"));
        QVERIFY2(resume && resume->isEnabled(), "Training ▸ Resume Test is not offered");
        resume->trigger();
        for (QWidget *menu : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu *>(menu))
                menu->close();
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(shownQuestion(panel), QStringLiteral("Example Source"));
        // Given up and taken as right with the yes key.
        QTest::qWait(300);
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QTest::qWait(300);
        QTest::keyClick(panel->answerField(), Qt::Key_Y);
        QTRY_VERIFY_WITH_TIMEOUT((result = visibleWindowOf<LernixResultPanel>()), 10000);
        const QPointer<LernixResultPanel> lastResult(result);
        QTest::mouseClick(result->terminateButton(), Qt::LeftButton);
        QTRY_VERIFY(!lastResult || !lastResult->isVisible());

        // The analysis tab: two tests, the newest leftmost; the pop-up shows them by day.
        // The user clicks on the document window again.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QAbstractButton *analysis = nullptr;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Analysis"))
                analysis = button;
        QVERIFY(analysis);
        QTest::mouseClick(analysis, Qt::LeftButton);
        auto *chart = window->findChild<LernixHistoryView *>(QStringLiteral("historyView"));
        QVERIFY(chart);
        QTRY_VERIFY(chart->isVisible());
        auto *chooser = window->findChild<QComboBox *>(QStringLiteral("historyTypeControl"));
        QVERIFY(chooser && chooser->isVisible());
        QCOMPARE(chooser->currentText(), QStringLiteral("Last Days"));
        QCOMPARE(chart->bins().last()->total(), qint64(2));
        chooser->setFocus();
        QTest::keyClick(chooser, Qt::Key_Up);
        QTRY_COMPARE(chart->display(), qint64(0));
        QCOMPARE(chart->bins().last()->total(), qint64(1));
        QCOMPARE(chart->bins().at(chart->bins().size() - 2)->total(), qint64(1));
        QCOMPARE(chart->dateLabel(chart->numberOfBins() - 1).left(5), QStringLiteral("Today"));

        // The training tab edits the selected training mode; Undo takes the change back.
        QAbstractButton *training = nullptr;
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Training"))
                training = button;
        QVERIFY(training);
        QTest::mouseClick(training, Qt::LeftButton);
        auto *retries = window->findChild<QSpinBox *>(QStringLiteral("retriesField"));
        QVERIFY(retries);
        QTRY_VERIFY(retries->isVisible());
        const int before = retries->value();
        auto *description = window->findChild<QLabel *>(QStringLiteral("presetDescriptionLabel"));
        QVERIFY(description && !description->text().isEmpty());
        retries->setFocus();
        QTest::keyClick(retries, Qt::Key_Up);
        QCOMPARE(retries->value(), before + 1);
        QVERIFY2(description->text().contains(QStringLiteral("%1 attempts. ").arg(before + 1)),
                 qPrintable(description->text()));
        // Tab leaves the field (in a field its own text would be undone); then Edit ▸ Undo by its key.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : retries, Qt::Key_Tab);
        QTRY_VERIFY(QApplication::focusWidget() && !qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(retries->value(), before);
        // The undo took back the edit alone, not the tests taken before it.
        chart->reloadData();
        QCOMPARE(chart->bins().last()->total(), qint64(1));
        QCOMPARE(chart->bins().at(chart->bins().size() - 2)->total(), qint64(1));

        QVERIFY(GMQuitByKey(window));
    }
};

int runTrainingJourney(int argc, char *argv[])
{
    static QByteArray programName = argv[0];
    static char *programArgv[] = {programName.data(), nullptr};
    static int programArgc = 1;
    Q_UNUSED(argc)
    return GMRunJourneyStep<TrainingJourneyProgram>(programArgc, programArgv, qgetenv(kTrainingStepVariable));
}

} // namespace

class TestTrainingJourney : public QObject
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

    // The tests a user took are kept: two history entries, the missed word flagged.
    void testsTakenFromTheMenusAreKept()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        environment.insert(QString::fromLatin1(kTrainingStepVariable),
                           QStringLiteral("takeTestsAndReadTheirHistory"));
        QVERIFY(GMRunProgramStep(home.path(), environment));

        HomeLibrary library(home.path());
        const auto histories = GMHistory::allObjectsInContext(library.managedObjectContext());
        QVERIFY(histories);
        QCOMPARE(histories->size(), 2);
        const auto words = GMWord::allObjectsInContext(library.managedObjectContext());
        QVERIFY(words && words->size() == 1);
        QCOMPARE(words->first()->mark(), qint64(1));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kTrainingStepVariable))
        return runTrainingJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestTrainingJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestTrainingJourney.moc"
