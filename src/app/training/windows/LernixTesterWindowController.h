#pragma once

#include "shell/GMRunningTesters.h"
#include "text/WordMarkupFunctions.h"
#include "training/LernixTester.h"

#include <QColor>
#include <QFont>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class GMPreset;
class GMWord;
class LernixDocument;
class LernixResultPanel;
class LernixTestPanel;
class LernixBackTranslationPanel;
class LernixTimerPanel;
class LernixWordSoundPlayer;
class QKeyEvent;
class QTemporaryFile;
class QTextToSpeech;
class QWidget;

// What a tester tells the window of its document. Everything is optional: a tester without a
// host opens its panel over dimmed screens and reports to nobody.
class LernixTesterHost
{
public:
    virtual ~LernixTesterHost() = default;
    // The window the panel is a sheet on while the screens are not dimmed.
    virtual QWidget *testerMainWindow() const { return nullptr; }
    // Around the reports of an ending or paused test: the main window's "canResumeTest".
    virtual void canResumeTestWillChange() {}
    virtual void canResumeTestDidChange() {}
    // The word list refreshes its difficulty limits and order.
    virtual void testPanelDidClose() {}
    // The test is over; the host lets the tester go (not from inside this call).
    virtual void testDidFinish() {}
    // Edit: the word is shown in its pages while the test is parked.
    virtual void revealWordsInPages(const QList<GMWord *> &words) { Q_UNUSED(words) }
    // A slideshow of the words before the test goes on (the words never answered right before
    // a test, the wrong words before their repetition); `then` runs once it has ended. False
    // when none started, and `then` is not called.
    virtual bool slideshowWithWords(const QList<GMWord *> &words, GMPreset *preset,
                                    std::function<void()> then)
    {
        Q_UNUSED(words)
        Q_UNUSED(preset)
        Q_UNUSED(then)
        return false;
    }
};

// The window side of one written test: the test panel and its life (begin, resume, pause,
// finish, abort), the registry of running tests that the application asks for every key, the
// timer's alert, dimming, media and speech. The rules are the headless tester's; this class
// shows them and carries the user's presses to it. Main thread.
class LernixTesterWindowController : public QObject, public LernixTesterDelegate, public GMKeyDownHandler
{
    Q_OBJECT

public:
    enum EndCode { AbortCode = 0, ResultCode = 1, PauseCode = 2 };
    enum SpeechState { Silent = 0, SpeakingQuestion = 1, SpeakingAnswer = 2, SpeakingChoice = 3 };

    // Without a tester, a written test over the document.
    explicit LernixTesterWindowController(LernixDocument *document, std::unique_ptr<LernixTester> tester = {},
                                          QObject *parent = nullptr);
    ~LernixTesterWindowController() override;

    // The running tests, in the order in which they were resumed.
    static QList<LernixTesterWindowController *> currentTesters();

    void setHost(LernixTesterHost *host) { m_host = host; }
    LernixDocument *document() const { return m_document; }
    LernixTester *tester() const { return m_tester.get(); }
    LernixTestPanel *testPanel() const;
    LernixBackTranslationPanel *notePanel() const;
    LernixTimerPanel *timerPanel() const;
    // Made when the first run ends; null before.
    LernixResultPanel *resultPanel() const;
    bool isRunning() const;
    bool isFinished() const { return m_finished; }
    // Begun, its slideshow still on show: the panel opens once it has ended.
    bool isWaitingForSlideshow() const { return m_waitingForSlideshow; }

    virtual QString windowTitle() const;

    // False when the preset selects nothing to ask; no panel opens then.
    bool beginTest(const QList<GMWord *> &words, GMPreset *preset);
    void resumeTest(GMPreset *preset);
    void openTestPanel();
    void closePanelWithCode(int code);
    // The main window, or none while the screens are dimmed for the test.
    QWidget *modalWindow() const;
    bool dimsTestBackground() const;

    // The buttons. Finish (Abort with Option); Pause (Edit with Option).
    void verify();
    void acceptAnswer();
    // The user's no on a shown answer, as the no key gives it.
    void rejectAnswer();
    void giveAnswer();
    void cancelTestPanel(bool fromKeyPress = false);
    void pauseTestPanel();
    void setFlagged(bool flagged);
    void setLabelIndex(qint64 label);
    void setAnswerText(const QString &text);

    // Option (Alt) as the panel last saw it: the titles and the actions follow it.
    void flagsChanged(Qt::KeyboardModifiers modifiers);
    bool isOptionHeld() const { return m_modifiers.testFlag(Qt::AltModifier); }
    // Localised titles.
    QString verifyTitle() const;
    QString giveAnswerTitle() const;
    QString pauseTitle() const;
    QString abortTitle() const;
    QString acceptTitle() const;
    QString translationCaption() const;

