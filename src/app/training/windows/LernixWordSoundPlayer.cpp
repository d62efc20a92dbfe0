/*
 * Plays one word sound through QMediaPlayer and reports its start and end both as notifications
 * and as a Qt signal. playAudio() first ends the running sound, then checks that a source and an
 * output exist, and only then replaces the player. A sound ends through finished(), whether it was
 * stopped, ran out or failed.
 */
#include "training/windows/LernixWordSoundPlayer.h"

#include "document/GMDocumentMedia.h"
#include "document/GMWordPresentation.h"
#include "foundation/events/GMNotificationCenter.h"
#include "model/GMWord.h"
#include "shell/MediaBackendFunctions.h"

#include <QAudioOutput>
#include <QMediaPlayer>

LernixWordSoundPlayer::LernixWordSoundPlayer(QObject *parent) : QObject(parent) {}

LernixWordSoundPlayer::~LernixWordSoundPlayer()
{
    // Cuts the player's signals first, so that finished() is not called from them while the
    // members are being destroyed.
    if (m_player)
        m_player->disconnect(this);
}

bool LernixWordSoundPlayer::playAudio(qint64 key, GMWord *word, GMDocumentMedia *media)
{
    // Comes before the checks, so the earlier sound ends even when this call returns false.
    stopPlayingSound();
    if (!word)
        return false;
    auto source = GMWordPresentation(word, media, nullptr).audioPlayerForKey(key);
    if (!source)
        return false;
    // Without a working media back end or a sound output nothing sounds, and the test goes on.
    if (!GMHasAudioOutput())
        return false;
    auto player = std::make_unique<QMediaPlayer>();
    if (!player->isAvailable())
        return false;
    m_source = std::move(source);
    m_player = std::move(player);
    m_output = std::make_unique<QAudioOutput>();
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
                    finished();
            });
    connect(m_player.get(), &QMediaPlayer::errorOccurred, this, [this] { finished(); });
    if (m_source->url().isEmpty())
        m_player->setSourceDevice(m_source->device());
    else
        m_player->setSource(m_source->url());
    m_wordAddress = word;
    m_key = key;
    m_playing = true;
    m_player->play();
    GMNotificationCenter::defaultCenter().post(kLernixSoundDidStartPlayingNotification, this);
    emit playingChanged(true);
    return true;
}

bool LernixWordSoundPlayer::isPlayingAudio(qint64 key, const GMWord *word) const
{
    // The stored address is only compared, never dereferenced, so the player needs no hold on the
    // word.
    return m_playing && word && word == m_wordAddress && key == m_key;
}

bool LernixWordSoundPlayer::isPlaying() const
{
    return m_playing;
}

void LernixWordSoundPlayer::stopPlayingSound()
{
    if (m_player)
        m_player->stop();
    finished();
}

void LernixWordSoundPlayer::finished()
{
    // One sound can end in more than one way, such as an error together with InvalidMedia. The
    // flag lets only the first report through, so a stop is announced once.
    if (!m_playing)
        return;
    // The state is cleared before the announcements, so that a listener asking isPlaying() already
    // gets false.
    m_playing = false;
    m_wordAddress = nullptr;
    m_key = 0;
    GMNotificationCenter::defaultCenter().post(kLernixSoundDidStopPlayingNotification, this);
    emit playingChanged(false);
}
