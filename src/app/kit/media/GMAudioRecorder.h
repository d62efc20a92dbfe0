#pragma once

#include "kit/media/GMAudioRecorderBackend.h"

#include <QByteArray>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

enum class GMAudioRecorderState {
    Idle = 0,          // no sound
    IdleWithSound = 1, // a sound to play
    Recording = 10,    // counting down or recording
    Playing = 20,
};

// The recorder's behaviour without its view: the sound of one showing in a private temporary
// file, a count-down of three steps before every recording, the clock and the level meter
// every tenth of a second, and its states. Whose sound it is stays with the caller, who hands
// in the sound at the start and is told of each finished recording.
class GMAudioRecorder : public QObject
{
    Q_OBJECT

public:
    explicit GMAudioRecorder(std::unique_ptr<GMAudioRecorderBackend> backend, QObject *parent = nullptr);
    ~GMAudioRecorder() override;

    GMAudioRecorderBackend *backend() const { return m_backend.get(); }

    // A new showing: a new temporary file holding the sound (none: empty), the default input
    // chosen, the idle state set.
    void begin(const QByteArray &sound);
    // The showing ends: a running recording is finished first, then the file goes.
    void end();
    bool isShowing() const { return !m_filePath.isEmpty(); }

    // The file of this showing; the add-word panel writes a sound of its own into it.
    QString temporaryFilePath() const { return m_filePath; }
    // State 1 when the file holds a sound, else 0.
    void setIdleState();

    void playRecordPause();
    void record();
    void play();
    void stop();
    // The sound of this showing goes; the caller removes it from where it was stored.
    void deleteAudio();

    GMAudioRecorderState state() const { return m_state; }
    // 3 down to 0 ("GO") while counting down, -1 otherwise.
    int countDown() const { return m_countDown; }
    int currentTime() const { return m_currentTime; }
    QString timeText() const;
    double level() const { return m_level; }

    QList<GMAudioInputDevice> devices() const { return m_devices; }
    QByteArray selectedDevice() const { return m_selectedDevice; }
    void setSelectedDevice(const QByteArray &identifier);
    void refreshDevices();

    // One step of the count-down; a test shortens it.
    void setCountDownInterval(int milliseconds) { m_countDownInterval = milliseconds; }

signals:
    void stateChanged(GMAudioRecorderState state);
    void countDownChanged(int countDown);
    void meterChanged();
    void devicesChanged();
    // A recording ended with a sound: its bytes, a WAV file.
    void recordedAudio(const QByteArray &sound);
    void soundDeleted();
    // Something the user must be told, in a sentence.
    void failed(const QString &message);

private:
    void setState(GMAudioRecorderState state);
    void setCurrentTime(double seconds);
    void stepCountDown();
    void startRecording();
    void finishRecording();
    void playingDidFinish(bool successfully);
    void updateMeters();
    void stopMeters();
    QByteArray fileBytes() const;

    std::unique_ptr<GMAudioRecorderBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_filePath;
    GMAudioRecorderState m_state = GMAudioRecorderState::Idle;
    int m_countDown = -1;
    int m_countDownInterval = 1000;
    int m_currentTime = 0;
    double m_level = 0;
    QTimer m_countDownTimer;
    QTimer m_meterTimer;
    QList<GMAudioInputDevice> m_devices;
    QByteArray m_selectedDevice;
};
