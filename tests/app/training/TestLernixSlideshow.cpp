/*
 * Steps a slideshow through scripted inputs on a simulated clock and checks which actions it asks
 * for and when, then checks how its word order is chosen. The helper plays the part of the window:
 * it asks for the length of a wait, ends the wait with an input and carries out the returned
 * actions by logging them. Auto-advance is held by the caller and passed in with each wait, so the
 * helper has to flip it when told to.
 */
#include "TrainingSessionSupport.h"
#include "TrainingTestMain.h"
#include "training/LernixSlideshow.h"

#include <QTest>

namespace {

using Input = LernixSlideshow::Input;
using Action = LernixSlideshow::Action;

// The slideshow against a clock of its own: each wait runs out (".") or is ended at once by an
// input; what the window is told is written down with the time it happens, as
// "0.50 show 0" or "1.83 answer 0".
QStringList run(LernixSlideshow &slideshow, const QString &inputs, bool autoAdvance = true,
                double speed = 0.5)
{
    // One character per input keeps the scripts short. A script opens with two dots, because two
    // waits totalling 0.5 s pass before the first slide shows.
    static const QHash<QChar, Input> keys{{'c', Input::Click}, {'x', Input::Cancel}, {'b', Input::Back},
                                          {' ', Input::Space}, {'d', Input::Skip},   {'.', Input::Timeout}};
    QStringList log;
    double now = 0;
    bool auto_ = autoAdvance;
    for (const QChar key : inputs) {
        if (slideshow.isEnded())
            break;
        const Input input = keys.value(key);
        // Only a wait that runs out moves the clock; an input that cuts it short takes no time, so
        // several log lines can share one time.
        if (input == Input::Timeout)
            now += slideshow.waitInterval(auto_, speed);
        // One input can bring several actions: the end of an answer gives "5.83 dim" and "5.83
        // show 1". The position is read after endWait has returned, so it is already that of the
        // new word.
        for (const Action action : slideshow.endWait(input)) {
            const QString at = QString::number(now, 'f', 2);
            switch (action) {
            case Action::ShowSlide:
                log << at + QStringLiteral(" show %1").arg(slideshow.position());
                break;
            case Action::ShowAnswer:
                log << at + QStringLiteral(" answer %1").arg(slideshow.position());
                break;
            case Action::DimSlide:
                log << at + QStringLiteral(" dim");
                break;
            case Action::DimSlideWithoutFade:
                log << at + QStringLiteral(" cut");
                break;
            case Action::ToggleAutoAdvance:
                // The slideshow does not pass on the new state, so the flip has to happen here to
                // reach the next waitInterval call.
                auto_ = !auto_;
                log << at + (auto_ ? QStringLiteral(" play") : QStringLiteral(" pause"));
                break;
            case Action::End:
                log << at + QStringLiteral(" end");
                break;
            }
        }
    }
    return log;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot of the same name.
class TestLernixSlideshow : public QObject
{
    Q_OBJECT

private slots:
    void stepsAtTheirTimes_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<QString>("inputs");
        QTest::addColumn<bool>("autoAdvance");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QStringList>("log");
        // Half a second of lead-in, 4/3 s of question, 4 s of answer.
        QTest::newRow("defaults") << 2 << "......" << true << 0.5
                                  << QStringList{"0.50 show 0",   "1.83 answer 0", "5.83 dim", "5.83 show 1",
                                                 "7.17 answer 1", "11.17 dim",     "11.17 end"};
        // The question lasts a third of D, the answer all of it: 0.5 + 0.67 = 1.17, then 1.17 + 2
        // = 3.17.
        QTest::newRow("speed 1: D = 2 s")
            << 1 << "...." << true << 1.0
            << QStringList{"0.50 show 0", "1.17 answer 0", "3.17 dim", "3.17 end"};
        // 0.5 + 10/3 = 3.83, then 3.83 + 10 = 13.83.
        QTest::newRow("speed 0: D = 10 s")
            << 1 << "...." << true << 0.0
            << QStringList{"0.50 show 0", "3.83 answer 0", "13.83 dim", "13.83 end"};
        // Without auto-advance the delay is 80002 s; clicks move on.
        QTest::newRow("clicks") << 2 << "..ccc" << false << 0.5
                                << QStringList{"0.50 show 0", "0.50 answer 0", "0.50 dim", "0.50 show 1",
                                               "0.50 answer 1"};
        // The input "d" comes during the question of word 0, so the log goes from its slide to the
        // next one with no "answer 0".
        QTest::newRow("down skips the answer")
            << 2 << "..d." << true << 0.5
            << QStringList{"0.50 show 0", "0.50 dim", "0.50 show 1", "1.83 answer 1"};
        // Cancelling ends the show at once, with two of the three words never shown.
        QTest::newRow("escape cuts without fade")
            << 3 << "..cx" << true << 0.5
            << QStringList{"0.50 show 0", "0.50 answer 0", "0.50 cut", "0.50 end"};
        // Going back has no earlier word to show, so nothing is logged for it. The question wait
        // starts over, and the answer comes again at 0.5 + 1.33 = 1.83.
        QTest::newRow("back on the first word restarts it")
            << 2 << "..cb." << true << 0.5 << QStringList{"0.50 show 0", "0.50 answer 0", "1.83 answer 0"};
        QTest::newRow("back from the second word")
            << 2 << "..ccb" << true << 0.5 << QStringList{"0.50 show 0", "0.50 answer 0", "0.50 dim",
                                                          "0.50 show 1", "0.50 dim",      "0.50 show 0"};
        // Space toggles auto-advance and starts the question phase again.
        QTest::newRow("space pauses")
            << 1 << ".. ." << true << 0.5 << QStringList{"0.50 show 0", "0.50 pause", "26667.83 answer 0"};
        // The first space returns to the question phase although the answer was already showing,
        // so the answer is logged a second time at 1.83.
        QTest::newRow("space twice stays on the word")
            << 2 << "..c  ." << true << 0.5
            << QStringList{"0.50 show 0", "0.50 answer 0", "0.50 pause", "0.50 play", "1.83 answer 0"};
    }

    void stepsAtTheirTimes()
    {
        QFETCH(int, words);
        QFETCH(QString, inputs);
        QFETCH(bool, autoAdvance);
        QFETCH(double, speed);
        QFETCH(QStringList, log);
        // Null entries will do for words, since the log holds only positions and times.
        QList<GMWord *> list;
        for (int i = 0; i < words; ++i)
            list.append(nullptr);
        LernixSlideshow slideshow(list);
        QCOMPARE(run(slideshow, inputs, autoAdvance, speed), log);
    }

    // A preset shuffles unless it keeps the order; without one the document's setting decides.
    void orderFollowsThePresetOrTheDocument()
    {
        TrainingLibrary library;
        library.addWords({"a=1", "b=2", "c=3"});
        ScopedRandom random({2, 1, 0});
        library.preset->setDontShuffleWords(true);
        // The last argument is the document's wish to shuffle. It is true here and the preset
        // overrules it; in the next line there is no preset, so false keeps the order.
        QCOMPARE(LernixSlideshow::orderedWords(library.words, library.preset, true), library.words);
        QCOMPARE(LernixSlideshow::orderedWords(library.words, nullptr, false), library.words);
        library.preset->setDontShuffleWords(false);
        // The preset overrules in the other direction as well: the document says false, yet the
        // draws 2, 1, 0 turn a, b, c into c, b, a.
        const QList<GMWord *> shuffled = LernixSlideshow::orderedWords(library.words, library.preset, false);
        QCOMPARE(shuffled, (QList<GMWord *>{library.words.at(2), library.words.at(1), library.words.at(0)}));
    }
};

// The test class has to be complete before this line, and moc's output for it follows below.
GM_TRAINING_TEST_MAIN(TestLernixSlideshow)

#include "TestLernixSlideshow.moc"
