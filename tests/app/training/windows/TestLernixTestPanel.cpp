#include "GMTestMain.h"
#include "app/training/TrainingSessionSupport.h"
#include "document/LernixDocument.h"
#include "foundation/GMNotificationCenter.h"
#include "kit/GMAlertPresenter.h"
#include "kit/LernixColoredWindowView.h"
#include "kit/LernixTextField.h"
#include "model/GMAudioFile.h"
#include "model/GMHistory.h"
#include "model/GMLanguage.h"
#include "training/windows/GMSynonymWordPresentation.h"
#include "training/windows/LernixBackTranslationPanel.h"
#include "training/windows/LernixMovieViewContainer.h"
#include "training/windows/LernixTestPanel.h"
#include "training/windows/LernixTesterImageView.h"
#include "training/windows/LernixTesterMediaView.h"
#include "training/windows/LernixTesterWindowController.h"
#include "training/windows/LernixWordSoundPlayer.h"
#include "training/windows/ScreenDimmingFunctions.h"
#include "training/windows/TesterViewFunctions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QTextToSpeech>
#include <QToolButton>
#include <QVoice>
#include <cmath>

namespace {

// Half a second per look at the clock: no press is a rebound of the one before.
class AdvancingClock
{
public:
    AdvancingClock()
    {
        GMClock::setSource([this] {
            m_now = m_now.addMSecs(500);
            return m_now;
        });
    }
    ~AdvancingClock() { GMClock::reset(); }

private:
    QDateTime m_now = QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);
};

// The main window's side, as the test sees it.
class RecordingHost : public LernixTesterHost
{
public:
    QWidget *testerMainWindow() const override { return window; }
    void canResumeTestWillChange() override { reports.append(QStringLiteral("will")); }
    void canResumeTestDidChange() override { reports.append(QStringLiteral("did")); }
    void testPanelDidClose() override { reports.append(QStringLiteral("closed")); }
    void testDidFinish() override { reports.append(QStringLiteral("finished")); }
    void revealWordsInPages(const QList<GMWord *> &words) override { revealed = words; }

    QWidget *window = nullptr;
    QStringList reports;
    QList<GMWord *> revealed;
};

class AnsweringPresenter : public GMAlertPresenter
{
public:
    explicit AnsweringPresenter(int response) : m_response(response) { GMAlertPresenter::setShared(this); }
    ~AnsweringPresenter() override { GMAlertPresenter::setShared(nullptr); }
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        alerts.append(alert);
        completion(m_response);
    }
    QList<GMAlert> alerts;

private:
    int m_response;
};

// A library in a store file, opened as a library document the way the program opens one.
struct PanelLibrary : TrainingLibrary
{
    std::unique_ptr<LernixDocument> document;

    PanelLibrary()
    {
        TrainingLibrary::document->setSourceLanguage(QStringLiteral("English"));
        TrainingLibrary::document->setTargetLanguage(QStringLiteral("German"));
        settings->setBool(true, QStringLiteral("dimTestBackground"));
    }
    ~PanelLibrary()
    {
        LernixDocument::setCurrentDocument(nullptr);
        document.reset();
        LernixDocument::setLibraryContext(nullptr);
    }

    GMData *data() const { return TrainingLibrary::document; }

    void open()
    {
        save();
        LernixDocument::setLibraryContext(stack->ctx());
        document = std::make_unique<LernixDocument>();
        document->setAutosaveDelay(0);
        GMError error;
        QVERIFY2(document->readFromURL(data()->objectID().URIRepresentation(), kLernixNativeType, &error),
                 qPrintable(error.description()));
        LernixDocument::setCurrentDocument(document.get());
    }

    // Closes the document and reads the store again, as the next launch would.
    void reopenStore()
    {
        LernixDocument::setCurrentDocument(nullptr);
        document.reset();
        LernixDocument::setLibraryContext(nullptr);
        reopen();
    }
};

QString plain(const QTextBrowser *view)
{
    return view->toPlainText();
}

// A tone of half a second: 8 kHz, 16-bit mono.
[[maybe_unused]] QByteArray toneWAV()
{
    const int rate = 8000;
    const int samples = rate / 2;
    QByteArray data(44 + samples * 2, '\0');
    const auto put32 = [&data](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = char((value >> (8 * i)) & 0xff);
    };
    const auto put16 = [&data](int at, quint16 value) {
        data[at] = char(value & 0xff);
        data[at + 1] = char(value >> 8);
    };
    data.replace(0, 4, "RIFF");
    put32(4, quint32(36 + samples * 2));
    data.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * 2);
    put16(32, 2);
    put16(34, 16);
    data.replace(36, 4, "data");
    put32(40, quint32(samples * 2));
    for (int i = 0; i < samples; ++i)
        put16(44 + 2 * i, quint16(qint16(8000 * std::sin(i * 0.3))));
    return data;
}

