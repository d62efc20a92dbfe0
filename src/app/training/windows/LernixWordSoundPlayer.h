#pragma once

#include "document/wordlist/GMWordSoundPlayer.h"

#include <QObject>
#include <memory>

class GMAudioPlayerSource;
class GMDocumentMedia;
class GMWord;
class QAudioOutput;
class QMediaPlayer;

inline const QString kLernixSoundDidStartPlayingNotification =
    QStringLiteral("LernixSoundDidStartPlayingNotification");
inline const QString kLernixSoundDidStopPlayingNotification =
    QStringLiteral("LernixSoundDidStopPlayingNotification");

// Plays the recorded sound of one side of a word (key 1 source, 2 target), one sound at a
// time, and posts the start and stop notifications with itself as sender, so that speaker
// icons follow it.
class LernixWordSoundPlayer : public QObject, public GMWordSoundPlayer
{
    Q_OBJECT

public:
    explicit LernixWordSoundPlayer(QObject *parent = nullptr);
    ~LernixWordSoundPlayer() override;

    // False when the word has no sound for the key or it cannot be read.
    bool playAudio(qint64 key, GMWord *word, GMDocumentMedia *media) override;
    bool isPlayingAudio(qint64 key, const GMWord *word) const override;
    bool isPlaying() const;
    void stopPlayingSound() override;

signals:
    void playingChanged(bool playing);

private:
    void finished();

    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<GMAudioPlayerSource> m_source;
    const GMWord *m_wordAddress = nullptr;
    qint64 m_key = 0;
    bool m_playing = false;
};
