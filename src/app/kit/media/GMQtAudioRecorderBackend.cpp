/*
 * Records the chosen input into a WAV file and plays a sound file back, one object serving both.
 * Recording writes a placeholder header, appends samples as the source delivers them, and fills in
 * the lengths on stopping. Playing picks an audio sink when the file's WAV layout can be read,
 * otherwise a media player if allowed. Which of the source, sink and player pointers is set is the
 * state that the queries for time, power and activity go by.
 */
#include "kit/media/GMQtAudioRecorderBackend.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/media/AudioRecordingFunctions.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace {

// The rate and channel count come from the defaults of GMWaveFormat. The clock and the meter below
// count on one channel of two-byte samples while recording, so a change of format has to reach
// them too.
QAudioFormat recorderAudioFormat()
{
    const GMWaveFormat wave;
    QAudioFormat format;
    format.setSampleRate(wave.sampleRate);
    format.setChannelCount(wave.channelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

QAudioDevice audioInputWithIdentifier(const QByteArray &identifier)
{
    const auto inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &device : inputs)
        if (device.id() == identifier)
            return device;
    // No match gives a null device, which canRecord tells by isNull().
    return {};
}

// A tenth of a second of samples decides the meter, as the platform's recorder meters.
qsizetype meterWindowBytes(int rate, int channels)
{
    // The 2 is the size of a 16-bit sample: 16000 Hz mono gives 1600 * 1 * 2 = 3200 bytes.
    return qsizetype(rate / 10) * channels * 2;
}

} // namespace

GMQtAudioRecorderBackend::GMQtAudioRecorderBackend(bool mayUseMediaPlayer, QObject *parent)
    : QObject(parent), m_devices(new QMediaDevices(this)), m_mayUseMediaPlayer(mayUseMediaPlayer)
{
    // The callback is looked up when the signal comes, so it may be set after construction or left
    // unset.
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, [this] {
        if (devicesChanged)
            devicesChanged();
    });
}

// A recording still running is ended properly, so that its file gets its lengths.
GMQtAudioRecorderBackend::~GMQtAudioRecorderBackend()
{
    stopPlaying();
    if (isRecording())
        stopRecording();
}

QList<GMAudioInputDevice> GMQtAudioRecorderBackend::inputDevices() const
{
    QList<GMAudioInputDevice> found;
    const auto inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &device : inputs)
        found.append({device.id(), device.description()});
    return found;
}

QByteArray GMQtAudioRecorderBackend::defaultInputDevice() const
{
    return QMediaDevices::defaultAudioInput().id();
}

bool GMQtAudioRecorderBackend::canRecord(const QByteArray &device, QString *reason) const
{
    const QAudioDevice input = audioInputWithIdentifier(device);
    if (input.isNull()) {
        if (reason)
            *reason = GMLocalizedString("No sound input is connected.");
        return false;
    }
    // The samples go into the file as they come, without conversion, so the device must deliver
    // exactly this format.
    if (!input.isFormatSupported(recorderAudioFormat())) {
        if (reason)
            *reason = GMLocalizedString("The sound input cannot record speech.");
        return false;
    }
    return true;
}

// Opens the file, then the device, and undoes the first when the second fails, so that after a
// false return from here isRecording() is still false.
bool GMQtAudioRecorderBackend::startRecording(const QString &path, const QByteArray &device, QString *reason)
{
    if (isRecording() || !canRecord(device, reason))
        return false;
    // QFile takes a new name only while it is closed.
    m_file.close();
    m_file.setFileName(path);
    // The header's lengths are written when the recording ends.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) || m_file.write(GMWaveHeader({}, 0)) != 44) {
        if (reason)
            *reason = m_file.errorString();
        m_file.close();
        return false;
    }
    m_recordedBytes = 0;
    m_recordingFailed = false;
    m_power = -160;
    m_source = std::make_unique<QAudioSource>(audioInputWithIdentifier(device), recorderAudioFormat());
    // The source stays in place after a failure, so stopRecording can still complete the file. The
    // flag keeps a stopped input from being reported twice and makes stopRecording return false.
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state != QAudio::StoppedState || !m_source || m_source->error() == QAudio::NoError ||
            m_recordingFailed)
            return;
        m_recordingFailed = true;
        if (recordingFailed)
            recordingFailed(GMLocalizedString("The sound input stopped recording."));
    });
    // Started without a target, the source hands out a device of its own to read from, or null
    // when it could not start. The source owns that device.
    m_sourceDevice = m_source->start();
    if (!m_sourceDevice) {
        if (reason)
            *reason = GMLocalizedString("The sound input stopped recording.");
        m_source.reset();
        m_file.close();
        return false;
    }
    connect(m_sourceDevice, &QIODevice::readyRead, this, &GMQtAudioRecorderBackend::readSamples);
    return true;
}

