/*
 * Drives the running program through its double-word search and then checks what it saved. main()
 * picks one of two roles from an environment variable: unset, the process is the test; set, it is
 * the program and DoubleWordJourneyProgram works its windows. The test starts the second process
 * with a temporary home and a private session bus, and that process has to end successfully before
 * the library in the home is opened. The words pasted in one process must therefore come back,
 * with their marks, in the other.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "document/wordlist/GMScopeBarControl.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "shell/GMApplication.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QToolButton>

// The double-word search as a user reaches it: the scope bar's Doubles with nothing to find
// and its alert, then Words ▸ Find Doubles over pasted words. The journey runs this executable
// again as the program in a home of its own; the test around it reads the marks the library kept.

namespace {

// Its presence alone sends main() into the program's branch. Its value, which matches the name of
// the slot findDoubles, is handed on to GMRunJourneyStep.
const char *const kDoublesStepVariable = "GM_DOUBLES_JOURNEY_STEP";

// Reads the rows from the model the table view shows, so a narrowed list comes back narrowed. With
// no table in the window yet the result is empty, which lets a caller poll until words appear.
QStringList doublesJourneyListedWords(QWidget *window)
{
    QStringList words;
    auto *table = window->findChild<QAbstractItemView *>(QStringLiteral("wordTableView"));
    if (!table)
        return words;
    QAbstractItemModel *model = table->model();
    // The columns are found by their displayed titles, so their positions in the model don't
    // matter.
    int source = -1;
    int target = -1;
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title == QStringLiteral("Source"))
            source = column;
        else if (title == QStringLiteral("Target"))
            target = column;
    }
    for (int row = 0; row < model->rowCount(); ++row)
        words << model->index(row, source).data().toString() + QStringLiteral(" = ") +
                     model->index(row, target).data().toString();
    return words;
}

// Looks through every top-level widget because an alert is a window of its own. The ampersand that
// marks a mnemonic is removed first, so "&OK" matches "OK". Null means no such button is visible
// yet, and callers can poll on it.
QAbstractButton *visibleButtonTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        for (QAbstractButton *button : widget->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text().remove(QLatin1Char('&')) == title)
                return button;
    return nullptr;
}

class DoubleWordJourneyProgram : public QObject
{
    Q_OBJECT

    QMainWindow *m_window = nullptr;

    // Works the menu as a user would, with an opened popup and the Return key, instead of
    // triggering the action directly. Titles are compared exactly, and a missing item is reported
    // along with the titles that were there.
    void chooseFromMenuBar(const QString &menuTitle, const QString &itemTitle)
    {
        QMenu *menu = nullptr;
        for (QAction *item : m_window->menuBar()->actions())
            if (item->text() == menuTitle)
                menu = item->menu();
        QVERIFY2(menu, qPrintable(menuTitle));
        // popup() returns at once, where exec() would hold the test until the menu closed.
        menu->popup(m_window->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction *chosen = nullptr;
        QStringList titles;
        for (QAction *item : menu->actions()) {
            titles << item->text();
            if (item->text() == itemTitle)
                chosen = item;
        }
        QVERIFY2(chosen,
                 qPrintable(itemTitle + QStringLiteral(" among ") + titles.join(QLatin1String(", "))));
        QVERIFY2(chosen->isEnabled(), qPrintable(itemTitle));
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());
    }

    QToolButton *scopeButton(const QString &identifier)
    {
        auto *bar = m_window->findChild<GMScopeBarControl *>();
        return bar ? bar->buttonForItem(identifier, 0) : nullptr;
    }

private slots:
    void findDoubles()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        // The assignment sits inside the condition, so each poll takes the window that is active
        // at that moment. m_window is settled once that window is a document window that already
        // lists a word; the helpers above depend on it.
        QTRY_VERIFY_WITH_TIMEOUT((m_window = qobject_cast<QMainWindow *>(QApplication::activeWindow())) &&
                                     qobject_cast<GMMainWindow *>(m_window) &&
                                     !doublesJourneyListedWords(m_window).isEmpty(),
                                 10000);

        // The scope bar's Doubles over the one example word: the alert, then All again.
        QToolButton *doubles = scopeButton(QStringLiteral("kGMWordsControllerScopeItemDoubles"));
        QToolButton *all = scopeButton(QStringLiteral("GMWordsControllerScopeItemAll"));
        QVERIFY(doubles && all);
        QTest::mouseClick(doubles, Qt::LeftButton);
        QAbstractButton *ok = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((ok = visibleButtonTitled(QStringLiteral("OK"))), 10000);
        QVERIFY2(
            ok->window()->findChildren<QLabel *>().size() > 0 &&
                [ok] {
                    for (QLabel *label : ok->window()->findChildren<QLabel *>())
                        if (label->text() == QStringLiteral("No Doubles Found"))
                            return true;
                    return false;
                }(),
            "the alert does not say that no doubles were found");
        QTest::mouseClick(ok, Qt::LeftButton);
        // Dismissing the alert must put the scope back to All by itself; no click on All comes
        // before this check.
        QTRY_VERIFY(all->isChecked());
        QVERIFY(!doubles->isChecked());
        QCOMPARE(doublesJourneyListedWords(m_window), QStringList{"Example Source = Example Target"});

        // Words pasted from another program, then Words ▸ Find Doubles: the doubles alone listed.
        // The user clicks on the document window again.
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        auto *table = m_window->findChild<QAbstractItemView *>(QStringLiteral("wordTableView"));
        table->setFocus();
        // One word per line with a tab between source and target. "Hund" repeats as a source and
        // "cat" as a target, while "Baum" and "tree" occur once. With the example word the list
        // grows to 1 + 5 = 6.
        QGuiApplication::clipboard()->setText(
            QStringLiteral("Hund\tdog\nKatze\tcat\nHund\thound\nVogel\tcat\nBaum\ttree\n"));
        QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(doublesJourneyListedWords(m_window).size(), 6);
        chooseFromMenuBar(QStringLiteral("Words"), QStringLiteral("Find Doubles"));
        QTRY_VERIFY_WITH_TIMEOUT(doubles->isChecked(), 10000);
        QVERIFY(!all->isChecked());
        // A repeat on either side is enough: the two "Hund" rows share a source, the two "cat"
        // rows a target. The four keep their pasted order.
        QTRY_COMPARE(doublesJourneyListedWords(m_window),
                     (QStringList{"Hund = dog", "Katze = cat", "Hund = hound", "Vogel = cat"}));
        // All lists every word again.
        QTest::mouseClick(all, Qt::LeftButton);
        QTRY_COMPARE(doublesJourneyListedWords(m_window).size(), 6);

        auto *application = GMApplication::instance();
        // The spy has to exist before Ctrl+Q is sent, or a signal emitted during the key click
        // would go unseen. The size check below accepts that early signal, since wait() reports
        // just those that arrive while it waits.
        QSignalSpy quitting(application, &GMApplication::terminationConfirmed);
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        QTest::keyClick(m_window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(quitting.wait(15000) || quitting.size() == 1);
    }
};

int runDoublesJourney(int, char *argv[])
{
    // These are static because QApplication keeps references to argc and argv, which must stay
    // valid as long as it lives. Just the program name is passed on, so options given to the test
    // don't reach the program.
    static QByteArray step = qgetenv(kDoublesStepVariable);
    static QByteArray programName = argv[0];
    static QList<char *> programArgv{programName.data(), nullptr};
    static int programArgc = 1;
    return GMRunJourneyStep<DoubleWordJourneyProgram>(programArgc, programArgv.data(), step);
}

} // namespace

class TestDoubleWordJourney : public QObject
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

    void doublesFoundFromTheMenuAndTheScopeBarAreKept()
    {
        // Declared before the library below, so the library is destroyed first and the directory
        // is removed after it.
        QTemporaryDir home;
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        environment.insert(QString::fromLatin1(kDoublesStepVariable), QStringLiteral("findDoubles"));
        QVERIFY(GMRunProgramStep(home.path(), environment));

        HomeLibrary library(home.path());
        const auto pages = GMPage::allObjectsInContext(library.managedObjectContext());
        QVERIFY(pages && pages->size() == 1);
        QStringList stored;
        for (const GMWord *word : pages->first()->orderedWords())
            stored << QStringLiteral("%1=%2 %3")
                          .arg(word->sourceWord(), word->targetWord())
                          .arg(word->isDouble());
        // The marks are stored with the words: 1 for the four doubles, 0 for the example and
        // "Baum". They outlast the return to All and the end of the program.
        QCOMPARE(stored, (QStringList{"Example Source=Example Target 0", "Hund=dog 1", "Katze=cat 1",
                                      "Hund=hound 1", "Vogel=cat 1", "Baum=tree 0"}));
    }
};

int main(int argc, char *argv[])
{
    // This comes before the QApplication below because a process can have just one, and the
    // program's role must not start with the test's.
    if (qEnvironmentVariableIsSet(kDoublesStepVariable))
        return runDoublesJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestDoubleWordJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestDoubleWordJourney.moc"
