/*
 * Runs an audio recorder and its view on a fake backend, then makes one real recording through the
 * Qt backend from a sound server started for the test. In the recorder tests begin() comes first;
 * a test then acts on the recorder or clicks the view's buttons, and reads back the labels, the
 * recorder's state and its signals. The fake's fields, set directly, decide which devices exist,
 * how long a sound is and how loud it reads. Since record() starts a count-down and the backend
 * records only after it, tests that need a sound wait for the backend before they stop.
 * Table-driven tests of the wave and error code functions stand beside these and need no recorder.
 */
#include "FakeRecorderBackend.h"
#include "GMTestMain.h"
#include "GMTestSoundServer.h"
#include "app/WidgetScreenshots.h"
#include "kit/media/AudioRecordingFunctions.h"
#include "kit/media/GMAudioRecorder.h"
#include "kit/media/GMAudioRecorderView.h"
#include "kit/media/GMQtAudioRecorderBackend.h"
#include "shell/MediaBackendFunctions.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtEndian>
#include <cmath>

namespace {

// A recorder with its fake backend and its view. Members are destroyed in reverse order, so the
// view, which was built on a bare pointer to the recorder, goes before the recorder does.
struct RecorderUnderTest
{
    // Borrowed: the recorder is given ownership of the fake, so this pointer must not be used once
    // the recorder is gone.
    FakeRecorderBackend *backend;
    std::unique_ptr<GMAudioRecorder> recorder;
    std::unique_ptr<GMAudioRecorderView> view;

    RecorderUnderTest()
    {
        auto fake = std::make_unique<FakeRecorderBackend>();
        // Taken before the move, which leaves the local pointer empty.
        backend = fake.get();
        recorder = std::make_unique<GMAudioRecorder>(std::move(fake));
        // A short step, so that the whole count-down ends well within the five seconds that the
        // QTRY macros wait by default.
        recorder->setCountDownInterval(40);
        view = std::make_unique<GMAudioRecorderView>(recorder.get());
    }

    // What the popup shows: title, record-or-play title, and which buttons are on.
    QString shown() const
    {
        // The arg() that takes several strings fills the places in one pass, so a percent sign in
        // a title could not be mistaken for a placeholder.
        return QStringLiteral("%1 | %2 | record/play %3, delete %4, stop %5")
            .arg(view->titleLabel()->text(), view->recordPlayButton()->text(),
                 view->recordPlayButton()->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                 view->deleteButton()->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"),
                 view->stopButton()->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
    }
};

} // namespace

class TestAudioRecorder : public QObject
{
    Q_OBJECT

private slots:
    // As the program chooses it, before anything asks for a device.
    void initTestCase() { GMSelectMediaBackend(); }

    void eachStateShowsItsTitleAndButtons()
    {
        RecorderUnderTest under;
        under.recorder->begin({});
        QCOMPARE(under.shown(),
                 QStringLiteral("Audio Recorder | Record | record/play on, delete off, stop off"));
        under.recorder->record();
        // The title and buttons change as soon as record() is called, while the count-down is
        // still running and the backend is not yet recording.
        QCOMPARE(under.shown(), QStringLiteral("Recording | Record | record/play off, delete off, stop on"));
        under.view->adjustSize();
        QVERIFY(GMSaveScreenshotsAtScales(under.view.get(), QStringLiteral("audio-recorder")));
        // Stopping earlier would only cancel the count-down and leave no sound, and the Play title
        // expected next needs one.
        QTRY_VERIFY(under.backend->recording);
        under.recorder->stop();
        QCOMPARE(under.shown(),
                 QStringLiteral("Audio Recorder | Play | record/play on, delete on, stop off"));
        under.view->recordPlayButton()->click();
        QCOMPARE(under.shown(), QStringLiteral("Playing | Play | record/play off, delete off, stop on"));
        // Plays the part of a sound reaching its end: the recorder goes back to idle with its
        // sound kept, without a call to stop().
        under.backend->endPlaying();
        QCOMPARE(under.shown(),
                 QStringLiteral("Audio Recorder | Play | record/play on, delete on, stop off"));
        under.view->deleteButton()->click();
        QCOMPARE(under.shown(),
                 QStringLiteral("Audio Recorder | Record | record/play on, delete off, stop off"));
        QVERIFY(!QFile::exists(under.recorder->temporaryFilePath()));
    }

