#pragma once

#include <QPointer>
#include <QVideoWidget>

#include <QImage>
#include <QMediaPlayer>
class QMenu;

// A still of the player's movie at one second, made by a second player so the first is left as
// it was; an empty image when the movie has no frame there or none comes within the timeout.
QImage GMPosterImage(const QMediaPlayer *player, int timeoutMilliseconds = 3000);

// Plays the player's movie full size; nothing for a movie of unknown size.
void GMDisplayMovieInFullSize(QMediaPlayer *player);

// A movie view that can play its movie full size: from its context menu, a triple click or
// fullScreen(). The full-size display runs modally over a dimmed screen with a second player on
// the same movie and ends by Escape or its close button; while it runs, no second one opens.
class LernixMovieView : public QVideoWidget
{
    Q_OBJECT

public:
    explicit LernixMovieView(QWidget *parent = nullptr);

    QMediaPlayer *player() const { return m_player; }
    // The view does not own the player.
    void setPlayer(QMediaPlayer *player);

    // The player's movie size, empty while unknown.
    QSize imageSize() const;
    // 0 for an unknown size; otherwise the width at that height, never above the movie's own.
    static float preferredWidthForHeight(float height, const QSizeF &imageSize);
    float preferredWidthForHeight(float height) const;

    static bool isShowingFullSizeMovie() { return s_fullSizeMovie; }
    void fullScreen();
    void playIfVisible();
    // Ends the full-size display when it runs.
    void cancelOperation();
    // The context menu: the full-size item first, unless the full-size display runs.
    QMenu *createContextMenu(QWidget *parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QMediaPlayer> m_player;
    int m_clicks = 0;
    qint64 m_lastClick = 0;
    static bool s_fullSizeMovie;
    friend void GMDisplayMovieInFullSize(QMediaPlayer *player);
};
