/*
 * The test starts its own executable again with the step variable set, and that child is the
 * program, driven through one long slot from File ▸ New to quitting. What comes back is how the
 * run ended and what is on disk: the test then opens the child's home as a library and checks the
 * voice, the word's sound and the exported file. Whether a sound server could be started decides
 * the path. With one, the child also records and exports; without one, it only opens the recorder,
 * and the test skips after checking the voice.
 */
#include "GMTestMain.h"
#include "GMTestSoundServer.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "kit/media/AudioRecordingFunctions.h"
#include "kit/media/GMAudioRecorderView.h"
#include "model/GMLanguage.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMAudioFile.h"
#include "shell/GMApplication.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtEndian>
#include <cstdio>

// The voice of a language and the sound of a word as a user reaches them in the program: File
// ▸ New, Document Info by its key and the voice pop-up chosen with the keys, then the word
// list's context menu "Record Sound for Language" and the recorder's buttons. The journey runs
// this executable again as the program in a home of its own (see TestDocumentWindowJourney);
// the test around reads what the library kept.

namespace {

// The first holds the name of the slot to run. Of the second only its presence counts; its value
// is not read.
const char *const kVoiceRecorderStepVariable = "GM_VOICE_RECORDER_JOURNEY_STEP";
const char *const kVoiceRecorderRecordsVariable = "GM_VOICE_RECORDER_JOURNEY_RECORDS";

// Returns null for a window without such a table, which the step uses to tell whether the new
// document is ready.
QAbstractItemView *voiceJourneyWordTable(QWidget *window)
{
    return window->findChild<QAbstractItemView *>(QStringLiteral("wordTableView"));
}

// Searches all widgets, not just top-level ones, so it finds sheets, menus and popups wherever
// they sit in the widget tree. Type, visibility and name must all match, so a hidden sheet left
// from an earlier opening is passed over. Callers repeat it until it returns something.
template <typename Widget> Widget *voiceJourneyVisible(const QString &name)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *found = qobject_cast<Widget *>(widget);
        if (found && found->isVisible() && found->objectName() == name)
            return found;
    }
    return nullptr;
}

class VoiceRecorderJourneyProgram : public QObject
{
    Q_OBJECT

    QMainWindow *m_window = nullptr;

