/*
 * Tests how a word's picture, sound and movie files keep their bytes, either in the store or in an
 * outside folder under the name held as ghost data, and when an outside file may be removed. A
 * test builds a ModelStack, usually registers its folder and coordinator with GMFile as the
 * library's media, changes objects, saves, and then looks at the folder and often at a second
 * stack opened on the same store file. The larger tests are tables whose rows spell out a scenario
 * as space-separated step words, run from left to right by a loop in the test. The temporary
 * folder, the captured log and the GMFile registration are shared by the tests, so init() empties
 * the first two and cleanup() clears the last.
 */
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/files/GMFileCoordinator.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMMainThread.h"
#include "model/ManagedObjectFunctions.h"
#include "model/media/GMExternalFileRemoval.h"
#include "model/media/GMFile.h"
#include "store/GMUndoManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QTemporaryDir>
#include <atomic>
#include <sys/stat.h>

// Media bytes in the store and in an outside folder, as a reopened store file shows them.
class TestGMFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled by the sink that init() installs and read back through logged(). Access goes through
    // m_logMutex while the sink is active.
    QStringList m_logged;
    QMutex m_logMutex; // lines below error level come from the log's writer thread

    QString logged()
    {
        // Flush before taking the lock: the sink locks the same mutex to append a line, so
        // flushing with it held could leave this thread and the writer thread waiting for each
        // other.
        GMLog::flush();
        QMutexLocker lock(&m_logMutex);
        return m_logged.join(QLatin1Char('\n'));
    }

    // One fixed path per test, so that a second ModelStack on it reads what the first one saved.
    QString storePath() const { return m_dir.filePath(QStringLiteral("Library.sqlite")); }
    // Without a name this is the folder itself. The name is joined on unchanged, so "sub/secret"
    // leads into a sub-folder.
    QString externalPath(const QString &name = {}) const
    {
        const QString folder = m_dir.filePath(QStringLiteral("_gm_externalData"));
        return name.isEmpty() ? folder : QDir(folder).filePath(name);
    }
    QUrl externalURL() const { return QUrl::fromLocalFile(externalPath()); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        // A failed QVERIFY leaves this helper and not the calling test, which goes on with the
        // failure recorded. The bytes are flushed when the QFile closes at the end of the
        // function.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Makes a sound whose bytes are outside: setting the ghost data to a name, with no data in the
    // store, is what makes it stored external. The word gives it an owner, so a test can delete
    // the sound through sourceWord(). Nothing is saved here.
    static GMAudioFile *externalSound(GMManagedObjectContext *context, const QString &name)
    {
        auto *word = GMWord::insertNewObjectInContext(context);
        auto *sound = GMAudioFile::insertNewObjectInContext(context);
        sound->setGhostData(name);
        word->setSourceAudioFile(sound);
        return sound;
    }
    // Gives an invalid error when there is no underlying one, because an absent key converts to a
    // default-constructed GMError.
    static GMError underlying(const GMError &error)
    {
        return error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>();
    }
    // Ties the outside folder to this stack's coordinator. Objects of a stack with another
    // coordinator do not count as the library's, even if they name a file that exists in this
    // folder.
    void registerLibrary(const ModelStack &stack)
    {
        GMFile::setLibraryMedia({externalURL(), nullptr, stack.coordinator.get()});
    }

    // A library whose main context keeps undo steps, as the program's does.
    struct UndoableLibrary
    {
        GMUndoManager undo; // outlives the context, which lets go of its steps when it goes
        ModelStack stack;
        GMWord *word = nullptr;
        explicit UndoableLibrary(const QString &path) : stack(path)
        {
            stack.ctx()->setUndoManager(&undo);
            // With grouping by event, separate changes could fall into one undo step. Turning it
            // off makes a call of step() exactly one step, which the rows that count undo levels
            // depend on.
            undo.setGroupsByEvent(false);
        }
        // The destructor's body runs before the members are destroyed, so GMFile lets go of the
        // main context while that context still exists.
        ~UndoableLibrary() { GMFile::setLibraryMainContext(nullptr); }
        GMManagedObjectContext *ctx() const { return stack.ctx(); }
        // Runs the action at once inside its own undo group, so lambdas that capture locals by
        // reference are fine here.
        template <typename F> void step(F action)
        {
            undo.beginUndoGrouping();
            action();
            undo.endUndoGrouping();
        }
    };
    // Lets the checks put off to a later turn of the event loop run.
    static void settle()
    {
        // Several passes, because work handled in one pass may post more work for the next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private slots:
    // Qt Test calls this before each test function and again before each row of a data table, so
    // rows cannot see one another's files or log lines.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // This removes the temporary folder itself along with its contents. The mkpath() that
        // follows creates it again together with the outside folder.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(externalPath()));
        m_logged.clear();
        GMDataSetLogLevel(GMLogLevelInfo);
        // The sink may be called from the log's writer thread, hence the lock. It captures this,
        // so cleanup() has to take it out again.
        GMLog::setSink([this](int, const QString &line) {
            QMutexLocker lock(&m_logMutex);
            m_logged.append(line);
        });
    }
    void cleanup()
    {
        GMFile::setLibraryMedia({});
        // Lines still queued are delivered while the old sink is in place. Replacing it first
        // would lose them or carry them over into the next test.
        GMLog::flush();
        GMLog::setSink({});
        GMDataSetLogLevel(GMLogLevelOff);
    }

    void mediaInAndOutsideTheStoreReadBackAfterReopening()
    {
        const QByteArray picture = DocumentTree::bytes(3, 300);
        const QByteArray sound = DocumentTree::bytes(5, 1000);
        write(externalPath(QStringLiteral("sound 1.m4a")), sound);
        {
            // The inner scopes close one stack before the next opens the same store, so the later
            // checks see saved state and not objects left in memory.
            ModelStack stack(storePath());
            auto *word = GMWord::insertNewObjectInContext(stack.ctx());
            auto *image = GMImageFile::insertNewObjectInContext(stack.ctx());
            image->setData(picture);
            word->setImageFile(image);
            externalSound(stack.ctx(), QStringLiteral("sound 1.m4a"));
            QVERIFY(stack.ctx()->save());
        }
        {
            ModelStack stack(storePath());
            const auto images = GMImageFile::allObjectsInContext(stack.ctx()).value();
            QCOMPARE(images.size(), 1);
            QVERIFY(!images.first()->isStoredExternal());
            QCOMPARE(images.first()->data(), picture);
            const auto sounds = GMAudioFile::allObjectsInContext(stack.ctx()).value();
            QCOMPARE(sounds.size(), 1);
            GMAudioFile *file = sounds.first();
            QVERIFY(file->isStoredExternal());
            QCOMPARE(file->urlForExternalFileWithBaseURL(externalURL()),
                     QUrl::fromLocalFile(externalPath(QStringLiteral("sound 1.m4a"))));
            GMError error;
            QCOMPARE(file->dataFromExternalFileWithBaseURL(externalURL(), &error), sound);
            QVERIFY(!error.isValid());
            // Reading the outside bytes does not bring them into the store: data() stays empty
            // until a reimport.
            QVERIFY(file->data().isEmpty());

            // A paste from another document keeps that document's media in place.
            QVERIFY(file->reimportFromExternalFileWithBaseURL(externalURL(), false, &error));
            // The false argument asks to keep the outside file. The bytes are now in the store and
            // the object no longer names the file, yet the file is still there.
            QVERIFY(!file->isStoredExternal());
            QVERIFY(QFile::exists(externalPath(QStringLiteral("sound 1.m4a"))));
            QVERIFY(stack.ctx()->save());
        }
        ModelStack stack(storePath());
        const auto sounds = GMAudioFile::allObjectsInContext(stack.ctx()).value();
        QVERIFY(!sounds.first()->isStoredExternal());
        QCOMPARE(sounds.first()->data(), sound);
    }

    // Names that are not a plain file name within the outside folder. Each must be turned down
    // before a path is formed from it.
    void hostileNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << QStringLiteral("../secret");
        QTest::newRow("dot-dot") << QStringLiteral("..");
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("absolute") << QStringLiteral("/tmp/secret");
        QTest::newRow("sub-folder") << QStringLiteral("sub/secret");
        // A backslash is an ordinary character in a Unix file name, but such a name is refused all
        // the same.
        QTest::newRow("backslash") << QStringLiteral("..\\secret");
        QTest::newRow("empty") << QString(QLatin1String(""));
    }
    void hostileNamesAreRefused()
    {
        QFETCH(QString, name);
        const QByteArray secret("not for the media reader");
        // The files that "../secret" and "sub/secret" would lead to really exist, so a reader that
        // followed those names would return bytes. A null result therefore comes from refusing the
        // name and not from a missing file.
        write(m_dir.filePath(QStringLiteral("secret")), secret);
        QVERIFY(QDir().mkpath(externalPath(QStringLiteral("sub"))));
        write(externalPath(QStringLiteral("sub/secret")), secret);
        ModelStack stack;
        registerLibrary(stack);
        GMAudioFile *file = externalSound(stack.ctx(), name);
        QVERIFY(stack.ctx()->save());
        QVERIFY(file->isStoredExternal());
        // An empty URL is how a refused name shows itself. Reading, reimporting and deleting then
        // each fail with code 501, and the object goes on naming its file.
        QVERIFY(file->urlForExternalFileWithBaseURL(externalURL()).isEmpty());

        GMError error;
        QVERIFY(file->dataFromExternalFile(&error).isNull());
        QCOMPARE(error.domain(), QStringLiteral("GMFileErrorDomain"));
        QCOMPARE(error.code(), 501);
        QCOMPARE(error.userInfo().value(GMError::FailureReasonKey).toString(),
                 QStringLiteral("File has no external URL externaly"));

        // Reset between calls, or the 501 left by the earlier call would satisfy the next
        // comparison.
        error = {};
        QVERIFY(!file->reimportFromExternalFileWithBaseURL(externalURL(), true, &error));
        QCOMPARE(error.code(), 501);
        QVERIFY(file->isStoredExternal());

        error = {};
        QVERIFY(!file->deleteExternalFile(&error));
        QCOMPARE(error.code(), 501);
        stack.ctx()->deleteObject(file);
        // An outside file that cannot be removed does not stop the save. The object is deleted and
        // the failure goes to the log, which is checked below.
        QVERIFY(stack.ctx()->save());
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("secret"))));
        QVERIFY(QFile::exists(externalPath(QStringLiteral("sub/secret"))));
        QVERIFY(logged().contains(QStringLiteral("[error] failed to delete external file:")));
    }

    // The counterpart of the refused names: dots are fine as long as the whole name is not "." or
    // "..".
    void namesWithDotsInsideArePlainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("two dots before the extension") << QStringLiteral("photo..jpg");
        QTest::newRow("leading dots") << QStringLiteral("..photo.jpg");
        QTest::newRow("trailing dots") << QStringLiteral("photo...");
        QTest::newRow("hidden file") << QStringLiteral(".photo.jpg");
    }
    void namesWithDotsInsideArePlainNames()
    {
        QFETCH(QString, name);
        // The 4 by 3 size is the mark by which the decoded picture is recognised below. The bytes
        // are PNG even under a .jpg name, so decoding has to go by content and not by extension.
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        // The format must be given, since a buffer has no file name from which QImage could take
        // it.
        QVERIFY(picture.save(&buffer, "PNG"));
        write(externalPath(name), png);

        ModelStack library(storePath());
        registerLibrary(library);
        auto *word = GMWord::insertNewObjectInContext(library.ctx());
        auto *image = GMImageFile::insertNewObjectInContext(library.ctx());
        image->setGhostData(name);
        word->setImageFile(image);
        QCOMPARE(image->urlForExternalFileWithBaseURL(externalURL()),
                 QUrl::fromLocalFile(externalPath(name)));
        QCOMPARE(image->dataFromExternalFile(), png);
        QCOMPARE(word->image().size(), QSize(4, 3));

        // A file document's word with the same outside name shows no picture of the library.
        ModelStack document;
        auto *foreignWord = GMWord::insertNewObjectInContext(document.ctx());
        auto *foreignImage = GMImageFile::insertNewObjectInContext(document.ctx());
        foreignImage->setGhostData(name);
        foreignWord->setImageFile(foreignImage);
        QVERIFY(foreignWord->image().isNull());
    }

    void fileInTheStoreHasNothingOutside()
    {
        ModelStack stack;
        registerLibrary(stack);
        auto *image = GMImageFile::insertNewObjectInContext(stack.ctx());
        image->setData("png");
        // Starts out with an error already set, to show which calls leave the caller's error
        // alone.
        GMError error(QStringLiteral("stale"), 1);
        // A null result with the error untouched means that nothing is stored outside, as opposed
        // to a failed read, which sets an error.
        QVERIFY(image->dataFromExternalFileWithBaseURL(externalURL(), &error).isNull());
        QCOMPARE(error.domain(), QStringLiteral("stale"));
        // Having nothing to delete counts as success, while reimporting reports false because it
        // has nothing to bring in. After the two calls the stale error has been cleared, so that
        // false is not a failure with a reason.
        QVERIFY(image->deleteExternalFile(&error));
        QVERIFY(!image->reimportFromExternalFileWithBaseURL(externalURL(), true, &error));
        QVERIFY(!error.isValid());
        QCOMPARE(image->data(), QByteArray("png"));
        // The size comes from the width and height attributes and not from the bytes: "png" is no
        // picture, and the result goes from 0 by 0 to 640 by 480 just by setting them.
        QCOMPARE(image->imageSize(), QSizeF(0, 0));
        image->setWidth(640);
        image->setHeight(480);
        QCOMPARE(image->imageSize(), QSizeF(640, 480));
    }

    void missingOutsideFileAndMissingBase()
    {
        ModelStack stack;
        GMAudioFile *file = externalSound(stack.ctx(), QStringLiteral("gone.m4a"));
        GMError error;
        QVERIFY(file->dataFromExternalFileWithBaseURL(externalURL(), &error).isNull());
        QCOMPARE(error.domain(), QStringLiteral("GMFileErrorDomain"));
        QCOMPARE(error.code(), 504);
        // The outer code 504 covers any failed read, and the underlying error tells the cases
        // apart: 260 for a file that is not there, 256 for something that is there but is no
        // regular file, as onlyAFileIsReadAsMedia() shows.
        QCOMPARE(underlying(error).code(), 260);

        // No library registered: no base folder to form the location from.
        error = {};
        QVERIFY(file->dataFromExternalFile(&error).isNull());
        QCOMPARE(error.code(), 501);

        registerLibrary(stack);
        error = {};
        // Deleting a file that is already gone succeeds, because the wanted state is reached.
        // Reimporting the same file fails with 504 and leaves the object naming it, so the name is
        // not lost.
        QVERIFY(file->deleteExternalFile(&error));
        QVERIFY(!file->reimportFromExternalFileWithBaseURL(externalURL(), false, &error));
        QCOMPARE(error.code(), 504);
        QVERIFY(file->isStoredExternal());
        QVERIFY(logged().contains(QStringLiteral("Could not load file data:")));
    }

    // What stands under a media file's name may be no file at all: reading must neither block
    // on a pipe nor run on for ever through a device.
    void onlyAFileIsReadAsMedia_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << QStringLiteral("pipe");
        QTest::newRow("link to an endless device") << QStringLiteral("device");
        QTest::newRow("folder") << QStringLiteral("folder");
    }
    void onlyAFileIsReadAsMedia()
    {
        QFETCH(QString, kind);
        ModelStack stack;
        GMAudioFile *file = externalSound(stack.ctx(), QStringLiteral("odd.m4a"));
        const QString path = externalPath(QStringLiteral("odd.m4a"));
        QVERIFY(QDir().mkpath(externalPath()));
        // Mode 0600 lets the owner read and write the pipe, so the failure below is not a matter
        // of permissions. mkfifo() is a POSIX call.
        if (kind == QLatin1String("pipe"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir().mkpath(path));
        // The wanted result is the same for the three kinds: a prompt error and no bytes. A reader
        // that simply opened the path would show up here as a test that hangs.
        GMError error;
        QVERIFY(file->dataFromExternalFileWithBaseURL(externalURL(), &error).isNull());
        QCOMPARE(error.code(), 504);
        QCOMPARE(underlying(error).code(), 256);
    }

    void deletionRemovesOnlyTheLibrarysOutsideFile()
    {
        write(externalPath(QStringLiteral("a.m4a")), "a");
        write(externalPath(QStringLiteral("b.m4a")), "b");
        ModelStack library(storePath());
        registerLibrary(library);
        GMAudioFile *own = externalSound(library.ctx(), QStringLiteral("a.m4a"));
        QVERIFY(library.ctx()->save());
        // The word is deleted, not the sound. The sound goes with its word, and the save that
        // stores this also removes the outside file.
        library.ctx()->deleteObject(own->sourceWord());
        QVERIFY(library.ctx()->save());
        QVERIFY(!QFile::exists(externalPath(QStringLiteral("a.m4a"))));

        // A file document with a media name that happens to exist in the library's folder.
        ModelStack document;
        GMAudioFile *foreign = externalSound(document.ctx(), QStringLiteral("b.m4a"));
        QVERIFY(!foreign->belongsToLibrary());
        // For an object outside the library this reports success but leaves the file alone, as the
        // next call shows by still reading "b" from it. The true passed to that reimport does not
        // remove the file either.
        QVERIFY(foreign->deleteExternalFile());
        QVERIFY(foreign->reimportFromExternalFileWithBaseURL(externalURL(), true));
        QCOMPARE(foreign->data(), QByteArray("b"));
        document.ctx()->deleteObject(foreign);
        QVERIFY(QFile::exists(externalPath(QStringLiteral("b.m4a"))));
    }

    void removalFailureIs402()
    {
        // A non-empty folder under the media name cannot be removed as a file.
        QVERIFY(QDir().mkpath(externalPath(QStringLiteral("stuck.m4a"))));
        write(externalPath(QStringLiteral("stuck.m4a/inner")), "x");
        ModelStack stack;
        registerLibrary(stack);
        GMAudioFile *file = externalSound(stack.ctx(), QStringLiteral("stuck.m4a"));
        GMError error;
        QVERIFY(!file->deleteExternalFile(&error));
        // Unlike a missing file, one that is present and resists removal is an error. It has a
        // different domain from the read errors, and the cause is kept as the underlying error.
        QCOMPARE(error.domain(), QStringLiteral("GMDataDomain"));
        QCOMPARE(error.code(), 402);
        QVERIFY(underlying(error).isValid());
    }

    void reimportDeletesTheLibrarysFileOnceSaved()
    {
        write(externalPath(QStringLiteral("c.m4a")), "ccc");
        ModelStack stack(storePath());
        registerLibrary(stack);
        GMAudioFile *file = externalSound(stack.ctx(), QStringLiteral("c.m4a"));
        QVERIFY(stack.ctx()->save());
        // Asks for the outside file to be deleted, but that is put off to the save. The object
        // switches to its stored bytes at once.
        QVERIFY(file->reimportFromExternalFileWithBaseURL(externalURL(), true));
        QCOMPARE(file->data(), QByteArray("ccc"));
        QVERIFY(!file->isStoredExternal());
        // Until the save, a rollback must still find the bytes outside.
        QVERIFY(QFile::exists(externalPath(QStringLiteral("c.m4a"))));
        stack.ctx()->rollback();
        QVERIFY(file->isStoredExternal());
        QCOMPARE(file->dataFromExternalFile(), QByteArray("ccc"));

        // The rollback brought the outside name back, so the same reimport can run again. This
        // time the save makes it final and the file goes.
        QVERIFY(file->reimportFromExternalFileWithBaseURL(externalURL(), true));
        QVERIFY(stack.ctx()->save());
        QVERIFY(!QFile::exists(externalPath(QStringLiteral("c.m4a"))));
        ModelStack reopened(storePath());
        QCOMPARE(GMAudioFile::allObjectsInContext(reopened.ctx()).value().first()->data(), QByteArray("ccc"));
    }

    // An outside file goes only with the saved deletion of the last object naming it.
    void outsideFileOutlivesEveryObjectNamingIt_data()
    {
        // The step words are run in order after a first save in which one picture names the file.
        // The other column says whether the outside file is gone at the end.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("removed");
        QTest::newRow("last one deleted and saved") << "delete-original save" << true;
        QTest::newRow("deleted, not yet saved") << "delete-original" << false;
        QTest::newRow("copied word deleted") << "copy-word save delete-copy save" << false;
        QTest::newRow("original deleted, copy kept") << "copy-word save delete-original save" << false;
        // Both deletions go into one save, after which no object names the file.
        QTest::newRow("copy and original deleted")
            << "copy-word save delete-copy delete-original save" << true;
        QTest::newRow("document deleted after duplicating it")
            << "copy-document save delete-document save" << false;
        QTest::newRow("orphan sharing the name cleaned up") << "orphan save delete-orphan save" << false;
        QTest::newRow("rollback") << "delete-original rollback save" << false;
        // A child's deletion reaches the store in two stages: its own save passes it to the
        // parent, and the parent's save writes it. The file may go only after the second, so
        // dropping the child or rolling back the parent keeps it.
        QTest::newRow("discarded child context") << "child-delete discard-child save" << false;
        QTest::newRow("child saved, parent rolled back") << "child-delete save-child rollback save" << false;
        QTest::newRow("child saved, parent saved") << "child-delete save-child save" << true;
        // Two objects name the same file and both take its bytes in before a single save. The
        // first reimport must not remove the file, or the second would find nothing to read.
        QTest::newRow("reimported twice, saved") << "orphan save reimport-all save" << true;
        // Objects read back from the store are faults until used.
        QTest::newRow("fault deleted and saved") << "fault-all delete-original save" << true;
        QTest::newRow("copy deleted as a fault") << "copy-word save fault-all delete-copy save" << false;
        QTest::newRow("duplicated document deleted as faults")
            << "copy-document save fault-all delete-document save" << false;
    }
    void outsideFileOutlivesEveryObjectNamingIt()
    {
        QFETCH(QString, steps);
        QFETCH(bool, removed);
        const QByteArray picture = DocumentTree::bytes(9, 500);
        const QString name = QStringLiteral("shared.jpg");
        write(externalPath(name), picture);
        ModelStack stack(storePath());
        registerLibrary(stack);
        DocumentTree tree(stack.ctx(), 3);
        GMWord *original = tree.words.at(1);
        auto *image = GMImageFile::insertNewObjectInContext(stack.ctx());
        image->setGhostData(name);
        original->setImageFile(image);
        QVERIFY(stack.ctx()->save());

        GMWord *copy = nullptr;
        GMImageFile *orphan = nullptr;
        GMData *duplicate = nullptr;
        std::unique_ptr<GMManagedObjectContext> child;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("copy-word")) {
                copy = original->copyToContext(stack.ctx(), {}, wordCopyRelationshipFilter);
                // The copy has a picture object of its own that names the same outside file. That
                // sharing is what the rows with copies depend on.
                QVERIFY(copy && copy->imageFile() && copy->imageFile() != image);
                QCOMPARE(copy->imageFile()->ghostData(), name);
                // Puts the copy on the original's page, so that it belongs to the same document.
                copy->setPage(original->page());
            } else if (step == QLatin1String("copy-document")) {
                duplicate = tree.document->copyToContext(stack.ctx());
                QVERIFY(duplicate);
            } else if (step == QLatin1String("orphan")) {
                orphan = GMImageFile::insertNewObjectInContext(stack.ctx());
                orphan->setGhostData(name);
            } else if (step == QLatin1String("delete-original")) {
                stack.ctx()->deleteObject(original);
            } else if (step == QLatin1String("delete-copy")) {
                stack.ctx()->deleteObject(copy);
            } else if (step == QLatin1String("delete-document")) {
                stack.ctx()->deleteObject(tree.document);
            } else if (step == QLatin1String("delete-orphan")) {
                // As the database clean-up does with a picture that has no word.
                orphan->setData({});
                // Emptying the data beforehand must not touch the outside file, because the
                // original word's picture still names it.
                stack.ctx()->deleteObject(orphan);
            } else if (step == QLatin1String("reimport-all")) {
                const auto files = GMImageFile::allObjectsInContext(stack.ctx()).value();
                for (GMImageFile *file : files)
                    if (file->isStoredExternal())
                        QVERIFY(file->reimportFromExternalFileWithBaseURL(externalURL(), true));
            } else if (step == QLatin1String("child-delete")) {
                child = std::make_unique<GMManagedObjectContext>();
                child->setParentContext(stack.ctx());
                // An object belongs to one context, so the child gets its own instance by object
                // ID and deletes that one.
                child->deleteObject(child->objectWithID(original->objectID()));
            } else if (step == QLatin1String("save-child")) {
                QVERIFY(child->save());
            } else if (step == QLatin1String("discard-child")) {
                child.reset();
            } else if (step == QLatin1String("fault-all")) {
                // Turns the registered objects back into faults without keeping unsaved changes.
                // The rows use this step right after a save, so nothing is lost by it.
                for (KZManagedObject *object : stack.ctx()->registeredObjects())
                    stack.ctx()->refreshObject(object, false);
                // Makes sure the picture really is a fault. Otherwise these rows would repeat the
                // ones without the step.
                QVERIFY(image->isFault());
            } else if (step == QLatin1String("rollback")) {
                stack.ctx()->rollback();
            } else if (step == QLatin1String("save")) {
                QVERIFY(stack.ctx()->save());
            } else {
                // An unknown word fails the row, so a misspelt step cannot pass as a step that did
                // nothing.
                QFAIL(qPrintable(step));
            }
        }
        // The child has to go before its parent context is reset further down.
        child.reset();
        QCOMPARE(!QFile::exists(externalPath(name)), removed);
        if (removed)
            return;
        QFile file(externalPath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);

        // Every object that still names the file reads its bytes from a reopened store.
        stack.ctx()->reset();
        ModelStack reopened(storePath());
        registerLibrary(reopened);
        int naming = 0;
        const auto saved = GMImageFile::allObjectsInContext(reopened.ctx()).value();
        for (GMImageFile *file : saved) {
            // The tree's other pictures do not name the shared file and are left out of the count.
            if (file->ghostData() != name)
                continue;
            ++naming;
            QCOMPARE(file->dataFromExternalFile(), picture);
        }
        // Without this the loop above could pass with nothing to check. It holds even for the row
        // with an unsaved deletion, since the store still has the original.
        QVERIFY(naming > 0);
    }

    // Undoing a saved deletion brings the word back with its picture: the outside file stays
    // while an undo step could bring back a file naming it, and goes once none can.
    void undoneDeletionFindsItsOutsideFile_data()
    {
        // The steps follow a deletion that has already been saved, so in the first row, which has
        // none, the undo step alone keeps the file.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("removed");
        QTest::newRow("deleted and saved") << "" << false;
        QTest::newRow("undone and saved") << "undo save" << false;
        // Redoing puts the deletion back on the undo stack, from where it can be undone once more.
        // In a later row clearing the stack after this removes the file.
        QTest::newRow("undone, redone and saved") << "undo redo save" << false;
        QTest::newRow("undo steps cleared") << "clear-undo" << true;
        // With two undo levels, the deletion and two edits make three steps. The oldest, the
        // deletion, is dropped, and nothing can bring the word back.
        QTest::newRow("step dropped by the levels") << "edit edit" << true;
        QTest::newRow("undone, then a change") << "undo edit" << false;
        // The undo brings the word back unsaved and uses up the deletion's undo step. The rollback
        // then discards the word, which the store no longer has.
        QTest::newRow("undone, then rolled back") << "undo rollback" << true;
        QTest::newRow("undone, saved, steps cleared") << "undo save clear-undo" << false;
        QTest::newRow("redone, saved, steps cleared") << "undo redo save clear-undo" << true;
        QTest::newRow("main context closed") << "close" << true;
    }
    void undoneDeletionFindsItsOutsideFile()
    {
        QFETCH(QString, steps);
        QFETCH(bool, removed);
        const QByteArray png = [] {
            QImage image(6, 4, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        }();
        const QString name = QStringLiteral("kept.png");
        write(externalPath(name), png);
        {
            UndoableLibrary library(storePath());
            registerLibrary(library.stack);
            GMFile::setLibraryMainContext(library.ctx());
            // Two levels are enough to hold the deletion and one edit; a second edit pushes the
            // deletion out.
            library.undo.setLevelsOfUndo(2);
            DocumentTree tree(library.ctx(), 2);
            GMWord *word = tree.words.first();
            // The tree's word comes with a picture held in the store. Its bytes are cleared so
            // that the picture refers to the outside file instead.
            word->imageFile()->setData({});
            word->imageFile()->setGhostData(name);
            QVERIFY(library.ctx()->save());
            // Drops the steps recorded while setting up, so that the deletion is the first step
            // and the count of levels holds.
            library.undo.removeAllActions();

            library.step([&] { library.ctx()->deleteObject(word); });
            QVERIFY(library.ctx()->save());
            // Skipping empty parts matters for the row without steps: a plain split of an empty
            // string gives one empty word, which would end in QFAIL.
            for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (step == QLatin1String("undo"))
                    library.undo.undo();
                else if (step == QLatin1String("redo"))
                    library.undo.redo();
                else if (step == QLatin1String("save"))
                    QVERIFY(library.ctx()->save());
                else if (step == QLatin1String("rollback"))
                    library.ctx()->rollback();
                else if (step == QLatin1String("clear-undo"))
                    library.undo.removeAllActions();
                else if (step == QLatin1String("edit"))
                    library.step([&] { tree.words.last()->setLabel(tree.words.last()->label() + 1); });
                else if (step == QLatin1String("close"))
                    GMFile::libraryMediaRemoval()->ownerWillClose();
                else
                    QFAIL(qPrintable(step));
            }
            if (removed)
                QTRY_VERIFY(!QFile::exists(externalPath(name)));
            // Gives a late removal the chance to happen before the check. Without it, a row that
            // expects the file to stay could pass too early.
            settle();
            QCOMPARE(!QFile::exists(externalPath(name)), removed);
            if (!word->isDeleted() && !removed)
                QCOMPARE(word->image().size(), QSize(6, 4));
        }
        if (removed)
            return;
        QFile file(externalPath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), png);
        // A word brought back by undoing is saved with its picture.
        ModelStack reopened(storePath());
        registerLibrary(reopened);
        const auto words = GMWord::allObjectsInContext(reopened.ctx()).value();
        // Matches the two rows that save right after the undo. The tree has 2 words, so the store
        // then holds 2, and otherwise 1, because the undo was redone, never saved or never made.
        // For example "undo edit" leaves the revived word unsaved.
        const bool undone = steps.startsWith(QLatin1String("undo save"));
        QCOMPARE(words.size(), undone ? 2 : 1);
        if (undone) {
            // The order of the fetched words is not relied on, so the revived word is found by its
            // outside picture; the other word did not have its picture moved outside.
            const auto it = std::find_if(words.cbegin(), words.cend(), [](GMWord *w) {
                return w->imageFile() && w->imageFile()->isStoredExternal();
            });
            QVERIFY(it != words.cend());
            QCOMPARE((*it)->image().size(), QSize(6, 4));
        }
    }

    // Another root context over the library (sync, a library import) saves a deletion: what
    // the main context has not saved yet, and what its undo steps could bring back, keep the
    // outside file.
    void anotherContextsDeletionSparesWhatTheMainContextNames_data()
    {
        // Steps made in the main context before the other context deletes the original word.
        QTest::addColumn<QString>("mainContext");
        QTest::addColumn<bool>("removed");
        QTest::newRow("unsaved copy of the word") << "copy" << false;
        // The copy is gone from the store as well, so after the other context's save the main
        // context's undo step is all that still leads to the file.
        QTest::newRow("saved deletion of a copy it can undo") << "copy save delete-copy save" << false;
        QTest::newRow("nothing naming it") << "" << true;
    }
    void anotherContextsDeletionSparesWhatTheMainContextNames()
    {
        QFETCH(QString, mainContext);
        QFETCH(bool, removed);
        const QString name = QStringLiteral("shared.m4a");
        write(externalPath(name), "sound");
        UndoableLibrary library(storePath());
        registerLibrary(library.stack);
        GMFile::setLibraryMainContext(library.ctx());
        DocumentTree tree(library.ctx(), 2);
        GMWord *original = tree.words.first();
        auto *sound = GMAudioFile::insertNewObjectInContext(library.ctx());
        sound->setGhostData(name);
        original->setSourceAudioFile(sound);
        QVERIFY(library.ctx()->save());
        // Steps left from setting up could themselves keep the file, which would spoil the row
        // that expects its removal.
        library.undo.removeAllActions();
        GMWord *copy = nullptr;
        for (const QString &step : mainContext.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("copy")) {
                library.step([&] {
                    copy = original->copyToContext(library.ctx(), {}, wordCopyRelationshipFilter);
                    copy->setPage(original->page());
                });
                QCOMPARE(copy->sourceAudioFile()->ghostData(), name);
            } else if (step == QLatin1String("delete-copy")) {
                library.step([&] { library.ctx()->deleteObject(copy); });
            } else if (step == QLatin1String("save")) {
                QVERIFY(library.ctx()->save());
            }
        }
        // Nothing has been removed up to here, even where the copy's deletion was saved, because
        // the original still names the file.
        QVERIFY(QFile::exists(externalPath(name)));

        GMManagedObjectContext other(GMManagedObjectContext::PrivateQueueConcurrencyType);
        // Sharing the registered coordinator makes this context one of the library's, although it
        // is neither the main context nor a child of it.
        other.setPersistentStoreCoordinator(library.stack.coordinator.get());
        // As a library import does: the saved changes are merged into the main context later.
        QObject observer;
        GMManagedObjectContext *main = library.ctx();
        // Listens to saves of the other context only. The notification is copied into the inner
        // lambda, because the merge may run after this handler has returned.
        GMNotificationCenter::defaultCenter().addObserver(
            &observer, GMManagedObjectContextDidSaveNotification, &other, [main](const GMNotification &n) {
                GMPerformOnMainThread([main, n] { main->mergeChangesFromContextDidSaveNotification(n); });
            });
        // The ID is taken here and handed over, since the object itself belongs to the main
        // context and must not be used on the other context's queue.
        const GMManagedObjectID originalID = original->objectID();
        bool saved = false;
        other.performAndWait([&] {
            other.deleteObject(other.objectWithID(originalID));
            // The result is carried out in a variable: a QVERIFY inside the lambda would return
            // from the lambda only. Capturing by reference works because performAndWait() does not
            // return before the lambda is done.
            saved = other.save();
        });
        QVERIFY(saved);
        if (removed)
            QTRY_VERIFY(!QFile::exists(externalPath(name)));
        settle();
        QCOMPARE(!QFile::exists(externalPath(name)), removed);
        if (removed)
            return;
        if (copy && !copy->isDeleted()) {
            // Saving the copy now makes it the last stored object naming the file, which must
            // still be there and readable.
            QVERIFY(library.ctx()->save());
            settle();
            QVERIFY(QFile::exists(externalPath(name)));
            QCOMPARE(copy->sourceAudioFile()->dataFromExternalFile(), QByteArray("sound"));
        } else {
            // The deleted copy comes back by undoing, with its sound.
            library.undo.undo();
            QVERIFY(copy && !copy->isDeleted());
            QCOMPARE(copy->sourceAudioFile()->dataFromExternalFile(), QByteArray("sound"));
        }
    }

    void reimportingTheWholeLibrary()
    {
        write(externalPath(QStringLiteral("d.m4a")), "ddd");
        {
            ModelStack stack(storePath());
            externalSound(stack.ctx(), QStringLiteral("d.m4a"));
            // The second sound names a file that does not exist, so one import fails while the
            // other succeeds in the same run.
            externalSound(stack.ctx(), QStringLiteral("missing.m4a"));
            QVERIFY(stack.ctx()->save());
        }
        ModelStack stack(storePath());
        registerLibrary(stack);
        GMManagedObjectContext background(GMManagedObjectContext::PrivateQueueConcurrencyType);
        background.setPersistentStoreCoordinator(stack.coordinator.get());
        // Atomic because the callback may run on another thread than the one waiting for it.
        std::atomic<bool> flushed = false;
        GMFile::reimportFromExternalStorage(&background, [&] { flushed = true; });
        QTRY_VERIFY(flushed);
        // Checked without a further wait: when the callback has run, the imported file must
        // already be gone from the folder.
        QVERIFY(!QFile::exists(externalPath(QStringLiteral("d.m4a"))));
        const QString log = logged();
        // Found counts both objects and the saved count only the one whose bytes could be read, so
        // 2 and 1 are right together.
        QVERIFY(log.contains(QStringLiteral("Found 2 files still stored externaly, now importing.")));
        QVERIFY(log.contains(QStringLiteral("Saved context after importing 1 files")));
        QVERIFY(log.contains(QStringLiteral("Could not load file data:")));

        ModelStack reopened(storePath());
        QStringList state;
        const auto files = GMAudioFile::allObjectsInContext(reopened.ctx()).value();
        // Gives an object's outside name if it still has one, otherwise its stored bytes, so one
        // list shows both outcomes.
        for (GMAudioFile *file : files)
            state.append(file->isStoredExternal() ? file->ghostData() : QString::fromLatin1(file->data()));
        // Sorted because the fetch order is not fixed: "ddd" comes before "missing.m4a".
        state.sort();
        QCOMPARE(state, QStringList({QStringLiteral("ddd"), QStringLiteral("missing.m4a")}));
    }

    void documentOfASound()
    {
        ModelStack stack;
        DocumentTree tree(stack.ctx(), 1);
        GMWord *word = tree.words.first();
        auto *target = GMAudioFile::insertNewObjectInContext(stack.ctx());
        // A file has no document of its own. It gets there through the word that holds it, so a
        // sound without a word gives null, and setting it as the target sound is enough to connect
        // it.
        QCOMPARE(target->document(), nullptr);
        word->setTargetAudioFile(target);
        QCOMPARE(target->document(), tree.document);
        QCOMPARE(word->imageFile()->document(), tree.document);
        QCOMPARE(word->movieFile()->document(), tree.document);
    }
};

// The moc output included below is needed because a Q_OBJECT class is defined in this source file
// and not in a header. It has to come after the class.
GM_TEST_MAIN(TestGMFile)
#include "TestGMFile.moc"