// Moves whatever the source has ready into the file and measures its tail for the meter. It runs
// on readyRead and once more from stopRecording.
void GMQtAudioRecorderBackend::readSamples()
{
    if (!m_sourceDevice || !m_file.isOpen())
        return;
    const QByteArray samples = m_sourceDevice->readAll();
    if (samples.isEmpty())
        return;
    // Whole samples only: a byte left over would shift every sample after it.
    const qsizetype whole = samples.size() - samples.size() % 2;
    if (m_file.write(samples.constData(), whole) != whole)
        m_recordingFailed = true;
    m_recordedBytes += whole;
    // Only the newest samples count: of a 4096-byte block the last 3200 are measured, from offset
    // 896, while a 1000-byte block is measured whole.
    const qsizetype window = std::min(whole, meterWindowBytes(GMWaveFormat().sampleRate, 1));
    m_power = GMAveragePowerOfSamples(samples.constData() + whole - window, window);
}

// Ends the source and completes the file. False also when no sample was ever written, so a caller
// does not take a bare header for a sound.
bool GMQtAudioRecorderBackend::stopRecording()
{
    if (!m_source)
        return false;
    // Fetches the last samples while the source's device still exists; after the reset below they
    // would be lost.
    readSamples();
    // Cut off first, so that the stop asked for here does not run the failure handler.
    disconnect(m_source.get(), nullptr, this, nullptr);
    m_source->stop();
    m_source.reset();
    m_sourceDevice = nullptr;
    // The new header has the same 44 bytes as the placeholder, so it replaces it without touching
    // the samples behind it.
    const bool lengthsWritten =
        m_file.seek(0) && m_file.write(GMWaveHeader({}, quint32(m_recordedBytes))) == 44;
    const bool flushed = m_file.flush();
    m_file.close();
    m_power = -160;
    return lengthsWritten && flushed && !m_recordingFailed && m_recordedBytes > 0;
}

bool GMQtAudioRecorderBackend::isRecording() const
{
    // Stays true after the input has failed, until stopRecording is called.
    return m_source != nullptr;
}

// Starts the sound and returns; true means only that playing was set going. The end, or a failure
// on the way, comes later through playingFinished.
bool GMQtAudioRecorderBackend::startPlaying(const QString &path, QString *reason)
{
    // Ends an earlier sound without calling playingFinished for it.
    stopPlaying();
    QFile file(path);
    // A word's sound is capped where it is stored; this reads only the recorder's own copy.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (bytes.isEmpty()) {
        if (reason)
            *reason = GMLocalizedString("There was an error playing the audio");
        return false;
    }
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull()) {
        if (reason)
            *reason = GMLocalizedString("No sound output is connected.");
        return false;
    }
    GMWaveFormat wave;
    qsizetype offset = 0;
    qsizetype length = 0;
    if (GMReadWaveLayout(bytes, &wave, &offset, &length)) {
        QAudioFormat format;
        format.setSampleRate(wave.sampleRate);
        format.setChannelCount(wave.channelCount);
        format.setSampleFormat(QAudioFormat::Int16);
        // The buffer reads straight from this member, so the bytes must stay unchanged until the
        // sink has stopped.
        m_playSamples = bytes.mid(offset, length);
        m_playRate = wave.sampleRate;
        m_playChannels = wave.channelCount;
        m_playBuffer = std::make_unique<QBuffer>(&m_playSamples);
        m_playBuffer->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(output, format);
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (!m_sink)
                return;
            // The sink turns idle when the buffer has run dry, which is the normal end of a sound;
            // an underrun error at that point therefore counts as success.
            if (state == QAudio::IdleState)
                finishPlaying(m_sink->error() == QAudio::NoError || m_sink->error() == QAudio::UnderrunError);
            else if (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
                finishPlaying(false);
        });
        m_sink->start(m_playBuffer.get());
        return true;
    }
    if (!m_mayUseMediaPlayer) {
        if (reason)
            *reason = GMLocalizedString("There was an error playing the audio");
        return false;
    }
    // The player does not own its audio output, so both are kept as members and dropped together.
    m_output = std::make_unique<QAudioOutput>(output);
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    finishPlaying(true);
                else if (status == QMediaPlayer::InvalidMedia)
                    finishPlaying(false);
            });
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
    return true;
}

