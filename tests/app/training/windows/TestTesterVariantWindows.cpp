/*
 * Drives the training windows with simulated keys and clicks, then reads back the views, their
 * painted pixels and the saved counts. A test fills a WindowLibrary, opens it as a document,
 * builds a controller on that document and starts it. The tester sessions end through the result
 * panel or an abort, the slideshows through Escape. Words and media have to be in the library
 * before it is opened. The sound server and the user defaults are shared between the tests, so
 * tests that need sound ask m_haveAudio first, and a test that changes a default removes it at its
 * end.
 */
#include "GMTestMain.h"
#include "GMTestSoundServer.h"
#include "WindowSessionSupport.h"
#include "document/GMWordPresentation.h"
#include "kit/fields/LernixTextField.h"
#include "model/history/GMHistory.h"
#include "model/media/GMMovieFile.h"
#include "shell/MediaBackendFunctions.h"
#include "training/GMLearningCardTester.h"
#include "training/LernixMCQTester.h"
#include "training/windows/GMLearningCardWindowController.h"
#include "training/windows/LernixMCQView.h"
#include "training/windows/LernixMCQWindowController.h"
#include "training/windows/LernixMovieViewContainer.h"
#include "training/windows/LernixSlideView.h"
#include "training/windows/LernixSlideshowControlView.h"
#include "training/windows/LernixSlideshowController.h"
#include "training/windows/LernixTestPanel.h"
#include "training/windows/LernixWordSoundPlayer.h"
#include "training/windows/ScreenDimmingFunctions.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTextBrowser>

namespace {

// Compares the bare text, so markup in the question view has no say in the result.
QString question(LernixTestPanel *panel)
{
    return panel->questionView()->toPlainText();
}

// As one list, the four counters can be compared in a single check, in the order repetition 0 to
// 3.
QList<qint64> buckets(const GMHistory *history)
{
    return {history->repetition0(), history->repetition1(), history->repetition2(), history->repetition3()};
}

// The same to the eye: the window's drawing may round a channel by a step or two.
bool sameColor(const QColor &seen, const QColor &meant)
{
    // For a meant 255, a seen 252 passes and 251 does not; one channel out of range is enough to
    // fail. Alpha is not looked at.
    return std::abs(seen.red() - meant.red()) <= 3 && std::abs(seen.green() - meant.green()) <= 3 &&
           std::abs(seen.blue() - meant.blue()) <= 3;
}

} // namespace

// The multiple-choice, learning-card and slideshow windows as a user goes through them.
class TestTesterVariantWindows : public QObject
{
    Q_OBJECT

    GMTestSoundServer m_soundServer;
    // Set once for the whole run. Tests that cannot do without playback skip when it is false;
    // slideshowStepByStep leaves out just its sound check.
    bool m_haveAudio = false;

private slots:
    void initTestCase()
    {
        // The backend is chosen before any test can create a player.
        GMSelectMediaBackend();
        m_haveAudio = m_soundServer.start();
    }

