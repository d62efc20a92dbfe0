#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

struct GMAudioInputDevice
{
    QByteArray identifier;
    QString description;
};

// What the recorder needs of the machine's sound: its input devices, writing one of them into
// a WAV file, and playing a sound file. The recorder's states and timing live above it, so
// that a test drives them with a back end of its own.
class GMAudioRecorderBackend
{
public:
    virtual ~GMAudioRecorderBackend() = default;

    // In the machine's order.
    virtual QList<GMAudioInputDevice> inputDevices() const = 0;
    // Empty when the machine has no input.
    virtual QByteArray defaultInputDevice() const = 0;
    // Whether that device can record the recorder's format; false with a reason for the user.
    virtual bool canRecord(const QByteArray &device, QString *reason) const = 0;
    // Starts writing the device into the file (made anew) as a WAV file.
    virtual bool startRecording(const QString &path, const QByteArray &device, QString *reason) = 0;
    // Ends the recording; the file is complete when it returns. False when it failed.
    virtual bool stopRecording() = 0;
    virtual bool isRecording() const = 0;
    virtual bool startPlaying(const QString &path, QString *reason) = 0;
    virtual void stopPlaying() = 0;
    virtual bool isPlaying() const = 0;
    // Seconds recorded or played so far.
    virtual double currentSeconds() const = 0;
    // The average power of the latest tenth of a second, in decibels below full scale.
    virtual double averagePower() const = 0;

    // Playing came to its end by itself (false: the sound could not be read).
    std::function<void(bool successfully)> playingFinished;
    // The device stopped delivering while recording; what was recorded stays in the file.
    std::function<void(const QString &reason)> recordingFailed;
    // A device was plugged in or out.
    std::function<void()> devicesChanged;
};