    void countDownShowsThreeTwoOneGoThenRecords()
    {
        RecorderUnderTest under;
        under.recorder->begin({});
        QStringList shown;
        QObject::connect(under.recorder.get(), &GMAudioRecorder::countDownChanged, under.view.get(), [&] {
            // isHidden() reads the label's own flag. The view is not on screen here, so
            // isVisible() would be false whatever the label does. Qt runs slots in the order they
            // were connected, so this one comes after those the view connected when it was built.
            shown << (under.view->countDownLabel()->isHidden() ? QStringLiteral("hidden")
                                                               : under.view->countDownLabel()->text());
            // Zero is the step that reads GO, and the backend must already be recording when it is
            // announced.
            if (under.recorder->countDown() == 0)
                shown << (under.backend->recording ? QStringLiteral("recording") : QStringLiteral("silent"));
        });
        under.view->recordPlayButton()->click();
        // Five announcements give six entries, because the one at zero adds two: its text and
        // whether the backend records.
        QTRY_COMPARE(shown.size(), 6);
        QCOMPARE(shown,
                 QStringList({QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"),
                              QStringLiteral("GO"), QStringLiteral("recording"), QStringLiteral("hidden")}));
        QVERIFY(under.backend->recording);
    }

    void stopDuringTheCountDownRecordsNothing()
    {
        RecorderUnderTest under;
        under.recorder->begin({});
        QSignalSpy recorded(under.recorder.get(), &GMAudioRecorder::recordedAudio);
        under.recorder->record();
        QCOMPARE(under.view->countDownLabel()->text(), QStringLiteral("3"));
        under.view->stopButton()->click();
        QVERIFY(under.view->countDownLabel()->isHidden());
        // From 3 to GO is three steps of 40, or 120 ms. Waiting 200 ms gives a count-down that was
        // not cancelled the time to start the backend and be caught.
        QTest::qWait(200);
        QVERIFY(!under.backend->recording);
        QCOMPARE(recorded.size(), 0);
        QCOMPARE(under.recorder->state(), GMAudioRecorderState::Idle);
    }

    void aFinishedRecordingIsAnnouncedOnceWithItsSound_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("announced");
        QTest::addColumn<int>("state");
        // The sound is announced from within stop(), so the count can be compared straight after
        // it. A recording of zero length is not announced and leaves the recorder in Idle, as if
        // nothing had been recorded.
        QTest::newRow("two seconds") << 2.0 << 1 << int(GMAudioRecorderState::IdleWithSound);
        QTest::newRow("nothing recorded") << 0.0 << 0 << int(GMAudioRecorderState::Idle);
    }

    void aFinishedRecordingIsAnnouncedOnceWithItsSound()
    {
        QFETCH(double, seconds);
        QFETCH(int, announced);
        QFETCH(int, state);
        RecorderUnderTest under;
        // The length of sound that the fake hands over, which the announced wave file must give
        // back exactly.
        under.backend->recordedSeconds = seconds;
        under.recorder->begin({});
        QSignalSpy recorded(under.recorder.get(), &GMAudioRecorder::recordedAudio);
        under.recorder->record();
        QTRY_VERIFY(under.backend->recording);
        under.recorder->stop();
        QCOMPARE(recorded.size(), announced);
        // With no announcement the spy is empty, and first() on an empty list is not allowed.
        if (announced)
            QCOMPARE(GMWaveDuration(recorded.first().first().toByteArray()), seconds);
        QCOMPARE(int(under.recorder->state()), state);
    }

    void closingWhileRecordingKeepsTheRecording()
    {
        RecorderUnderTest under;
        under.recorder->begin({});
        QSignalSpy recorded(under.recorder.get(), &GMAudioRecorder::recordedAudio);
        under.recorder->record();
        QTRY_VERIFY(under.backend->recording);
        // Read before end(), so that the check below looks at the file used while recording,
        // whatever path the recorder gives afterwards.
        const QString path = under.recorder->temporaryFilePath();
        // Ending counts as stopping: the sound is announced once and the temporary file is
        // removed, so the signal's bytes are what a receiver has to keep.
        under.recorder->end();
        QCOMPARE(recorded.size(), 1);
        QVERIFY(!QFile::exists(path));
    }

    void theClockAndTheMeterFollowTheRecording_data()
    {
        // The meter is linear in amplitude, 200 times 10 to the power of dB/20. 0 dB gives 200,
        // -20 dB gives 200 x 0.1 = 20, and -160 dB gives 0.000002, which shows as 0. The clock
        // shows whole seconds, 3.4 as 00:03, and carries 65 over to 01:05.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("power");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<int>("meter");
        QTest::newRow("full scale") << 3.4 << 0.0 << QStringLiteral("00:03") << 200;
        QTest::newRow("-20 dB") << 65.0 << -20.0 << QStringLiteral("01:05") << 20;
        QTest::newRow("silence") << 600.0 << -160.0 << QStringLiteral("10:00") << 0;
    }

