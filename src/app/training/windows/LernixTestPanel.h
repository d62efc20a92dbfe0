#pragma once

#include <QDialog>
#include <QPointer>

class LernixColoredWindowView;
class LernixMovieViewContainer;
class LernixTesterImageView;
class LernixTesterMediaView;
class LernixTesterWindowController;
class LernixTextField;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QToolButton;

// The test panel: the question with its media and speaker, the comment, the label and the
// flag, the answer field under its caption, the correct answer after a give-up, the progress
// and the buttons. It shows what its tester says and hands every press to it; it holds no rule.
class LernixTestPanel : public QDialog
{
    Q_OBJECT

public:
    LernixTestPanel(LernixTesterWindowController *tester, bool canPlayMovies, QWidget *parent = nullptr);

    LernixTesterWindowController *tester() const { return m_tester; }
    LernixColoredWindowView *contentView() const { return m_contentView; }
    QTextBrowser *questionView() const { return m_question; }
    QTextBrowser *commentView() const { return m_comment; }
    LernixTextField *answerField() const { return m_answerField; }
    QLabel *captionLabel() const { return m_caption; }
    QLabel *correctAnswerLabel() const { return m_correctAnswer; }
    QLabel *progressTitleLabel() const { return m_progressTitle; }
    QProgressBar *progressBar() const { return m_progress; }
    QComboBox *labelPopUp() const { return m_labelPopUp; }
    QCheckBox *flagButton() const { return m_flag; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *giveAnswerButton() const { return m_giveAnswer; }
    QPushButton *acceptAnswerButton() const { return m_accept; }
    QPushButton *pauseButton() const { return m_pause; }
    QPushButton *finishButton() const { return m_finish; }
    QToolButton *questionAudioButton() const { return m_questionAudio; }
    QToolButton *answerAudioButton() const { return m_answerAudio; }
    LernixTesterMediaView *mediaView() const { return m_mediaView; }
    LernixTesterImageView *imageView() const { return m_imageView; }
    LernixMovieViewContainer *movieContainer() const { return m_movieContainer; }
    QWidget *questionRow() const { return m_questionRow; }

    // Reads everything afresh from the tester.
    void updateFromTester();
    // Media views empty themselves while masked, so the panel lays out for the texts first.
    void updateMedia();
    void adjustViews();
    // The label chooser: 150 wide with the label's title, or 30 with its picture alone.
    void setLabelPopUpShowsTitle(bool showsTitle);
    void focusAnswerField();
    // A test that takes no typed answer puts its own view where the answer field was.
    void setAnswerView(QWidget *view);
    QWidget *answerView() const { return m_answerView; }
    // A button of the test's own, before the verify button.
    QPushButton *addButton(const QString &name);

    // Escape and the window's close button finish the test, as the Finish button does.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLabelMenu();
    void layOutQuestionRow();

    LernixTesterWindowController *m_tester;
    LernixColoredWindowView *m_contentView = nullptr;
    QWidget *m_questionRow = nullptr;
    QTextBrowser *m_question = nullptr;
    LernixTesterMediaView *m_mediaView = nullptr;
    LernixTesterImageView *m_imageView = nullptr;
    LernixMovieViewContainer *m_movieContainer = nullptr;
    QToolButton *m_questionAudio = nullptr;
    QTextBrowser *m_comment = nullptr;
    QComboBox *m_labelPopUp = nullptr;
    QCheckBox *m_flag = nullptr;
    QLabel *m_caption = nullptr;
    LernixTextField *m_answerField = nullptr;
    QToolButton *m_answerAudio = nullptr;
    QLabel *m_correctAnswer = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressTitle = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_giveAnswer = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_finish = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QHBoxLayout *m_answerRow = nullptr;
    QWidget *m_answerView = nullptr;
    bool m_updating = false;
};
