/*
 * Drives the shared audio recorder popup through its own buttons, with a fake sound backend
 * instead of a device and a new model store for each run. init() hands over the backend and makes
 * a word whose side 1 has a one-second sound and whose side 2 has none. The tests point the
 * recorder at a word and a side, press buttons, and compare the stored sound, the undo stack and
 * the alerts kept by KeptAlerts. The recorder is a singleton that outlives each store, so
 * cleanup() has to detach it from the word before the store goes.
 */
#include "GMTestMain.h"
#include "app/kit/media/FakeRecorderBackend.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMAudioRecorderViewController.h"
#include "kit/GMAlertPresenter.h"
#include "kit/media/GMAudioRecorder.h"
#include "kit/media/GMAudioRecorderView.h"
#include "model/media/GMAudioFile.h"
#include "store/GMUndoManager.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Keeps the informative texts of the alerts it is asked to show.
class KeptAlerts : public GMAlertPresenter
{
public:
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        // The text is kept first, then the alert is answered at once with its first button. Nobody
        // is there to click, and a test can compare the texts right after the call that raised the
        // alert.
        shown.append(alert.informativeText);
        completion(GMAlertFirstButtonReturn);
    }
    QStringList shown;
};

} // namespace

// The program's one recorder on a word: the word's sound of one side plays at once, a
// recording becomes that side's sound in one undo step, deleting takes only that side's.
class TestAudioRecorderViewController : public QObject
{
    Q_OBJECT

    std::unique_ptr<ModelStack> m_stack;
    // One undo manager serves all runs while the stores come and go, so init() has to empty it.
    GMUndoManager m_undo;
    GMWord *m_word = nullptr;
    // Borrowed: the recorder owns the backend once init() has moved it there, so this pointer is
    // good only until the next init() sets another.
    FakeRecorderBackend *m_backend = nullptr;
    QWidget m_window;
    KeptAlerts m_alerts;

    GMAudioRecorderViewController *recorder() const
    {
        return GMAudioRecorderViewController::sharedInstance();
    }

    // Word and side are set before the popup is shown, because showing it already starts that
    // side's sound. The direction is 1 for the source and 2 for the target; the word may be null.
    void show(GMWord *word, qint64 direction)
    {
        recorder()->setWord(word);
        recorder()->setDirection(direction);
        recorder()->showRecorderRelativeToRect(QRect(10, 10, 80, 20), &m_window);
    }

    // The click starts a count down rather than the recording itself, so the helper waits for the
    // backend to record before it presses Stop. If the wait times out, QTRY_VERIFY returns from
    // this helper alone and the calling test runs on.
    void recordAndStop()
    {
        recorder()->view()->recordPlayButton()->click();
        QTRY_VERIFY(m_backend->recording);
        recorder()->view()->stopButton()->click();
    }

private slots:
    void initTestCase()
    {
        // Not shown: the offscreen platform's activation of a shown window, arriving after a
        // popup closed, would close the next popup as a click elsewhere does.
        m_window.resize(300, 200);
        GMAlertPresenter::setShared(&m_alerts);
    }

    void cleanupTestCase() { GMAlertPresenter::setShared(nullptr); }

    void init()
    {
        auto fake = std::make_unique<FakeRecorderBackend>();
        m_backend = fake.get();
        recorder()->setBackend(std::move(fake));
        recorder()->recorder()->setCountDownInterval(20);
        m_stack = std::make_unique<ModelStack>();
        m_stack->ctx()->setUndoManager(&m_undo);
        m_word = GMWord::insertNewObjectInContext(m_stack->ctx());
        m_word->setSourceWord(QStringLiteral("maison"));
        m_word->setAudio(waveOfSeconds(1), 1);
        // Drops what setting up the word left on the undo stack, so that undo() in a test takes
        // back the recorder's own step.
        m_undo.removeAllActions();
    }

    void cleanup()
    {
        // Closing and letting go of the word come before the reset: the recorder lives on into the
        // next run and would otherwise point at a word of a store that is gone.
        recorder()->close();
        recorder()->setWord(nullptr);
        m_word = nullptr;
        m_stack.reset();
        m_alerts.shown.clear();
    }

    void aWordsSoundPlaysAtOnceAndASideWithoutOneShowsRecord_data()
    {
        QTest::addColumn<qint64>("direction");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("deletable");
        QTest::newRow("source, with a sound") << qint64(1) << "Playing"
                                              << "Play" << true;
        QTest::newRow("target, without") << qint64(2) << "Audio Recorder"
                                         << "Record" << false;
    }

    void aWordsSoundPlaysAtOnceAndASideWithoutOneShowsRecord()
    {
        QFETCH(qint64, direction);
        QFETCH(QString, shown);
        QFETCH(QString, button);
        QFETCH(bool, deletable);
        show(m_word, direction);
        QVERIFY(recorder()->isShown());
        QCOMPARE(recorder()->view()->titleLabel()->text(), shown);
        QCOMPARE(recorder()->view()->recordPlayButton()->text(), button);
        // The row with a sound is still playing here, so playback is ended before the delete
        // button is checked. The row without one has nothing to end.
        if (m_backend->playing)
            m_backend->endPlaying();
        QCOMPARE(recorder()->view()->deleteButton()->isEnabled(), deletable);
    }

    void aRecordingBecomesThatSidesSoundInOneUndoStep()
    {
        show(m_word, 2);
        QSignalSpy told(recorder(), &GMAudioRecorderViewController::recordedAudio);
        recordAndStop();
        QCOMPARE(told.size(), 1);
        // The fake's recording lasts two seconds and the source sound one, so a recording stored
        // on the wrong side fails these comparisons.
        QCOMPARE(GMWaveDuration(m_word->audioFileForKey(2)->data()), 2.0);
        QCOMPARE(m_word->audioFileForKey(1)->data(), waveOfSeconds(1));
        QCOMPARE(told.first().at(1).toByteArray(), m_word->audioFileForKey(2)->data());
        QCOMPARE(m_undo.undoActionName(), QStringLiteral("Record Sound"));
        m_undo.undo();
        QVERIFY(!m_word->hasAudioForKey(2));
        QVERIFY(m_word->hasAudioForKey(1));
    }

