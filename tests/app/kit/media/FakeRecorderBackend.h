/*
 * Stands in for the sound hardware in recorder tests. A test sets the public fields to choose
 * devices, failures, length and level, and the overrides answer from them. Starting a recording
 * just notes the path and device; stopping it writes the file there, so a start must come first.
 */
#pragma once

#include "kit/media/AudioRecordingFunctions.h"
#include "kit/media/GMAudioRecorderBackend.h"

#include <QFile>
#include <QtEndian>
#include <cmath>

// A WAV file of a tone of that many seconds, as the recorder writes one.
inline QByteArray waveOfSeconds(double seconds, qint16 amplitude = 8000)
{
    // 16000 samples a second at 2 bytes each: 2 seconds make 32000 samples, and 64000 bytes after
    // the 44 of the header.
    const int samples = int(seconds * 16000);
    QByteArray bytes = GMWaveHeader({}, quint32(samples * 2));
    bytes.resize(44 + samples * 2);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(amplitude * std::sin(i * 0.2)), bytes.data() + 44 + 2 * i);
    return bytes;
}

// The machine's sound as a test wants it: two inputs, a recording of a chosen length.
class FakeRecorderBackend : public GMAudioRecorderBackend
{
public:
    QList<GMAudioInputDevice> devices{{"mic-1", QStringLiteral("Built-in Microphone")},
                                      {"mic-2", QStringLiteral("Headset")}};
    bool recordable = true;
    bool playable = true;
    double recordedSeconds = 2;
    double seconds = 0;
    double power = -160;
    bool recording = false;
    bool playing = false;
    QString path;
    QByteArray recordedFrom;

    QList<GMAudioInputDevice> inputDevices() const override { return devices; }
    QByteArray defaultInputDevice() const override
    {
        return devices.isEmpty() ? QByteArray() : devices.first().identifier;
    }
    // The reason is written on refusal alone, and the pointer must then be valid.
    bool canRecord(const QByteArray &device, QString *reason) const override
    {
        if (recordable && !device.isEmpty())
            return true;
        *reason = QStringLiteral("No sound input is connected.");
        return false;
    }
    bool startRecording(const QString &file, const QByteArray &device, QString *) override
    {
        path = file;
        recordedFrom = device;
        recording = true;
        return true;
    }
    bool stopRecording() override
    {
        recording = false;
        QFile file(path);
        // A length of 0 or less writes just a header, which gives a recording without sound. A
        // failed open or a short write returns false.
        const QByteArray bytes = recordedSeconds > 0 ? waveOfSeconds(recordedSeconds) : GMWaveHeader({}, 0);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    bool isRecording() const override { return recording; }
    bool startPlaying(const QString &, QString *reason) override
    {
        if (!playable) {
            *reason = QStringLiteral("There was an error playing the audio");
            return false;
        }
        playing = true;
        return true;
    }
    void stopPlaying() override { playing = false; }
    bool isPlaying() const override { return playing; }
    double currentSeconds() const override { return seconds; }
    double averagePower() const override { return power; }

    // Lets a test end playback as if the sound had run out. The flag is cleared first, so a
    // listener that asks isPlaying() already gets false. stopPlaying() makes no such report.
    void endPlaying()
    {
        playing = false;
        playingFinished(true);
    }
};