    // Needs m_window set and at least one row in its table; the step makes sure of both before the
    // first call.
    QMenu *openContextMenuOfFirstSourceCell()
    {
        QAbstractItemView *table = voiceJourneyWordTable(m_window);
        const QModelIndex cell = table->model()->index(0, 0);
        const QPoint at = table->visualRect(cell).center();
        // The left click comes first, so the cell has been clicked as a user would before asking
        // for its menu.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        // QTest's mouse functions send a widget only mouse events, and a right click made with
        // them would not bring the context menu event along. It is therefore built by hand, with
        // the position both in the viewport and on the screen.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &event);
        QMenu *menu = nullptr;
        (void)QTest::qWaitFor(
            [&] { return (menu = voiceJourneyVisible<QMenu>(QStringLiteral("wordListContextMenu"))); }, 5000);
        return menu;
    }

private slots:
    void chooseAVoiceAndRecordASound()
    {
        // Without an active window the key click below would have no widget to go to.
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        // The order of the conditions matters, as each guards the next: the cast gives null until
        // a document window is active, and the table must exist before its model is asked for
        // rows.
        QTRY_VERIFY_WITH_TIMEOUT((m_window = qobject_cast<GMMainWindow *>(QApplication::activeWindow())) &&
                                     voiceJourneyWordTable(m_window) &&
                                     voiceJourneyWordTable(m_window)->model()->rowCount() > 0,
                                 10000);

        // The context menu's Start speaking in English: the language has no voice yet, so the
        // program asks, and Open Preferences leads to the document info sheet.
        QMenu *speakMenu = openContextMenuOfFirstSourceCell();
        QVERIFY2(speakMenu, "no context menu");
        QAction *speak = nullptr;
        // The item is found by its object name and its text compared afterwards, so a wrong title
        // shows up as a failed comparison and not as a missing item.
        for (QAction *item : speakMenu->actions())
            if (item->objectName() == QStringLiteral("startSpeakingWord:"))
                speak = item;
        QVERIFY(speak);
        QCOMPARE(speak->text(), QStringLiteral("Start Speaking in English"));
        // Return triggers whichever item is highlighted, so the item is made the active one first.
        speakMenu->setActiveAction(speak);
        QTest::keyClick(speakMenu, Qt::Key_Return);
        QAbstractButton *openPreferences = nullptr;
        // The question is recognised by its button alone, looked for in every top-level window
        // with the mnemonic mark removed.
        QTRY_VERIFY_WITH_TIMEOUT((openPreferences =
                                      [] {
                                          for (QWidget *widget : QApplication::topLevelWidgets())
                                              for (auto *button : widget->findChildren<QAbstractButton *>())
                                                  if (button->isVisible() &&
                                                      button->text().remove(QLatin1Char('&')) ==
                                                          QStringLiteral("Open Preferences"))
                                                      return button;
                                          // The lambda names no return type, so both returns must
                                          // yield the same one; a bare nullptr would not compile
                                          // here.
                                          return static_cast<QAbstractButton *>(nullptr);
                                      }()),
                                 5000);
        QTest::mouseClick(openPreferences, Qt::LeftButton);
        QDialog *sheet = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((sheet = voiceJourneyVisible<QDialog>(QStringLiteral("documentInfoSheet"))),
                                 10000);
        // Escape leaves it; File ▸ Document Info… by its key brings it back, where the source
        // voice pop-up is set to Default Voice with the keys.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet->isVisible());
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        QTest::keyClick(m_window, Qt::Key_I, Qt::ControlModifier);
        // The sheet is looked up afresh, since the second opening need not show the same object as
        // the first.
        QTRY_VERIFY_WITH_TIMEOUT((sheet = voiceJourneyVisible<QDialog>(QStringLiteral("documentInfoSheet"))),
                                 10000);
        auto *sourceVoice = sheet->findChild<QComboBox *>(QStringLiteral("sourceVoicePopup"));
        QVERIFY(sourceVoice && sourceVoice->isVisible());
        QVERIFY(sheet->findChild<QComboBox *>(QStringLiteral("targetVoicePopup"))->isVisible());
        // Escape has left the language without a voice, so the pop-up starts at No Voice and one
        // press of Down reaches Default Voice. Return then accepts the sheet, and the test finds
        // that choice in the library as "--".
        QCOMPARE(sourceVoice->currentText(), QStringLiteral("No Voice"));
        sourceVoice->setFocus();
        // Focus may arrive with a delay, and Down should reach the pop-up only once it has it.
        QTRY_COMPARE(QApplication::focusWidget(), sourceVoice);
        QTest::keyClick(sourceVoice, Qt::Key_Down);
        QCOMPARE(sourceVoice->currentText(), QStringLiteral("Default Voice"));
        QTest::keyClick(sheet, Qt::Key_Return);
        QTRY_VERIFY(!sheet->isVisible());

        // The context menu of the first word's source: Record Sound, and the recorder comes up.
        QMenu *menu = openContextMenuOfFirstSourceCell();
        QVERIFY2(menu, "no context menu");
        QAction *record = nullptr;
        // The object name alone does not settle which side is meant; the item's data does, and 0
        // is the entry for English. The library counts differently: the test finds this sound
        // under key 1.
        for (QAction *item : menu->actions())
            if (item->objectName() == QStringLiteral("recordSound:") && item->data().toInt() == 0)
                record = item;
        QVERIFY(record);
        QCOMPARE(record->text(), QStringLiteral("Record Sound for English"));
        QVERIFY(record->isEnabled());
        menu->setActiveAction(record);
        QTest::keyClick(menu, Qt::Key_Return);
        GMAudioRecorderView *recorder = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (recorder = voiceJourneyVisible<GMAudioRecorderView>(QStringLiteral("audioRecorder"))), 5000);
        QCOMPARE(recorder->titleLabel()->text(), QStringLiteral("Audio Recorder"));
        QCOMPARE(recorder->recordPlayButton()->text(), QStringLiteral("Record"));
        // The word has no sound yet, so there is nothing to delete; after the recording the same
        // button must be enabled.
        QVERIFY(!recorder->deleteButton()->isEnabled());

