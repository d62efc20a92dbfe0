// The object store on a library of 200,000 words in 2,000 pages, each figure beside the
// same work done with plain prepared SQLite statements (the ratio is the figure to watch).

#include "BenchRatios.h"
#include "model/GMDataModel.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"
#include "store/KZManagedObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// Times the object store's basic work (opening, sorted fetches, counting, walking a relationship,
// saving changes, bulk inserts) and does the same work through hand-written SQLite statements. The
// benchmarks on stored data share one generated library, which main builds before running any of
// them. On the store side a coordinator opens the file and contexts fetch, change and save objects
// through it; on the plain side a connection steps prepared statements over the same tables. The
// one-page benchmarks stand apart: they use the application's shared model over an in-memory
// store. main hands pairs of benchmark names to BenchRatios::run, which divides one CPU time by
// the other.
constexpr int kPages = 2000;
constexpr int kWordsPerPage = 100;
// The first 1,000 words by indexInFile are the words of the first 10 pages, at 100 words a page.
constexpr int kChanged = 1000;

// Describes a small schema in code. The entity and column names matter beyond this function, since
// the plain SQL below spells them out again; a name changed here has to be changed there too.
std::unique_ptr<GMManagedObjectModel> makeModel()
{
    auto model = std::make_unique<GMManagedObjectModel>();
    auto &document = model->addEntity(QStringLiteral("Document"));
    document.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
    document.addAttribute(QStringLiteral("title"), GMAttributeType::String);
    // Page inherits from this abstract entity and its rows lie in this entity's table, which is
    // why the plain queries read pages FROM Source and not from a table called Page.
    auto &source = model->addEntity(QStringLiteral("Source"));
    source.setAbstract(true);
    source.addAttribute(QStringLiteral("syncGlobalID"), GMAttributeType::String);
    source.addAttribute(QStringLiteral("number"), GMAttributeType::Integer32);
    source.addAttribute(QStringLiteral("title"), GMAttributeType::String);
    source.addRelationship(QStringLiteral("document"), QStringLiteral("Document"), false);
    auto &page = model->addEntity(QStringLiteral("Page"), {}, QStringLiteral("Source"));
    page.addAttribute(QStringLiteral("selected"), GMAttributeType::Boolean);
    // The two sides name each other as inverses: words here, page on Word. Only the to-one side is
    // a column the plain SQL can use (Word.page); the to-many side is found by searching for it.
    page.addRelationship(QStringLiteral("words"), QStringLiteral("Word"), true, QStringLiteral("page"),
                         GMDeleteRule::Cascade);
    auto &word = model->addEntity(QStringLiteral("Word"));
    for (const char *name : {"syncGlobalID", "sourceWord", "targetWord", "comment", "declension"})
        word.addAttribute(QString::fromLatin1(name), GMAttributeType::String);
    for (const char *name : {"number", "indexInFile", "right", "wrong", "mark", "label"})
        word.addAttribute(QString::fromLatin1(name), GMAttributeType::Integer32);
    word.addAttribute(QStringLiteral("persistentDifficulty"), GMAttributeType::Float);
    word.addAttribute(QStringLiteral("isDouble"), GMAttributeType::Boolean);
    word.addAttribute(QStringLiteral("lastAnswered"), GMAttributeType::Date);
    word.addRelationship(QStringLiteral("page"), QStringLiteral("Page"), false, QStringLiteral("words"));
    model->setVersionIdentifiers({QStringLiteral("bench")});
    // Called last, after the final entity and relationship: Page names Word before Word has been
    // added.
    model->finish();
    return model;
}

// The generated database with the model that describes it. The temporary directory deletes itself
// and its files when this object is destroyed, so paths made from dir are good only while the
// library lives. The model is owned here too, and coordinators are given just a bare pointer to
// it.
struct Library
{
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<GMManagedObjectModel> model = makeModel();

