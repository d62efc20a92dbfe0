/*
 * A word's sound, picture and movie are carried from files into the library and out again, and
 * their bytes are compared at the end. The outer TestWordMediaJourney writes three generated files
 * into a temporary home, then starts this executable a second time with an environment variable
 * that makes main run MediaJourneyProgram instead. That driver adds words, imports each file,
 * exports it under a new name and removes the movie, all through menus and dialogs. The generators
 * are called again for the comparison, so they must give the same bytes on each call. The home
 * folder carries the files and the library between the two processes.
 */
#include "GMTestMain.h"
#include "JourneyStep.h"
#include "ProgramTestSupport.h"
#include "document/GMMainWindow.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "store/GMManagedObjectContext.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

// The add-word panel and a word's media as a user reaches them: Edit ▸ Add Word and its keys,
// Undo in the window, then Words ▸ Media to import a sound and a picture from files and export
// them again. The journey runs this executable again as the program in a home of its own; the
// test around it reads what the library kept and what the exported files hold.

namespace {

// Its presence makes main take the program's role. Its value, "addWordsAndMedia", is the name of
// the slot in MediaJourneyProgram and has to follow it if that is renamed.
const char *const kMediaStepVariable = "GM_MEDIA_JOURNEY_STEP";

QByteArray journeyWAV()
{
    // The samples are a fixed pattern and not random, so a later call gives the same sound again.
    // Each is the low byte of i * 13: for i = 20, 260 becomes 4.
    QByteArray data;
    for (int i = 0; i < 800; ++i)
        data.append(char((i * 13) & 0xff));
    // RIFF numbers are stored with the lowest byte first, whatever the machine's own order. The
    // size 36 + 800 = 836, hex 344, is written as the bytes 44 03 00 00.
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (8 * i)) & 0xff);
        return bytes;
    };
    const auto le16 = [](quint16 value) { return QByteArray{char(value & 0xff), char(value >> 8)}; };
    return QByteArray("RIFF") + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
           le32(8000) + le32(8000) + le16(1) + le16(8) + "data" + le32(quint32(data.size())) + data;
}

// One plain colour is enough, since the journey compares the encoded bytes and not the look of the
// picture. Encoding the same image again in this process has to give the same file.
QByteArray journeyPNG()
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor(200, 90, 30));
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray journeyMP4()
{
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The literal is split after \x18 because the f of ftyp is a hex digit and would be
    // read as part of the escape. The 24 bytes are one whole box, whose first four bytes hold its
    // own size, hex 18.
    QByteArray bytes("\0\0\0\x18"
                     "ftypisom\0\0\x02\0isomiso2",
                     24);
    // The rest is a repeating pattern with no real movie in it, enough to show a changed or
    // shortened copy.
    for (int i = 0; i < 3000; ++i)
        bytes.append(char((i * 7) & 0xff));
    return bytes;
}

QStringList mediaJourneyListedWords(QWidget *window)
{
    QStringList words;
    auto *table = window->findChild<QAbstractItemView *>(QStringLiteral("wordTableView"));
    // The empty result lets the opening wait of addWordsAndMedia poll a window that has no list
    // yet.
    if (!table)
        return words;
    QAbstractItemModel *model = table->model();
    int source = -1;
    int target = -1;
    // One pass finds both columns by their header text, so their order doesn't matter.
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title == QStringLiteral("Source"))
            source = column;
        else if (title == QStringLiteral("Target"))
            target = column;
    }
    for (int row = 0; row < model->rowCount(); ++row)
        words << model->index(row, source).data().toString() + QStringLiteral(" = ") +
                     model->index(row, target).data().toString();
    return words;
}

// answerFileDialog uses this both ways: it waits for a dialog to appear and, after Return, for
// none to be left. At most one file dialog is expected to be open at a time.
QFileDialog *visibleFileDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The driver inside the program's process. Its slot sets m_window first, and the helpers then rely
// on that window being active and on one word being selected in its list.
class MediaJourneyProgram : public QObject
{
    Q_OBJECT

    QMainWindow *m_window = nullptr;