    // A word made since the last save is still the recorder's after a save during the recording.
    void aWordSavedWhileRecordingGetsTheRecording()
    {
        GMWord *fresh = GMWord::insertNewObjectInContext(m_stack->ctx());
        fresh->setSourceWord(QStringLiteral("neu"));
        // Checks the premise: until the save below the word has only a temporary ID, and a
        // recorder that remembered the word by it could lose the word.
        QVERIFY(fresh->objectID().isTemporaryID());
        show(fresh, 1);
        recorder()->view()->recordPlayButton()->click();
        QTRY_VERIFY(m_backend->recording);
        GMError error;
        QVERIFY2(m_stack->ctx()->save(&error), qPrintable(error.description()));
        recorder()->view()->stopButton()->click();
        QVERIFY(fresh->hasAudioForKey(1));
        QCOMPARE(GMWaveDuration(fresh->audioFileForKey(1)->data()), 2.0);
    }

    void deletingTheTargetSoundLeavesTheSource()
    {
        m_word->setAudio(waveOfSeconds(2), 2);
        // Without this, canceling the deletion with undo() could not be told from taking back the
        // setAudio() above.
        m_undo.removeAllActions();
        show(m_word, 2);
        // Showing the word started its two-second sound; it is ended so that the delete button can
        // be pressed.
        m_backend->endPlaying();
        recorder()->view()->deleteButton()->click();
        QVERIFY(!m_word->hasAudioForKey(2));
        QCOMPARE(m_word->audioFileForKey(1)->data(), waveOfSeconds(1));
        QCOMPARE(recorder()->view()->recordPlayButton()->text(), QStringLiteral("Record"));
        m_undo.undo();
        QCOMPARE(m_word->audioFileForKey(2)->data(), waveOfSeconds(2));
    }

    // The add-word panel: no word yet, the recording only announced with its file.
    void withoutAWordTheRecordingIsOnlyAnnounced()
    {
        show(nullptr, 1);
        QSignalSpy told(recorder(), &GMAudioRecorderViewController::recordedAudio);
        recordAndStop();
        QCOMPARE(told.size(), 1);
        const QString path = told.first().at(0).toString();
        QCOMPARE(path, recorder()->temporaryFilePath());
        // The file has to be read before close(), which removes it. The signal carries the path
        // first and the bytes second, and both must agree.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), told.first().at(1).toByteArray());
        QVERIFY(!m_undo.canUndo());
        recorder()->close();
        QVERIFY(!QFile::exists(path));
    }

    void importedFilesAreCheckedBeforeTheyAreTaken_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // An empty alert text marks a row whose file is taken; refused rows leave the MIME type
        // empty.
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("a WAV file") << "word.wav" << waveOfSeconds(1) << ""
                                    << "audio/x-wav";
        // The length is given because the bytes contain zeros: three letters, one 3, six zeros and
        // "tail" make 14. Without it the array would end at the first zero, after four bytes.
        QTest::newRow("an MP3 file") << "word.mp3" << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00tail", 14)
                                     << ""
                                     << "audio/mpeg";
        // The content is a good wave, so only the extension can be the reason for refusing it. The
        // next row turns this round: a known extension with bad content.
        QTest::newRow("an extension the player does not read")
            << "word.xyz" << waveOfSeconds(1) << "Unsupported audio format"
            << "";
        QTest::newRow("broken content")
            << "word.mp3" << QByteArray("this is no sound at all") << "File seems not valid audio format."
            << "";
    }

    void importedFilesAreCheckedBeforeTheyAreTaken()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, alert);
        QFETCH(QString, mimeType);
        QTemporaryDir folder;
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out the buffered bytes, so that the import reads the whole file.
        file.close();
        const bool taken = GMAudioRecorderViewController::takeAudioFile(m_word, 2, file.fileName(), nullptr);
        QCOMPARE(taken, alert.isEmpty());
        QCOMPARE(m_alerts.shown, alert.isEmpty() ? QStringList() : QStringList{alert});
        QCOMPARE(m_word->hasAudioForKey(2), taken);
        // A refused file left no sound on side 2, so there is nothing more to compare.
        if (!taken)
            return;
        QCOMPARE(m_word->audioFileForKey(2)->data(), bytes);
        QCOMPARE(m_word->audioFileForKey(2)->mimeType(), mimeType);
        QCOMPARE(m_word->audioFileForKey(1)->data(), waveOfSeconds(1));
        QCOMPARE(m_undo.undoActionName(), QStringLiteral("Import Sound"));
    }

    void exportWritesTheSoundByteForByte()
    {
        show(m_word, 1);
        m_backend->endPlaying();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("maison.wav"));
        QVERIFY(recorder()->exportAudioToFile(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_word->audioFileForKey(1)->data());
    }

    void aFailureIsTold()
    {
        m_backend->devices.clear();
        show(m_word, 2);
        // With no device there is no recording to wait for; the alert is expected by the time
        // click() returns.
        recorder()->view()->recordPlayButton()->click();
        QCOMPARE(m_alerts.shown, QStringList{QStringLiteral("No sound input is connected.")});
        QVERIFY(!m_word->hasAudioForKey(2));
    }
};

GM_TEST_MAIN(TestAudioRecorderViewController)
#include "TestAudioRecorderViewController.moc"
