/*
 * Plays seeded random work on two or three libraries that sync through one folder, then checks
 * that their stores, contexts and change logs agree. ConvergenceRun::run() fills the first
 * library, attaches and merges them all, calls step() for the wanted number of steps and ends with
 * settle(), which merges until nothing changes and does the comparing. Its methods report through
 * strings: empty means all went well, anything else is the failure text. Random numbers and time
 * come from the run itself through the global GMRandom and GMClock sources, so the order of the
 * random draws is part of what a seed means, and a draw added or moved changes the steps that
 * follow it.
 */
#include "GMTestMain.h"
#include "data/store/StoreTestModel.h"
#include "data/sync/SyncTestLibrary.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMRandom.h"
#include "sync/GMSyncState.h"

#include <QDir>
#include <QSet>
#include <cstdio>
#include <random>

namespace {

// Texts that take every path of the change file's reader: plain, escaped, beyond ASCII.
const QStringList kTexts{QStringLiteral("pane"),
                         QStringLiteral("vino rosso"),
                         QStringLiteral("caf\u00e9"),
                         QStringLiteral("say \"ciao\""),
                         QStringLiteral("back\\slash"),
                         QStringLiteral("tab\there"),
                         QStringLiteral("two\nlines"),
                         QStringLiteral("\u65e5\u672c\u8a9e"),
                         QStringLiteral("smile \U0001F600"),
                         QString(),
                         QStringLiteral("<b>&amp;</b>"),
                         QStringLiteral("ctrl \u0001 char")};

// One run of random work on a few libraries sharing one folder, told step by step so that a
// failure names what led to it.
class ConvergenceRun
{
public:
    // kinds: 0 words, pages, pictures and switching; 1 everything else too; 2 besides, saves
    // made while a merge waits for bytes.
    ConvergenceRun(unsigned seed, int libraries, int steps, const QString &folder, int kinds)
        : m_seed(seed), m_steps(steps), m_folder(folder), m_random(seed), m_kinds(kinds)
    {
        // The mask clears the top bit of the 32-bit number, so the int is never negative and the
        // remainder taken in chance() stays within 0 and below - 1. Both this source and the
        // clock's capture this, which is why the destructor has to reset them.
        GMRandom::setSource([this] { return int(m_random() & 0x7fffffff); });
        // A fixed start makes the times, like the random numbers, the same in each run of a seed.
        // From here m_now moves only in run().
        m_now = QDateTime(QDate(2030, 1, 1), QTime(8, 0), Qt::UTC);
        GMClock::setSource([this] { return m_now; });
        for (int i = 0; i < libraries; ++i)
            m_paths << QDir(folder).filePath(QStringLiteral("library%1.sqlite").arg(i));
    }
    ~ConvergenceRun()
    {
        // The libraries go while the random and clock sources still answer. After the resets
        // nothing global refers to this object any more.
        m_libraries.clear();
        GMRandom::reset();
        GMClock::reset();
    }

    // Empty when every library ended the same; otherwise what went wrong, with the seed.
    QString run()
    {
        for (const QString &path : std::as_const(m_paths))
            m_libraries.push_back(makeLibrary(path));
        // Only the first library gets contents here; the merges below carry them to the others.
        Library &first = *m_libraries.front();
        fillFirstLibrary(first);
        // Named before the first save, so that the store and whatever is sent from it carry the
        // test's names from the start.
        nameNewObjects(first);
        if (!first.save())
            return failure(QStringLiteral("the first library could not be saved"));
        for (auto &library : m_libraries)
            if (const GMError error = library->attach(); error.isValid())
                return failure(QStringLiteral("attaching: ") + error.description());
        // Two rounds, because in the first the front library merges before the others have had
        // their turn. In the second, each one merges after all have merged once.
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < m_libraries.size(); ++i)
                if (QString problem = mergeLibrary(i); !problem.isEmpty())
                    return problem;
        // Steps count from 1, so the notes made while setting up carry step 0.
        for (m_step = 1; m_step <= m_steps; ++m_step) {
            // In one step out of four the clock stands still, so that edits in different libraries
            // can bear the same time. Otherwise it moves on by 1 to 3000 milliseconds. It never
            // goes back.
            m_now = m_now.addMSecs(chance(4) == 0 ? 0 : 1 + chance(3000));
            if (QString problem = step(); !problem.isEmpty())
                return problem;
        }
        // Notes from settle() carry the number after the last step.
        m_step = m_steps + 1;
        return settle();
    }

private:
    // Gives 0 to below - 1, so chance(4) == 0 holds about once in four. The bound must be above
    // zero: pick() on an empty list would divide by zero, which is why the steps return early when
    // they have nothing to pick from.
    int chance(int below) { return GMRandom::next() % below; }
    template <typename T> const T &pick(const QList<T> &list) { return list.at(chance(int(list.size()))); }

