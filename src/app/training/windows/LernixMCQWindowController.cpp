/*
 * Runs the window side of a multiple-choice test by tying a choice grid to the tester. Picks go
 * from the grid to the tester, and each panel update copies the tester's state back into the grid.
 * The grid is refilled only when the entry or its choices change, because filling it drops the
 * selection and the playing sound. Sounds start on the grid's request and come from a recording or
 * from speech; the end of either is reported back so that the speaker icon goes off.
 */
#include "training/windows/LernixMCQWindowController.h"

#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "model/GMData.h"
#include "model/GMWord.h"
#include "model/preset/GMPreset.h"
#include "text/WordMarkupFunctions.h"
#include "training/LernixMCQTester.h"
#include "training/windows/LernixMCQView.h"
#include "training/windows/LernixTestPanel.h"
#include "training/windows/LernixWordSoundPlayer.h"
#include "training/windows/MovieFileFunctions.h"

#include <QKeyEvent>
#include <QTemporaryFile>
#include <cmath>

// The tester made here is what mcqTester() later casts to, so it must stay a LernixMCQTester. A
// null document gives it null data, which canSpeakChoice() checks for.
LernixMCQWindowController::LernixMCQWindowController(LernixDocument *document, QObject *parent)
    : LernixTesterWindowController(
          document, std::make_unique<LernixMCQTester>(document ? document->gmData() : nullptr), parent)
{
    m_grid = new LernixMCQView;
    testPanel()->setAnswerView(m_grid);
    // The tester's answer decides whether the grid may select, so a pick it refuses never becomes
    // the grid's selection.
    m_grid->setShouldSelect([this](int index) { return mcqTester()->selectChoice(index); });
    m_grid->setSoundPlayer([this](int index) { return playChoiceSound(index); }, [this] { stopMedia(); });
    connect(m_grid, &LernixMCQView::confirmed, this, &LernixTesterWindowController::verify);
    // Either kind of sound ending by itself turns the choice's speaker off.
    connect(soundPlayer(), &LernixWordSoundPlayer::playingChanged, m_grid, [this](bool playing) {
        // A recording is stopped before a choice is spoken, so its end may be reported when speech
        // has already begun. The speaker must then stay on.
        if (!playing && speechSynthesizerState() != SpeakingChoice)
            m_grid->soundStopped();
    });
    connect(this, &LernixTesterWindowController::speechStateChanged, m_grid, [this](int state) {
        // The mirror case: speech that falls silent leaves the speaker on while a recording is
        // playing.
        if (state == Silent && !soundPlayer()->isPlaying())
            m_grid->soundStopped();
    });
}

LernixMCQWindowController::~LernixMCQWindowController() = default;

QString LernixMCQWindowController::windowTitle() const
{
    return GMLocalizedString("Multiple Choice Test");
}

LernixMCQTester *LernixMCQWindowController::mcqTester() const
{
    return static_cast<LernixMCQTester *>(tester());
}

// Tells whether speech can stand in for a recording. Sound part 2 is the target side, and every
// other part counts as the source side. Each side needs both its own preset switch and a voice for
// its language, so one side of an entry may be spoken while the other stays mute. Pictures and
// empty texts are never spoken.
bool LernixMCQWindowController::canSpeakChoice(const LernixMCQAnswer &answer) const
{
    GMPreset *preset = mcqTester()->preset();
    GMData *data = mcqTester()->document();
    if (answer.isMedia() || answer.text.isEmpty() || !preset || !data)
        return false;
    if (answer.soundPart == 2)
        return preset->isUseSpeechSynthesizerTarget() && canSpeakLanguage(data->targetLanguage());
    return preset->isUseSpeechSynthesizer() && canSpeakLanguage(data->sourceLanguage());
}

// Turns a tester's answer into what the grid draws. The speaker flag uses the same two conditions,
// recording or speech, by which playChoiceSound() picks its source; keep them alike, or an icon
// appears on a choice that stays silent. The movie is left out here, since panelDidUpdate() must
// keep its file.
LernixMCQChoice LernixMCQWindowController::choiceOf(const LernixMCQAnswer &answer) const
{
    LernixMCQChoice choice;
    if (answer.isMedia())
        choice.image =
            GMWordPresentation(answer.mediaWord, document() ? document()->media() : nullptr, nullptr).image();
    else
        choice.text = GMPlainTextFromWordMarkup(answer.text);
    choice.hasSound =
        (answer.soundWord && answer.soundWord->hasAudioForKey(answer.soundPart)) || canSpeakChoice(answer);
    return choice;
}