// What the application object does with every key press: the running tests see it first.
class TesterKeyRouting : public QObject
{
public:
    TesterKeyRouting() { qApp->installEventFilter(this); }
    ~TesterKeyRouting() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A press climbs from the focus widget to its window; the tests hear it once.
        if (event->type() == QEvent::KeyRelease)
            m_seen.clear();
        if (event->type() == QEvent::KeyPress && !m_seen.contains(event)) {
            m_seen.append(event);
            for (GMKeyDownHandler *tester : GMRunningTesters::currentTesters()) {
                if (tester->handleKeyDownEvent(static_cast<QKeyEvent *>(event)))
                    return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<const QEvent *> m_seen;
};

void type(LernixTestPanel *panel, const QString &text)
{
    LernixTextField *field = panel->answerField();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

class TestLernixTestPanel : public QObject
{
    Q_OBJECT

    QProcess m_pulse;
    bool m_haveAudio = false;

    void startSoundServer()
    {
        // A sound server of the test's own with a null output: speech and sounds play through
        // it as through a desktop's, and nothing is heard.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty())
            return;
        QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) {
            runtime = QDir::temp().filePath(QStringLiteral("gm-panel-run"));
            qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        }
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_pulse.setProgram(program);
        m_pulse.setArguments({QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                              QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                              QStringLiteral("--use-pid-file=no"), QStringLiteral("--load=module-null-sink"),
                              QStringLiteral("--load=module-native-protocol-unix")});
        m_pulse.setStandardOutputFile(QProcess::nullDevice());
        m_pulse.setStandardErrorFile(QProcess::nullDevice());
        m_pulse.start();
        if (!m_pulse.waitForStarted(5000))
            return;
        const QString socket = QDir(runtime).filePath(QStringLiteral("pulse/native"));
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(socket) && waited.elapsed() < 10000 && m_pulse.state() == QProcess::Running)
            QTest::qWait(50);
        m_haveAudio = QFile::exists(socket);
    }

private slots:
    void initTestCase()
    {
        // The FFmpeg back end plays without the desktop's GStreamer plug-ins, which this machine
        // lacks and whose pipeline crashes in a window-less run.
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        startSoundServer();
    }

    void cleanupTestCase()
    {
        if (m_pulse.state() != QProcess::NotRunning) {
            m_pulse.terminate();
            if (!m_pulse.waitForFinished(5000))
                m_pulse.kill();
        }
    }

    void cleanup() { QCOMPARE(screenDimmingCount(), 0); }

    // A user takes a written test from start to end: right, wrong then right, given up and
    // rejected with the no key, paused, resumed and finished; the panel shows each step and the
    // library keeps the counts and one history entry.
    void writtenTestFromStartToEnd()
    {
        AdvancingClock clock;
        TesterKeyRouting routing;
        PanelLibrary library;
        library.addWords({QStringLiteral("house=Haus"), QStringLiteral("cat=Katze"),
                          QStringLiteral("dog=Hund"), QStringLiteral("tree=Baum")});
        library.preset->setNumberOfRetries(2);
        library.open();
        RecordingHost host;
        LernixTesterWindowController controller(library.document.get());
        controller.setHost(&host);
        QVERIFY(controller.beginTest(library.words, library.preset));
        LernixTestPanel *panel = controller.testPanel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(controller.isRunning());
        QCOMPARE(LernixTesterWindowController::currentTesters(), {&controller});
        // Over dimmed screens, modal for the whole application.
        QCOMPARE(panel->windowModality(), Qt::ApplicationModal);
        QCOMPARE(screenDimmingCount(), 1);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Written Test"));
        QCOMPARE(plain(panel->questionView()), QStringLiteral("house"));
        QCOMPARE(panel->captionLabel()->text(), QStringLiteral("Translation:"));
        QCOMPARE(panel->progressTitleLabel()->text(), QStringLiteral("1 / 4"));
        QCOMPARE(panel->verifyButton()->text(), QStringLiteral("Verify"));
        QCOMPARE(panel->finishButton()->text(), QStringLiteral("Finish"));
        QCOMPARE(panel->pauseButton()->text(), QStringLiteral("Pause"));
        QCOMPARE(panel->giveAnswerButton()->text(), QStringLiteral("Give Answer"));
        QVERIFY(panel->acceptAnswerButton()->isHidden());

        type(panel, QStringLiteral("Haus"));
        QCOMPARE(plain(panel->questionView()), QStringLiteral("cat"));
        QCOMPARE(panel->progressTitleLabel()->text(), QStringLiteral("2 / 4"));
        QCOMPARE(panel->answerField()->text(), QString());

        // Wrong, then right on the second try.
        type(panel, QStringLiteral("Hund"));
        QCOMPARE(plain(panel->questionView()), QStringLiteral("cat"));
        QCOMPARE(panel->answerField()->text(), QStringLiteral("Hund"));
        QVERIFY(panel->correctAnswerLabel()->isHidden());
        type(panel, QStringLiteral("Katze"));
        QCOMPARE(plain(panel->questionView()), QStringLiteral("dog"));

        // Given up, then the no key: counted wrong.
        QTest::mouseClick(panel->giveAnswerButton(), Qt::LeftButton);
        QVERIFY(panel->correctAnswerLabel()->isVisible());
        QCOMPARE(panel->correctAnswerLabel()->text(), QStringLiteral("Hund"));
        QCOMPARE(panel->verifyButton()->text(), QStringLiteral("Continue"));
        QVERIFY(panel->acceptAnswerButton()->isVisible());
        QTest::keyClick(panel->answerField(), Qt::Key_N);
        QCOMPARE(plain(panel->questionView()), QStringLiteral("tree"));
        QCOMPARE(panel->answerField()->text(), QString());
        QVERIFY(panel->correctAnswerLabel()->isHidden());

        // Paused: parked, the history so far written, the screens back.
        QTest::mouseClick(panel->pauseButton(), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QTRY_VERIFY(!controller.isRunning());
        QVERIFY(!controller.isFinished());
        QCOMPARE(screenDimmingCount(), 0);
        QCOMPARE(host.reports, (QStringList{"will", "closed", "did"}));
        QCOMPARE(library.data()->histories().size(), 1);

        controller.resumeTest(library.preset);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(controller.isRunning());
        QCOMPARE(plain(panel->questionView()), QStringLiteral("tree"));
        QCOMPARE(panel->progressTitleLabel()->text(), QStringLiteral("4 / 4"));

        QSignalSpy results(&controller, &LernixTesterWindowController::resultReady);
        type(panel, QStringLiteral("Baum"));
        QVERIFY(!panel->isVisible());
        QTRY_COMPARE(results.count(), 1);
        const auto slices = results.first().first().value<QList<LernixResultSlice>>();
        QCOMPARE(slices, (QList<LernixResultSlice>{{QStringLiteral("Result Correct Title"), 3},
                                                   {QStringLiteral("Result Wrong Title"), 1}}));
        QVERIFY(controller.isFinished());
        QVERIFY(LernixTesterWindowController::currentTesters().isEmpty());
        QCOMPARE(host.reports, (QStringList{"will", "closed", "did", "will", "closed", "finished", "did"}));

        library.reopenStore();
        const auto counts = [&library](const QString &source) {
            const GMWord *word = library.word(source);
            return QStringLiteral("%1/%2").arg(word->right()).arg(word->wrong());
        };
        QCOMPARE(counts(QStringLiteral("house")), QStringLiteral("1/0"));
        QCOMPARE(counts(QStringLiteral("cat")), QStringLiteral("1/1"));
        QCOMPARE(counts(QStringLiteral("dog")), QStringLiteral("0/2"));
        QCOMPARE(counts(QStringLiteral("tree")), QStringLiteral("1/0"));
        // The entry written at the pause was replaced by one with the whole test; a word right
        // on its second try ends in the first bucket, the rejected one in the second.
        const auto histories = library.data()->histories();
        QCOMPARE(histories.size(), 1);
        const GMHistory *history = *histories.begin();
        QStringList buckets;
        for (int bucket = 0; bucket < 4; ++bucket)
            buckets.append(QString::number(history->numberOfRepetition(bucket)));
        QCOMPARE(buckets.join(QLatin1Char(' ')), QStringLiteral("3 1 0 0"));
    }
};

GM_TEST_MAIN(TestLernixTestPanel)
#include "TestLernixTestPanel.moc"
