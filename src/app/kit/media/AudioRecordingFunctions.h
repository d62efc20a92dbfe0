#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The recorder's sound files are WAV files of 16-bit PCM: peers on every platform play them,
// and no encoder plug-in is needed to make them.
struct GMWaveFormat
{
    int sampleRate = 16000;
    int channelCount = 1;
    int bitsPerSample = 16;
};

// The 44-byte RIFF header of a WAV file with that many bytes of samples.
QByteArray GMWaveHeader(const GMWaveFormat &format, quint32 dataBytes);
// The format and the offset and length of the samples of a WAV file of 16-bit PCM; false for
// anything else (another encoding, a cut header, chunk sizes beyond the bytes).
bool GMReadWaveLayout(const QByteArray &bytes, GMWaveFormat *format, qsizetype *dataOffset,
                      qsizetype *dataBytes);
// The length in seconds of a WAV file of 16-bit PCM; 0 for anything else.
double GMWaveDuration(const QByteArray &bytes);

// The extensions of the sound files the player reads, as a word's sound may be imported from.
QStringList GMReadableAudioSuffixes();
// Whether the bytes begin as a sound file of one of those kinds does (WAV, MP3, AAC, MPEG-4,
// Core Audio, AIFF, FLAC, Ogg); a file of another kind that only has the extension does not.
bool GMLooksLikeAudio(const QByteArray &bytes);

// The average power in decibels below full scale of 16-bit samples; -160 for silence.
double GMAveragePowerOfSamples(const char *samples, qsizetype bytes);
// The level meter's value for an average power: 20 at full scale, 2 at -20 dB.
double GMRecorderLevelForPower(double decibels);
// The recorder's clock: minutes and seconds, "01:05".
QString GMRecorderClockText(int seconds);
// An audio error code as the recorder's log writes it: "noErr" for 0, else its lowest 32 bits
// read as four characters, most significant byte first.
QString GMAudioErrorCodeText(qint64 code);
