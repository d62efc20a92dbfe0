/*
 * One executable plays two parts, and main picks between them by whether GM_PICTURE_JOURNEY_STEP
 * is set. Without it, TestPictureChoiceJourney prepares a home folder, starts a program step in it
 * and, once that step has ended, opens the stored vocabulary to check the answers. With it, a slot
 * of PictureJourneyProgram drives the windows by keys and clicks. The two parts share no memory:
 * the step's name and the document's path travel in the environment, and what the user did comes
 * back through the step's success and the files left in the home folder.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "data/model/ModelTestSupport.h"
#include "document/DocumentPackageFunctions.h"
#include "document/GMMainWindow.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"
#include "model/media/GMImageFile.h"
#include "model/preset/GMPreset.h"
#include "shell/GMApplication.h"
#include "training/windows/LernixMCQView.h"
#include "training/windows/LernixResultPanel.h"
#include "training/windows/LernixSlideView.h"
#include "training/windows/LernixTestPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

// A user opens a vocabulary whose test is a picture multiple choice with a slideshow first:
// Training ▸ Start Test by its key shows the new words as slides, then the test asks each word
// among the pictures. Another user turns on the slideshow of the wrong words in the
// preferences and repeats a missed learning card after its slide. All in the real program,
// by its keys, menus and buttons; the test around reads what the program kept.

namespace {

// Its value is the name of a PictureJourneyProgram slot, but its mere presence is what sends main
// into the program branch.
const char *const kPictureStepVariable = "GM_PICTURE_JOURNEY_STEP";
// Path of the document to open at the start; empty for a step that begins without one.
const char *const kPictureArgumentVariable = "GM_PICTURE_JOURNEY_ARGUMENT";
// The index ties both parts together: word i, "colour i", gets a picture of colour i in the setup,
// and the program step checks question i against the same entry. The colours must differ, since
// one pixel has to identify a picture.
const QList<QColor> kPictureColors{Qt::red, Qt::green, Qt::blue, Qt::yellow};

// Null until a visible window carries exactly this title, so callers poll it inside QTRY_VERIFY
// and take the pointer from the try that succeeds.
GMMainWindow *documentWindowTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<GMMainWindow *>(widget);
        if (window && window->isVisible() && window->windowTitle() == title)
            return window;
    }
    return nullptr;
}

// Looks through child widgets as well as windows, so it also finds a view embedded in a window.
// With several shown it returns whichever comes first, so callers need just one on screen; a null
// result serves to check that none is.
template <typename Widget> Widget *shownWidget()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *found = qobject_cast<Widget *>(widget);
        if (found && found->isVisible())
            return found;
    }
    return nullptr;
}

// With GM_SCREENSHOT_DIR set, the window as the user sees it, at the scale the program runs at.
void keepScreenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // The wait runs the event loop, so pending layout and painting can happen before the grab.
    QTest::qWait(300);
    const QPixmap shot = window->grab();
    const QString suffix = shot.devicePixelRatio() > 1.5 ? QStringLiteral("@2x.png") : QStringLiteral(".png");
    shot.save(QDir(folder).filePath(name + suffix));
}

QWidget *shownWindowNamed(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == name)
            return widget;
    return nullptr;
}

// Mnemonic marks are dropped before comparing, so "&Save" matches "Save". text() returns a copy,
// so the button's own label stays as it was.
QAbstractButton *shownButtonTitled(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        for (QAbstractButton *button : widget->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text().remove(QLatin1Char('&')) == title)
                return button;
    return nullptr;
}

// The program's side of the journey. The outer test selects a slot here by passing its name as a
// string to runStep, so renaming a slot means changing that string too.
class PictureJourneyProgram : public QObject
{
    Q_OBJECT

private slots:
    void pictureChoicesAfterTheirSlideshow()
    {
        GMMainWindow *window = nullptr;
        // Being visible is not enough: the window must also be active, or the Ctrl+T shortcut sent
        // next might not reach its action.
        QTRY_VERIFY_WITH_TIMEOUT((window = documentWindowTitled(QStringLiteral("Pictures"))) &&
                                     QApplication::activeWindow() == window,
                                 10000);
        QTest::qWait(200);
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);

        // The slideshow first: each new word with its picture, moved on by the down arrow.
        for (int shown = 0; shown < 4; ++shown) {
            LernixSlideView *slide = nullptr;
            // Waiting for the expected word, not just for a slide, keeps the next key from hitting
            // the previous one. The order 0 to 3 rests on the setup having turned shuffling off.
            QTRY_VERIFY_WITH_TIMEOUT((slide = shownWidget<LernixSlideView>()) &&
                                         slide->shownTexts().first() ==
                                             QStringLiteral("colour %1").arg(shown),
                                     10000);
            QVERIFY(!slide->image().isNull());
            QVERIFY(!shownWidget<LernixTestPanel>());
            if (shown == 0) {
                // Return uncovers the answer, which then stands second in shownTexts. value(1)
                // yields an empty string if it is absent, so the comparison fails instead of the
                // access. The setup replaces only the source word, so the target is the one
                // DocumentTree gave.
                QTest::keyClick(slide, Qt::Key_Return);
                QCOMPARE(slide->shownTexts().value(1), QStringLiteral("ziel 0 слово"));
                keepScreenshot(slide, QStringLiteral("slideshow"));
            }
            // On the fourth slide this key moves past the last word, and the test panel is awaited
            // next.
            QTest::keyClick(slide, Qt::Key_Down);
        }

        // Then the test: four pictures in two columns, the right one picked by its digit.
        LernixTestPanel *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = shownWidget<LernixTestPanel>()), 10000);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Multiple Choice Test"));
        auto *grid = panel->findChild<LernixMCQView *>();
        QVERIFY(grid && grid->isVisible());
        // The digits and Return below are sent to the grid, so it must have taken the focus first.
        QTRY_VERIFY(grid->hasFocus());
        for (int asked = 0; asked < 4; ++asked) {
            // Polled, because the panel still has to move on after the previous round's Return.
            QTRY_COMPARE(panel->questionView()->toPlainText(), QStringLiteral("colour %1").arg(asked));
            QCOMPARE(grid->columns(), 2);
            QCOMPARE(grid->choices().size(), 4);
            for (const LernixMCQChoice &choice : grid->choices())
                QVERIFY(!choice.image.isNull() && choice.text.isEmpty());
            // The solution is the question's own picture.
            const QImage solution = grid->choices().at(grid->solutionIndex()).image;
            // The pictures are filled with one colour and PNG is lossless, so the centre pixel is
            // exact; for a 150 by 100 image it is (75, 50).
            QCOMPARE(solution.pixelColor(solution.width() / 2, solution.height() / 2),
                     kPictureColors.at(asked));
            QTest::qWait(300);
            // solutionIndex counts from 0 and the keys from 1, so index 2 is picked with "3". The
            // digit only marks the choice; Return below submits it, which is why the screenshot
            // fits in between.
            QTest::keyClicks(grid, QString::number(grid->solutionIndex() + 1));
            if (asked == 1)
                keepScreenshot(panel, QStringLiteral("multiple-choice"));
            QTest::keyClick(grid, Qt::Key_Return);
        }
        LernixResultPanel *result = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((result = shownWidget<LernixResultPanel>()), 10000);
        QTest::mouseClick(result->terminateButton(), Qt::LeftButton);
        QTRY_VERIFY(!result->isVisible());
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        // Saves into the package, which the outer test reopens after the program has quit.
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(GMQuitByKey(window));
    }

    // Starts without a document: Ctrl+N makes one, and its sample word, "Example Source" with
    // "Example Target", is the single card the training asks.
    void wrongWordsSlideshowFromTheResult()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        GMMainWindow *window = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((window = documentWindowTitled(QStringLiteral("Untitled"))) &&
                                     QApplication::activeWindow() == window,
                                 10000);
        QTest::qWait(200);

        // Preferences ▸ Training: the wrong words as a slideshow before their repetition.
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QWidget *preferences = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preferences = shownWindowNamed(QStringLiteral("preferencesWindow"))),
                                 10000);
        QAbstractButton *pane = nullptr;
        for (QAbstractButton *button : preferences->findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == QStringLiteral("Training"))
                pane = button;
        QVERIFY(pane);
        QTest::mouseClick(pane, Qt::LeftButton);
        QAbstractButton *box = nullptr;
        QTRY_VERIFY((box = shownButtonTitled(QStringLiteral("Show the wrong words as a slideshow first"))));
        // On unless the user turned it off: off and on again here.
        QVERIFY(box->isChecked());
        // The click lands 8 pixels from the left edge, on the check mark's side. A check box wider
        // than its label need not react to a click at its centre.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(!box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(box->isChecked());
        box->window()->close();

        // A learning card not known, its repetition asked for.
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QAbstractButton *training = nullptr;
        // Only the document window's children are searched, so the preferences button of the same
        // title cannot be taken by mistake.
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            if (!training && button->isVisible() && button->text() == QStringLiteral("Training"))
                training = button;
        QVERIFY(training);
        QComboBox *chooser = nullptr;
        // The lambda is called anew on each poll: it looks the chooser up and clicks Training only
        // while the chooser is not visible, so the clicking stops once it shows.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                chooser = window->findChild<QComboBox *>(QStringLiteral("trainingTypePopUp"));
                if (!chooser || !chooser->isVisible())
                    QTest::mouseClick(training, Qt::LeftButton);
                return chooser && chooser->isVisible();
            }(),
            5000);
        chooser->setFocus();
        const int cards = chooser->findText(QStringLiteral("Learn Cards"));
        // Steps by keys as a user would: from index 0 to 3 takes three Downs. If the entry is
        // missing, findText gives -1, the loop is skipped and the comparison below fails.
        while (cards >= 0 && chooser->currentIndex() != cards)
            QTest::keyClick(chooser, chooser->currentIndex() < cards ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(chooser->currentText(), QStringLiteral("Learn Cards"));
        QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        LernixTestPanel *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = shownWidget<LernixTestPanel>()), 10000);
        QTest::qWait(300);
        QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
        // The card has to be turned with the verify button first; only then is this button
        // expected to be visible.
        auto *notKnown = panel->findChild<QPushButton *>(QStringLiteral("didNotKnowItButton"));
        QTRY_VERIFY(notKnown && notKnown->isVisible());
        QTest::qWait(300);
        QTest::mouseClick(notKnown, Qt::LeftButton);
        LernixResultPanel *result = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((result = shownWidget<LernixResultPanel>()), 10000);
        QTest::mouseClick(result->retryButton(), Qt::LeftButton);

        // The wrong word's slide, its answer on a key, the slideshow left by Escape.
        LernixSlideView *slide = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((slide = shownWidget<LernixSlideView>()), 10000);
        QCOMPARE(slide->shownTexts().first(), QStringLiteral("Example Source"));
        // The panel is hidden, not replaced: the same pointer is used again for the repetition
        // once the slideshow is over.
        QVERIFY(!panel->isVisible());
        QTest::keyClick(slide, Qt::Key_Return);
        QCOMPARE(slide->shownTexts().value(1), QStringLiteral("Example Target"));
        QTest::keyClick(slide, Qt::Key_Escape);

        // The repetition: known this time.
        QTRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), 10000);
        QTest::qWait(300);
        QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
        auto *known = panel->findChild<QPushButton *>(QStringLiteral("didKnowItButton"));
        QTRY_VERIFY(known && known->isVisible());
        QTest::qWait(300);
        QTest::mouseClick(known, Qt::LeftButton);
        // With nothing missed there is nothing to repeat, so the retry button is hidden. That also
        // tells this result from the first one, where the button was clicked.
        QTRY_VERIFY_WITH_TIMEOUT(
            (result = shownWidget<LernixResultPanel>()) && result->retryButton()->isHidden(), 10000);
        QTest::mouseClick(result->terminateButton(), Qt::LeftButton);
        QTRY_VERIFY(!result->isVisible());
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window);
        QVERIFY(GMQuitByKey(window));
    }
};

// Builds a fresh argument list for the program: its name and, if given, the document's path. The
// variables are static because QApplication keeps referring to argc and argv for as long as it
// lives.
int runPictureJourney(int argc, char *argv[])
{
    Q_UNUSED(argc)
    static QByteArray programName = argv[0];
    static QByteArray argument = qgetenv(kPictureArgumentVariable);
    static QList<char *> programArgv{programName.data()};
    if (!argument.isEmpty())
        programArgv.append(argument.data());
    // Counted before the closing null is added: with a path argc is 2 while the list holds three
    // pointers.
    static int programArgc = int(programArgv.size());
    programArgv.append(nullptr);
    return GMRunJourneyStep<PictureJourneyProgram>(programArgc, programArgv.data(),
                                                   qgetenv(kPictureStepVariable));
}

// Encodes a plain picture in memory. The 150 by 100 size must agree with the width and height the
// setup stores beside the data.
QByteArray pngOf(const QColor &color)
{
    QImage image(150, 100, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestPictureChoiceJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

    // Runs one slot in a separate program and returns whether it succeeded. Without an argument
    // the variable is set but empty, which runPictureJourney reads as no document.
    bool runStep(const QString &home, const QString &step, const QString &argument = {})
    {
        QProcessEnvironment environment = GMProgramEnvironment(home, m_bus->address());
        environment.insert(QString::fromLatin1(kPictureStepVariable), step);
        environment.insert(QString::fromLatin1(kPictureArgumentVariable), argument);
        return GMRunProgramStep(home, environment);
    }

private slots:
    void initTestCase()
    {
        // One private bus serves both steps, so it must run before the first and is dropped only
        // after the last.
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    // Every word was answered right once, in one test kept as one history entry.
    void pictureChoicesAfterTheirSlideshow()
    {
        QTemporaryDir home;
        const QString package = home.filePath(QStringLiteral("Pictures.glosm"));
        {
            // This block ends before runStep, so the stack that writes the package is destroyed
            // before the program opens the same store.
            QVERIFY(QDir().mkpath(GMDocumentMediaFolderPath(package)));
            ModelStack stack(GMDocumentStorePath(package));
            DocumentTree tree(stack.ctx(), 4);
            tree.document->setTitle(QStringLiteral("Pictures"));
            for (int i = 0; i < 4; ++i) {
                GMWord *word = tree.words.at(i);
                word->setSourceWord(QStringLiteral("colour %1").arg(i));
                // Matches the preset's label set {0} below, so all four words are up for testing.
                word->setLabel(0);
                // Pictures alone: no sound or movie for a machine without a sound server.
                word->setMovieFile(nullptr);
                word->setSourceAudioFile(nullptr);
                word->setTargetAudioFile(nullptr);
                GMImageFile *image = word->imageFile();
                // A word may already have a picture record; it is then reused and its contents
                // overwritten.
                if (!image) {
                    image = GMImageFile::insertNewObjectInContext(stack.ctx());
                    word->setImageFile(image);
                }
                image->setData(pngOf(kPictureColors.at(i)));
                image->setWidth(150);
                image->setHeight(100);
                image->setMimeType(QStringLiteral("image/png"));
            }
            tree.pages.first()->setSelected(true);
            GMPreset *preset = tree.document->selectedPreset();
            preset->setLabelsToTest(GMIndexSet::withIndexes({0}));
            preset->setTrainingType(GMTrainingType::MultipleChoice);
            preset->setImageMCQ(true);
            // Four choices out of four words, so each question shows all the pictures, as the
            // program step expects.
            preset->setTestMCQNumber(4);
            preset->setInitialSlideshow(true);
            preset->setDontShuffleWords(true);
            QVERIFY(stack.ctx()->save());
        }
        QVERIFY(runStep(home.path(), QStringLiteral("pictureChoicesAfterTheirSlideshow"), package));

        // A new stack reads the store from disk, so the checks see what the program saved, not
        // objects left from the setup.
        ModelStack reopened(GMDocumentStorePath(package));
        const auto words = GMWord::allObjectsInContext(reopened.ctx());
        QVERIFY(words && words->size() == 4);
        for (const GMWord *word : *words)
            QCOMPARE(word->right(), qint64(1));
        const auto histories = GMHistory::allObjectsInContext(reopened.ctx());
        QVERIFY(histories);
        // The document came with one entry of its own.
        QCOMPARE(histories->size(), 2);
    }

    // The card missed once and known at its repetition: one wrong and one right answer.
    void wrongWordsSlideshowFromTheResult()
    {
        QTemporaryDir home;
        QVERIFY(runStep(home.path(), QStringLiteral("wrongWordsSlideshowFromTheResult")));
        HomeLibrary library(home.path());
        const auto words = GMWord::allObjectsInContext(library.managedObjectContext());
        // Still one word: repeating the card adds to its counters and creates no second word.
        QVERIFY(words && words->size() == 1);
        QCOMPARE(words->first()->wrong(), qint64(1));
        QCOMPARE(words->first()->right(), qint64(1));
    }
};

int main(int argc, char *argv[])
{
    // Decided before any QApplication is made here, since a process may have only one and the
    // program step runs with its own argument list.
    if (qEnvironmentVariableIsSet(kPictureStepVariable))
        return runPictureJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestPictureChoiceJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestPictureChoiceJourney.moc"