    // Runs after every test and every data row, so a window that leaves the screens dimmed fails
    // the test that opened it, not a later one.
    void cleanup() { QCOMPARE(screenDimmingCount(), 0); }
    // The slide windows go with deleteLater: gone before the leak check at exit.
    void cleanupTestCase() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Picked by digits and arrows, confirmed by Return: the picks are scored, the solution is
    // framed after a wrong pick, and the store keeps the counts and the history entry.
    void multipleChoiceKeyedThrough()
    {
        // Declared first and so destroyed last: the clock source captures this object, and the
        // library and the controller may still ask for the time while they go.
        WindowSessionClock clock;
        WindowLibrary library;
        library.addWords({"house=Haus", "cat=Katze", "dog=Hund", "tree=Baum"});
        library.preset->setTrainingType(GMTrainingType::MultipleChoice);
        // As many choices as there are words, so the grid can be filled from these four
        // translations.
        library.preset->setTestMCQNumber(4);
        // open() saves the library and then reads the document from the store, which is why the
        // words are added before it.
        library.open();
        // Declared after the library, so it is destroyed before the document whose plain pointer
        // it holds.
        LernixMCQWindowController controller(library.document.get());
        // The pool the choices are drawn from is handed over before beginTest(), as the first
        // question needs its choices at once.
        controller.mcqTester()->setAnswerWords(library.words, library.preset);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Multiple Choice Test"));
        LernixMCQView *grid = controller.mcqView();
        QVERIFY(grid->isVisible());
        // The grid takes the place of the typed answer.
        QVERIFY(panel->answerField()->isHidden());

        // Digits count from one and solutionIndex() from zero: a solution at index 2 is picked
        // with "3". The digit only selects; Return hands the answer in.
        const auto pickRight = [&] {
            QTest::keyClicks(grid, QString::number(grid->solutionIndex() + 1));
            QCOMPARE(grid->selectedIndex(), grid->solutionIndex());
            QTest::keyClick(grid, Qt::Key_Return);
        };
        // The questions come in the order the words were added, which the checks below rely on.
        QCOMPARE(question(panel), QStringLiteral("house"));
        QCOMPARE(grid->answers().size(), 4);
        QVERIFY(grid->answers().contains(QStringLiteral("Haus")));
        pickRight();

        // A right answer leads straight to the next question, with no press in between.
        QCOMPARE(question(panel), QStringLiteral("cat"));
        // -1 stands for no selection: the pick from the question before must not carry over.
        QCOMPARE(grid->selectedIndex(), -1);
        // Down selects the first choice, a second Down the next one.
        QTest::keyClick(grid, Qt::Key_Down);
        // The solution may be anywhere in the grid, and a wrong pick is wanted. If it is at index
        // 0, the second Down moves on to 1; otherwise index 0 is already wrong.
        if (grid->selectedIndex() == grid->solutionIndex())
            QTest::keyClick(grid, Qt::Key_Down);
        QVERIFY(grid->selectedIndex() != grid->solutionIndex());
        QTest::keyClick(grid, Qt::Key_Return);
        // After a wrong answer the window stays on the question and shows the solution, both in
        // the grid and in the label.
        QVERIFY(grid->isShowingSolution());
        QVERIFY(panel->correctAnswerLabel()->isVisible());
        QCOMPARE(panel->correctAnswerLabel()->text(), QStringLiteral("Katze"));
        // The pick stays where it was while the solution shows.
        const int picked = grid->selectedIndex();
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(grid->selectedIndex(), picked);
        // While the solution shows, the verify button no longer checks an answer but goes on to
        // the next word.
        QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);

        QCOMPARE(question(panel), QStringLiteral("dog"));
        pickRight();
        QCOMPARE(question(panel), QStringLiteral("tree"));
        pickRight();
        // Waits for the result panel, reads its slices, presses its finish button and waits for
        // the end. House, dog and tree were right, cat was wrong.
        QCOMPARE(finishFromResult(controller), QStringLiteral("Correct: 3\nWrong: 1"));

