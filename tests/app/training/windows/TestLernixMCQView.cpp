/*
 * Checks the multiple-choice grid through its public calls: the rectangles it reports for its
 * cells, the selection that keys and clicks leave, the veto a callback has over a pick, and the
 * texts its context menu speaks. Each test builds a grid of its own, gives it a size and answers,
 * acts on it and reads the state back from the grid or from a signal spy. The speech test puts a
 * recording synthesizer into the slot that the whole process shares and has to take it out again
 * at its end.
 */
#include "GMTestMain.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "training/windows/LernixMCQView.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

// Texts count from 1 while the grid's indices count from 0, so index 3 holds "answer 4". With a
// count of 0 the list is empty.
QStringList numbered(int count)
{
    QStringList answers;
    for (int i = 0; i < count; ++i)
        answers.append(QStringLiteral("answer %1").arg(i + 1));
    return answers;
}

// The shared synthesizer, listened to instead of heard.
class ListeningSynthesizer : public GMSpeechSynthesizer
{
public:
    // Keeps the texts in the order they were asked for, so a test can compare the whole sequence
    // at once.
    void startSpeaking(const QString &text) override { spoken.append(text); }
    void stopSpeaking() override {}
    // Says that nothing is being spoken, which is why the menu's second item is expected to be
    // disabled.
    bool isSpeaking() const override { return false; }
    QStringList spoken;
};

} // namespace

