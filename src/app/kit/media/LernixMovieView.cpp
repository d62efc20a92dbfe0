/*
 * Shows a movie from a player that callers supply, opens it full size in a modal window and grabs
 * a still picture from it. The full-size window and the still each use a temporary player on the
 * same source, so the supplied player keeps its position and output. One static flag and one
 * dialog pointer tell every view that a full-size movie is open; they are set just before the
 * window's event loop and cleared right after it.
 */
#include "kit/media/LernixMovieView.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/media/GMPosterFrameCatcher.h"
#include "kit/media/LernixImageView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QEventLoop>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

QPointer<QDialog> s_fullSizeDialog;

} // namespace

bool LernixMovieView::s_fullSizeMovie = false;

LernixMovieView::LernixMovieView(QWidget *parent) : QVideoWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void LernixMovieView::setPlayer(QMediaPlayer *player)
{
    // The old player is detached only if it still draws here; an output it has been given
    // elsewhere is left alone.
    if (m_player && m_player->videoOutput() == this)
        m_player->setVideoOutput(nullptr);
    m_player = player;
    if (m_player)
        m_player->setVideoOutput(this);
}

QSize LernixMovieView::imageSize() const
{
    if (!m_player)
        return {};
    // The size is invalid as long as the player has not reported a resolution.
    return m_player->metaData().value(QMediaMetaData::Resolution).toSize();
}

float LernixMovieView::preferredWidthForHeight(float height, const QSizeF &imageSize)
{
    if (!(imageSize.width() > 0) || !(imageSize.height() > 0))
        return 0;
    const float width = float(imageSize.width());
    // For a 1920 by 1080 movie a height of 240 gives a width of about 427. A height of 2000 would
    // give 3556, but the movie's own width of 1920 is the limit.
    return std::min(width, height * width / float(imageSize.height()));
}

float LernixMovieView::preferredWidthForHeight(float height) const
{
    return preferredWidthForHeight(height, imageSize());
}

void LernixMovieView::fullScreen()
{
    if (s_fullSizeMovie || !m_player)
        return;
    // Paused because the full-size window runs its own player; this method does not resume it
    // afterwards.
    m_player->pause();
    GMDisplayMovieInFullSize(m_player);
}

void LernixMovieView::playIfVisible()
{
    // isHidden is true only for a widget hidden itself, so a view inside a window not yet shown
    // does start playing.
    if (m_player && !isHidden())
        m_player->play();
}

void LernixMovieView::cancelOperation()
{
    // Rejecting the dialog ends the exec call in GMDisplayMovieInFullSize, which then does the
    // cleanup.
    if (s_fullSizeMovie && s_fullSizeDialog)
        s_fullSizeDialog->reject();
}

QMenu *LernixMovieView::createContextMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    if (!s_fullSizeMovie)
        menu->addAction(GMLocalizedString("Movie Play Fullscreen Item Title"), this,
                        &LernixMovieView::fullScreen);
    return menu;
}

void LernixMovieView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->isEmpty()) {
        // A menu that never opens never closes either, so the delete-on-close attribute would not
        // free it.
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

void LernixMovieView::mousePressEvent(QMouseEvent *event)
{
    QVideoWidget::mousePressEvent(event);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With an interval of 400 ms, presses at 0, 300 and 600 ms count 1, 2 and 3. The second press
    // arrives as a double click, which QWidget forwards to this handler by default. A fourth quick
    // press counts 4 and opens nothing.
    m_clicks = now - m_lastClick <= QApplication::doubleClickInterval() ? m_clicks + 1 : 1;
    m_lastClick = now;
    if (m_clicks == 3 && rect().contains(event->position().toPoint()))
        fullScreen();
}

void LernixMovieView::keyPressEvent(QKeyEvent *event)
{
    if (s_fullSizeMovie && event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    QVideoWidget::keyPressEvent(event);
}

void GMDisplayMovieInFullSize(QMediaPlayer *player)
{
    if (!player)
        return;
    const QSize movieSize = player->metaData().value(QMediaMetaData::Resolution).toSize();
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenFrame = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QSize size = GMFullSizeWindowSize(movieSize, screenFrame.size());
    // Also the way out while the movie's resolution is unknown, since the size rule then returns
    // an empty size.
    if (size.isEmpty())
        return;

    // The backdrop covers all screens, while the movie is centred on the primary one: two 1920 by
    // 1080 screens side by side give 3840 by 1080.
    QRect total;
    for (QScreen *each : QGuiApplication::screens())
        total = total.united(each->geometry());
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    backdrop.setAttribute(Qt::WA_TranslucentBackground);
    backdrop.setAttribute(Qt::WA_StyledBackground);
    backdrop.setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 128);"));
    backdrop.setGeometry(total);
    backdrop.show();

    // Declared after its parent, so it is destroyed first and the backdrop never tries to delete
    // an object on the stack.
    QDialog window(&backdrop);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new LernixMovieView(&window);
    layout->addWidget(view);
    // A second player on the same movie; the calling view's player stays as it was.
    QMediaPlayer second;
    second.setSource(player->source());
    view->setPlayer(&second);
    window.resize(size);
    window.move(screenFrame.center() - QPoint(size.width() / 2, size.height() / 2));
    // Playing waits for the event loop that exec starts below.
    QTimer::singleShot(0, &second, &QMediaPlayer::play);

    s_fullSizeDialog = &window;
    LernixMovieView::s_fullSizeMovie = true;
    window.exec();
    second.pause();
    // The player is destroyed before the window that owns the view, so the view must let go of it
    // here.
    view->setPlayer(nullptr);
    LernixMovieView::s_fullSizeMovie = false;
    s_fullSizeDialog = nullptr;
}

QImage GMPosterImage(const QMediaPlayer *player, int timeoutMilliseconds)
{
    if (!player || player->source().isEmpty())
        return {};
    QMediaPlayer still;
    QVideoSink sink;
    still.setVideoOutput(&sink);
    GMPosterFrameCatcher catcher(&sink);
    QEventLoop loop;
    // The connections are made before the source is set, so that no early signal is missed.
    QObject::connect(&catcher, &GMPosterFrameCatcher::caught, &loop, &QEventLoop::quit);
    QObject::connect(&still, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&still, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia) {
            // Aims one second into the movie. A shorter one may end without a frame, which is why
            // the end of the media also stops the wait.
            still.setPosition(1000);
            still.play();
        } else if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) {
            loop.quit();
        }
    });
    // Limits the wait when neither a frame nor a final status arrives.
    QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
    still.setSource(player->source());
    // A frame caught during setSource would have called quit before the loop was running, and the
    // wait would then last until another signal or the timeout.
    if (catcher.image().isNull())
        loop.exec();
    still.stop();
    // Null when the wait ended without a frame.
    return catcher.image();
}
