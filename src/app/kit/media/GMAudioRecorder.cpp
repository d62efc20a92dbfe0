/*
 * Runs one showing of a sound recorder over a backend that does the actual recording and playing.
 * begin makes a temporary folder with a single sound file, which recording, playing and deleting
 * all work on, and end removes it. Recording passes from record through a timed count-down to
 * startRecording, then finishRecording emits the new sound. After each of these actions
 * setIdleState derives the resting state from the file itself. Backend callbacks and two timers
 * drive the rest.
 */
#include "kit/media/GMAudioRecorder.h"

#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/media/AudioRecordingFunctions.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// A word's sound as the recorder keeps it for one showing; more is not a pronunciation.
constexpr qint64 kRecorderLargestSound = 64 * 1024 * 1024;

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failed write
// leaves no half-written sound.
bool writeRecorderFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

GMAudioRecorder::GMAudioRecorder(std::unique_ptr<GMAudioRecorderBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
    // Single shot, so stepCountDown decides each time whether another step follows.
    m_countDownTimer.setSingleShot(true);
    connect(&m_countDownTimer, &QTimer::timeout, this, &GMAudioRecorder::stepCountDown);
    m_meterTimer.setInterval(100);
    connect(&m_meterTimer, &QTimer::timeout, this, &GMAudioRecorder::updateMeters);
    m_backend->playingFinished = [this](bool successfully) { playingDidFinish(successfully); };
    // The failure is reported first; a recording still running then ends in the usual way, so
    // samples already captured can still be delivered.
    m_backend->recordingFailed = [this](const QString &reason) {
        emit failed(reason);
        if (m_backend->isRecording())
            finishRecording();
    };
    m_backend->devicesChanged = [this] { refreshDevices(); };
}

GMAudioRecorder::~GMAudioRecorder()
{
    // The callbacks hold this object, so they are cleared before the backend is stopped; otherwise
    // stopping could call into an object being destroyed. Unlike end, a recording still running is
    // stopped without being emitted.
    m_backend->playingFinished = nullptr;
    m_backend->recordingFailed = nullptr;
    m_backend->devicesChanged = nullptr;
    m_backend->stopPlaying();
    if (m_backend->isRecording())
        m_backend->stopRecording();
}

void GMAudioRecorder::begin(const QByteArray &sound)
{
    if (isShowing())
        end();
    // A private folder (mode 0700) with a name nobody can guess: the file is written and read
    // again, and another user must not slip a link in its place.
    m_folder =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("glossmere-recorder-XXXXXX")));
    if (!m_folder->isValid()) {
        m_folder.reset();
        emit failed(GMLocalizedString("There was an error encoding the audio"));
        return;
    }
    m_filePath = m_folder->filePath(QStringLiteral("sound.wav"));
    if (!sound.isEmpty())
        writeRecorderFile(m_filePath, sound);
    m_countDown = -1;
    setCurrentTime(0);
    refreshDevices();
    // Must follow refreshDevices, because setSelectedDevice accepts only an identifier found in
    // the current list.
    setSelectedDevice(m_backend->defaultInputDevice());
    setIdleState();
}

// Does nothing when not showing. The order matters: finishRecording reads the sound file, so the
// folder may go only after it, and the final Idle overrides whatever state finishRecording left.
void GMAudioRecorder::end()
{
    if (!isShowing())
        return;
    m_countDownTimer.stop();
    m_countDown = -1;
    emit countDownChanged(m_countDown);
    // Closing while recording keeps the recording, as Stop would.
    if (m_backend->isRecording())
        finishRecording();
    m_backend->stopPlaying();
    stopMeters();
    // Destroying the QTemporaryDir deletes the folder and the sound in it; what was recorded lives
    // on only in the bytes emitted.
    m_folder.reset();
    m_filePath.clear();
    setState(GMAudioRecorderState::Idle);
}

// Empty when the file is missing, can't be opened or is larger than 64 MiB, so callers treat these
// cases as having no sound.
QByteArray GMAudioRecorder::fileBytes() const
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kRecorderLargestSound)
        return {};
    return file.readAll();
}

void GMAudioRecorder::setIdleState()
{
    const QByteArray bytes = isShowing() ? fileBytes() : QByteArray();
    // A sound of another format than ours counts when it has bytes: its length is the player's.
    const bool hasSound =
        GMReadWaveLayout(bytes, nullptr, nullptr, nullptr) ? GMWaveDuration(bytes) > 0 : !bytes.isEmpty();
    setState(hasSound ? GMAudioRecorderState::IdleWithSound : GMAudioRecorderState::Idle);
}

// Emits even when the state is unchanged, so listeners must bear repeated calls with the same
// value.
void GMAudioRecorder::setState(GMAudioRecorderState state)
{
    m_state = state;
    emit stateChanged(state);
}

void GMAudioRecorder::setCurrentTime(double seconds)
{
    // Drops the fraction, so the clock moves on only after a full second: 65.9 shows as 01:05.
    m_currentTime = int(seconds);
    emit meterChanged();
}

QString GMAudioRecorder::timeText() const
{
    return GMRecorderClockText(m_currentTime);
}

// Does nothing while recording, counting down or playing; those end through stop.
void GMAudioRecorder::playRecordPause()
{
    if (m_state == GMAudioRecorderState::Idle)
        record();
    else if (m_state == GMAudioRecorderState::IdleWithSound)
        play();
}

