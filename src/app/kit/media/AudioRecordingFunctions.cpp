/*
 * Builds and parses WAV headers, measures 16-bit samples, and formats the values a recorder
 * displays or logs. GMReadWaveLayout is the one parser: GMWaveDuration takes the sample length
 * from it, and GMLooksLikeAudio judges RIFF data by that duration. The functions keep no state,
 * and WAV fields are read and written as little-endian on any host.
 */
#include "kit/media/AudioRecordingFunctions.h"

#include <QtEndian>
#include <cmath>

namespace {

constexpr qsizetype kWaveHeaderBytes = 44;
// Above any whole minute of speech at any rate a peer records, and far below an int's reach.
constexpr quint32 kWaveLargestChunk = 0x7fffffff;

// The caller checks the bounds: four bytes must exist from that offset on.
quint32 readLittle32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 readLittle16(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

QByteArray GMWaveHeader(const GMWaveFormat &format, quint32 dataBytes)
{
    QByteArray header(kWaveHeaderBytes, '\0');
    char *at = header.data();
    // Bytes of one sample for every channel together. The default format gives 1 * 16 / 8 = 2, and
    // so 16000 * 2 = 32000 bytes a second below.
    const quint16 blockAlign = quint16(format.channelCount * format.bitsPerSample / 8);
    memcpy(at, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes, its own tag and size field: 44 - 8 = 36 plus the
    // samples.
    qToLittleEndian<quint32>(36 + dataBytes, at + 4);
    memcpy(at + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, at + 16);
    qToLittleEndian<quint16>(1, at + 20);
    qToLittleEndian<quint16>(quint16(format.channelCount), at + 22);
    qToLittleEndian<quint32>(quint32(format.sampleRate), at + 24);
    qToLittleEndian<quint32>(quint32(format.sampleRate) * blockAlign, at + 28);
    qToLittleEndian<quint16>(blockAlign, at + 32);
    qToLittleEndian<quint16>(quint16(format.bitsPerSample), at + 34);
    memcpy(at + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, at + 40);
    return header;
}

// Walks the chunks from offset 12 until it meets the samples, skipping those it doesn't know. Each
// out pointer may be null, and they are written only on success, so a caller's values survive a
// false result.
bool GMReadWaveLayout(const QByteArray &bytes, GMWaveFormat *format, qsizetype *dataOffset,
                      qsizetype *dataBytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return false;
    GMWaveFormat found;
    bool hasFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray name = bytes.mid(at, 4);
        const quint32 size = readLittle32(bytes, at + 4);
        if (size > kWaveLargestChunk)
            return false;
        const qsizetype body = at + 8;
        if (name == "fmt ") {
            // Accepts plain PCM only, and makes sure the 16 bytes read below lie within the data.
            if (size < 16 || body + 16 > bytes.size() || readLittle16(bytes, body) != 1)
                return false;
            found.channelCount = readLittle16(bytes, body + 2);
            found.sampleRate = int(readLittle32(bytes, body + 4));
            found.bitsPerSample = readLittle16(bytes, body + 14);
            if (found.channelCount < 1 || found.sampleRate < 1 || found.bitsPerSample != 16)
                return false;
            hasFormat = true;
        } else if (name == "data") {
            // Without the format the samples can't be measured, so a data chunk that comes first
            // is refused.
            if (!hasFormat)
                return false;
            // A recording cut short keeps the samples it has.
            const qsizetype available = std::min<qsizetype>(qsizetype(size), bytes.size() - body);
            if (format)
                *format = found;
            if (dataOffset)
                *dataOffset = body;
            // Rounded down to whole frames of two bytes per channel: 10 bytes available in stereo
            // give 10 - 10 % 4 = 8.
            if (dataBytes)
                *dataBytes = available - available % (found.channelCount * 2);
            return true;
        }
        // RIFF pads chunks of odd length with one byte that the size doesn't count: a size of 5
        // moves on by 6.
        at = body + qsizetype(size) + (size & 1);
    }
    return false;
}

double GMWaveDuration(const QByteArray &bytes)
{
    GMWaveFormat format;
    qsizetype length = 0;
    if (!GMReadWaveLayout(bytes, &format, nullptr, &length))
        return 0;
    // Two bytes per sample: 64000 bytes at 16000 Hz mono last 2 seconds. The parser has refused a
    // zero rate or channel count, so the divisor is positive.
    return double(length) / (double(format.sampleRate) * format.channelCount * 2);
}

// Root mean square of the samples, in decibels. A constant value of 16384 is 0.5 of full scale and
// gives about -6 dB. An odd last byte is ignored.
double GMAveragePowerOfSamples(const char *samples, qsizetype bytes)
{
    const qsizetype count = bytes / 2;
    if (count <= 0)
        return -160;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const double value = qFromLittleEndian<qint16>(samples + 2 * i) / 32768.0;
        sum += value * value;
    }
    const double rms = std::sqrt(sum / double(count));
    // The logarithm of 0 is minus infinity; 1e-8 is exactly -160 dB, so the floor joins the curve
    // without a jump.
    return rms <= 1e-8 ? -160 : 20 * std::log10(rms);
}

double GMRecorderLevelForPower(double decibels)
{
    return 20 * std::pow(10.0, 0.05 * decibels);
}

QString GMRecorderClockText(int seconds)
{
    // Negative times show as 00:00. Minutes don't roll over into hours: 3725 seconds give 62:05.
    const int shown = std::max(0, seconds);
    return QStringLiteral("%1:%2")
        .arg(shown / 60, 2, 10, QLatin1Char('0'))
        .arg(shown % 60, 2, 10, QLatin1Char('0'));
}

QString GMAudioErrorCodeText(qint64 code)
{
    if (code == 0)
        return QStringLiteral("noErr");
    const auto value = quint32(quint64(code) & 0xffffffffu);
    QString text;
    // Takes one byte per step from the top: 0x666d743f becomes "fmt?". Bytes that aren't printable
    // are appended as they are.
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(ushort((value >> shift) & 0xff)));
    return text;
}

QStringList GMReadableAudioSuffixes()
{
    return {QStringLiteral("wav"),  QStringLiteral("mp3"),  QStringLiteral("m4a"),
            QStringLiteral("aac"),  QStringLiteral("caf"),  QStringLiteral("aif"),
            QStringLiteral("aiff"), QStringLiteral("flac"), QStringLiteral("ogg")};
}

bool GMLooksLikeAudio(const QByteArray &bytes)
{
    if (bytes.size() < 12)
        return false;
    // RIFF holds other kinds of content as well, so the tag isn't enough: the bytes must parse as
    // PCM WAV with at least one frame.
    if (bytes.startsWith("RIFF"))
        return GMWaveDuration(bytes) > 0;
    const auto byteAt = [&](int at) { return quint8(bytes.at(at)); };
    // An MPEG audio frame starts with eleven set bits: all of the first byte and the top three of
    // the second. AAC's ADTS frames match this too.
    const bool mpegFrame = byteAt(0) == 0xff && (byteAt(1) & 0xe0) == 0xe0;
    const bool aiff = bytes.startsWith("FORM") && (bytes.mid(8, 4) == "AIFF" || bytes.mid(8, 4) == "AIFC");
    return mpegFrame || aiff || bytes.startsWith("ID3") || bytes.mid(4, 4) == "ftyp" ||
           bytes.startsWith("caff") || bytes.startsWith("fLaC") || bytes.startsWith("OggS");
}