    Library()
    {
        path = dir.filePath(QStringLiteral("Glossmere.sqlite"));
        GMPersistentStoreCoordinator coordinator(model.get());
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {});
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        KZManagedObject *document = context.insertNewObjectForEntityForName(QStringLiteral("Document"));
        // setValue takes the value first and the key second. Both are strings here, so swapping
        // them would still compile.
        document->setValue(QStringLiteral("Library"), QStringLiteral("title"));
        context.save();
        // The document is kept by its ID, taken once it has been saved, because the resets in the
        // loop empty the context. Each page then asks the context for the document again instead
        // of using the old pointer.
        const GMManagedObjectID documentID = document->objectID();
        int index = 0;
        for (int p = 0; p < kPages; ++p) {
            KZManagedObject *page = context.insertNewObjectForEntityForName(QStringLiteral("Page"));
            page->setValue(p, QStringLiteral("number"));
            page->setValue(QStringLiteral("Page %1").arg(p), QStringLiteral("title"));
            page->setObject(context.objectWithID(documentID), QStringLiteral("document"));
            for (int w = 0; w < kWordsPerPage; ++w, ++index) {
                KZManagedObject *word = context.insertNewObjectForEntityForName(QStringLiteral("Word"));
                word->setValue(QStringLiteral("source %1").arg(index), QStringLiteral("sourceWord"));
                word->setValue(QStringLiteral("target %1").arg(index), QStringLiteral("targetWord"));
                // Numbers run against the order of insertion: the first word of a page gets 100
                // and the last gets 1. A fetch sorted by number therefore has real reordering to
                // do.
                word->setValue(kWordsPerPage - w, QStringLiteral("number"));
                word->setValue(index, QStringLiteral("indexInFile"));
                // The cycles of 7 and 10 decide what the count benchmarks find. right is 0 and
                // label is 1 or 3 for two words in each run of 70 (indexes 21 and 63, then 91 and
                // 133), which makes 5,714 of the 200,000.
                word->setValue(index % 7, QStringLiteral("right"));
                word->setValue(index % 10, QStringLiteral("label"));
                word->setObject(page, QStringLiteral("page"));
            }
            // Saves and empties the context after each 100 pages (p = 99, 199 and so on), so no
            // more than 10,000 new words are held at once. The save has to come first, since a
            // reset drops what is unsaved. Page and word pointers from before it are not used
            // again.
            if (p % 100 == 99) {
                context.save();
                context.reset();
            }
        }
        // Stores the pages left over after the last full hundred. With 2,000 pages there are none,
        // but a kPages that is not a multiple of 100 would need this.
        context.save();
    }
};

// Built on the first call and shared from then on. What one benchmark writes stays for the next:
// the save benchmarks change only wrong (and Z_OPT), columns that the fetches and counts here do
// not look at.
Library &library()
{
    static Library instance;
    return instance;
}

// Peak resident memory of the whole run so far (the generated library included) and the
// memory resident now.
void reportMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is a mark for the whole
    // process that never goes down, so a later benchmark reports at least what an earlier one did.
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // A line such as "VmRSS:   51200 kB" loses its six-character key, is trimmed and cut
            // at the space, and 51200 becomes 50 MB. Where the file cannot be opened, the counter
            // is just not set.
            if (line.startsWith("VmRSS:"))
                state.counters["rss_MB"] = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
}

// A coordinator on the library's file and one context using it. Members are destroyed in reverse
// order, so the context goes before the coordinator it points to; keep the declarations in this
// order. The library must outlive both, as the coordinator holds its model by pointer.
struct Stack
{
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator;
    std::unique_ptr<GMManagedObjectContext> context;
    explicit Stack(const Library &lib)
    {
        coordinator = std::make_unique<GMPersistentStoreCoordinator>(lib.model.get());
        coordinator->addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(lib.path), {});
        context = std::make_unique<GMManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
    }
};

// A plain connection with the statements the same work needs.
struct Plain
{
    sqlite3 *db = nullptr;
    explicit Plain(const Library &lib)
    {
        sqlite3_open_v2(lib.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // WAL mode is recorded in the database file itself, so it stays in force for later
        // connections too.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    ~Plain() { sqlite3_close_v2(db); }
    // The caller owns the statement and must finalize it. The benchmarks do so before their Plain
    // goes out of scope; sqlite3_close_v2 would otherwise keep the connection alive until its last
    // statement was finalized.
    sqlite3_stmt *prepare(const char *sql) const
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        return s;
    }
};

// One row copied out of SQLite. The strings are converted as the row is stepped, because the text
// pointers SQLite hands out are good only until the next step or reset.
struct PlainWord
{
    qint64 pk;
    QString source, target, comment;
    int number, right, label;
};

void BM_Open_Store(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        // The stack is made and destroyed within the round, so closing the store is timed along
        // with opening it. The small fetch makes the opened store answer something.
        Stack stack(lib);
        GMFetchRequest request(QStringLiteral("Document"));
        benchmark::DoNotOptimize(stack.context->executeFetchRequest(request).size());
    }
    reportMemory(state);
}

void BM_Open_SQLite(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state) {
        Plain plain(lib);
        // sqlite3_open_v2 puts off most of its work. Preparing and stepping a query is what makes
        // SQLite read the file and its schema, so without it this would time hardly anything.
        sqlite3_stmt *s = plain.prepare("SELECT Z_PK, title FROM Document");
        while (sqlite3_step(s) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
    }
    reportMemory(state);
}

// The words of one page, sorted by number; read is whether every word's six columns of the
// plain query are then read too (the store makes a word's values when it is first used).
void fetchPageStore(benchmark::State &state, bool read)
{
    Library &lib = library();
    Stack stack(lib);
    int p = 0;
    for (auto _ : state) {
        // A fresh context each time: nothing is served from objects already in memory. Pages
        // are rows 1 to kPages of their table.
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(stack.coordinator.get());
        // The page's ID is put together from entity, store identifier and row number, so no page
        // has to be fetched first. p counts through the rows and wraps: 0 gives row 1, 1999 gives
        // row 2000, and 2000 gives row 1 again.
        const GMManagedObjectID page = GMManagedObjectID::permanent(
            lib.model->entityNamed(QStringLiteral("Page")),
            stack.coordinator->persistentStores().first()->identifier(), 1 + (p++ % kPages));
        GMFetchRequest request(QStringLiteral("Word"));
        request.setPredicate(GMPredicate::format(QStringLiteral("page == %@"), {page}));
        request.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        const auto words = context.executeFetchRequest(request);
        // Taking the first word relies on the page having words, which the generated library
        // ensures with 100 on each. Reading one string makes at least one object produce its
        // values even when read is false.
        benchmark::DoNotOptimize(words.first()->stringValue(QStringLiteral("sourceWord")));
        if (!read)
            continue;
        qint64 sum = 0;
        for (KZManagedObject *word : words) {
            sum += word->stringValue(QStringLiteral("sourceWord")).size() +
                   word->stringValue(QStringLiteral("targetWord")).size() +
                   word->stringValue(QStringLiteral("comment")).size() +
                   word->integerValue(QStringLiteral("number")) +
                   word->integerValue(QStringLiteral("right")) + word->integerValue(QStringLiteral("label"));
        }
        benchmark::DoNotOptimize(sum);
    }
    reportMemory(state);
}

// The statement is prepared once and reused, so compiling the SQL is not in the figure. All seven
// columns are copied for each row whether or not read is set; read adds just the pass over the
// copies.
void fetchPageSQLite(benchmark::State &state, bool read)
{
    Library &lib = library();
    Plain plain(lib);
    sqlite3_stmt *s =
        plain.prepare("SELECT Z_PK, sourceWord, targetWord, comment, number, right, label FROM Word "
                      "WHERE page = ? ORDER BY number");
    int p = 0;
    for (auto _ : state) {
        std::vector<PlainWord> words;
        sqlite3_bind_int64(s, 1, 1 + (p++ % kPages));
        while (sqlite3_step(s) == SQLITE_ROW) {
            // The generated words have no comment, so column 3 is NULL. sqlite3_column_text then
            // returns a null pointer, which QString::fromUtf8 turns into a null string of size 0.
            words.push_back({sqlite3_column_int64(s, 0),
                             QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1))),
                             QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 2))),
                             QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 3))),
                             sqlite3_column_int(s, 4), sqlite3_column_int(s, 5), sqlite3_column_int(s, 6)});
        }
        // A stepped statement has to be reset before it can be bound again; without this the next
        // round's bind would fail with SQLITE_MISUSE and the page would not change.
        sqlite3_reset(s);
        benchmark::DoNotOptimize(words.front().source);
        if (!read)
            continue;
        qint64 sum = 0;
        for (const PlainWord &word : words)
            sum += word.source.size() + word.target.size() + word.comment.size() + word.number + word.right +
                   word.label;
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(s);
    reportMemory(state);
}

void BM_FetchPage_Store(benchmark::State &state)
{
    fetchPageStore(state, false);
}

void BM_FetchPage_SQLite(benchmark::State &state)
{
    fetchPageSQLite(state, false);
}

void BM_FetchPageRead_Store(benchmark::State &state)
{
    fetchPageStore(state, true);
}

void BM_FetchPageRead_SQLite(benchmark::State &state)
{
    fetchPageSQLite(state, true);
}

// Asks only for the number, so no word objects are wanted back. The stack is opened before the
// loop and its context is used for all rounds.
void BM_Count_Store(benchmark::State &state)
{
    Library &lib = library();
    Stack stack(lib);
    for (auto _ : state) {
        GMFetchRequest request(QStringLiteral("Word"));
        request.setPredicate(
            GMPredicate::format(QStringLiteral("label IN %@ AND right <= 0"), {QList<int>{1, 3}}));
        benchmark::DoNotOptimize(stack.context->countForFetchRequest(request));
    }
    reportMemory(state);
}

void BM_Count_SQLite(benchmark::State &state)
{
    Library &lib = library();
    Plain plain(lib);
    sqlite3_stmt *s = plain.prepare("SELECT COUNT(*) FROM Word WHERE label IN (?, ?) AND right <= ?");
    for (auto _ : state) {
        sqlite3_bind_int(s, 1, 1);
        sqlite3_bind_int(s, 2, 3);
        sqlite3_bind_int(s, 3, 0);
        // COUNT(*) without grouping gives exactly one row, even for no matches, so a single step
        // is enough. The values are bound as parameters and not written into the SQL.
        sqlite3_step(s);
        benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    reportMemory(state);
}

// What the outline shows: every page with the number of its words.
void BM_PageWordCounts_Store(benchmark::State &state)
{
    Library &lib = library();
    Stack stack(lib);
    for (auto _ : state) {
        // A new context for each round keeps the pages and their word lists of the last round from
        // being used again. Its destruction, with the objects it holds, falls inside the timing.
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(stack.coordinator.get());
        GMFetchRequest request(QStringLiteral("Page"));
        request.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"))});
        qint64 total = 0;
        // The word list is asked for page by page, 2,000 times in a round, and the sizes add up to
        // 200,000. The store's way of answering these repeated requests is what this figure shows.
        for (KZManagedObject *page : context.executeFetchRequest(request))
            total += page->objects(QStringLiteral("words")).size();
        benchmark::DoNotOptimize(total);
    }
    reportMemory(state);
}

void BM_PageWordCounts_SQLite(benchmark::State &state)
{
    Library &lib = library();
    Plain plain(lib);
    sqlite3_stmt *pages = plain.prepare("SELECT Z_PK, number, title FROM Source ORDER BY number");
    sqlite3_stmt *words = plain.prepare("SELECT Z_PK, page FROM Word WHERE page IS NOT NULL");
    for (auto _ : state) {
        // Pages go in first with empty lists, so a page without words would still be counted as
        // one with none. The words are then read in one pass and shared out by page in memory, in
        // place of one query per page.
        QHash<qint64, QList<qint64>> byPage;
        while (sqlite3_step(pages) == SQLITE_ROW)
            byPage.insert(sqlite3_column_int64(pages, 0), {});
        sqlite3_reset(pages);
        while (sqlite3_step(words) == SQLITE_ROW)
            byPage[sqlite3_column_int64(words, 1)].append(sqlite3_column_int64(words, 0));
        sqlite3_reset(words);
        qint64 total = 0;
        for (const auto &list : std::as_const(byPage))
            total += list.size();
        benchmark::DoNotOptimize(total);
    }
    sqlite3_finalize(pages);
    sqlite3_finalize(words);
    reportMemory(state);
}

void BM_Save1000_Store(benchmark::State &state)
{
    Library &lib = library();
    Stack stack(lib);
    GMFetchRequest request(QStringLiteral("Word"));
    request.setPredicate(GMPredicate::format(QStringLiteral("indexInFile < %d"), {kChanged}));
    // Fetched once, outside the timing. The same objects are changed and saved in each round, so
    // the figure covers changing and saving but not fetching.
    const auto words = stack.context->executeFetchRequest(request);
    int round = 0;
    for (auto _ : state) {
        // The value goes up by one each round, so within a run a word never gets the number it
        // already has and each save has 1,000 real changes to write.
        ++round;
        for (KZManagedObject *word : words)
            word->setValue(round, QStringLiteral("wrong"));
        stack.context->save();
    }
    reportMemory(state);
}

void BM_Save1000_SQLite(benchmark::State &state)
{
    Library &lib = library();
    Plain plain(lib);
    sqlite3_stmt *s = plain.prepare("UPDATE Word SET wrong = ?, Z_OPT = Z_OPT + 1 WHERE Z_PK = ?");
    int round = 0;
    for (auto _ : state) {
        ++round;
        // One transaction around the thousand updates makes them a single commit, to match the
        // single save on the store's side. Without it each UPDATE would commit by itself, and the
        // baseline would be far slower.
        sqlite3_exec(plain.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 1; i <= kChanged; ++i) {
            sqlite3_bind_int(s, 1, round);
            sqlite3_bind_int64(s, 2, i);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_exec(plain.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(s);
    reportMemory(state);
}

// New words put on one new page of the vocabulary model, as the text readers do when a file
// names no page: each added with the page's addWord (numbered after the highest), or each
// given its number and the page, as a reader that counts for itself does. 20,000 added should cost four times
// 5,000: adding a word costs no look at the words before it.
constexpr int kOnePage = 5000;

// Each round fills a new page in a new context that is never saved, so the in-memory store gets no
// words and rounds do not build on each other. add chooses who numbers the words: the page,
// through addWord, or this loop, counting from 1.
void onePage(benchmark::State &state, int words, bool add)
{
    GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
    coordinator.addPersistentStore(GMInMemoryStoreType, {}, {}, {});
    for (auto _ : state) {
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        GMPage *page = GMPage::insertNewObjectInContext(&context);
        for (int i = 0; i < words; ++i) {
            GMWord *word = GMWord::insertNewObjectInContext(&context);
            word->setSourceWord(QStringLiteral("word %1").arg(i));
            if (add) {
                page->addWord(word);
            } else {
                word->setNumber(i + 1);
                word->setPage(page);
            }
        }
        // Checks the result as well as the speed: after 5,000 added words the next number must be
        // 5,001. qFatal ends the whole program, so a figure for wrongly numbered words is never
        // printed.
        if (add && page->numberForNewWord() != words + 1)
            qFatal("the words were not numbered on");
        benchmark::DoNotOptimize(page->wordCount());
    }
}

void BM_OnePage_AddWord(benchmark::State &state)
{
    onePage(state, kOnePage, true);
}

void BM_OnePage_AddWord20000(benchmark::State &state)
{
    onePage(state, 4 * kOnePage, true);
}

void BM_OnePage_SetPage(benchmark::State &state)
{
    onePage(state, kOnePage, false);
}

void BM_OnePage_SetPage20000(benchmark::State &state)
{
    onePage(state, 4 * kOnePage, false);
}

// The peak of resident memory from here on (the kernel's high-water mark is reset).
struct PeakMemory
{
    double startMB = residentMB(QByteArrayLiteral("VmRSS:"));
    PeakMemory()
    {
        // Writing 5 to clear_refs makes Linux set the process's VmHWM back to its present resident
        // size. If the file cannot be opened, the old mark stays, and grownMB then counts earlier
        // peaks as well.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5");
        // Measured after the reset, so that start and high-water mark begin from the same point.
        startMB = residentMB(QByteArrayLiteral("VmRSS:"));
    }
    // Finds the line that starts with key and turns its kilobytes into megabytes. The key must
    // include the colon, because what follows it is read as the number. Gives 0 when there is no
    // such line.
    static double residentMB(const QByteArray &key)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith(key))
                    return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
            }
        }
        return 0;
    }
    // The mark holds the highest point reached, so memory already given back before this call
    // still counts.
    double grownMB() const { return residentMB(QByteArrayLiteral("VmHWM:")) - startMB; }
};