// Called by the grid through its sound player. The result tells the grid whether a sound started,
// so an index out of range or a choice with neither recording nor voice returns false.
bool LernixMCQWindowController::playChoiceSound(int index)
{
    const QList<LernixMCQAnswer> &choices = mcqTester()->choices();
    if (index < 0 || index >= choices.size())
        return false;
    const LernixMCQAnswer &answer = choices.at(index);
    // Stops whatever is heard before the source is chosen, so a recording and speech never
    // overlap. It also silences the earlier choice when the new one has no sound.
    stopMedia();
    // A recording of the side wins over speech.
    if (answer.soundWord && answer.soundWord->hasAudioForKey(answer.soundPart))
        return soundPlayer()->playAudio(answer.soundPart, answer.soundWord,
                                        document() ? document()->media() : nullptr);
    if (!canSpeakChoice(answer))
        return false;
    // canSpeakChoice() has already found the data non-null.
    GMData *data = mcqTester()->document();
    return speak(GMPlainTextFromWordMarkup(answer.text),
                 answer.soundPart == 2 ? data->targetLanguage() : data->sourceLanguage(), SpeakingChoice);
}

void LernixMCQWindowController::playAnswerAudio()
{
    if (m_grid)
        m_grid->playSound();
}

// Brings the grid in line with the tester. It may run many times for one entry, so each step
// either leaves an unchanged state alone or sets the same value again.
void LernixMCQWindowController::panelDidUpdate()
{
    if (!m_grid)
        return;
    const LernixMCQTester *engine = mcqTester();
    // The same entry again (a retry) keeps its grid, the user's pick and a sound that plays.
    if (engine->currentEntry() != m_shownEntry || engine->choices() != m_shownAnswers) {
        QList<LernixMCQChoice> choices;
        // The movies of the shown choices, as files a player opens, kept while they are shown.
        m_choiceMovieFiles.clear();
        for (const LernixMCQAnswer &answer : engine->choices()) {
            LernixMCQChoice choice = choiceOf(answer);
            if (answer.isMedia() && answer.mediaWord->hasMovie()) {
                // When no file can be written the choice keeps an empty movie URL and is shown
                // without a movie.
                if (auto file = GMWriteMovieToTemporaryFile(answer.mediaWord,
                                                            document() ? document()->media() : nullptr)) {
                    choice.movie = QUrl::fromLocalFile(file->fileName());
                    m_choiceMovieFiles.push_back(std::move(file));
                }
            }
            choices.append(choice);
        }
        // Remembered for the comparison above; without it each update would refill the grid and
        // lose the user's pick.
        m_shownEntry = engine->currentEntry();
        m_shownAnswers = engine->choices();
        m_grid->setColumns(engine->columns());
        m_grid->setChoices(choices, int(engine->solutionIndex()));
    }
    // The stored height is bounded before it becomes an int: 52.9 gives 52 and 5000 gives 1000,
    // while zero, a negative number, NaN or infinity gives 0, the grid's own height.
    const double lineHeight = GMUserDefaults::standardUserDefaults().doubleForKey(engine->lineHeightKey());
    m_grid->setLineHeight(std::isfinite(lineHeight) && lineHeight > 0 ? int(std::min(lineHeight, 1000.0))
                                                                      : 0);
    m_grid->setAutoPlaySound(engine->isAutoPlayMedia());
    const QFont font = answerFont();
    if (m_grid->font() != font)
        m_grid->setFont(font);
    // While the tester delays the choices the grid already holds them but keeps them hidden, so
    // ending the delay needs no refill.
    m_grid->setDisplayAnswers(!engine->isDelayingChoices());
    // Runs after the refill because setChoices() unmarks the solution. The second test keeps
    // repeated updates from marking it again.
    if (engine->isShowingSolution() && !m_grid->isShowingSolution())
        m_grid->showSolution();
}

bool LernixMCQWindowController::handleKeyDownEvent(QKeyEvent *event)
{
    // Control and Meta combinations are left to the base class; Shift, Alt and the keypad do not
    // count as modifiers here.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    // When the question has no sound to play, "0" and Space also fall through to the base class.
    if (plain && isRunning() && document() && document()->isCurrentDocument() &&
        (event->text() == QLatin1String("0") || event->text() == QLatin1String(" ")) &&
        mcqTester()->canPlayQuestionAudio()) {
        playQuestionAudio();
        return true;
    }
    return LernixTesterWindowController::handleKeyDownEvent(event);
}
