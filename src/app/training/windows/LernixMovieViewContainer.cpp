/*
 * Shows a movie in a view and owns the player and sound output behind it. A changed URL replaces
 * both objects, and the view is detached before its player goes. Where movies cannot be played no
 * view is made, and the methods test for that before they touch it.
 */
#include "training/windows/LernixMovieViewContainer.h"

#include "kit/media/LernixMovieView.h"
#include "shell/MediaBackendFunctions.h"

#include <QAudioOutput>
#include <QMediaPlayer>

LernixMovieViewContainer::LernixMovieViewContainer(bool canPlayMovies, QWidget *parent) : QWidget(parent)
{
    if (!canPlayMovies)
        return;
    m_movieView = new LernixMovieView(this);
    m_movieView->setGeometry(rect());
}

// The view is a child widget, deleted by the QWidget destructor after this class's members. It
// must let go of the player first, or it would outlive the player it points to.
LernixMovieViewContainer::~LernixMovieViewContainer()
{
    pause();
    if (m_movieView)
        m_movieView->setPlayer(nullptr);
}

// The same URL again leaves the player, its position and its playback untouched.
void LernixMovieViewContainer::setMovieURL(const QUrl &url)
{
    if (!m_movieView || url.isEmpty() || url == m_url)
        return;
    pause();
    // Stored before the back end is tested, so a failed start is not tried again for the same URL.
    m_url = url;
    m_movieView->setPlayer(nullptr);
    // The player goes before the sound output it uses.
    m_player.reset();
    m_audioOutput.reset();
    auto player = std::make_unique<QMediaPlayer>();
    // Without a working media back end the movie stays empty, and the test goes on.
    if (!player->isAvailable())
        return;
    m_player = std::move(player);
    // Without a sound output the movie plays silent.
    if (GMHasAudioOutput()) {
        m_audioOutput = std::make_unique<QAudioOutput>();
        m_player->setAudioOutput(m_audioOutput.get());
    }
    m_player->setSource(url);
    m_movieView->setPlayer(m_player.get());
}

float LernixMovieViewContainer::preferredWidthForHeight(float height) const
{
    return m_movieView ? m_movieView->preferredWidthForHeight(height) : 0.0f;
}

void LernixMovieViewContainer::stopMedia(QWidget *self)
{
    pause();
    LernixTesterViewPart::stopMedia(self);
}

// show() and hide() also come through here, so every explicit way of hiding the widget pauses the
// movie.
void LernixMovieViewContainer::setVisible(bool visible)
{
    if (!visible)
        pause();
    QWidget::setVisible(visible);
}

void LernixMovieViewContainer::play()
{
    if (m_movieView && m_player)
        m_player->play();
}

// isHidden() is true only for a widget hidden itself, not for one whose parent is hidden; the rest
// is left to the view.
void LernixMovieViewContainer::playIfVisible()
{
    if (m_movieView && !isHidden())
        m_movieView->playIfVisible();
}

void LernixMovieViewContainer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_movieView)
        m_movieView->setGeometry(rect());
}

// Only a playing movie is paused, because pause() would take a stopped player into the paused
// state.
void LernixMovieViewContainer::pause()
{
    if (m_player && m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}