    // The texts of the current entry for the panel, in the document's test fonts: empty while
    // the question is held back or its media stand in for it.
    GMAttributedString questionText() const;
    GMAttributedString answerText() const;
    GMAttributedString commentText() const;
    // The label hides by the late modes; the panel takes the label's colour while it shows.
    bool hideLabel() const;
    QColor windowColor() const;
    // The answer side's family and test size, its writing direction (1 right to left) and the
    // code of its language, for the answer field.
    QFont answerFont() const;
    qint64 answerWritingDirection() const;
    QString answerLanguageCode() const;

    // Media and speech.
    QImage image() const;
    // The movie as a file a player can open; empty when none is on show.
    QUrl movie() const;
    QUrl nonNilMovie() const { return m_lastMovieURL; }
    bool canSpeakLanguage(const QString &language) const;
    QString voiceIdentifierForLanguage(const QString &language) const;
    void playQuestionAudio();
    // A multiple-choice test plays its grid's choice instead.
    virtual void playAnswerAudio();
    void stopMedia();
    void stopSpeaking();
    int speechSynthesizerState() const { return m_speechState; }
    // "SpeakerOn" while that side sounds, else "SpeakerOff".
    QString questionAudioImage() const;
    QString answerAudioImage() const;
    bool isMediaMasked() const { return m_maskMedia; }
    LernixWordSoundPlayer *soundPlayer() const { return m_soundPlayer; }
    QTextToSpeech *speechSynthesizer();

    bool handleKeyDownEvent(QKeyEvent *event) override;

    // LernixTesterDelegate
    void testerDidPresentEntry() override;
    void testerDidChangeState() override;
    void testerShake() override;
    void testerUpdateBackground(int flags) override;
    void testerPlayQuestionAudio() override;
    void testerPlayAnswerAudio() override;
    void testerDidEndRun() override;
    void testerTimerDidElapse() override;
    void testerShowNote() override;

protected:
    // After the panel read the tester: a test's own views follow.
    virtual void panelDidUpdate() {}
    // Says the text in the language's voice; false when the language has none.
    bool speak(const QString &text, const QString &language, SpeechState state);

signals:
    // The panel shows something else: a new entry, a phase, a title, a speaker icon.
    void panelChanged();
    void speechStateChanged(int state);
    // The panel closed with its end code; the test was parked, aborted or shown its result.
    void testPanelDidEnd(int code);
    // A run's result: the engine's slices, shown to the user before the test ends.
    void resultReady(const QList<LernixResultSlice> &slices);

private:
    bool beginAfterSlideshow(const QList<GMWord *> &words, GMPreset *preset);
    void repeatWrongWords();
    void resumeWindow(GMPreset *preset);
    void verifyWithVerdict(std::optional<bool> verdict);
    void testPanelEnded(int code);
    void showResult(const QList<LernixResultSlice> &slices);
    void resultPanelEnded(int code);
    void terminateTest(bool finished);
    void playAudio(bool question);
    bool canSpeakPart(qint64 part) const;
    bool hideNote();
    void didUpdateManagedObjects(const QVariantMap &userInfo);
    void soundDidStartOrStop();
    void updateMovieFile();
    void refreshPanel();

    QPointer<LernixDocument> m_document;
    std::unique_ptr<LernixTester> m_tester;
    LernixTesterHost *m_host = nullptr;
    QPointer<LernixTestPanel> m_panel;
    QPointer<LernixBackTranslationPanel> m_notePanel;
    QPointer<LernixTimerPanel> m_timerPanel;
    QPointer<LernixResultPanel> m_resultPanel;
    LernixWordSoundPlayer *m_soundPlayer = nullptr;
    // The process's one engine (GMSpeechEngine), shared with the rest of the program.
    QPointer<QTextToSpeech> m_speech;
    SpeechState m_speechState = Silent;
    Qt::KeyboardModifiers m_modifiers;
    std::unique_ptr<QTemporaryFile> m_lastMovieFile;
    QUrl m_lastMovieURL;
    const void *m_lastMovieWord = nullptr;
    QStringList m_yesCharacters;
    QStringList m_noCharacters;
    bool m_maskMedia = false;
    bool m_screenDimmed = false;
    bool m_dimmedForTest = false;
    bool m_finished = false;
    bool m_panelOpen = false;
    bool m_waitingForSlideshow = false;
};