        if (qEnvironmentVariableIsSet(kVoiceRecorderRecordsVariable)) {
            // Record, the count-down, a second of sound, Stop: the sound is the word's.
            QTest::mouseClick(recorder->recordPlayButton(), Qt::LeftButton);
            QCOMPARE(recorder->titleLabel()->text(), QStringLiteral("Recording"));
            // Comparing the times as text works because they are padded with zeros: "00:00" sorts
            // before "00:01", and that before "00:10". Asking for at least one second, and not
            // exactly one, allows for a poll that comes late. The limit has to cover the
            // count-down too.
            QTRY_VERIFY2_WITH_TIMEOUT(
                recorder->timeLabel()->text() >= QStringLiteral("00:01"),
                qPrintable(recorder->titleLabel()->text() + QLatin1Char(' ') + recorder->timeLabel()->text()),
                15000);
            QTest::mouseClick(recorder->stopButton(), Qt::LeftButton);
            QTRY_COMPARE(recorder->recordPlayButton()->text(), QStringLiteral("Play"));
            QVERIFY(recorder->deleteButton()->isEnabled());
            // Export…: the save panel, a name typed, Return; the popup has closed for it.
            QTest::mouseClick(recorder->exportButton(), Qt::LeftButton);
            QFileDialog *panel = nullptr;
            // The panel is found by its class, as a visible top-level QFileDialog.
            QTRY_VERIFY_WITH_TIMEOUT((panel =
                                          [] {
                                              for (QWidget *widget : QApplication::topLevelWidgets())
                                                  if (auto *found = qobject_cast<QFileDialog *>(widget);
                                                      found && found->isVisible())
                                                      return found;
                                              return static_cast<QFileDialog *>(nullptr);
                                          }()),
                                     5000);
            QVERIFY(!recorder->isVisible());
            // This is the name Qt's own file dialog gives its input field; a native panel would
            // have no such child to type into.
            auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setFocus();
            // The file is looked for in the home directory below, so the panel has to start there.
            // The name is typed without an ending, and exported.wav is expected.
            QCOMPARE(QDir(panel->directory()).absolutePath(), QDir::homePath());
            QTest::keyClicks(name, QStringLiteral("exported"));
            auto *buttons = panel->findChild<QDialogButtonBox *>();
            QVERIFY(buttons && buttons->button(QDialogButtonBox::Save));
            QCOMPARE(buttons->button(QDialogButtonBox::Save)->text(), QStringLiteral("Export"));
            QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
            QTRY_VERIFY(!panel->isVisible());
            // The step waits for the file before quitting, because the test reads it once the
            // program has ended.
            QTRY_VERIFY(QFile::exists(QDir::home().filePath(QStringLiteral("exported.wav"))));
            std::fputs("VOICE AND RECORDER DONE\n", stdout);
            std::fflush(stdout);
            m_window->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), m_window);
            QVERIFY(GMQuitByKey(m_window));
            // Exporting has already closed the recorder, so this path must not go on to the Escape
            // check below.
            return;
        }
        // Escape closes it, as a click outside would.
        QTest::keyClick(recorder, Qt::Key_Escape);
        QTRY_VERIFY(!recorder->isVisible());

        std::fputs("VOICE AND RECORDER DONE\n", stdout);
        std::fflush(stdout);
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        QVERIFY(GMQuitByKey(m_window));
    }
};

int runVoiceRecorderJourney(int, char *argv[])
{
    // Static like the argument list beneath it, so the name of the step stays valid for the whole
    // run of the program.
    static QByteArray step = qgetenv(kVoiceRecorderStepVariable);
    static QByteArray programName = argv[0];
    static QList<char *> programArgv{programName.data(), nullptr};
    static int programArgc = 1;
    return GMRunJourneyStep<VoiceRecorderJourneyProgram>(programArgc, programArgv.data(), step);
}

} // namespace