    void theClockAndTheMeterFollowTheRecording()
    {
        QFETCH(double, seconds);
        QFETCH(double, power);
        QFETCH(QString, clock);
        QFETCH(int, meter);
        RecorderUnderTest under;
        under.recorder->begin({});
        under.recorder->record();
        QTRY_VERIFY(under.backend->recording);
        // Set once recording has begun; the view picks the values up at a later update, hence the
        // waiting comparisons below.
        under.backend->seconds = seconds;
        under.backend->power = power;
        QTRY_COMPARE(under.view->timeLabel()->text(), clock);
        QTRY_COMPARE(under.view->levelIndicator()->value(), meter);
        under.recorder->stop();
        // No waiting here: the meter must have dropped by the time stop() returns.
        QCOMPARE(under.view->levelIndicator()->value(), 0);
    }

    void aSoundGivenAtTheStartCanBePlayed()
    {
        RecorderUnderTest under;
        // A given sound is written to the temporary file unchanged, and the recorder starts out as
        // if it had just recorded it.
        under.recorder->begin(waveOfSeconds(1));
        QCOMPARE(under.recorder->state(), GMAudioRecorderState::IdleWithSound);
        QFile file(under.recorder->temporaryFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), waveOfSeconds(1));
        // The mask keeps the two read bits of group and others, and neither may be set: the
        // recording is readable by its owner alone.
        QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    void aRecorderWithoutInputSaysSoAndStaysIdle()
    {
        RecorderUnderTest under;
        under.backend->devices.clear();
        under.recorder->begin({});
        QSignalSpy failed(under.recorder.get(), &GMAudioRecorder::failed);
        // Without a device the failure comes out of record() itself, before any count-down starts,
        // so the state and the label can be checked at once.
        under.recorder->record();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("No sound input is connected."));
        QCOMPARE(under.recorder->state(), GMAudioRecorderState::Idle);
        QCOMPARE(under.view->countDownLabel()->isHidden(), true);
        QCOMPARE(under.view->soundInputDeviceMenu()->actions().first()->text(),
                 QStringLiteral("No Sound Input"));
    }

    void aSoundThatCannotPlayIsReportedAndLeavesTheRecorderIdle()
    {
        RecorderUnderTest under;
        under.backend->playable = false;
        under.recorder->begin(waveOfSeconds(1));
        QSignalSpy failed(under.recorder.get(), &GMAudioRecorder::failed);
        // A failed play() keeps the sound: the state returns to IdleWithSound, not to Idle.
        under.recorder->play();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(under.recorder->state(), GMAudioRecorderState::IdleWithSound);
    }

    void theInputMenuListsTheDevicesAndChecksTheChosenOne()
    {
        RecorderUnderTest under;
        under.recorder->begin({});
        // Reads the menu afresh at each call, since choosing or unplugging a device changes its
        // items or their check marks.
        const auto titles = [&] {
            QStringList found;
            for (QAction *item : under.view->soundInputDeviceMenu()->actions())
                found << (item->isChecked() ? QStringLiteral("✓ ") : QString()) + item->text();
            return found;
        };
        // Before any choice is made the first of the fake's devices carries the check mark.
        QCOMPARE(titles(), QStringList({QStringLiteral("✓ Built-in Microphone"), QStringLiteral("Headset")}));
        under.view->soundInputDeviceMenu()->actions().at(1)->trigger();
        QCOMPARE(titles(), QStringList({QStringLiteral("Built-in Microphone"), QStringLiteral("✓ Headset")}));
        // Unplugged: the menu loses it, and the recorder its choice.
        under.backend->devices.removeLast();
        // Changing the list alone tells the recorder nothing; this call announces it.
        under.backend->devicesChanged();
        QCOMPARE(titles(), QStringList({QStringLiteral("Built-in Microphone")}));
        // An empty identifier means no choice. The device that is left is not chosen, or checked,
        // in place of the lost one.
        QCOMPARE(under.recorder->selectedDevice(), QByteArray());
    }

    void waveFilesAndTheirLengths_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::newRow("one second") << waveOfSeconds(1) << 1.0;
        QTest::newRow("header only") << GMWaveHeader({}, 0) << 0.0;
        // The header is 44 bytes and a second of this sound 32000, so 16000 bytes are half a
        // second. The length comes from the bytes present, not from what the header promises.
        QTest::newRow("cut short") << waveOfSeconds(1).left(44 + 16000) << 0.5;
        QTest::newRow("not a wave") << QByteArray("ID3\x03\x00 some mp3") << 0.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
        QByteArray float32 = waveOfSeconds(1);
        // In a 44-byte wave header the format tag is at byte 20, where 1 is PCM and 3 is floating
        // point. The rest stays a valid second of sound, so the tag alone must bring the length to
        // zero.
        qToLittleEndian<quint16>(3, float32.data() + 20);
        QTest::newRow("not PCM") << float32 << 0.0;
    }

    void waveFilesAndTheirLengths()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, seconds);
        QCOMPARE(GMWaveDuration(bytes), seconds);
    }

    void errorCodesReadAsFourCharacters_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << QStringLiteral("noErr");
        // The code is four ASCII bytes, highest first: 66 is f, 6D is m, 74 is t and 21 is the
        // exclamation mark.
        QTest::newRow("fmt!") << qint64(0x666D7421) << QStringLiteral("fmt!");
        // Only the lower 32 bits are read: the leading 1 goes, and 77 68 61 74 spells what.
        QTest::newRow("upper bits dropped") << qint64(0x1'7768'6174) << QStringLiteral("what");
    }

    void errorCodesReadAsFourCharacters()
    {
        QFETCH(qint64, code);
        QFETCH(QString, text);
        QCOMPARE(GMAudioErrorCodeText(code), text);
    }

    // The machine's own sound: a sound server of the test's with a null output, recorded from
    // that output's monitor.
    void aRealRecordingIsAWaveFileOfItsLength()
    {
        // Declared first and so destroyed last, after the recorder and backend that are connected
        // to it.
        GMTestSoundServer server;
        if (!server.start(true))
            QSKIP("This machine has no pulseaudio to record from.");
        auto qtBackend = std::make_unique<GMQtAudioRecorderBackend>(false);
        GMQtAudioRecorderBackend *backend = qtBackend.get();
        // Devices turn up some time after the backend is made, so the list may be empty at first.
        QTRY_VERIFY_WITH_TIMEOUT(!backend->inputDevices().isEmpty(), 5000);
        QByteArray input = backend->defaultInputDevice();
        if (input.isEmpty())
            input = backend->inputDevices().first().identifier;
        QString reason;
        // What the machine's sound system cannot do is a reason to skip, not a failure of the
        // recorder.
        if (!backend->canRecord(input, &reason))
            QSKIP(qPrintable(QStringLiteral("The sound server's input cannot record: ") + reason));
        GMAudioRecorder recorder(std::move(qtBackend));
        recorder.setCountDownInterval(10);
        recorder.begin({});
        recorder.setSelectedDevice(input);
        QSignalSpy recorded(&recorder, &GMAudioRecorder::recordedAudio);
        recorder.record();
        QTRY_VERIFY(backend->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(backend->currentSeconds() >= 0.5, 10000);
        // Read before stopping, as a lower bound: the recording can only grow until stop(), so the
        // finished file may not be shorter.
        const double before = backend->currentSeconds();
        recorder.stop();
        QCOMPARE(recorded.size(), 1);
        const QByteArray sound = recorded.first().first().toByteArray();
        GMWaveFormat format;
        qsizetype offset = 0;
        qsizetype length = 0;
        QVERIFY(GMReadWaveLayout(sound, &format, &offset, &length));
        QCOMPARE(sound.left(4), QByteArray("RIFF"));
        // The size field of a RIFF file leaves out the eight bytes made up of the tag and the
        // field itself.
        QCOMPARE(qFromLittleEndian<quint32>(sound.constData() + 4), quint32(sound.size() - 8));
        QCOMPARE(format.sampleRate, 16000);
        QCOMPARE(format.channelCount, 1);
        QCOMPARE(offset, qsizetype(44));
        QCOMPARE(length, sound.size() - 44);
        QVERIFY2(GMWaveDuration(sound) >= before, qPrintable(QString::number(GMWaveDuration(sound))));
        // The server's tone, not silence, at the rate the header names: a 440 Hz tone crosses
        // zero 880 times in each second of samples.
        QVERIFY(GMAveragePowerOfSamples(sound.constData() + offset, length) > -40);
        // Walks the 16-bit mono samples from the second one on and compares the sign of each with
        // the one before; a change counts as one crossing.
        int crossings = 0;
        for (qsizetype at = offset + 2; at + 2 <= sound.size(); at += 2)
            crossings += (qFromLittleEndian<qint16>(sound.constData() + at - 2) < 0) !=
                         (qFromLittleEndian<qint16>(sound.constData() + at) < 0);
        const double perSecond = crossings / GMWaveDuration(sound);
        // The bounds allow tones from 400 to 480 Hz. Samples taken at 48000 Hz under a header
        // naming 16000 would seem three times as long and give about 293, well outside.
        QVERIFY2(perSecond > 800 && perSecond < 960, qPrintable(QString::number(perSecond)));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
GM_TEST_MAIN(TestAudioRecorder)
#include "TestAudioRecorder.moc"