class TestLernixMCQView : public QObject
{
    Q_OBJECT

private slots:
    // The cells of the grid, an incomplete last row centred.
    void cellsAreLaidOutInRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<QRect>>("cells");
        // Five choices in two columns need three rows, each 300 / 3 = 100 high and 400 / 2 = 200
        // wide. The fifth is alone in its row, so it starts at (400 - 200) / 2 = 100.
        QTest::newRow("five in two columns") << 5 << 2 << 3
                                             << QList<QRect>{{0, 0, 200, 100},
                                                             {200, 0, 200, 100},
                                                             {0, 100, 200, 100},
                                                             {200, 100, 200, 100},
                                                             {100, 200, 200, 100}};
        QTest::newRow("four in two columns")
            << 4 << 2 << 2
            << QList<QRect>{{0, 0, 200, 150}, {200, 0, 200, 150}, {0, 150, 200, 150}, {200, 150, 200, 150}};
        QTest::newRow("three in one column")
            << 3 << 1 << 3 << QList<QRect>{{0, 0, 400, 100}, {0, 100, 400, 100}, {0, 200, 400, 100}};
    }

    void cellsAreLaidOutInRows()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QList<QRect>, cells);
        LernixMCQView grid;
        // The expected rectangles are worked out for exactly this size.
        grid.resize(400, 300);
        grid.setColumns(columns);
        grid.setAnswers(numbered(count), 0);
        QCOMPARE(grid.rows(), rows);
        QList<QRect> seen;
        for (int i = 0; i < count; ++i)
            seen.append(grid.rectForChoiceAtIndex(i));
        QCOMPARE(seen, cells);
        // The way back, from a point to an index. With five choices the point is (200, 250) or
        // next to it, inside the centred last cell.
        QCOMPARE(grid.indexAtPosition(cells.last().center()), count - 1);
    }

    // The user's keys, from a selection (-1 for none) to the one they leave.
    void keysMoveTheSelection_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("selected");
        // A digit beyond the count lands on the last choice. Wrapping round would give (7 - 1) % 4
        // = 2 instead of 3.
        QTest::newRow("7 of four selects the fourth") << 4 << 1 << -1 << "7" << 3;
        QTest::newRow("0 selects nothing") << 4 << 1 << -1 << "0" << -1;
        QTest::newRow("digit 2") << 4 << 1 << -1 << "2" << 1;
        QTest::newRow("down without selection") << 4 << 1 << -1 << "down" << 0;
        QTest::newRow("up without selection") << 4 << 1 << -1 << "up" << 3;
        // Index 3 is row 1, column 1. Going down wraps to row 0 and keeps the column, which is
        // index 1.
        QTest::newRow("down on the last row wraps") << 4 << 2 << 3 << "down" << 1;
        QTest::newRow("left on the first wraps") << 4 << 1 << 0 << "left" << 3;
        QTest::newRow("right on the last wraps") << 4 << 1 << 3 << "right" << 0;
        // Index 3 is row 1, column 1, and the row below holds only index 4 in column 0. The
        // selection goes to that last choice instead of wrapping to the top.
        QTest::newRow("down past the short row's end") << 5 << 2 << 3 << "down" << 4;
        QTest::newRow("up from the short row") << 5 << 2 << 4 << "up" << 2;
        QTest::newRow("up keeps the column") << 5 << 2 << 3 << "up" << 1;
        QTest::newRow("no choices, digit") << 0 << 1 << -1 << "3" << -1;
        QTest::newRow("no choices, arrows") << 0 << 2 << -1 << "down up left right" << -1;
    }

    void keysMoveTheSelection()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(int, from);
        QFETCH(QString, keys);
        QFETCH(int, selected);
        LernixMCQView grid;
        grid.resize(400, 300);
        grid.setColumns(columns);
        grid.setAnswers(numbered(count), 0);
        // The starting selection is made before the spy is attached, so the spy counts only what
        // the keys cause.
        if (from >= 0)
            grid.selectIndex(from);
        QSignalSpy changes(&grid, &LernixMCQView::selectedIndexChanged);
        const QHash<QString, Qt::Key> arrows{
            {"up", Qt::Key_Up}, {"down", Qt::Key_Down}, {"left", Qt::Key_Left}, {"right", Qt::Key_Right}};
        // The column may hold several keys parted by spaces. A name from the table becomes an
        // arrow key, and other text is typed as characters.
        for (const QString &key : keys.split(QLatin1Char(' '))) {
            if (arrows.contains(key))
                QTest::keyClick(&grid, arrows.value(key));
            else
                QTest::keyClicks(&grid, key);
        }
        QCOMPARE(grid.selectedIndex(), selected);
        if (count == 0)
            QCOMPARE(changes.count(), 0);
    }

    // A refused pick changes nothing; Return and a double click confirm.
    void delegateDecidesAndReturnConfirms()
    {
        LernixMCQView grid;
        grid.resize(400, 200);
        grid.setAnswers(numbered(2), 1);
        bool allowed = false;
        // The flag is captured by reference, so changing it later changes the verdict without
        // setting a new callback.
        grid.setShouldSelect([&allowed](int) { return allowed; });
        QTest::keyClicks(&grid, QStringLiteral("2"));
        QCOMPARE(grid.selectedIndex(), -1);
        allowed = true;
        QTest::keyClicks(&grid, QStringLiteral("2"));
        QCOMPARE(grid.selectedIndex(), 1);
        QSignalSpy confirmed(&grid, &LernixMCQView::confirmed);
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(confirmed.count(), 1);
        // The double click falls on choice 0 while choice 1 is selected, so it has to move the
        // selection as well as confirm it.
        QTest::mouseDClick(&grid, Qt::LeftButton, {}, grid.rectForChoiceAtIndex(0).center());
        QCOMPARE(grid.selectedIndex(), 0);
        QCOMPARE(confirmed.count(), 2);
        // New choices: no pick, the solution unmarked.
        grid.showSolution();
        grid.setAnswers(numbered(3), 2);
        QCOMPARE(grid.selectedIndex(), -1);
        QVERIFY(!grid.isShowingSolution());
        QCOMPARE(grid.solutionIndex(), 2);
    }

    // "Start Speaking" over a choice speaks it even when another is selected; over no choice
    // the selected one, and with none selected all of them.
    void contextMenuSpeaksTheChoices()
    {
        auto owned = std::make_unique<ListeningSynthesizer>();
        // Ownership moves into the shared slot on the next line, so a plain pointer is kept for
        // reading the texts.
        ListeningSynthesizer *speech = owned.get();
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(std::move(owned));
        LernixMCQView grid;
        grid.resize(400, 300);
        // The empty second answer must leave no gap when all are spoken: the expected text is
        // "Haus, Katze".
        grid.setAnswers({QStringLiteral("Haus"), QString(), QStringLiteral("Katze")}, 0);
        // A check that fails in here returns from the lambda only. The test is marked as failed
        // but runs on.
        const auto speakFrom = [&grid](const QPoint &point) {
            QMenu *menu = grid.menuForPosition(point);
            QCOMPARE(menu->actions().size(), 2);
            QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Start Speaking"));
            QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Stop Speaking"));
            QVERIFY(!menu->actions().at(1)->isEnabled());
            menu->actions().at(0)->trigger();
            menu->close();
        };
        const QPoint outside(-5, -5);
        speakFrom(outside);
        grid.selectIndex(2);
        speakFrom(grid.rectForChoiceAtIndex(0).center());
        speakFrom(outside);
        QCOMPARE(speech->spoken, (QStringList{"Haus, Katze", "Haus", "Katze"}));
        // Takes the recorder out of the shared slot. The slot owned it, so speech must not be used
        // from here on.
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(nullptr);
    }
};

GM_TEST_MAIN(TestLernixMCQView)

#include "TestLernixMCQView.moc"