constexpr int kInserted = 200000;

void BM_Insert200000_Store(benchmark::State &state)
{
    Library &lib = library();
    int round = 0;
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The file name changes with each round, so the store starts from a file that does not
        // exist yet. Naming and deleting files is kept out of the timing.
        const QString path = lib.dir.filePath(QStringLiteral("insert%1.sqlite").arg(++round));
        state.ResumeTiming();
        // Made before the coordinator, so the growth includes opening the store and creating its
        // tables, not only the words.
        PeakMemory peak;
        {
            GMPersistentStoreCoordinator coordinator(lib.model.get());
            coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {});
            GMManagedObjectContext context;
            context.setPersistentStoreCoordinator(&coordinator);
            for (int i = 0; i < kInserted; ++i) {
                KZManagedObject *word = context.insertNewObjectForEntityForName(QStringLiteral("Word"));
                // Sets only the three attributes that the plain INSERT also fills, and gives the
                // words no page, so no relationship is kept up here.
                word->setValue(QStringLiteral("source %1").arg(i), QStringLiteral("sourceWord"));
                word->setValue(QStringLiteral("target %1").arg(i), QStringLiteral("targetWord"));
                word->setValue(i, QStringLiteral("indexInFile"));
            }
            // The 200,000 new objects are all still in the context at this point and go out in one
            // save. The inner block then closes context and coordinator before the file is
            // removed.
            context.save();
            grown = peak.grownMB();
        }
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["grown_MB"] = grown;
}