        // Lets go of the document and opens the store again, so the checks below see what was
        // saved and not what the window left in memory.
        library.reopenStore();
        QCOMPARE(library.counters(), (QStringList{"house 1/0", "cat 0/1", "dog 1/0", "tree 1/0"}));
        // Only the order of the two is fixed: a word answered wrongly must come out harder than
        // one answered rightly.
        QVERIFY(library.word(QStringLiteral("cat"))->difficulty() >
                library.word(QStringLiteral("house"))->difficulty());
        const QList<GMHistory *> histories = library.data()->histories();
        QCOMPARE(histories.size(), 1);
        // The three right answers are counted in the first bucket and the single wrong one in the
        // second.
        QCOMPARE(buckets(histories.first()), (QList<qint64>{3, 1, 0, 0}));
    }

    // A picture test: each word's picture is a choice, three columns for six choices, rows of
    // the user's "Image MCQ Line Height"; each picture drawn whole in its own cell.
    void pictureChoicesByTheColumnRule()
    {
        WindowSessionClock clock;
        WindowLibrary library;
        library.addWords(
            {"red=rot", "green=grün", "blue=blau", "yellow=gelb", "black=schwarz", "cyan=türkis"});
        // Runs parallel to the words: the colour at index 3 belongs to "yellow". The pixel checks
        // below find a word's picture by this index.
        const QList<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::black, Qt::cyan};
        for (int i = 0; i < colors.size(); ++i) {
            // Smaller than the 120 high cells, so a picture drawn larger than 120 by 80 has been
            // enlarged.
            QImage picture(QSize(120, 80), QImage::Format_RGB32);
            picture.fill(colors.at(i));
            GMWordPresentation(library.words.at(i)).setImage(picture);
        }
        library.preset->setTrainingType(GMTrainingType::MultipleChoice);
        library.preset->setImageMCQ(true);
        library.preset->setTestMCQNumber(6);
        library.open();
        // The value goes into the shared defaults before the controller is built, and is removed
        // at the end so that later tests do not get it.
        GMUserDefaults::standardUserDefaults().setDouble(120, QStringLiteral("Image MCQ Line Height"));
        LernixMCQWindowController controller(library.document.get());
        controller.mcqTester()->setAnswerWords(library.words, library.preset);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        LernixMCQView *grid = controller.mcqView();
        QCOMPARE(grid->columns(), 3);
        QCOMPARE(grid->rows(), 2);
        QCOMPARE(grid->lineHeight(), 120);
        // Two rows of 120 make 240.
        QCOMPARE(grid->sizeHint().height(), 240);
        // Picture choices carry no text, yet each still has its entry: six empty strings, not an
        // empty list.
        QCOMPARE(grid->answers(), QStringList(6, QString()));

        const QImage shot = grid->grab().toImage();
        // The shot is in device pixels and the view's rectangles are in logical ones. At a ratio
        // of 2 the point (60, 40) is found at (120, 80).
        const qreal ratio = shot.devicePixelRatio();
        const QList<LernixMCQAnswer> &choices = controller.mcqTester()->choices();
        for (int i = 0; i < 6; ++i) {
            // Choice 4 belongs in column 4 % 3 = 1 and row 4 / 3 = 1. The checks scale the cell's
            // corner to thirds of the width and halves of the height and round, so a few pixels of
            // spacing do no harm.
            const QRect cell = grid->rectForChoiceAtIndex(i);
            // Left to right, then the next row.
            QCOMPARE(int(std::lround(3.0 * cell.left() / grid->width())), i % 3);
            QCOMPARE(int(std::lround(2.0 * cell.top() / grid->height())), i / 3);
            const QRect picture = grid->imageRectForChoiceAtIndex(i);
            QVERIFY(cell.contains(picture));
            // Never enlarged, the whole picture when the cell has room for it.
            QVERIFY(picture.width() <= 120 && picture.height() <= 80);
            // The choices need not be in the order of the words, so the expected colour is looked
            // up through the choice's own word and not through i.
            const int word = int(library.words.indexOf(choices.at(i).mediaWord));
            QVERIFY(word >= 0);
            QVERIFY2(sameColor(shot.pixelColor(picture.center() * ratio), colors.at(word)),
                     qPrintable(shot.pixelColor(picture.center() * ratio).name()));
            // Outside the picture the cell is the panel's own.
            QVERIFY(!sameColor(shot.pixelColor(QPoint(cell.left() + 4, cell.top() + 4) * ratio),
                               colors.at(word)));
        }
        // The tester's current word decides which picture is the solution; the grid must point at
        // the choice with that same word.
        const int word = int(library.words.indexOf(controller.tester()->currentEntry()->gmWord()));
        QCOMPARE(choices.at(grid->solutionIndex()).mediaWord, library.words.at(word));
        QTest::keyClicks(grid, QString::number(grid->solutionIndex() + 1));
        QTest::keyClick(grid, Qt::Key_Return);
        // The answer is counted on the word at once, while the test is still running.
        QCOMPARE(library.words.at(word)->right(), 1);
        // Five questions are still open, so the test is aborted. The end is polled for, since
        // closing may need some turns of the event loop.
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
        GMUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("Image MCQ Line Height"));
    }

    // A word's movie is its choice in a picture test: the movie glyph until it is picked, then
    // the movie plays in its cell; another pick puts it away.
    void aMovieChoicePlaysInItsCell()
    {
        if (!m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        WindowSessionClock clock;
        WindowLibrary library;
        library.addWords({"wave=Welle", "sun=Sonne", "tree=Baum"});
        // Made in the same context as the word it is attached to.
        auto *movie = GMMovieFile::insertNewObjectInContext(library.stack->ctx());
        // A short tone is enough here: the checks ask for the file, the place and the visibility
        // of the movie, not for its pictures.
        movie->setData(halfSecondToneWAV());
        movie->setMimeType(QStringLiteral("audio/x-wav"));
        library.word(QStringLiteral("wave"))->setMovieFile(movie);
        library.preset->setTrainingType(GMTrainingType::MultipleChoice);
        library.preset->setImageMCQ(true);
        library.preset->setTestMCQNumber(3);
        library.open();
        LernixMCQWindowController controller(library.document.get());
        controller.mcqTester()->setAnswerWords(library.words, library.preset);
        QVERIFY(controller.beginTest(library.words, library.preset));
        QVERIFY(QTest::qWaitForWindowExposed(controller.testPanel()));
        LernixMCQView *grid = controller.mcqView();
        // The place of the movie among the choices is not fixed. It is known by its URL, which is
        // empty for the other two words.
        int movieChoice = -1;
        for (int i = 0; i < grid->choices().size(); ++i)
            if (!grid->choices().at(i).movie.isEmpty())
                movieChoice = i;
        QVERIFY(movieChoice >= 0);
        // The data set on the movie object must have been written to a real local file for the
        // player to open.
        QVERIFY(QFile::exists(grid->choices().at(movieChoice).movie.toLocalFile()));
        // Before the first pick the container may not exist yet or may be hidden; both are right.
        QVERIFY(!grid->movieContainer() || grid->movieContainer()->isHidden());
        // The digit alone starts the movie; no Return is pressed, so the question stays open.
        QTest::keyClicks(grid, QString::number(movieChoice + 1));
        QVERIFY(grid->movieContainer() && grid->movieContainer()->isVisible());
        // Eight pixels stay free on each side: a content area of 200 by 120 leaves 184 by 104 for
        // the movie.
        QCOMPARE(grid->movieContainer()->geometry(),
                 grid->contentRectForChoiceAtIndex(movieChoice).adjusted(8, 8, -8, -8));
        QCOMPARE(grid->movieContainer()->movieURL(), grid->choices().at(movieChoice).movie);
        // Picks the next choice and wraps around: from index 2 it is (2 + 1) % 3 + 1, the key "1";
        // from index 0 it is "2".
        QTest::keyClicks(grid, QString::number((movieChoice + 1) % 3 + 1));
        QVERIFY(grid->movieContainer()->isHidden());
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
    }

    // A choice with a recording has a speaker; a click on it plays that word's recording of the
    // side, F2 plays the picked one, and the speaker goes off when the sound ends.
    void aChoicesSoundIsPlayed()
    {
        if (!m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        WindowSessionClock clock;
        WindowLibrary library;
        library.addWords({"house=Haus", "cat=Katze", "dog=Hund"});
        // Only this word gets a recording, so exactly one of the three choices may show a speaker.
        library.word(QStringLiteral("cat"))->setTargetAudio(halfSecondToneWAV());
        library.preset->setTrainingType(GMTrainingType::MultipleChoice);
        library.preset->setTestMCQNumber(3);
        library.open();
        LernixMCQWindowController controller(library.document.get());
        controller.mcqTester()->setAnswerWords(library.words, library.preset);
        QVERIFY(controller.beginTest(library.words, library.preset));
        QVERIFY(QTest::qWaitForWindowExposed(controller.testPanel()));
        LernixMCQView *grid = controller.mcqView();
        const QStringList answers = grid->answers();
        // Answers may come in any order, so the one with the sound is found by its text.
        const int katze = int(answers.indexOf(QStringLiteral("Katze")));
        QVERIFY(katze >= 0);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(grid->choices().at(i).hasSound, i == katze);
            // Every text makes room for the speaker.
            QCOMPARE(grid->contentRectForChoiceAtIndex(i).width(),
                     grid->rectForChoiceAtIndex(i).width() - 42);
        }
        // One click on the speaker does two things: it selects the choice and starts its sound.
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->rectForSpeakerIconAtIndex(katze).center());
        QCOMPARE(grid->selectedIndex(), katze);
        QCOMPARE(grid->playingIndex(), katze);
        // The grid's mark is not enough; the player itself must be playing this word's recording.
        QVERIFY(controller.soundPlayer()->isPlayingAudio(2, library.word(QStringLiteral("cat"))));
        // The tone lasts half a second. The ten seconds are only the limit for a slow sound
        // server; the wait ends as soon as the mark is gone.
        QTRY_COMPARE_WITH_TIMEOUT(grid->playingIndex(), -1, 10000);
        QVERIFY(!controller.soundPlayer()->isPlaying());

        // A click beside the speaker picks without a sound; F2 then plays the pick.
        const int other = (katze + 1) % 3;
        QTest::mouseClick(grid, Qt::LeftButton, {},
                          grid->rectForChoiceAtIndex(other).topLeft() + QPoint(20, 10));
        QCOMPARE(grid->selectedIndex(), other);
        QCOMPARE(grid->playingIndex(), -1);
        // Brings the pick back to the choice with the recording, again in silence, so that F2 has
        // something to play.
        QTest::mouseClick(grid, Qt::LeftButton, {},
                          grid->rectForChoiceAtIndex(katze).topLeft() + QPoint(20, 10));
        QCOMPARE(grid->playingIndex(), -1);
        // The event goes straight to the controller's key handler, whose true answer says that it
        // used the key.
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QVERIFY(controller.handleKeyDownEvent(&f2));
        QCOMPARE(grid->playingIndex(), katze);
        QVERIFY(controller.soundPlayer()->isPlayingAudio(2, library.word(QStringLiteral("cat"))));
        controller.closePanelWithCode(LernixTesterWindowController::AbortCode);
        QTRY_VERIFY(controller.isFinished());
        // Closing while the tone may still be playing must also clear the grid's mark.
        QCOMPARE(grid->playingIndex(), -1);
    }

    // Each card is turned over by verify and graded by the user's verdict buttons.
    void learningCardsInThePanel()
    {
        WindowSessionClock clock;
        WindowLibrary library;
        library.addWords({"house=Haus", "cat=Katze"});
        library.preset->setTrainingType(GMTrainingType::LearningCards);
        library.open();
        GMLearningCardWindowController controller(library.document.get());
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Learning Card Test"));

        QCOMPARE(question(panel), QStringLiteral("house"));
        // The answer side stays empty until the user asks for it.
        QCOMPARE(controller.answerView()->text(), QString());
        QCOMPARE(panel->verifyButton()->text(), QStringLiteral("Give Answer"));
        // The verdict buttons and the verify button take turns: before the card is turned only
        // verify is offered, afterwards only the verdicts.
        QVERIFY(controller.didKnowItButton()->isHidden());
        QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
        QCOMPARE(controller.answerView()->text(), QStringLiteral("Haus"));
        QVERIFY(controller.didKnowItButton()->isVisible());
        QVERIFY(controller.didNotKnowItButton()->isVisible());
        QVERIFY(panel->verifyButton()->isHidden());
        // The verdict both grades the card and brings up the next one.
        QTest::mouseClick(controller.didKnowItButton(), Qt::LeftButton);

        QCOMPARE(question(panel), QStringLiteral("cat"));
        // The next card starts covered again, and the click below needs the verify button to be
        // back.
        QCOMPARE(controller.answerView()->text(), QString());
        QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
        QCOMPARE(controller.answerView()->text(), QStringLiteral("Katze"));
        QTest::mouseClick(controller.didNotKnowItButton(), Qt::LeftButton);
        QCOMPARE(finishFromResult(controller), QStringLiteral("Correct: 1\nWrong: 1"));

        library.reopenStore();
        // The user's verdicts are stored in the same right and wrong counters as checked answers.
        QCOMPARE(library.counters(), (QStringList{"house 1/0", "cat 0/1"}));
    }

    // The slideshow by keys alone (auto-advance off): the question, then its answer, the next
    // word, Escape; the screens are dimmed for the run only.
    void slideshowStepByStep()
    {
        WindowLibrary library;
        library.addWords({"house=Haus", "cat=Katze"});
        // The comment gives this word's slide a third text, while "house" has only two.
        library.word(QStringLiteral("cat"))->setComment(QStringLiteral("an animal"));
        library.word(QStringLiteral("house"))->setTargetAudio(halfSecondToneWAV());
        library.open();
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        // With auto-advance on, a timer could turn the slides between two steps of the test.
        defaults.setBool(false, QStringLiteral("slideshowAutoAdvance"));
        LernixSlideshowController slideshow(library.document.get());
        // Connected before the start, so that no end of a run is missed; the count is used again
        // further down.
        QSignalSpy finished(&slideshow, &LernixSlideshowController::finished);
        QVERIFY(slideshow.start(library.words, nullptr, nullptr));
        // The screens are dimmed by the time start() returns, while the slide itself may take
        // longer to appear.
        QCOMPARE(screenDimmingCount(), 1);
        QTRY_VERIFY(slideshow.slideView() && slideshow.slideView()->isVisible());
        LernixSlideView *slide = slideshow.slideView();
        // The answer already has its place on the slide, with an empty text until it is asked for.
        QCOMPARE(slide->shownTexts(), (QStringList{"house", ""}));
        // The question waits a third of the answer's time, about 26667.33. The division is done in
        // float and then widened, because a double division would differ in the later digits and
        // fail the comparison.
        QCOMPARE(slideshow.currentWait(), double(80002.0f / 3.0f));
        QVERIFY(!slideshow.soundPlayer()->isPlaying());
        QTest::keyClick(slide, Qt::Key_Return);
        QCOMPARE(slide->shownTexts(), (QStringList{"house", "Haus"}));
        // The answer is heard with it.
        if (m_haveAudio)
            QTRY_VERIFY(slideshow.soundPlayer()->isPlayingAudio(2, library.word(QStringLiteral("house"))));
        // Once the answer is out, the full time applies.
        QCOMPARE(slideshow.currentWait(), double(80002.0f));

        // Space turns auto-advance on: the heads-up panel says so, the question starts again.
        QTest::keyClick(slide, Qt::Key_Space);
        // The key changes the stored setting itself, so the choice outlasts the run.
        QVERIFY(defaults.boolForKey(QStringLiteral("slideshowAutoAdvance")));
        QVERIFY(slideshow.controlView()->isVisible());
        QCOMPARE(slideshow.controlView()->highlightedControl(), QStringLiteral("Play"));
        // Off again, or the show would move on by itself during the steps below.
        QTest::keyClick(slide, Qt::Key_Space);
        QVERIFY(!defaults.boolForKey(QStringLiteral("slideshowAutoAdvance")));

        QTest::keyClick(slide, Qt::Key_Down);
        // Each word gets a new slide view. The old pointer is only compared here and not followed,
        // as its view may be gone.
        QTRY_VERIFY(slideshow.slideView() && slideshow.slideView() != slide);
        slide = slideshow.slideView();
        QCOMPARE(slide->shownTexts(), (QStringList{"cat", "", ""}));
        QCOMPARE(slide->numberOfRegions(), 3);
        // A click does what Return did above, and uncovers the answer and the comment together.
        QTest::mouseClick(slide, Qt::LeftButton);
        QCOMPARE(slide->shownTexts(), (QStringList{"cat", "Katze", "an animal"}));
        QTest::keyClick(slide, Qt::Key_Escape);
        // The run ends some time after the key press, so the signal is waited for, and only then
        // must the dimming be gone.
        QVERIFY(finished.wait(5000));
        QVERIFY(!slideshow.isRunning());
        QCOMPARE(screenDimmingCount(), 0);

        // Started again in the last half second of the one before: the new one runs on.
        QVERIFY(slideshow.start(library.words, nullptr, nullptr));
        QTRY_VERIFY(slideshow.slideView() && slideshow.slideView()->isVisible());
        QTest::keyClick(slideshow.slideView(), Qt::Key_Escape);
        QVERIFY(slideshow.start(library.words, nullptr, nullptr));
        // One signal is from the first run; the second came when start() cut short the closing of
        // the run before.
        QCOMPARE(finished.count(), 2);
        // Longer than the half second the old run had left, so anything still pending from it
        // would have struck by now.
        QTest::qWait(800);
        QVERIFY(slideshow.isRunning());
        // Exactly one: the old run has given up its dimming and the new one has kept its own.
        QCOMPARE(screenDimmingCount(), 1);
        QTRY_VERIFY(slideshow.slideView() && slideshow.slideView()->isVisible());
        QTest::keyClick(slideshow.slideView(), Qt::Key_Escape);
        QVERIFY(finished.wait(5000));
        QCOMPARE(screenDimmingCount(), 0);
        defaults.removeObjectForKey(QStringLiteral("slideshowAutoAdvance"));
    }

    // A word's picture on its slide: above the texts, which give up a quarter of their height
    // to it, fitted into its region and never enlarged; beside a movie it takes the left half.
    void slidePictureAndMovie_data()
    {
        // An invalid size means that the word has no picture, and an empty rectangle that nothing
        // is expected in that place.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("movie");
        QTest::addColumn<QRect>("imageRect");
        QTest::addColumn<QRect>("movieRect");
        QTest::addColumn<QRect>("questionRect");
        // For a slide of 1000 by 800. The picture's region is 980 by 300 at (10, 50); 400 by 300
        // fits as it is and is centred at x = 10 + (980 - 400) / 2 = 300.
        QTest::newRow("picture") << QSize(400, 300) << false << QRect(300, 50, 400, 300) << QRect()
                                 << QRect(10, 450, 980, 100);
        QTest::newRow("small picture")
            << QSize(100, 50) << false << QRect(450, 175, 100, 50) << QRect() << QRect(10, 450, 980, 100);
        // Too wide, so it is scaled by 980 / 2000 = 0.49 to a height of 147 and centred at 50 +
        // (300 - 147) / 2, rounded to 127.
        QTest::newRow("wide picture")
            << QSize(2000, 300) << false << QRect(10, 127, 980, 147) << QRect() << QRect(10, 450, 980, 100);
        // The left half is 490 wide, which puts the picture at 10 + (490 - 400) / 2 = 55. The
        // movie fills the right half from x = 500.
        QTest::newRow("picture and movie") << QSize(400, 300) << true << QRect(55, 50, 400, 300)
                                           << QRect(500, 50, 490, 300) << QRect(10, 450, 980, 100);
        // A movie alone takes no room from the texts.
        QTest::newRow("movie") << QSize() << true << QRect() << QRect(10, 49, 980, 167)
                               << QRect(10, 316, 980, 167);
    }

    void slidePictureAndMovie()
    {
        QFETCH(QSize, picture);
        QFETCH(bool, movie);
        QFETCH(QRect, imageRect);
        QFETCH(QRect, movieRect);
        QFETCH(QRect, questionRect);
        if (movie && !m_haveAudio)
            QSKIP("no sound server for the test (pulseaudio is not installed)");
        WindowLibrary library;
        library.addWords({"sun=Sonne"});
        GMWord *sun = library.word(QStringLiteral("sun"));
        if (picture.isValid()) {
            QImage image(picture, QImage::Format_RGB32);
            // One plain colour, so that single pixels can tell picture from background.
            image.fill(Qt::red);
            GMWordPresentation(sun).setImage(image);
        }
        if (movie) {
            auto *file = GMMovieFile::insertNewObjectInContext(library.stack->ctx());
            file->setData(halfSecondToneWAV());
            file->setMimeType(QStringLiteral("audio/x-wav"));
            sun->setMovieFile(file);
        }
        library.open();
        GMUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("slideshowAutoAdvance"));
        LernixSlideshowController slideshow(library.document.get());
        QSignalSpy finished(&slideshow, &LernixSlideshowController::finished);
        QVERIFY(slideshow.start(library.words, nullptr, nullptr));
        LernixSlideView *slide = nullptr;
        // The assignment is part of the polled condition: the view does not exist right after
        // start(), and each try fetches it anew.
        QTRY_VERIFY((slide = slideshow.slideView()) && slide->isVisible());
        // The expected rectangles hold for this size only, so the test waits until the window
        // really has it.
        slide->resize(1000, 800);
        QTRY_COMPARE(slide->size(), QSize(1000, 800));
        // Question, answer and one region for the media, whether that is a picture, a movie or
        // both.
        QCOMPARE(slide->numberOfRegions(), 3);
        QCOMPARE(slide->rectForImage(), imageRect);
        QCOMPARE(slide->rectForWordAtIndex(0), questionRect);
        QCOMPARE(slide->hasMovie(), movie);
        if (movie) {
            QVERIFY(slide->movieContainer());
            QCOMPARE(slide->movieContainer()->geometry(), movieRect);
        }
        if (picture.isValid()) {
            const QImage shot = slide->grab().toImage();
            const qreal ratio = shot.devicePixelRatio();
            QVERIFY(sameColor(shot.pixelColor(imageRect.center() * ratio), Qt::red));
            // Three pixels outside the corner must not be red, which shows that the picture is not
            // painted beyond its rectangle.
            QVERIFY(!sameColor(shot.pixelColor((imageRect.topLeft() - QPoint(3, 3)) * ratio), Qt::red));
        }
        // A small screen still leaves each text room to be read.
        slide->resize(400, 300);
        QTRY_COMPARE(slide->size(), QSize(400, 300));
        QVERIFY(slide->rectForWordAtIndex(0).height() > 20);
        QVERIFY2(slide->fittedSize(0) >= 12, qPrintable(QString::number(slide->fittedSize(0))));
        QTest::keyClick(slide, Qt::Key_Escape);
        QVERIFY(finished.wait(5000));
        GMUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("slideshowAutoAdvance"));
    }

    // Nothing to show: the user is told, and nothing dims.
    void emptySlideshowIsAnAlert()
    {
        WindowLibrary library;
        library.open();
        // Installs itself as the shared presenter, so it has to exist before start(). It answers
        // the alert at once and nobody has to click.
        RecordingAlertPresenter presenter;
        LernixSlideshowController slideshow(library.document.get());
        // A refused start returns false; the run never begins, so there is no finished signal to
        // wait for.
        QVERIFY(!slideshow.start({}, nullptr, nullptr));
        QCOMPARE(presenter.alerts.size(), 1);
        QCOMPARE(presenter.alerts.first().messageText, QStringLiteral("No Words for the Slideshow"));
        QVERIFY(!slideshow.isRunning());
    }
};

GM_TEST_MAIN(TestTesterVariantWindows)

#include "TestTesterVariantWindows.moc"