    // Words ▸ Media ▸ the item of the command and tag, by the keys of the menus.
    void chooseMediaItem(const QString &command, qint64 tag, bool expectEnabled = true)
    {
        QMenu *words = nullptr;
        for (QAction *item : m_window->menuBar()->actions())
            if (item->text() == QStringLiteral("Words"))
                words = item->menu();
        QVERIFY(words);
        words->popup(m_window->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(words));
        QAction *mediaItem = nullptr;
        for (QAction *item : words->actions())
            if (item->menu() && item->text() == QStringLiteral("Media"))
                mediaItem = item;
        QVERIFY(mediaItem);
        words->setActiveAction(mediaItem);
        // Right opens the submenu of the highlighted item. The wait after it is needed because the
        // next keys are sent to the submenu itself.
        QTest::keyClick(words, Qt::Key_Right);
        QMenu *media = mediaItem->menu();
        QTRY_VERIFY(media->isVisible());
        QAction *chosen = nullptr;
        // The command's object name and its tag must both match; the title plays no part.
        for (QAction *item : media->actions())
            if (item->objectName() == command && item->data().toLongLong() == tag)
                chosen = item;
        QVERIFY2(chosen, qPrintable(command));
        // The state is compared in both directions, so a call can also prove that a command is not
        // on offer, such as an export before there is anything to export.
        QCOMPARE(chosen->isEnabled(), expectEnabled);
        if (!expectEnabled) {
            // Each Escape closes one level, first the submenu and then the Words menu. Left open,
            // they would keep the keyboard from the next step.
            QTest::keyClick(media, Qt::Key_Escape);
            QTest::keyClick(words, Qt::Key_Escape);
            QTRY_VERIFY(!words->isVisible());
            return;
        }
        media->setActiveAction(chosen);
        QTest::keyClick(media, Qt::Key_Return);
        QTRY_VERIFY(!words->isVisible() && !media->isVisible());
    }

    // The file dialog that opened: the path typed into its name field and Return.
    void answerFileDialog(const QString &path)
    {
        QFileDialog *dialog = nullptr;
        // The dialog has to open without blocking: if it were run with exec, the Return sent in
        // chooseMediaItem would not come back and this line would not be reached.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = visibleFileDialog()), 10000);
        // This is the object name of the name field in Qt's own dialog, so the journey depends on
        // that dialog being used and not one of the desktop's.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        name->setFocus();
        // A name already in the field would otherwise be mixed with the typed path. The path is
        // absolute, so the folder the dialog opened in doesn't matter.
        name->selectAll();
        QTest::keyClicks(name, path);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!visibleFileDialog());
        // The offscreen desktop gives the focus back to no window: the user clicks on the document
        // window again.
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        // The list shows the changed word again, still selected, before the user goes on.
        auto *table = m_window->findChild<QAbstractItemView *>(QStringLiteral("wordTableView"));
        QTRY_COMPARE(table->selectionModel()->selectedRows().size(), 1);
    }

    void typeWord(QDialog *panel, const QString &source, const QString &target)
    {
        // The words are added by calling this repeatedly with no click between, so the panel has
        // to stay open after Return and put the focus back in its source field.
        QTRY_VERIFY(QApplication::focusWidget() && panel->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), source);
        // The focus widget is asked for again after Tab, so the target text goes to the field that
        // Tab reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), target);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