// Holds what has to outlive the child process: the session bus it connects to and the sound server
// it records from.
class TestVoiceAndRecorderJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;
    GMTestSoundServer m_soundServer;

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void aVoiceChosenAndASoundRecordedStayInTheLibrary()
    {
        QTemporaryDir home;
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        environment.insert(QString::fromLatin1(kVoiceRecorderStepVariable),
                           QStringLiteral("chooseAVoiceAndRecordASound"));
        // The program records from the null output's monitor of a sound server of the test's.
        const bool records = m_soundServer.start(true);
        if (records) {
            // The socket is in the runtime directory of the test process, which started the
            // server, so the path comes from this environment and not from the child's. With
            // /run/user/1000 it becomes unix:/run/user/1000/pulse/native.
            environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") +
                                                                   qEnvironmentVariable("XDG_RUNTIME_DIR") +
                                                                   QStringLiteral("/pulse/native"));
            environment.insert(QString::fromLatin1(kVoiceRecorderRecordsVariable), QStringLiteral("1"));
        }
        QVERIFY(GMRunProgramStep(home.path(), environment));

        // Opened only after the program has ended, so it shows what was really saved and not what
        // the program still held in memory.
        HomeLibrary library(home.path());
        GMManagedObjectContext *context = library.managedObjectContext();
        const GMLanguage *english = GMLanguage::findLanguageWithName(QStringLiteral("English"), context);
        QVERIFY(english);
        QCOMPARE(english->voiceIdentifier(), QStringLiteral("--"));
        const auto pages = GMPage::allObjectsInContext(context);
        QVERIFY(pages && pages->size() == 1);
        // value(0) gives null for an empty list where first() would be invalid, so a page without
        // words fails the next check instead of crashing.
        const GMWord *word = pages->first()->orderedWords().value(0);
        QVERIFY(word);
        // The skip stands after the checks of the voice, which therefore count even on a machine
        // that cannot record.
        if (!records)
            QSKIP("This machine has no pulseaudio: the recorder was opened, nothing recorded.");
        QVERIFY(word->hasAudioForKey(1));
        // Recording for the source language must leave the other side of the word without a sound.
        QVERIFY(!word->hasAudioForKey(2));
        const QByteArray sound = word->audioFileForKey(1)->data();
        GMWaveFormat format;
        qsizetype offset = 0;
        qsizetype length = 0;
        // Fills in where the samples begin and how many bytes they take, which bounds the loop
        // below.
        QVERIFY(GMReadWaveLayout(sound, &format, &offset, &length));
        QVERIFY(GMWaveDuration(sound) >= 1);
        // The server's 440 Hz tone at the rate the header names: 880 zero crossings a second.
        int crossings = 0;
        // Each 16-bit sample is compared with the one before it, so the loop starts at the second.
        // Four samples -5, 3, 7, -1 at offset 44 take 8 bytes: at runs through 46, 48 and 50, and
        // the sign changes twice. The condition also leaves out an incomplete sample at the end.
        for (qsizetype at = offset + 2; at + 2 <= offset + length; at += 2)
            crossings += (qFromLittleEndian<qint16>(sound.constData() + at - 2) < 0) !=
                         (qFromLittleEndian<qint16>(sound.constData() + at) < 0);
        const double perSecond = crossings / GMWaveDuration(sound);
        // The bounds correspond to a tone between 400 and 480 Hz. If the header named twice the
        // true rate, the duration would halve and the result would be about 1760, so this checks
        // the header along with the samples.
        QVERIFY2(perSecond > 800 && perSecond < 960, qPrintable(QString::number(perSecond)));
        // The recorder's Export… wrote the word's sound as it is stored.
        QFile exported(home.filePath(QStringLiteral("exported.wav")));
        QVERIFY(exported.open(QIODevice::ReadOnly));
        QCOMPARE(exported.readAll(), sound);
    }
};

int main(int argc, char *argv[])
{
    // The child must turn off here, before the test's own environment and application are set up.
    if (qEnvironmentVariableIsSet(kVoiceRecorderStepVariable))
        return runVoiceRecorderJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestVoiceAndRecorderJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestVoiceAndRecorderJourney.moc"
