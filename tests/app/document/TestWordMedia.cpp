#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/AudioRecorderFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "kit/GMAlertPresenter.h"
#include "kit/media/GMSpeechSynthesizer.h"
#include "kit/tables/GMWordsTableView.h"
#include "store/GMFetchRequest.h"
#include "store/GMUndoManager.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>

namespace {

// Encodes a picture of one flat colour in memory. Tests vary the colour or the size, so that the
// pictures of different words have different bytes and a mix-up shows in a comparison.
QByteArray mediaPNG(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A short mono 16-bit WAV file whose samples follow the seed.
QByteArray mediaWAV(int seed, int samples)
{
    // The samples are built before the header, because both length fields depend on the size of
    // the data. With 4000 samples the data is 8000 bytes, the RIFF length is 36 + 8000 = 8036 and
    // the whole file is 8044 bytes.
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        // The remainder is below 20000, so a sample lies between -10000 and 9999 and fits 16 bits.
        // With seed 3, sample 1 is 111 - 10000 = -9889. The low byte is appended first, as WAV
        // wants it.
        const qint16 sample = qint16((i * seed * 37) % 20000 - 10000);
        data.append(char(sample & 0xff));
        data.append(char((sample >> 8) & 0xff));
    }
    // Shifting out the lowest byte first gives little-endian order whatever the machine's own
    // order is. 8036 is 0x1F64 and becomes 64 1F 00 00.
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((value >> (8 * i)) & 0xff);
        return bytes;
    };
    const auto le16 = [](quint16 value) { return QByteArray{char(value & 0xff), char(value >> 8)}; };
    // The fields have to agree with each other: PCM, one channel, 8000 samples a second, 2 bytes a
    // sample and so 16000 bytes a second. Changing the rate or the width means changing the byte
    // rate and the block size too.
    return QByteArray("RIFF") + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
           le32(8000) + le32(16000) + le16(2) + le16(16) + "data" + le32(quint32(data.size())) + data;
}

// Makes a file that has a real MP4 file type box at its start and seeded filler after it. It
// serves for telling the type and comparing bytes, not for playing.
QByteArray mediaMP4(int seed)
{
    // The literal is split after \x18 because the f of ftyp is a hex digit and would be taken into
    // the escape. The explicit length of 24 keeps the zero bytes, where a plain C string would end
    // at the first one. 24 is also the box length written in the first four bytes.
    QByteArray bytes("\0\0\0\x18"
                     "ftypisom\0\0\x02\0isomiso2",
                     24);
    for (int i = 0; i < 4000; ++i)
        bytes.append(char((i * seed) & 0xff));
    return bytes;
}

// Replaces what the path held before. Empty bytes succeed as well, since 0 bytes written equals a
// size of 0, and leave an empty file, which the empty picture row relies on.
bool writeMediaFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives an empty array both for a file that cannot be opened and for an empty one, so it only
// proves something when compared with bytes that are not empty.
QByteArray readMediaFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A library on a file with one document from French to German and one page of three words; made
// anew, or opened again from the file.
struct MediaLibrary
{
    std::unique_ptr<ModelStack> stack;
    GMUndoManager undoManager;
    // This and the page point at objects of the stack's context, so they are good only while this
    // library lives. Both are null if an opened file holds no such objects.
    GMData *data = nullptr;
    GMPage *page = nullptr;

    // With create false the file must already hold a saved library, so an earlier one has to be
    // made and saved at the same path first.
    MediaLibrary(const QString &path, bool create)
    {
        stack = std::make_unique<ModelStack>(path);
        GMManagedObjectContext *context = stack->ctx();
        if (create) {
            data = GMData::insertNewObjectInContext(context);
            data->setTitle(QStringLiteral("Media"));
            data->setSourceLanguage(QStringLiteral("French"));
            data->setTargetLanguage(QStringLiteral("German"));
            data->setSettings(GMSettings::insertNewObjectInContext(context));
            GMChapter *root = GMChapter::insertNewObjectInContext(context);
            root->setHierarchyPath(QStringLiteral("0"));
            root->setDocument(data);
            data->setRootChapter(root);
            page = GMPage::insertNewObjectInContext(context);
            page->setTitle(QStringLiteral("Lesson 1"));
            page->setNumber(1);
            page->setDocument(data);
            page->setParent(root);
            // The words are numbered 1 to 3 in this order, and the tests count on chien, chat and
            // oiseau being rows 0, 1 and 2 of the list.
            int number = 1;
            for (const char *source : {"chien", "chat", "oiseau"}) {
                GMWord *word = GMWord::insertNewObjectInContext(context);
                word->setSourceWord(QString::fromLatin1(source));
                word->setTargetWord(QString::fromLatin1(source).toUpper());
                word->setNumber(number++);
                word->setPage(page);
            }
            GMError error;
            if (!context->save(&error))
                qFatal("save: %s", qPrintable(error.description()));
        } else {
            const auto all = GMData::allObjectsInContext(context);
            data = all && !all->isEmpty() ? all->first() : nullptr;
            const auto pages = GMPage::allObjectsInContext(context);
            page = pages && !pages->isEmpty() ? pages->first() : nullptr;
        }
        // Attached only after the sample objects are made and saved, so making them never becomes
        // a step in this undo manager.
        context->setUndoManager(&undoManager);
        LernixDocument::setLibraryContext(context);
    }
    // Runs before the members are destroyed, so the document class is told to let go of the
    // context while it still exists.
    ~MediaLibrary() { LernixDocument::setLibraryContext(nullptr); }
    bool save() { return stack->ctx()->save(); }
};

// Speaks into a list instead of a speaker.
class MediaSynthesizer : public GMSpeechSynthesizer
{
public:
    void startSpeaking(const QString &text) override { spoken.append(text); }
    void stopSpeaking() override {}
    bool isSpeaking() const override { return false; }
    QStringList spoken;
};

// Plays into a list instead of a speaker.
class ListeningSoundPlayer : public GMWordSoundPlayer
{
public:
    // The list belongs to the caller and must outlive the player. What was played can therefore
    // still be read whatever happens to the player.
    explicit ListeningSoundPlayer(QStringList *played) : m_played(played) {}
    bool playAudio(qint64 key, GMWord *word, GMDocumentMedia *) override
    {
        // A word without a sound of its own on this side is refused and leaves no entry. A played
        // one is noted as key and source word, for example "1 chat".
        if (!word->hasAudioForKey(key))
            return false;
        m_played->append(QStringLiteral("%1 %2").arg(key).arg(word->sourceWord()));
        m_word = word;
        m_key = key;
        return true;
    }
    bool isPlayingAudio(qint64 key, const GMWord *word) const override
    {
        return word == m_word && key == m_key;
    }
    // Nothing ends by itself here: a sound counts as playing until this is called. Clearing the
    // word is enough, since no word of the list equals null; the key may stay.
    void stopPlayingSound() override { m_word = nullptr; }

private:
    QStringList *m_played;
    const GMWord *m_word = nullptr;
    qint64 m_key = 0;
};

class MediaAlerts : public GMAlertPresenter
{
public:
    // Answers at once with the first button, so code that waits for the completion goes on without
    // a user and no sheet holds up the test.
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        shown.append(alert.messageText);
        if (completion)
            completion(GMAlertFirstButtonReturn);
    }
    QStringList shown;
};

} // namespace

