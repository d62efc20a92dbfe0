#pragma once

#include "kit/media/GMAudioRecorderBackend.h"

#include <QFile>
#include <QObject>
#include <memory>

class QAudioOutput;
class QAudioSink;
class QAudioSource;
class QBuffer;
class QMediaDevices;
class QMediaPlayer;

// The recorder's sound through Qt Multimedia: an audio source writes 16 kHz mono 16-bit PCM
// into a WAV file; our WAV files play through an audio sink, which gives the meter its
// samples, any other sound through a media player.
class GMQtAudioRecorderBackend : public QObject, public GMAudioRecorderBackend
{
    Q_OBJECT

public:
    // Without a media back end a player cannot be made: then only WAV files play.
    explicit GMQtAudioRecorderBackend(bool mayUseMediaPlayer, QObject *parent = nullptr);
    ~GMQtAudioRecorderBackend() override;

    QList<GMAudioInputDevice> inputDevices() const override;
    QByteArray defaultInputDevice() const override;
    bool canRecord(const QByteArray &device, QString *reason) const override;
    bool startRecording(const QString &path, const QByteArray &device, QString *reason) override;
    bool stopRecording() override;
    bool isRecording() const override;
    bool startPlaying(const QString &path, QString *reason) override;
    void stopPlaying() override;
    bool isPlaying() const override;
    double currentSeconds() const override;
    double averagePower() const override;

private:
    void readSamples();
    void finishPlaying(bool successfully);

    QMediaDevices *m_devices = nullptr;
    bool m_mayUseMediaPlayer = false;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_sourceDevice = nullptr;
    QFile m_file;
    qint64 m_recordedBytes = 0;
    bool m_recordingFailed = false;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QBuffer> m_playBuffer;
    QByteArray m_playSamples;
    int m_playRate = 16000;
    int m_playChannels = 1;
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
    double m_power = -160;
};