private slots:
    void addWordsAndMedia()
    {
        QVERIFY(QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 10000));
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_N, Qt::ControlModifier);
        // m_window is assigned on each poll and is used only if the cast succeeded. The wait ends
        // when the active window is a document window whose list already holds the example word.
        QTRY_VERIFY_WITH_TIMEOUT((m_window = qobject_cast<QMainWindow *>(QApplication::activeWindow())) &&
                                     qobject_cast<GMMainWindow *>(m_window) &&
                                     !mediaJourneyListedWords(m_window).isEmpty(),
                                 10000);

        // Edit ▸ Add Word's keys open the panel; Return adds each word, Escape closes it.
        QTest::keyClick(m_window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QDialog *panel = nullptr;
        // The panel is recognised as the active window with this object name, so typing starts
        // only when it can take the keys.
        QTRY_VERIFY_WITH_TIMEOUT((panel = qobject_cast<QDialog *>(QApplication::activeWindow())) &&
                                     panel->objectName() == QStringLiteral("GMAddWordController"),
                                 10000);
        typeWord(panel, QStringLiteral("Hund"), QStringLiteral("dog"));
        typeWord(panel, QStringLiteral("Katze"), QStringLiteral("cat"));
        typeWord(panel, QStringLiteral("Vogel"), QStringLiteral("bird"));
        // The list is compared while the panel is still open, so the words have to reach it as
        // they are added and not when the panel closes.
        QTRY_COMPARE(
            mediaJourneyListedWords(m_window),
            (QStringList{"Example Source = Example Target", "Hund = dog", "Katze = cat", "Vogel = bird"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The panel is read after Escape, so closing must hide it and not delete it at once.
        QTRY_VERIFY(!panel->isVisible());

        // Undo in the window takes the last word back, one word a step.
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
        // Four rows become three: Vogel goes, and Katze stays because each added word is an undo
        // step of its own. The stored words must show the same.
        QTRY_COMPARE(mediaJourneyListedWords(m_window).size(), 3);

        // Hund chosen in the list: its sound and picture from files, and exported again.
        auto *table = m_window->findChild<QAbstractItemView *>(QStringLiteral("wordTableView"));
        QVERIFY(table);
        int sourceColumn = 0;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            if (table->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() ==
                QStringLiteral("Source"))
                sourceColumn = column;
        // Row 0 is the example word, so row 1 is Hund.
        const QRect row = table->visualRect(table->model()->index(1, sourceColumn));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_COMPARE(table->selectionModel()->selectedRows().size(), 1);
        // Hund has no sound yet, so the export must be disabled. Without this check, the enabled
        // export after the import would not show that the import made the difference.
        chooseMediaItem(QStringLiteral("exportAudio:"), 0, false);
        // In this process the home is the temporary folder that the outer test filled, so the
        // paths below are the files it wrote and the folder it made.
        const QDir home = QDir::home();
        chooseMediaItem(QStringLiteral("importAudio:"), 0);
        answerFileDialog(home.filePath(QStringLiteral("Hund.wav")));
        chooseMediaItem(QStringLiteral("exportAudio:"), 0);
        answerFileDialog(home.filePath(QStringLiteral("exported/Hund-again.wav")));
        // The dialog closing doesn't prove that the file was written, so its appearance is
        // awaited. The contents are compared later by the outer test.
        QTRY_VERIFY(QFile::exists(home.filePath(QStringLiteral("exported/Hund-again.wav"))));
        chooseMediaItem(QStringLiteral("importImage:"), 0);
        answerFileDialog(home.filePath(QStringLiteral("Hund.png")));
        chooseMediaItem(QStringLiteral("exportImage:"), 0);
        answerFileDialog(home.filePath(QStringLiteral("exported/Hund-again.png")));
        QTRY_VERIFY(QFile::exists(home.filePath(QStringLiteral("exported/Hund-again.png"))));

        // A movie given and exported, then taken away again.
        chooseMediaItem(QStringLiteral("removeMovie:"), 0, false);
        // The movie's commands are checked at each state: removal is disabled before the import,
        // export works after it, and export is disabled again once the movie is removed.
        chooseMediaItem(QStringLiteral("importMovie:"), 0);
        answerFileDialog(home.filePath(QStringLiteral("Hund.mp4")));
        chooseMediaItem(QStringLiteral("exportMovie:"), 0);
        answerFileDialog(home.filePath(QStringLiteral("exported/Hund-again.mp4")));
        QTRY_VERIFY(QFile::exists(home.filePath(QStringLiteral("exported/Hund-again.mp4"))));
        chooseMediaItem(QStringLiteral("removeMovie:"), 0);
        chooseMediaItem(QStringLiteral("exportMovie:"), 0, false);

        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window);
        QVERIFY(GMQuitByKey(m_window));
    }
};

// The count and array stay referenced for as long as the QApplication built on them lives, hence
// the statics. The command line's other arguments are left out on purpose of the count of 1.
int runMediaJourney(int, char *argv[])
{
    static QByteArray step = qgetenv(kMediaStepVariable);
    static QByteArray programName = argv[0];
    static QList<char *> programArgv{programName.data(), nullptr};
    static int programArgc = 1;
    return GMRunJourneyStep<MediaJourneyProgram>(programArgc, programArgv.data(), step);
}

// A file that can't be opened gives empty bytes, which never equal the generated ones, so a
// missing export fails the comparison.
QByteArray readJourneyFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The outer side: it prepares the files, runs the program once and judges what is left in the home
// folder.
class TestWordMediaJourney : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> m_bus;

private slots:
    void initTestCase()
    {
        m_bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(m_bus->isRunning(), "dbus-daemon did not start");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void wordsAddedInThePanelKeepTheirMedia()
    {
        QTemporaryDir home;
        const QDir folder(home.path());
        // The folder must exist before the program runs, because the driver only types paths into
        // it and doesn't create it.
        QVERIFY(folder.mkpath(QStringLiteral("exported")));
        for (const auto &[name, bytes] : {std::pair{QStringLiteral("Hund.wav"), journeyWAV()},
                                          std::pair{QStringLiteral("Hund.png"), journeyPNG()},
                                          std::pair{QStringLiteral("Hund.mp4"), journeyMP4()}}) {
            // The file object ends with each pass of the loop, which closes it and writes out its
            // buffer before the program is started.
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QProcessEnvironment environment = GMProgramEnvironment(home.path(), m_bus->address());
        environment.insert(QString::fromLatin1(kMediaStepVariable), QStringLiteral("addWordsAndMedia"));
        QVERIFY(GMRunProgramStep(home.path(), environment));

        // The exported files are the chosen files' bytes.
        QCOMPARE(readJourneyFile(folder.filePath(QStringLiteral("exported/Hund-again.wav"))), journeyWAV());
        QCOMPARE(readJourneyFile(folder.filePath(QStringLiteral("exported/Hund-again.png"))), journeyPNG());
        // The exported movie must still be there although the word's own movie was removed after
        // the export.
        QCOMPARE(readJourneyFile(folder.filePath(QStringLiteral("exported/Hund-again.mp4"))), journeyMP4());

        HomeLibrary library(home.path());
        const auto pages = GMPage::allObjectsInContext(library.managedObjectContext());
        QVERIFY(pages && pages->size() == 1);
        QStringList stored;
        // The s and p fields are 1 or 0 for a source sound and a picture, so one text comparison
        // also shows that the other words received no media.
        for (const GMWord *word : pages->first()->orderedWords())
            stored << QStringLiteral("%1 %2=%3 s%4 p%5")
                          .arg(word->number())
                          .arg(word->sourceWord(), word->targetWord())
                          .arg(word->hasSourceAudio())
                          .arg(word->hasImage());
        QCOMPARE(stored, (QStringList{"1 Example Source=Example Target s0 p0", "2 Hund=dog s1 p1",
                                      "3 Katze=cat s0 p0"}));
        // Index 1 is known to be Hund here, because a failed comparison above would have left the
        // test already.
        const GMWord *hund = pages->first()->orderedWords().at(1);
        QCOMPARE(hund->sourceAudioFile()->data(), journeyWAV());
        QCOMPARE(hund->imageFile()->data(), journeyPNG());
        // The movie was imported during the run, so this shows that its removal reached the
        // library.
        QVERIFY(!hund->hasMovie());
    }
};

int main(int argc, char *argv[])
{
    // The role is decided before any QApplication exists, since a process can have only one and
    // the program's run takes its arguments from runMediaJourney.
    if (qEnvironmentVariableIsSet(kMediaStepVariable))
        return runMediaJourney(argc, argv);
    GMPrepareTestEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Glossmere"));
    app.setOrganizationName(QStringLiteral("Glossmere"));
    QTEST_SET_MAIN_SOURCE_PATH
    TestWordMediaJourney test;
    return GMExecTest(&test, argc, argv);
}

#include "TestWordMediaJourney.moc"