// Clears away a sound that ended by itself. The handlers are disconnected before stop(), whose own
// state change would otherwise lead back here. The callback comes last, when isPlaying() is
// already false and a new sound can be started from it.
void GMQtAudioRecorderBackend::finishPlaying(bool successfully)
{
    // Dropped after the signal that called here has returned.
    if (m_sink) {
        disconnect(m_sink.get(), nullptr, this, nullptr);
        m_sink->stop();
        m_sink.release()->deleteLater();
    }
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player->stop();
        m_player.release()->deleteLater();
        m_output.release()->deleteLater();
    }
    m_playBuffer.reset();
    m_playSamples.clear();
    if (playingFinished)
        playingFinished(successfully);
}

// Used when the caller ends the sound: it deletes the objects at once and does not call
// playingFinished. The sink goes before the buffer it reads from. With nothing playing it does
// nothing.
void GMQtAudioRecorderBackend::stopPlaying()
{
    if (m_sink) {
        disconnect(m_sink.get(), nullptr, this, nullptr);
        m_sink->stop();
        m_sink.reset();
    }
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player->stop();
        m_player.reset();
        m_output.reset();
    }
    m_playBuffer.reset();
    m_playSamples.clear();
}

bool GMQtAudioRecorderBackend::isPlaying() const
{
    return m_sink || m_player;
}

// Recording comes first, its time taken from the bytes written: 48000 bytes at 16000 * 2 a second
// are 1.5 seconds. The sink counts in microseconds, the player in milliseconds.
double GMQtAudioRecorderBackend::currentSeconds() const
{
    if (m_source)
        return double(m_recordedBytes) / (GMWaveFormat().sampleRate * 2);
    if (m_sink)
        return double(m_sink->processedUSecs()) / 1e6;
    if (m_player)
        return double(m_player->position()) / 1000;
    return 0;
}

double GMQtAudioRecorderBackend::averagePower() const
{
    if (m_source)
        return m_power;
    // A media player gives no samples to measure, so its sounds have this fixed value.
    if (!m_sink || m_playSamples.isEmpty())
        return -160;
    // The samples the listener hears now: the sink's clock, not what it has buffered.
    const qsizetype frameBytes = qsizetype(m_playChannels) * 2;
    const qsizetype window = meterWindowBytes(m_playRate, m_playChannels);
    // Cutting to whole frames before multiplying keeps the end on a frame boundary. At 1.5 seconds
    // of 16000 Hz mono the end is 24000 * 2 = 48000 and the start 44800; at 0.05 seconds the end
    // is 1600 and the start stays at 0.
    qsizetype end = qsizetype(currentSeconds() * m_playRate) * frameBytes;
    end = std::clamp<qsizetype>(end, 0, m_playSamples.size());
    const qsizetype start = std::max<qsizetype>(0, end - window);
    return GMAveragePowerOfSamples(m_playSamples.constData() + start, end - start);
}