    // The whole story goes to the error output, its end into the failure.
    QString failure(const QString &what) const
    {
        std::fprintf(stderr, "seed %u, every step:\n%s\n", m_seed,
                     qPrintable(m_trace.join(QLatin1Char('\n'))));
        // The last arg() fills %3 and %4 in one pass, so a percent sign with a digit inside the
        // failure text is not taken for a place to fill. The failure keeps the last 25 notes.
        return QStringLiteral("seed %1, step %2: %3\nlast steps:\n%4")
            .arg(m_seed)
            .arg(m_step)
            .arg(what, m_trace.mid(std::max<qsizetype>(0, m_trace.size() - 25)).join(QLatin1Char('\n')));
    }
    void note(size_t library, const QString &what)
    {
        // Libraries go by letter, index 0 being a: a save by the second library in step 12 reads
        // "12 b: save". The free text is filled in last, so that nothing in it is replaced.
        m_trace << QStringLiteral("%1 %2: %3").arg(m_step).arg(QChar(u'a' + char16_t(library))).arg(what);
    }

    // The test's own names for what it makes: the same in every run of a seed, so that objects
    // are picked in the same order.
    void nameNewObjects(Library &library)
    {
        // Names run o0001, o0002 and so on, from one counter for all libraries, so two of them
        // never give the same name to different objects. Objects that already have such a name
        // keep it, so this can be called again while earlier insertions are still unsaved. The
        // zeros make text order follow number order: o0009 comes before o0010.
        for (KZManagedObject *object : library.context()->insertedObjects())
            if (!gid(object).startsWith(QLatin1Char('o')))
                object->setValue(QStringLiteral("o%1").arg(++m_made, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("syncGlobalID"));
    }
    QList<KZManagedObject *> objects(Library &library, const char *entity)
    {
        // The fetch can still return objects whose deletion is not saved yet, and these are left
        // out. Sorting by name takes away the order of the fetch, so the same random number picks
        // the same object in each run of a seed.
        QList<KZManagedObject *> found;
        for (KZManagedObject *object : library.context()->executeFetchRequest(request(entity)))
            if (!object->isDeleted())
                found << object;
        std::sort(found.begin(), found.end(), [](KZManagedObject *a, KZManagedObject *b) {
            return a->stringValue(QStringLiteral("syncGlobalID")) <
                   b->stringValue(QStringLiteral("syncGlobalID"));
        });
        return found;
    }
    static QString gid(KZManagedObject *object)
    {
        return object->stringValue(QStringLiteral("syncGlobalID"));
    }
    QString text()
    {
        // One text in three is used bare, which lets two libraries write the same value by chance.
        // The others get a number from 0 to 49. The null entry of kTexts stays null only when
        // bare; with a number it turns into something like " 17".
        const QString base = pick(kTexts);
        return chance(3) == 0 ? base : base + QStringLiteral(" %1").arg(chance(50));
    }
    QByteArray picture()
    {
        // 40 to 239 times one letter and then a number up to 999: between 41 and 242 bytes, so
        // never empty. Empty and missing bytes are tried in moreStep().
        return QByteArray(40 + chance(200), char('a' + chance(26))) + QByteArray::number(chance(1000));
    }

    std::unique_ptr<Library> makeLibrary(const QString &path)
    {
        // Below kind 2 the libraries share the backend's file system directly. For kind 2 each
        // gets a HeldFileSystem of its own around it, so that one library's merge can be held
        // without the others'. It is kept by path for saveDuringAHeldMerge(), and a library opened
        // again replaces its earlier entry.
        if (m_kinds < 2)
            return std::make_unique<Library>(path, m_backend.fileSystem());
        auto held = std::make_shared<HeldFileSystem>(m_backend.fileSystem());
        m_held.insert(path, held);
        return std::make_unique<Library>(path, held);
    }

    // A merge that waits for bytes of media while the library saves an edit; merges that
    // bring no bytes just run.
    QString saveDuringAHeldMerge(size_t index, const QList<KZManagedObject *> &words)
    {
        Library &library = *m_libraries[index];
        if (words.isEmpty() || !library.dataSet->isAttached())
            return {};
        // There is an entry only if m_kinds is 2. That holds here, since step() draws numbers high
        // enough to get here only then. The reference stays good after the statement because
        // m_held goes on sharing the object.
        HeldFileSystem &held = *m_held.value(m_paths.at(int(index)));
        note(index, QStringLiteral("merge, held at the first bytes"));
        // Set before the merge starts, so that its first bytes are already caught.
        held.hold = true;
        bool merged = false;
        GMError mergeError;
        library.dataSet->merge([&](const GMError &error) {
            mergeError = error;
            merged = true;
        });
        bool waited = false;
        QElapsedTimer timer;
        timer.start();
        // Ends when the merge is done, when it reports that it waits for bytes, or after 30
        // seconds. Each turn waits at most 10 milliseconds for the semaphore and then handles
        // events, because the merge's end may arrive as an event on this thread.
        while (!merged && !waited && timer.elapsed() < 30000) {
            waited = held.waiting.tryAcquire(1, 10);
            QCoreApplication::processEvents();
        }
        // Holding ends before the release, since only a single release is given and later reads
        // should not stop again.
        held.hold = false;
        if (waited) {
            editWord(index, pick(words));
            note(index, QStringLiteral("save while the merge waits"));
            // The result is looked at only after the release, so that a failed save does not leave
            // the merge waiting.
            const bool saved = library.save();
            held.release.release();
            if (!saved)
                return failure(QStringLiteral("saving while a merge waits"));
        }
        // The timer still counts from the start of the merge, so the limit is 60 seconds in all
        // and not 60 more.
        while (!merged && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more turn for events that were still queued when the merge reported its end.
        QCoreApplication::processEvents();
        if (!merged)
            return failure(QStringLiteral("the held merge did not end"));
        if (mergeError.isValid())
            return failure(QStringLiteral("merging: ") + mergeError.description());
        return {};
    }

    QString mergeLibrary(size_t index)
    {
        Library &library = *m_libraries[index];
        // A library that is switched off passes as merged, so callers need not ask first.
        if (!library.dataSet->isAttached())
            return {};
        note(index, QStringLiteral("merge"));
        const GMError error = library.merge();
        return error.isValid() ? failure(QStringLiteral("merging %1: %2")
                                             .arg(QChar(u'a' + char16_t(index)))
                                             .arg(error.description()))
                               : QString();
    }

    // One edit of a word in the library's context, unsaved.
    QString editWord(size_t index, KZManagedObject *word)
    {
        QString what;
        // Nine cases of which targetWord has two, so that edits to the same value in different
        // libraries meet more often.
        switch (chance(9)) {
        case 0:
        case 1: {
            const QString value = text();
            word->setValue(value, QStringLiteral("targetWord"));
            what = QStringLiteral("targetWord = %1").arg(value);
            break;
        }
        case 2: {
            const QString value = text();
            word->setValue(value, QStringLiteral("sourceWord"));
            what = QStringLiteral("sourceWord = %1").arg(value);
            break;
        }
        case 3: {
            // From -1000 to 198999, so negative numbers occur too.
            const int value = chance(200000) - 1000;
            word->setValue(value, QStringLiteral("number"));
            what = QStringLiteral("number = %1").arg(value);
            break;
        }
        case 4: {
            const int value = chance(6);
            word->setValue(value, QStringLiteral("mark"));
            what = QStringLiteral("mark = %1").arg(value);
            break;
        }
        case 5: {
            const int value = chance(8);
            word->setValue(value, QStringLiteral("label"));
            what = QStringLiteral("label = %1").arg(value);
            break;
        }
        case 6: {
            // Sevenths mostly have no exact binary form, so the value must survive being written
            // and read to its last digit. The note shows it rounded.
            const double value = chance(1000) / 7.0;
            word->setValue(value, QStringLiteral("persistentDifficulty"));
            what = QStringLiteral("difficulty = %1").arg(value);
            break;
        }
        case 7: {
            const bool value = chance(2) == 0;
            word->setValue(value, QStringLiteral("isDouble"));
            what = QStringLiteral("isDouble = %1").arg(value);
            break;
        }
        default: {
            // One time in four the date is taken away. Otherwise it lies up to 100000000
            // milliseconds, almost 28 hours, before the run's clock and never after it.
            const QVariant value =
                chance(4) == 0 ? QVariant() : QVariant(m_now.addMSecs(-qint64(chance(100000000))));
            word->setValue(value, QStringLiteral("lastAnswered"));
            what = QStringLiteral("lastAnswered = %1")
                       .arg(value.isNull() ? QStringLiteral("nil")
                                           : value.toDateTime().toString(Qt::ISODateWithMs));
            break;
        }
        }
        note(index, QStringLiteral("edit %1 %2").arg(gid(word), what));
        // Always empty, as an edit alone cannot fail here. The return type lets moreStep() hand
        // the result straight on.
        return {};
    }

    // The kinds of work beyond words, pages and pictures: the document, presets, sounds,
    // bytes and numbers at their edges, pages moved between chapters, undone deletions, and
    // a program that ends without saving.
    QString moreStep(size_t index, int kind, const QList<KZManagedObject *> &words,
                     const QList<KZManagedObject *> &pages, const QList<KZManagedObject *> &chapters)
    {
        Library &library = *m_libraries[index];
        GMManagedObjectContext *context = library.context();
        const QList<KZManagedObject *> documents = objects(library, "Document");
        const QList<KZManagedObject *> presets = objects(library, "Preset");
        // The kind is what step() drew less 100, and the branches split it by share: 4 for
        // documents, 4 for presets, 5 for sounds, 3 for picture bytes, 5 for moves, 4 for other
        // source edits, 5 for undone deletions, 3 for quitting, 7 for word edits and, from 40 on,
        // 10 for held merges.
        if (kind < 4) {
            if (documents.isEmpty())
                return {};
            KZManagedObject *document = pick(documents);
            if (chance(2) == 0) {
                const QString title = text();
                document->setValue(title, QStringLiteral("title"));
                note(index, QStringLiteral("document %1 title = %2").arg(gid(document), title));
            } else {
                const int count = chance(3) == 0 ? 0 : chance(100000);
                document->setValue(count, QStringLiteral("words"));
                note(index, QStringLiteral("document %1 words = %2").arg(gid(document)).arg(count));
            }
        } else if (kind < 8) {
            if (documents.isEmpty())
                return {};
            // Adds a preset if there is none, and otherwise one time in three. Of the remaining
            // draws a third delete a preset and the rest rename one.
            if (presets.isEmpty() || chance(3) == 0) {
                KZManagedObject *preset = insert(context, "Preset", {{"presetName", text()}});
                preset->setObject(pick(documents), QStringLiteral("document"));
                nameNewObjects(library);
                note(index, QStringLiteral("add preset %1").arg(gid(preset)));
            } else if (chance(3) == 0) {
                KZManagedObject *preset = pick(presets);
                note(index, QStringLiteral("delete preset %1").arg(gid(preset)));
                context->deleteObject(preset);
            } else {
                KZManagedObject *preset = pick(presets);
                const QString name = text();
                preset->setValue(name, QStringLiteral("presetName"));
                note(index, QStringLiteral("preset %1 name = %2").arg(gid(preset), name));
            }
        } else if (kind < 13) {
            if (words.isEmpty())
                return {};
            KZManagedObject *word = pick(words);
            KZManagedObject *sound = word->object(QStringLiteral("sourceAudioFile"));
            if (sound && chance(3) == 0) {
                note(index, QStringLiteral("remove sound %1").arg(gid(sound)));
                context->deleteObject(sound);
            } else {
                // A word without a sound gets a new one, linked and named before it is filled. A
                // word that has one keeps the object and gets new values in it, so both insertions
                // and updates of sounds reach the merges.
                if (!sound) {
                    sound = insert(context, "AudioFile");
                    word->setObject(sound, QStringLiteral("sourceAudioFile"));
                    nameNewObjects(library);
                }
                // Zero of both signs, a very small and a very large number, and fractions: values
                // that a careless way through text would change.
                static const QList<double> lengths{0.0, -0.0, 1.5, 1e-9, 123456.789, 1e300, -2.25};
                // 4294967296 no longer fits in 32 bits, and 9007199254740993 is 2^53 + 1, which a
                // double would turn into ...992. With the two ends of the 64-bit range they show
                // whether a size stays an integer all the way.
                static const QList<qlonglong> sizes{0,
                                                    -1,
                                                    4294967296LL,
                                                    9007199254740993LL,
                                                    std::numeric_limits<qlonglong>::max(),
                                                    std::numeric_limits<qlonglong>::min()};
                const double length = pick(lengths);
                const qlonglong size = pick(sizes);
                sound->setValue(length, QStringLiteral("length"));
                sound->setValue(size, QStringLiteral("size"));
                sound->setValue(picture(), QStringLiteral("data"));
                note(index, QStringLiteral("sound %1 of %2 length %3 size %4")
                                .arg(gid(sound), gid(word))
                                .arg(length)
                                .arg(size));
            }
        } else if (kind < 16) {
            // Pictures are reached through their words, so one that hangs on no word is not
            // picked.
            QList<KZManagedObject *> pictures;
            for (KZManagedObject *word : words)
                if (KZManagedObject *image = word->object(QStringLiteral("imageFile")))
                    pictures << image;
            if (pictures.isEmpty())
                return {};
            KZManagedObject *image = pick(pictures);
            const int which = chance(3);
            // Null bytes, empty bytes and a real picture are three different cases. The note tells
            // the first two apart by giving -1 for null and 0 for empty.
            const QByteArray bytes = which == 0 ? QByteArray() : which == 1 ? QByteArray("") : picture();
            image->setValue(bytes, QStringLiteral("data"));
            note(index,
                 QStringLiteral("picture %1 bytes %2").arg(gid(image)).arg(which == 0 ? -1 : bytes.size()));
        } else if (kind < 21) {
            QList<KZManagedObject *> sources = pages + chapters;
            if (sources.isEmpty() || chapters.isEmpty())
                return {};
            KZManagedObject *source = pick(sources);
            KZManagedObject *parent = pick(chapters);
            // Not under itself here; two libraries may still make a loop between them.
            for (KZManagedObject *up = parent; up; up = up->object(QStringLiteral("parent")))
                if (up == source)
                    return {};
            // A source without a parent, such as the root chapter, stays where it is.
            if (!source->object(QStringLiteral("parent")))
                return {};
            note(index, QStringLiteral("move %1 into %2").arg(gid(source), gid(parent)));
            source->setObject(parent, QStringLiteral("parent"));
        } else if (kind < 25) {
            QList<KZManagedObject *> sources = pages + chapters;
            if (sources.isEmpty())
                return {};
            KZManagedObject *source = pick(sources);
            switch (chance(3)) {
            case 0:
                source->setValue(chance(3) == 0 ? QVariant() : QVariant(chance(1000)),
                                 QStringLiteral("number"));
                break;
            case 1:
                // The list holds pages and chapters, and the flag goes by a different name in
                // each: selected on a page, opened on a chapter.
                source->setValue(chance(2) == 0, source->entity()->name() == QStringLiteral("Page")
                                                     ? QStringLiteral("selected")
                                                     : QStringLiteral("opened"));
                break;
            default:
                // Unlinks the source from its document if there is none to pick, and otherwise one
                // time in three.
                source->setObject(documents.isEmpty() || chance(3) == 0 ? nullptr : pick(documents),
                                  QStringLiteral("document"));
                break;
            }
            note(index, QStringLiteral("source %1 edited").arg(gid(source)));
        } else if (kind < 30) {
            // A deletion undone where it was made: the word comes back under its old name.
            if (m_deletedWords[index].isEmpty())
                return {};
            // The names come from the deletions that step() made in this library. The word may
            // have been brought back already, and the loop then ends the step, so that no second
            // object takes the same name.
            const QString old = pick(m_deletedWords[index]);
            for (KZManagedObject *word : words)
                if (gid(word) == old)
                    return {};
            KZManagedObject *word = insert(context, "Word", {{"sourceWord", text()}, {"targetWord", text()}});
            // Replaces the name the insertion may have given. nameNewObjects() is not needed, and
            // would leave the word alone anyway, because the old name already starts with o.
            word->setValue(old, QStringLiteral("syncGlobalID"));
            if (!pages.isEmpty())
                word->setObject(pick(pages), QStringLiteral("page"));
            note(index, QStringLiteral("undo the deletion of %1").arg(old));
        } else if (kind < 33) {
            // The program ends without saving: what was not saved is gone.
            note(index, QStringLiteral("quit without saving"));
            // Emptied first, so that the old library is closed before another one opens the same
            // path. A plain assignment would build the new one while the old still lived. The
            // local reference library, here and in step(), must not be used after this.
            m_libraries[index].reset();
            m_libraries[index] = makeLibrary(m_paths.at(int(index)));
        } else if (kind < 40) {
            if (words.isEmpty())
                return {};
            return editWord(index, pick(words));
        } else {
            return saveDuringAHeldMerge(index, words);
        }
        return {};
    }

    QString step()
    {
        // One piece of work on one library. If there is nothing fit to work on, such as no words
        // to edit, most branches return at once, with no note and no failure, and the step still
        // counts.
        const size_t index = size_t(chance(int(m_libraries.size())));
        Library &library = *m_libraries[index];
        GMManagedObjectContext *context = library.context();
        const QList<KZManagedObject *> words = objects(library, "Word");
        const QList<KZManagedObject *> pages = objects(library, "Page");
        QList<KZManagedObject *> chapters = objects(library, "Chapter");
        // The wider the kinds, the larger the range: 100 covers the branches below, and anything
        // above goes to moreStep(). With kinds 1, a draw of 117 arrives there as 17 and moves a
        // page or chapter. As the range differs, the same seed plays a different story for each of
        // the three kinds.
        const int kind = chance(m_kinds == 0 ? 100 : m_kinds == 1 ? 140 : 150);
        bool changed = true;
        if (kind < 14) {
            KZManagedObject *word = insert(
                context, "Word", {{"sourceWord", text()}, {"targetWord", text()}, {"number", chance(500)}});
            // A new word is left without a page only if the library has no pages.
            if (!pages.isEmpty())
                word->setObject(pick(pages), QStringLiteral("page"));
            nameNewObjects(library);
            note(index, QStringLiteral("add word %1 on %2")
                            .arg(gid(word), word->object(QStringLiteral("page"))
                                                ? gid(word->object(QStringLiteral("page")))
                                                : QStringLiteral("-")));
        } else if (kind < 36) {
            if (words.isEmpty())
                return {};
            editWord(index, pick(words));
        } else if (kind < 42) {
            if (words.isEmpty())
                return {};
            KZManagedObject *word = pick(words);
            note(index, QStringLiteral("delete word %1").arg(gid(word)));
            // Remembered by library, since only the one that deleted a word may undo it. Words are
            // listed here and nowhere else.
            m_deletedWords[index] << gid(word);
            context->deleteObject(word);
        } else if (kind < 50) {
            if (words.isEmpty() || pages.isEmpty())
                return {};
            KZManagedObject *word = pick(words);
            // One time in eight the word is taken off its page instead of moved.
            KZManagedObject *page = chance(8) == 0 ? nullptr : pick(pages);
            note(index,
                 QStringLiteral("move word %1 to %2").arg(gid(word), page ? gid(page) : QStringLiteral("-")));
            word->setObject(page, QStringLiteral("page"));
        } else if (kind < 55) {
            if (chapters.isEmpty())
                return {};
            const bool isPage = chance(3) != 0;
            KZManagedObject *source = insert(context, isPage ? "Page" : "Chapter", {{"title", text()}});
            KZManagedObject *parent = pick(chapters);
            source->setObject(parent, QStringLiteral("parent"));
            nameNewObjects(library);
            note(
                index,
                QStringLiteral("add %1 %2 in %3").arg(isPage ? "page" : "chapter", gid(source), gid(parent)));
        } else if (kind < 60) {
            QList<KZManagedObject *> sources = pages + chapters;
            if (sources.isEmpty())
                return {};
            KZManagedObject *source = pick(sources);
            const QString title = text();
            source->setValue(title, QStringLiteral("title"));
            note(index, QStringLiteral("rename %1 to %2").arg(gid(source), title));
        } else if (kind < 63) {
            // The root chapter stays: its document names it.
            chapters.removeIf([](KZManagedObject *c) { return !c->object(QStringLiteral("parent")); });
            // The pages count twice, so that a given page is deleted twice as often as a given
            // chapter.
            QList<KZManagedObject *> sources = pages + pages + chapters;
            if (sources.isEmpty())
                return {};
            KZManagedObject *source = pick(sources);
            note(index, QStringLiteral("delete %1").arg(gid(source)));
            context->deleteObject(source);
        } else if (kind < 68) {
            if (words.isEmpty())
                return {};
            KZManagedObject *word = pick(words);
            // Half the time an existing picture gets new bytes and keeps its name. Otherwise the
            // old object is deleted and a new one takes its place, so merges meet both changed
            // bytes and changed links.
            if (KZManagedObject *old = word->object(QStringLiteral("imageFile")); old && chance(2) == 0) {
                const QByteArray bytes = picture();
                old->setValue(bytes, QStringLiteral("data"));
                note(index, QStringLiteral("repaint picture %1 (%2 bytes)").arg(gid(old)).arg(bytes.size()));
            } else {
                if (old)
                    context->deleteObject(old);
                KZManagedObject *image =
                    insert(context, "ImageFile", {{"data", picture()}, {"width", 10 + chance(100)}});
                word->setObject(image, QStringLiteral("imageFile"));
                nameNewObjects(library);
                note(index, QStringLiteral("picture %1 on %2").arg(gid(image), gid(word)));
            }
        } else if (kind < 70) {
            QList<KZManagedObject *> pictured;
            for (KZManagedObject *word : words)
                if (word->object(QStringLiteral("imageFile")))
                    pictured << word;
            if (pictured.isEmpty())
                return {};
            KZManagedObject *word = pick(pictured);
            note(index, QStringLiteral("remove picture of %1").arg(gid(word)));
            context->deleteObject(word->object(QStringLiteral("imageFile")));
        } else if (kind < 78) {
            changed = false;
            note(index, QStringLiteral("save"));
            if (!library.save())
                return failure(QStringLiteral("saving"));
        } else if (kind < 90) {
            // Nothing is saved first, so a merge may find edits in the context that earlier steps
            // left unsaved.
            return mergeLibrary(index);
        } else if (kind < 94) {
            // Edited while a merge brings other changes in, saved before the library's context
            // takes the merged ones.
            if (words.isEmpty() || !library.dataSet->isAttached())
                return {};
            editWord(index, pick(words));
            library.delegate.holding = true;
            QString problem = mergeLibrary(index);
            note(index, QStringLiteral("save during the merge"));
            GMError saveError;
            const bool saved = library.context()->save(&saveError);
            // Let go before either result is looked at, so that a failure does not leave the
            // library's delegate holding.
            library.delegate.letGo();
            if (!problem.isEmpty())
                return problem;
            if (!saved)
                return failure(QStringLiteral("saving during a merge: ") + saveError.description());
            return {};
        } else if (kind < 97) {
            changed = false;
            // Turns syncing off if it is on, and on if it is off. While it is off, edits and saves
            // go on and merges are passed over, so a library can fall well behind the others.
            if (library.dataSet->isAttached()) {
                note(index, QStringLiteral("switch off"));
                const GMError error = library.await([&](const auto &done) { library.dataSet->detach(done); });
                if (error.isValid())
                    return failure(QStringLiteral("switching off: ") + error.description());
            } else {
                note(index, QStringLiteral("switch on"));
                if (const GMError error = library.attach(); error.isValid())
                    return failure(QStringLiteral("switching on: ") + error.description());
            }
        } else if (kind < 100) {
            // The program ends, its changes saved, and starts again.
            changed = false;
            note(index, QStringLiteral("restart"));
            // Unlike the quit in moreStep(), this one saves, so no edit is lost.
            if (!library.save())
                return failure(QStringLiteral("saving before a restart"));
            // Closed before the same path is opened again. The reference library is dead from here
            // on.
            m_libraries[index].reset();
            m_libraries[index] = makeLibrary(m_paths.at(int(index)));
        } else if (QString problem = moreStep(index, kind - 100, words, pages, chapters);
                   !problem.isEmpty()) {
            return problem;
        }
        // Six times in ten the edit is saved at once. The rest pile up in the context, so later
        // merges, restarts and switches meet unsaved work.
        if (changed && chance(10) < 6) {
            note(index, QStringLiteral("save"));
            // Looked up again and not taken from library, because moreStep() may have put a new
            // object in this place.
            if (!m_libraries[index]->save())
                return failure(QStringLiteral("saving"));
        }
        return {};
    }

    // Everyone switched on and saved, merging in turn until nothing changes.
    QString settle()
    {
        // Unsaved edits and libraries that are switched off would keep the stores apart, so both
        // are dealt with before the first merge.
        for (size_t i = 0; i < m_libraries.size(); ++i) {
            Library &library = *m_libraries[i];
            if (!library.save())
                return failure(QStringLiteral("saving at the end"));
            if (!library.dataSet->isAttached()) {
                note(i, QStringLiteral("switch on"));
                if (const GMError error = library.attach(); error.isValid())
                    return failure(QStringLiteral("switching on: ") + error.description());
            }
        }
        QStringList dumps;
        // Stops once a round leaves all the dumps as they were. The first round has only an empty
        // list to compare with, so there are at least two. Six rounds without rest are no failure
        // by themselves; the comparisons below decide.
        for (int round = 0; round < 6; ++round) {
            for (size_t i = 0; i < m_libraries.size(); ++i)
                if (QString problem = mergeLibrary(i); !problem.isEmpty())
                    return problem;
            QStringList now;
            for (auto &library : m_libraries)
                now << storeDump(*library);
            const bool quiet = now == dumps;
            dumps = now;
            if (quiet)
                break;
        }
        // Taking in merged changes must not leave the context with something to save.
        for (size_t i = 0; i < m_libraries.size(); ++i)
            if (m_libraries[i]->context()->hasChanges())
                return failure(QStringLiteral("library %1 has unsaved changes after merging").arg(i));
        // The context may still show old values or lists although the store is right, so what it
        // shows is dumped too and compared with the store's dump from the last round.
        for (size_t i = 0; i < m_libraries.size(); ++i)
            if (const QString shown = storeDump(*m_libraries[i], {}, m_libraries[i]->context());
                shown != dumps.at(qsizetype(i)))
                return failure(QStringLiteral("library %1 shows other than its store holds:\n%2")
                                   .arg(i)
                                   .arg(difference(dumps.at(qsizetype(i)), shown, QStringLiteral("store"),
                                                   QStringLiteral("shown"))));
        // Comparing with the first is enough, since all that equal it equal one another.
        for (qsizetype i = 1; i < dumps.size(); ++i)
            if (dumps.at(i) != dumps.first())
                return failure(QStringLiteral("the libraries differ:\n%1")
                                   .arg(difference(dumps.first(), dumps.at(i), QStringLiteral("a"),
                                                   QString(QChar(u'a' + char16_t(i))))));
        QList<QSet<QString>> stored;
        for (auto &library : m_libraries) {
            QSet<QString> gids;
            // The second field of a dump line, counted by spaces, is the object's name.
            for (const QString &line : storeDump(*library).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                gids.insert(line.section(QLatin1Char(' '), 1, 1));
            stored << gids;
        }
        // The libraries are closed before their state files are opened directly. Nothing after
        // this can use m_libraries, so the checks that need a live library come earlier.
        m_libraries.clear();
        QStringList logs;
        for (qsizetype i = 0; i < m_paths.size(); ++i) {
            QSet<QString> deleted;
            logs << readLog(m_paths.at(i), &deleted);
            for (qsizetype j = 0; j < stored.size(); ++j) {
                // Each log is held against every store and not just its own, so an object that one
                // library deleted and another still has is found either way.
                const QSet<QString> undead = deleted & stored.at(j);
                if (!undead.isEmpty())
                    return failure(
                        QStringLiteral("library %1 holds %2, which the log of %3 calls deleted")
                            .arg(j)
                            .arg(QStringList(undead.cbegin(), undead.cend()).join(QLatin1Char(',')))
                            .arg(i));
            }
        }
        for (qsizetype i = 1; i < logs.size(); ++i)
            if (logs.at(i) != logs.first())
                return failure(QStringLiteral("the change logs differ:\n%1")
                                   .arg(difference(logs.first(), logs.at(i), QStringLiteral("a"),
                                                   QString(QChar(u'a' + char16_t(i))))));
        return {};
    }

    // The objects the log holds as present, with each value and who wrote it; the deleted ones
    // go to deleted.
    static QString readLog(const QString &storePath, QSet<QString> *deleted)
    {
        GMSyncState state;
        GMError error;
        // The log lies beside the store, in a folder named after it: library0.sqlite has its own
        // under library0.sqlite.sync/SyncedData.
        if (!state.open(
                QDir(storePath + QStringLiteral(".sync/SyncedData")).filePath(QStringLiteral("state.sqlite")),
                &error))
            return error.description();
        QStringList lines;
        state.forEachObject([&](const GMSyncState::ObjectRecord &object) {
            // Deleted objects go into the set and not into the text. The comparison of the logs
            // therefore covers the present objects only, and the deleted ones are checked against
            // the stores.
            if (object.deleted) {
                deleted->insert(object.gid);
                return true;
            }
            const QStringList properties = logPropertiesText(object.properties);
            lines << QStringLiteral("%1 %2 %3")
                         .arg(object.gid, object.entity, properties.join(QLatin1Char(' ')));
            return true;
        });
        // Anything still waiting to be sent adds a last line, so a library that has not sent all
        // differs from one that has.
        const bool sentAll = state.outgoing(1).isEmpty();
        state.close();
        // Sorted, so that two logs with the same objects give the same text in whatever order they
        // were walked.
        lines.sort();
        return lines.join(QLatin1Char('\n')) + (sentAll ? QString() : QStringLiteral("\nchanges not sent"));
    }

    static QString difference(const QString &one, const QString &other, const QString &oneName,
                              const QString &otherName)
    {
        const QStringList a = one.split(QLatin1Char('\n'));
        const QStringList b = other.split(QLatin1Char('\n'));
        // Compares the lines as sets, in both directions, and shows at most 20. An object whose
        // value differs appears twice, once under each name, while lines that differ only in order
        // or in how often they occur are not shown.
        const QSet<QString> inA(a.cbegin(), a.cend()), inB(b.cbegin(), b.cend());
        QStringList lines;
        for (const QString &line : a)
            if (!inB.contains(line))
                lines << oneName + QStringLiteral(" only: ") + line;
        for (const QString &line : b)
            if (!inA.contains(line))
                lines << otherName + QStringLiteral(" only: ") + line;
        return lines.mid(0, 20).join(QLatin1Char('\n'));
    }

    unsigned m_seed;
    int m_steps;
    QString m_folder;
    std::mt19937 m_random;
    QDateTime m_now;
    FolderBackend m_backend;
    QStringList m_paths;
    std::vector<std::unique_ptr<Library>> m_libraries;
    int m_step = 0;
    // Counts the names given in all libraries together and never starts again, not even when a
    // library is reopened.
    int m_made = 0;
    QStringList m_trace;
    // By index and not by object, so that the list outlives a restart of the library.
    QHash<size_t, QStringList> m_deletedWords;
    int m_kinds = 0;
    QHash<QString, std::shared_ptr<HeldFileSystem>> m_held;
};

} // namespace

class TestGMSyncConvergence : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each row. It repeats the resets of ConvergenceRun's destructor, so
    // that no source reaches from one row into the next.
    void cleanup()
    {
        GMRandom::reset();
        GMClock::reset();
    }

    // Random work on two or three libraries ends, once everyone has merged, with the same
    // objects, values and links in every store, nothing the logs call deleted in any, and the
    // same logs. GM_SYNC_SEEDS="first-last" runs other seeds, to look further.
    void randomWorkConverges_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("libraries");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("kinds");
        unsigned first = 1, last = 6;
        // "12-20" runs the seeds 12 to 20, and a single "7" runs just that one, as it is both
        // first and last entry of the list. A last seed below the first is raised to it, so at
        // least one seed is run.
        if (const QByteArray seeds = qgetenv("GM_SYNC_SEEDS"); !seeds.isEmpty()) {
            const QList<QByteArray> range = seeds.split('-');
            first = range.first().toUInt();
            last = std::max(first, range.last().toUInt());
        }
        // Zero if unset or not a number, and then the rows use 70 steps. It counts for the rows
        // made from seeds and not for the fixed ones below.
        const int steps = qEnvironmentVariableIntValue("GM_SYNC_STEPS");
        for (unsigned seed = first; seed <= last; ++seed) {
            // Even seeds play with two libraries, odd ones with three.
            const int libraries = int(2 + seed % 2);
            QTest::addRow("seed %u", seed) << seed << libraries << (steps > 0 ? steps : 70) << 0;
            QTest::addRow("seed %u, more kinds of work", seed)
                << seed << libraries << (steps > 0 ? steps : 70) << 1;
            QTest::addRow("seed %u, saves in the middle of merges", seed)
                << seed << libraries << (steps > 0 ? steps : 70) << 2;
        }
        // The shortest runs that showed a fault, kept as they were found.
        QTest::newRow("a text never set arrives as none, not as an empty text") << 12u << 2 << 2 << 0;
        // The columns are seed, libraries, steps and kinds: this row plays seed 341 on three
        // libraries for five steps with the wider kinds of work. Such a row leads to the same
        // steps only as long as the random draws keep their number, bounds and order.
        QTest::newRow("a word deleted and made again in one save stays") << 341u << 3 << 5 << 1;
        QTest::newRow("a save during a merge sends only what it changed") << 15u << 3 << 65 << 2;
        QTest::newRow("a save during a merge sends only what it changed, two libraries")
            << 76u << 2 << 70 << 2;
        QTest::newRow("a chapter's list shows a chapter another library added while it had one of its own")
            << 144u << 2 << 69 << 0;
        QTest::newRow("a page's list read with its neighbours shows a word merged in later")
            << 85u << 3 << 70 << 1;
        QTest::newRow("a page's list shows a word merged in after a save during a merge")
            << 37u << 3 << 70 << 2;
        QTest::newRow("an edit saved while a merge integrates stays in the library's own file")
            << 381u << 3 << 70 << 2;
    }
    void randomWorkConverges()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, libraries);
        QFETCH(int, steps);
        QFETCH(int, kinds);
        // Declared before the run, so that it is destroyed after it and the libraries are closed
        // before their folder is removed.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ConvergenceRun run(seed, libraries, steps, dir.path(), kinds);
        const QString problem = run.run();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

GM_TEST_MAIN(TestGMSyncConvergence)
#include "TestGMSyncConvergence.moc"
