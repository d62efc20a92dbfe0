#pragma once

#include "training/windows/TesterViewFunctions.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class LernixMovieView;
class QAudioOutput;
class QMediaPlayer;

// The test panel's movie: a movie view with its own player, made only where movies can be
// played. Hiding it or stopping the panel's media pauses the movie; without a movie view every
// operation does nothing.
class LernixMovieViewContainer : public QWidget, public LernixTesterViewPart
{
    Q_OBJECT

public:
    explicit LernixMovieViewContainer(bool canPlayMovies, QWidget *parent = nullptr);
    ~LernixMovieViewContainer() override;

    LernixMovieView *movieView() const { return m_movieView; }
    QMediaPlayer *player() const { return m_player.get(); }
    // A new player on the movie whenever the movie changes; an empty URL keeps the last one, so
    // the view keeps a player while an entry has no movie.
    void setMovieURL(const QUrl &url);
    QUrl movieURL() const { return m_url; }

    float preferredWidthForHeight(float height) const override;
    void stopMedia(QWidget *self) override;
    void setVisible(bool visible) override;
    void play();
    void playIfVisible();
    // The panel's own full-screen item does nothing; the movie view has its full-size display.
    void fullScreen() {}

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void pause();

    LernixMovieView *m_movieView = nullptr;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audioOutput;
    QUrl m_url;
};
