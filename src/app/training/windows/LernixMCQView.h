#pragma once

#include "training/windows/LernixMovieViewContainer.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class QMenu;

// One choice as the grid draws it: a picture when it has one, else its text, and a speaker
// icon when it can be heard. A movie plays in its cell while the choice is picked.
struct LernixMCQChoice
{
    QString text;
    QImage image;
    QUrl movie;
    bool hasSound = false;
    bool operator==(const LernixMCQChoice &other) const
    {
        return text == other.text && image.cacheKey() == other.image.cacheKey() && movie == other.movie &&
               hasSound == other.hasSound;
    }
};

// The grid in which a multiple-choice entry shows its choices and the user picks one, by
// arrows, digits, Return and the mouse. It holds the selection it draws; whether a choice may
// be picked is its delegate's call (the tester allows it only while an answer may be given).
class LernixMCQView : public QWidget
{
    Q_OBJECT

public:
    explicit LernixMCQView(QWidget *parent = nullptr);

    // New choices: nothing selected, the solution unmarked, no sound playing.
    void setAnswers(const QStringList &answers, int solution);
    void setChoices(const QList<LernixMCQChoice> &choices, int solution);
    // The choices' texts (a picture's is empty).
    QStringList answers() const;
    const QList<LernixMCQChoice> &choices() const { return m_choices; }
    void setColumns(int columns);
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    void setDisplayAnswers(bool display);
    bool displaysAnswers() const { return m_displayAnswers; }
    void showSolution();
    bool isShowingSolution() const { return m_showSolution; }
    int selectedIndex() const { return m_selected; }
    int solutionIndex() const { return m_solution; }
    void setShouldSelect(std::function<bool(int index)> shouldSelect)
    {
        m_shouldSelect = std::move(shouldSelect);
    }

    // A negative or too large index selects the last choice; with no choices nothing happens.
    // A new selection is heard when asked or when the grid plays sounds by itself; the same
    // one again only when asked.
    void selectIndex(int index, bool playSound = false);
    int indexAtPosition(const QPoint &point) const;
    QRect rectForChoiceAtIndex(int index) const;
    // The cell less the speaker's room when any choice has a sound.
    QRect contentRectForChoiceAtIndex(int index) const;
    QRect rectForSpeakerIconAtIndex(int index) const;
    // Where a choice's picture is drawn: fitted into its content, never enlarged, centred.
    QRect imageRectForChoiceAtIndex(int index) const;
    static int preferredHeightForNumberOfAnswers(int count) { return std::min(450, 49 * count); }
    // The height of a row as the user set it; 0 leaves the grid its own preferred height.
    void setLineHeight(int height);
    int lineHeight() const { return m_lineHeight; }

    // Sounds: the player starts the sound of a choice and says whether there was one; the
    // owner calls soundStopped() when it ends, so that its speaker goes off again.
    void setSoundPlayer(std::function<bool(int index)> play, std::function<void()> stop)
    {
        m_playSound = std::move(play);
        m_stopSound = std::move(stop);
    }
    void setAutoPlaySound(bool autoPlay) { m_autoPlaySound = autoPlay; }
    void playSoundAtIndex(int index);
    // The solution's sound once it is marked, else the selected choice's.
    void playSound();
    void stopSound();
    void soundStopped();
    int playingIndex() const { return m_playingIndex; }
    // The movie of the picked choice (or of the solution once it is marked), in its cell.
    void startMovieAtIndex(int index);
    void stopMovie();
    LernixMovieViewContainer *movieContainer() const { return m_movie; }

    void moveUp();
    void moveDown();
    void moveLeft();
    void moveRight();
    void moveRow(int delta);

    // The context menu over a point: "Start Speaking" that choice (or the selected one, or all
    // of them when the pointer is over none and none is selected) and "Stop Speaking".
    QMenu *menuForPosition(const QPoint &point);
    void startSpeaking();
    void stopSpeaking();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectedIndexChanged(int index);
    // Return, Enter or a double click: the pick is to be checked.
    void confirmed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void recomputeRows();
    bool anyChoiceHasSound() const;

    QList<LernixMCQChoice> m_choices;
    std::function<bool(int)> m_playSound;
    std::function<void()> m_stopSound;
    int m_playingIndex = -1;
    int m_movieIndex = -1;
    QPointer<LernixMovieViewContainer> m_movie;
    int m_lineHeight = 0;
    bool m_autoPlaySound = false;
    std::function<bool(int)> m_shouldSelect;
    int m_menuIndex = -1;
    int m_columns = 1;
    int m_rows = 0;
    int m_selected = -1;
    int m_solution = -1;
    bool m_showSolution = false;
    bool m_displayAnswers = true;
};