// A word's sounds, picture and movie as the word list sets, replaces, removes, exports and plays
// them: what the library keeps across a reopening and what an exported file holds.
class TestWordMedia : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // The document works on objects of this library, so the document must go first; closeWindow()
    // keeps that order.
    std::unique_ptr<MediaLibrary> m_library;
    std::unique_ptr<LernixDocument> m_document;
    GMMainWindowController *m_window = nullptr;
    MediaSynthesizer *m_speech = nullptr;
    QStringList m_played;
    MediaAlerts m_alerts;

    QString libraryPath() const { return m_folder.filePath(QStringLiteral("Library.sqlite")); }
    QString file(const QString &name) const { return m_folder.filePath(name); }

    // Sets up library, document and window and returns the word list with the sample page chosen.
    // Pass false to read back what an earlier call saved. Returns null if the document's main
    // window controller is not of the expected class.
    GMWordsController *open(bool create = true)
    {
        // The previous library must be gone before the same file is opened again. This ends the
        // life of any word taken from the earlier list.
        closeWindow();
        m_library = std::make_unique<MediaLibrary>(libraryPath(), create);
        m_document = std::make_unique<LernixDocument>();
        m_document->setAutosaveDelay(0);
        GMError error;
        if (!m_document->readFromURL(m_library->data->objectID().URIRepresentation(), kLernixNativeType,
                                     &error))
            qWarning("open: %s", qPrintable(error.description()));
        // Registered before the window controllers are made, because the document gets its main
        // window controller through the factory. cleanup() clears the factory again, so it is
        // registered anew here.
        GMMainWindowController::registerWindowControllerFactory();
        m_document->makeWindowControllers();
        // Drops anything recorded while opening, so that undo in a test reaches only the test's
        // own changes.
        m_library->undoManager.removeAllActions();
        m_window = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        if (!m_window)
            return nullptr;
        m_window->window()->resize(900, 500);
        m_window->showWindow();
        GMWordsController *list = m_window->wordsController();
        // Selection and word list fill in through the event loop, so both waits let it run for up
        // to 5 seconds. Selecting the page only after the sidebar has a selection keeps the
        // sidebar's own first choice from coming later and replacing it. A timeout is not reported
        // here; it shows up in the test's checks.
        GMPageOutlineController *sidebar = m_window->pageOutlineController();
        (void)QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000);
        sidebar->selectPages({m_library->page});
        (void)QTest::qWaitFor([list] { return list->words().size() == 3; }, 5000);
        return list;
    }

    // Takes things down from the outside in: window, document, library. It may be called when
    // nothing is open, which happens at the first open() of a test.
    void closeWindow()
    {
        if (m_window)
            m_window->window()->close();
        m_window = nullptr;
        m_document.reset();
        m_library.reset();
    }

    // Replaces the selection instead of adding to it, so an empty list of rows leaves nothing
    // selected. Only column 0 is named; the Rows flag widens it to the whole row.
    static void selectRows(GMWordsController *list, const QList<int> &rows)
    {
        QItemSelectionModel *selection = list->wordTableView()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(list->wordsModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Returns null when no word on the list matches, so callers that go on to use the word depend
    // on the sample words being loaded.
    static GMWord *wordWithSource(GMWordsController *list, const QString &source)
    {
        for (GMWord *word : list->words())
            if (word->sourceWord() == source)
                return word;
        return nullptr;
    }

    // Builds the menu item as the list does and asks the list whether it is enabled. For sounds
    // the tag counts sides from 0 while the media key counts from 1: tag 0 is the source side with
    // key 1, tag 1 the target side with key 2.
    bool validate(GMWordsController *list, const QString &command, qint64 tag)
    {
        std::unique_ptr<QAction> item(list->menuItem(command, tag, nullptr));
        return list->validateMenuItem(item.get());
    }

private slots:
    // Qt Test runs this before each test function and each data row. The folder is shared by them
    // all, and only the library file is removed, so other files from earlier tests may still lie
    // there.
    void init()
    {
        QVERIFY(m_folder.isValid());
        QFile::remove(libraryPath());
        auto speech = std::make_unique<MediaSynthesizer>();
        // Keeps a plain pointer because ownership passes to the speech class in the next step.
        // cleanup() nulls it once the synthesizer is taken back.
        m_speech = speech.get();
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(std::move(speech));
        m_played.clear();
        GMWordsController::setSoundPlayerFactory(
            [this] { return std::make_unique<ListeningSoundPlayer>(&m_played); });
        m_alerts.shown.clear();
        GMAlertPresenter::setShared(&m_alerts);
    }

    void cleanup()
    {
        // The window goes first, while the alerts and the player factory it may call are still
        // installed. Qt Test calls this after a failed check too, so one test's globals do not
        // reach the next.
        closeWindow();
        GMAlertPresenter::setShared(nullptr);
        GMWordsController::setSoundPlayerFactory({});
        GMSetAudioRecorderOpener({});
        LernixDocument::setWindowControllerFactory({});
        GMSpeechSynthesizer::setCommonSpeechSynthesizer(nullptr);
        m_speech = nullptr;
    }

    // A sound, picture or movie set from a file is in the library after it is opened again, and
    // its export is the file's bytes.
    void mediaSavedReopenedAndExportedByteIdentical_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("source sound") << "source" << mediaWAV(3, 4000);
        QTest::newRow("target sound") << "target" << mediaWAV(5, 2500);
        QTest::newRow("PNG picture") << "picture" << mediaPNG(QColor(20, 140, 90), QSize(30, 20));
        QTest::newRow("movie") << "movie" << mediaMP4(7);
    }

    void mediaSavedReopenedAndExportedByteIdentical()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        GMWordsController *list = open();
        QVERIFY(list);
        // One neutral file name serves all four kinds, so the name itself does not tell which kind
        // of media it holds.
        const QString chosen = file(QStringLiteral("chosen.media"));
        QVERIFY(writeMediaFile(chosen, bytes));
        GMWord *word = wordWithSource(list, QStringLiteral("chat"));
        QVERIFY(word);
        bool set = false;
        if (kind == QLatin1String("source"))
            set = list->setAudioFile(chosen, 1, word);
        else if (kind == QLatin1String("target"))
            set = list->setAudioFile(chosen, 2, word);
        else if (kind == QLatin1String("picture"))
            set = list->setImageFile(chosen, word);
        else
            set = list->setMovieFile(chosen, word);
        QVERIFY(set);
        // Opening again throws the context away, so whatever is not saved here would be lost.
        QVERIFY(m_library->save());

        list = open(false);
        QVERIFY(list);
        // Looked up afresh, because the earlier pointer belonged to the library that open() has
        // just destroyed.
        word = wordWithSource(list, QStringLiteral("chat"));
        QVERIFY(word);
        const QString exported = file(QStringLiteral("exported.media"));
        QFile::remove(exported);
        GMError error;
        if (kind == QLatin1String("source") || kind == QLatin1String("target")) {
            const qint64 key = kind == QLatin1String("source") ? 1 : 2;
            QVERIFY(word->hasAudioForKey(key));
            // 3 - key names the other side: 1 gives 2 and 2 gives 1. A sound set on one side must
            // not appear on the other.
            QVERIFY(!word->hasAudioForKey(3 - key));
            // The type by the machine's own name for WAV, whichever alias it goes by.
            QCOMPARE(word->audioFileForKey(key)->mimeType(),
                     QMimeDatabase().mimeTypeForName(QStringLiteral("audio/wav")).name());
            QVERIFY2(list->exportAudioOfWord(word, key, exported, &error), qPrintable(error.description()));
        } else if (kind == QLatin1String("picture")) {
            QCOMPARE(word->imageFile()->width(), 30);
            QVERIFY2(list->exportImageOfWord(word, exported, &error), qPrintable(error.description()));
        } else {
            QCOMPARE(word->movieFile()->mimeType(),
                     QMimeDatabase().mimeTypeForName(QStringLiteral("video/mp4")).name());
            QVERIFY2(list->exportMovieOfWord(word, exported, &error), qPrintable(error.description()));
        }
        // Compares the whole file, so a sound or picture that was encoded anew on its way through
        // the library would fail even if it looked or sounded the same.
        QCOMPARE(readMediaFile(exported), bytes);
        // The other words have none of it.
        GMWord *other = wordWithSource(list, QStringLiteral("chien"));
        QVERIFY(!other->hasSourceAudio() && !other->hasTargetAudio() && !other->hasImage() &&
                !other->hasMovie());
    }

    // Replacing a sound is one undo step; removing takes it from every selected word and leaves
    // the other side's.
    void soundsReplacedAndRemoved()
    {
        GMWordsController *list = open();
        const QByteArray first = mediaWAV(2, 1000);
        const QByteArray second = mediaWAV(9, 1500);
        QVERIFY(writeMediaFile(file(QStringLiteral("first.wav")), first));
        QVERIFY(writeMediaFile(file(QStringLiteral("second.wav")), second));
        GMWord *chien = wordWithSource(list, QStringLiteral("chien"));
        GMWord *chat = wordWithSource(list, QStringLiteral("chat"));
        QVERIFY(list->setAudioFile(file(QStringLiteral("first.wav")), 1, chien));
        QVERIFY(list->setAudioFile(file(QStringLiteral("first.wav")), 1, chat));
        QVERIFY(list->setAudioFile(file(QStringLiteral("second.wav")), 2, chat));
        // Forgets the three settings above, so that the replacement is the only thing left to
        // undo.
        m_library->undoManager.removeAllActions();

        QVERIFY(list->setAudioFile(file(QStringLiteral("second.wav")), 1, chien));
        QCOMPARE(chien->sourceAudioFile()->data(), second);
        m_library->undoManager.undo();
        // An empty undo stack after a single undo proves that dropping the old sound and setting
        // the new one were grouped together.
        QVERIFY(!m_library->undoManager.canUndo());
        QCOMPARE(chien->sourceAudioFile()->data(), first);

        // A file that is not there changes nothing.
        QVERIFY(!list->setAudioFile(file(QStringLiteral("missing.wav")), 1, chien));
        QCOMPARE(chien->sourceAudioFile()->data(), first);

        // The third word, oiseau, has no sound at all; the command must still be offered and work
        // for a mixed selection.
        selectRows(list, {0, 1, 2});
        QVERIFY(validate(list, QStringLiteral("removeAudio:"), 0));
        std::unique_ptr<QAction> remove(list->menuItem(QStringLiteral("removeAudio:"), 0, nullptr));
        remove->trigger();
        QVERIFY(!chien->hasSourceAudio());
        QVERIFY(!chat->hasSourceAudio());
        // Chat had sounds on both sides, and tag 0 removes only the source one.
        QCOMPARE(chat->targetAudioFile()->data(), second);
        QVERIFY(!validate(list, QStringLiteral("removeAudio:"), 0));
        QVERIFY(m_library->save());
        // Counts the stored file objects themselves, not the words' links to them, so a removed
        // sound that stayed behind as an orphan would be noticed.
        const auto files = GMAudioFile::allObjectsInContext(m_library->stack->ctx());
        QVERIFY(files);
        // Only the target sound is left in the library.
        QCOMPARE(files->size(), 1);
        // The removal can be undone even after the save, and one step brings back the sounds of
        // both words.
        m_library->undoManager.undo();
        QCOMPARE(chien->sourceAudioFile()->data(), first);
        QCOMPARE(chat->sourceAudioFile()->data(), first);
    }

    // What is not a picture leaves the pictures as they were; any other picture is kept as PNG.
    void picturesReadFromFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("stored");
        QByteArray jpeg;
        {
            QImage image(12, 8, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG");
        }
        QTest::newRow("text file") << QByteArray("just some words\n") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("JPEG") << jpeg << true;
    }

    void picturesReadFromFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, stored);
        GMWordsController *list = open();
        GMWord *word = wordWithSource(list, QStringLiteral("oiseau"));
        const QByteArray old = mediaPNG(Qt::red, QSize(4, 4));
        QVERIFY(writeMediaFile(file(QStringLiteral("old.png")), old));
        // The word gets a known picture first, so a refused file can be seen to leave it in place
        // instead of clearing it.
        QVERIFY(list->setImageFile(file(QStringLiteral("old.png")), word));
        QVERIFY(writeMediaFile(file(QStringLiteral("chosen")), bytes));
        QCOMPARE(list->setImageFile(file(QStringLiteral("chosen")), word), stored);
        if (!stored) {
            QCOMPARE(word->imageFile()->data(), old);
            return;
        }
        // The bytes start with the PNG signature although a JPEG went in, so the picture was
        // converted when it was stored. The size must still be the 12 by 8 of the original.
        QVERIFY(word->imageFile()->data().startsWith("\x89PNG"));
        QCOMPARE(word->image().size(), QSize(12, 8));
        QCOMPARE(word->imageFile()->mimeType(), QStringLiteral("image/png"));
    }

    // Several words' pictures go into a folder as files of their own, even within one millisecond.
    void picturesOfSeveralWordsExportedApart()
    {
        GMWordsController *list = open();
        QList<QByteArray> pictures;
        QList<GMWord *> words = list->words();
        for (int i = 0; i < words.size(); ++i) {
            // Colour and width change with the index, giving widths of 5, 6 and 7, so the bytes
            // show which word a file came from.
            pictures.append(mediaPNG(QColor(40 * i, 100, 200), QSize(5 + i, 5)));
            const QString path = file(QStringLiteral("p%1.png").arg(i));
            QVERIFY(writeMediaFile(path, pictures.last()));
            QVERIFY(list->setImageFile(path, words.at(i)));
        }
        QTemporaryDir folder;
        const QStringList written = list->exportImagesOfWords(words, folder.path());
        QCOMPARE(written.size(), 3);
        // Looks in the folder as well as at the returned list: if two pictures shared a name, the
        // list could still have three entries while only two files existed.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 3);
        for (int i = 0; i < written.size(); ++i)
            QCOMPARE(readMediaFile(written.at(i)), pictures.at(i));
        // Removing takes every selected word's picture, one step.
        m_library->undoManager.removeAllActions();
        // Leaves out the middle word, whose picture has to survive the removal.
        selectRows(list, {0, 2});
        QVERIFY(validate(list, QStringLiteral("exportImage:"), 0));
        list->removeImage();
        QVERIFY(!words.at(0)->hasImage() && words.at(1)->hasImage() && !words.at(2)->hasImage());
        m_library->undoManager.undo();
        QVERIFY(!m_library->undoManager.canUndo());
        QVERIFY(words.at(0)->hasImage() && words.at(2)->hasImage());
    }

    // Exports ask where to save, under a name of the word's, and write there; several pictures
    // ask for a folder.
    void exportsAskWhereToSave_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("suggested");
        // Row 1 is chat, which is where the suggested names come from. A folder export has no
        // single name, so its row leaves the suggestion empty and the test does not read it.
        QTest::newRow("source sound") << "exportAudio:" << QList<int>{1} << false << "chat.wav";
        QTest::newRow("one picture") << "exportImage:" << QList<int>{1} << false << "chat.png";
        QTest::newRow("two pictures") << "exportImage:" << QList<int>{0, 1} << true << "";
        QTest::newRow("movie") << "exportMovie:" << QList<int>{1} << false << "chat.mp4";
    }

    void exportsAskWhereToSave()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, rows);
        QFETCH(bool, folder);
        QFETCH(QString, suggested);
        GMWordsController *list = open();
        const QByteArray sound = mediaWAV(6, 300);
        const QByteArray picture = mediaPNG(Qt::darkMagenta, QSize(7, 7));
        const QByteArray movie = mediaMP4(3);
        QVERIFY(writeMediaFile(file(QStringLiteral("in.wav")), sound));
        QVERIFY(writeMediaFile(file(QStringLiteral("in.png")), picture));
        QVERIFY(writeMediaFile(file(QStringLiteral("in.mp4")), movie));
        // Each word gets the same three files, so in the folder case any exported picture can be
        // compared with the same bytes, whatever its name or order.
        for (GMWord *word : list->words()) {
            QVERIFY(list->setAudioFile(file(QStringLiteral("in.wav")), 1, word));
            QVERIFY(list->setImageFile(file(QStringLiteral("in.png")), word));
            QVERIFY(list->setMovieFile(file(QStringLiteral("in.mp4")), word));
        }
        selectRows(list, rows);
        std::unique_ptr<QAction> item(list->menuItem(command, 0, nullptr));
        QVERIFY(list->validateMenuItem(item.get()));
        item->trigger();
        QFileDialog *dialog = nullptr;
        // The dialog does not block trigger(), so it is looked for among the window's children
        // until it is visible. The assignment sits inside the condition so that each try searches
        // again.
        QTRY_VERIFY((dialog = m_window->window()->findChild<QFileDialog *>()) && dialog->isVisible());
        QTemporaryDir target;
        if (folder) {
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            dialog->setDirectory(target.path());
            dialog->selectFile(target.path());
            // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
            // possible, and as the function is virtual the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
            QTRY_COMPARE(QDir(target.path()).entryList(QDir::Files).size(), rows.size());
            for (const QString &name : QDir(target.path()).entryList(QDir::Files))
                QCOMPARE(readMediaFile(QDir(target.path()).filePath(name)), picture);
            return;
        }
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        // Replacing an existing file must still be confirmed by the user.
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), suggested);
        const QString path = QDir(target.path()).filePath(suggested);
        // The target folder is new and empty, so accepting does not bring up a question about
        // overwriting.
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
        QTRY_VERIFY(QFile::exists(path));
        QCOMPARE(readMediaFile(path), command == QLatin1String("exportAudio:")   ? sound
                                      : command == QLatin1String("exportImage:") ? picture
                                                                                 : movie);
    }

    // An export that cannot be written says so.
    void failedExportIsReported()
    {
        GMWordsController *list = open();
        GMWord *word = wordWithSource(list, QStringLiteral("chat"));
        QVERIFY(writeMediaFile(file(QStringLiteral("s.wav")), mediaWAV(4, 100)));
        QVERIFY(list->setAudioFile(file(QStringLiteral("s.wav")), 2, word));
        GMError error;
        // The parent folders do not exist and the export does not make them, so writing fails and
        // the error is filled in.
        QVERIFY(!list->exportAudioOfWord(word, 2, file(QStringLiteral("no/such/folder/s.wav")), &error));
        QVERIFY(error.isValid());
        // The sound was set only on the target side, so asking for key 1 has nothing to export. It
        // must fail without leaving an empty file behind.
        QVERIFY(!list->exportAudioOfWord(word, 1, file(QStringLiteral("none.wav")), &error));
        QVERIFY(!QFile::exists(file(QStringLiteral("none.wav"))));
    }

    // Playing: a word's own sound through the player; the menu items follow.
    void soundsPlayedOrSpoken()
    {
        GMWordsController *list = open();
        GMWord *chat = wordWithSource(list, QStringLiteral("chat"));
        QVERIFY(writeMediaFile(file(QStringLiteral("s.wav")), mediaWAV(4, 100)));
        QVERIFY(list->setAudioFile(file(QStringLiteral("s.wav")), 1, chat));
        selectRows(list, {list->wordsModel()->rowOfWord(chat)});
        QVERIFY(validate(list, QStringLiteral("playSound:"), 0));
        QVERIFY(validate(list, QStringLiteral("exportAudio:"), 0));
        // Export needs a stored sound, and the target side has none. Playing is different: further
        // down the same side is still offered.
        QVERIFY(!validate(list, QStringLiteral("exportAudio:"), 1));
        std::unique_ptr<QAction> source(list->menuItem(QStringLiteral("playSound:"), 0, nullptr));
        source->trigger();
        // Tag 0 of the menu item arrives at the player as key 1.
        QCOMPARE(m_played, QStringList{"1 chat"});
        QVERIFY(list->isPlayingAudio(1, chat));
        QVERIFY(!list->isPlayingAudio(2, chat));
        // Without a sound the side's text is spoken, in its language's voice: the voice tests
        // have that; here the item is offered.
        QVERIFY(validate(list, QStringLiteral("playSound:"), 1));
        list->stopPlayingSound();
        QVERIFY(!list->isPlayingAudio(1, chat));
        // Nothing to play with two words selected.
        selectRows(list, {0, 1});
        QVERIFY(!validate(list, QStringLiteral("playSound:"), 0));
    }

    // Recording goes to the installed recorder with the word and its side; without a recorder
    // the item is off, and without a single word the user is told.
    void recordingOpensTheRecorder()
    {
        GMWordsController *list = open();
        selectRows(list, {1});
        // No recorder is installed at this point, whatever ran before, because cleanup() clears
        // the opener after each test.
        QVERIFY(!validate(list, QStringLiteral("recordSound:"), 0));
        QList<GMAudioRecordingRequest> requests;
        // The opener refers to the local list of requests, so it must not be called after this
        // function returns; cleanup() removes it.
        GMSetAudioRecorderOpener(
            [&requests](const GMAudioRecordingRequest &request) { requests.append(request); });
        QVERIFY(validate(list, QStringLiteral("recordSound:"), 1));
        std::unique_ptr<QAction> record(list->menuItem(QStringLiteral("recordSound:"), 1, nullptr));
        record->trigger();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().word, list->words().at(1));
        // Tag 1 is the target side, which the request names as part 2.
        QCOMPARE(requests.first().part, 2);
        QVERIFY(requests.first().anchor);
        selectRows(list, {});
        // Called directly, so the recorder path itself has to cope with an empty selection. The
        // request count stays at 1 and the alert is recorded instead.
        list->recordSound(0);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(m_alerts.shown, QStringList{"No Word Selected"});
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output must be included at the
// end, where the class is already complete.
GM_TEST_MAIN(TestWordMedia)
#include "TestWordMedia.moc"