void BM_Insert200000_SQLite(benchmark::State &state)
{
    Library &lib = library();
    int round = 0;
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = lib.dir.filePath(QStringLiteral("plain%1.sqlite").arg(++round));
        {
            // The same tables, made by the store.
            GMPersistentStoreCoordinator coordinator(lib.model.get());
            // The inner block closes the store again before the plain connection opens the file,
            // and creating the tables is not timed here.
            coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {});
        }
        state.ResumeTiming();
        PeakMemory peak;
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt *s = nullptr;
        // Z_ENT is looked up by entity name in the store's own table, so the statement does not
        // depend on which number the store gave Word.
        sqlite3_prepare_v2(
            db,
            "INSERT INTO Word (Z_PK, Z_ENT, Z_OPT, syncGlobalID, sourceWord, targetWord, indexInFile) "
            "VALUES (?, (SELECT Z_ENT FROM Z_ENTITIES WHERE Z_NAME = 'Word'), 1, ?, ?, ?, ?)",
            -1, &s, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kInserted; ++i) {
            // Each row gets a new UUID as 36 upper-case characters without braces. Making it is
            // part of the timed work.
            const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
            const QByteArray source = QStringLiteral("source %1").arg(i).toUtf8();
            const QByteArray target = QStringLiteral("target %1").arg(i).toUtf8();
            // Keys run from 1 to 200,000. They cannot clash, since the table was created empty for
            // this round.
            sqlite3_bind_int64(s, 1, i + 1);
            // SQLITE_TRANSIENT has SQLite copy the bytes at once. The statement keeps its bindings
            // across a reset, while these byte arrays are gone at the end of each pass. Lengths
            // are in UTF-8 bytes, not characters.
            sqlite3_bind_text(s, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, source.constData(), int(source.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 4, target.constData(), int(target.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(s, 5, i);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(s);
        sqlite3_close_v2(db);
        grown = peak.grownMB();
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["grown_MB"] = grown;
}

} // namespace

BENCHMARK(BM_Open_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPage_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPage_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPageRead_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchPageRead_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Count_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Count_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWordCounts_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWordCounts_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save1000_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save1000_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePage_AddWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePage_AddWord20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePage_SetPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePage_SetPage20000)->Unit(benchmark::kMillisecond);
// One round is enough for so long a benchmark; left alone, the library would choose the number of
// rounds itself.
BENCHMARK(BM_Insert200000_Store)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Insert200000_SQLite)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Generates the library now, so that this long step does not fall to whichever benchmark runs
    // first.
    library();
    // Figures are looked up by benchmark name, so a renamed function needs its string changed here
    // too. A row is left out when either name has no figure, as when a filter on the command line
    // picks only some benchmarks. Each target is the highest ratio that still counts as met.
    BenchRatios::run({
        {"open a library", "BM_Open_Store", "BM_Open_SQLite", 0},
        {"fetch one page's 100 words sorted", "BM_FetchPage_Store", "BM_FetchPage_SQLite", 1.5},
        {"the same, each word's six columns read", "BM_FetchPageRead_Store", "BM_FetchPageRead_SQLite", 0},
        {"count words of two labels", "BM_Count_Store", "BM_Count_SQLite", 0},
        {"every page with its words (the outline)", "BM_PageWordCounts_Store", "BM_PageWordCounts_SQLite", 0},
        {"change 1,000 words and save", "BM_Save1000_Store", "BM_Save1000_SQLite", 1.5},
        {"5,000 words onto one page, one by one", "BM_OnePage_AddWord", "BM_OnePage_SetPage", 1.5},
        // Linear: four times the words in at most 1.2 times four times the time.
        {"20,000 words onto one page against 5,000", "BM_OnePage_AddWord20000", "BM_OnePage_AddWord", 4.8},
        {"the same, each just given the page", "BM_OnePage_SetPage20000", "BM_OnePage_SetPage", 0},
        {"insert 200,000 words in one save", "BM_Insert200000_Store", "BM_Insert200000_SQLite", 2.0},
    });
    benchmark::Shutdown();
    return 0;
}