void GMAudioRecorder::record()
{
    // A count of 0 or more means a count-down is under way, so a second press can't start another
    // one.
    if (!isShowing() || m_backend->isRecording() || m_countDown >= 0)
        return;
    // A recorder that cannot record says so at once instead of counting down to nothing.
    QString reason;
    if (!m_backend->canRecord(m_selectedDevice, &reason)) {
        GMDataLogError(QStringLiteral("Error: %1").arg(reason));
        emit failed(reason);
        setIdleState();
        return;
    }
    m_backend->stopPlaying();
    m_countDown = 3;
    // The state is Recording from the first count on, although the backend starts only when the
    // count reaches 0.
    setState(GMAudioRecorderState::Recording);
    emit countDownChanged(m_countDown);
    m_countDownTimer.start(m_countDownInterval);
}

// From 3 the timeouts lead to 2, 1, 0 and -1. The backend starts at 0, one more step brings -1,
// which means no count-down, and the timer isn't started again.
void GMAudioRecorder::stepCountDown()
{
    --m_countDown;
    if (m_countDown == 0) {
        // The recording starts as "GO" shows; a start that failed has ended the count-down.
        startRecording();
        // startRecording sets the count to -1 when it fails and has emitted that already, so
        // nothing more is to be announced.
        if (m_countDown < 0)
            return;
        emit countDownChanged(m_countDown);
        // The "GO" stays one step, then hides.
        m_countDownTimer.start(m_countDownInterval);
        return;
    }
    emit countDownChanged(m_countDown);
    if (m_countDown > 0)
        m_countDownTimer.start(m_countDownInterval);
}

void GMAudioRecorder::startRecording()
{
    QString reason;
    if (!m_backend->startRecording(m_filePath, m_selectedDevice, &reason)) {
        GMDataLogError(QStringLiteral("Can not record"));
        // Ends the count-down before failed is emitted, so a listener sees the recorder out of it.
        m_countDownTimer.stop();
        m_countDown = -1;
        emit countDownChanged(m_countDown);
        emit failed(reason.isEmpty() ? GMLocalizedString("There was an error encoding the audio") : reason);
        setIdleState();
        return;
    }
    setCurrentTime(0);
    m_meterTimer.start();
}

// Stops the backend before reading the file back. It is reached from stop, end and the backend's
// failure callback, and recordedAudio is emitted only for a PCM WAV with a length above 0.
void GMAudioRecorder::finishRecording()
{
    const bool successfully = m_backend->stopRecording();
    stopMeters();
    const QByteArray sound = fileBytes();
    // A failed or empty recording keeps the sound there was.
    if (successfully && GMWaveDuration(sound) > 0)
        emit recordedAudio(sound);
    setIdleState();
}

void GMAudioRecorder::play()
{
    if (!isShowing())
        return;
    QString reason;
    if (!m_backend->startPlaying(m_filePath, &reason)) {
        // Not left in "Playing" with a clock at 0 until Stop: the user is told.
        GMDataLogError(QStringLiteral("There was an error playing the audio: %1").arg(reason));
        emit failed(reason);
        setIdleState();
        return;
    }
    setCurrentTime(0);
    m_meterTimer.start();
    setState(GMAudioRecorderState::Playing);
}

void GMAudioRecorder::stop()
{
    // Noted before the reset below, so that countDownChanged goes out only if a count-down was
    // showing.
    const bool counting = m_countDown >= 0;
    m_countDownTimer.stop();
    m_countDown = -1;
    if (counting)
        emit countDownChanged(m_countDown);
    // During the counts before 0 the backend isn't recording yet, so stopping then skips this and
    // returns to the state the untouched file gives.
    if (m_backend->isRecording()) {
        finishRecording();
        return;
    }
    m_backend->stopPlaying();
    stopMeters();
    setIdleState();
}

// Called by the backend when playing ends, with or without success; either way the clock returns
// to 0 and the state follows the file.
void GMAudioRecorder::playingDidFinish(bool successfully)
{
    stopMeters();
    setCurrentTime(0);
    if (!successfully) {
        GMDataLogError(QStringLiteral("There was an error playing the audio"));
        emit failed(GMLocalizedString("There was an error playing the audio"));
    }
    setIdleState();
}

void GMAudioRecorder::deleteAudio()
{
    // Only a resting sound can be deleted, so the file isn't removed while it is being played or
    // recorded.
    if (!isShowing() || m_state != GMAudioRecorderState::IdleWithSound)
        return;
    QFile::remove(m_filePath);
    setCurrentTime(0);
    setState(GMAudioRecorderState::Idle);
    emit soundDeleted();
}

// Runs every 100 ms while recording or playing. The backend's decibels become a meter value, for
// instance -20 dB gives 2.
void GMAudioRecorder::updateMeters()
{
    setCurrentTime(m_backend->currentSeconds());
    m_level = GMRecorderLevelForPower(m_backend->averagePower());
    emit meterChanged();
}

void GMAudioRecorder::stopMeters()
{
    m_meterTimer.stop();
    m_level = 0;
    emit meterChanged();
}

void GMAudioRecorder::refreshDevices()
{
    m_devices = m_backend->inputDevices();
    // A selected device that has been unplugged is dropped, so no recording is started with an
    // identifier missing from the list.
    const bool stillThere = std::any_of(m_devices.cbegin(), m_devices.cend(), [this](const auto &device) {
        return device.identifier == m_selectedDevice;
    });
    if (!stillThere)
        m_selectedDevice.clear();
    emit devicesChanged();
}

void GMAudioRecorder::setSelectedDevice(const QByteArray &identifier)
{
    const bool known = std::any_of(m_devices.cbegin(), m_devices.cend(),
                                   [&](const auto &device) { return device.identifier == identifier; });
    // An unknown identifier clears the selection rather than keeping the old one.
    m_selectedDevice = known ? identifier : QByteArray();
    emit devicesChanged();
}
