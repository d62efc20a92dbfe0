// The word list of a document window over one page of 200,000 words: showing its first screen,
// scrolling through it, and a search over all of them; and a search in a page of a thousand words
// one of which has a comment of two million accented characters of both cases, in the window, by
// the store (as a magic page selects) and by plain SQLite. Each figure beside a plain SQLite query
// that reads the same rows from the same file in the same run.

#include "BenchRatios.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "kit/tables/GMWordsTableView.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/GMMagicPage.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"
#include "store/KZManagedObject.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kWords = 200000;
// The page with the long comment.
constexpr int kShortWords = 1000;
constexpr qsizetype kLongComment = 2000000;

// Two million characters, accented and of both cases, and one word at their end.
QString longComment()
{
    const QString piece =
        QStringLiteral("\u00C9l\u00E8ve \u00D1and\u00FA \u00C7A \u00E7a \u0152uvre \uFB01n ");
    QString text;
    text.reserve(kLongComment);
    while (text.size() + piece.size() < kLongComment - 6)
        text += piece;
    text += QStringLiteral("Z\u00FCrich");
    return text;
}

// One document, one page, its words written once per run: 200,000 short ones, or a thousand of
// which one has the long comment (with a magic page that selects it by that comment).
struct Library
{
    QTemporaryDir folder;
    QString path;

    explicit Library(bool withLongComment)
    {
        path = folder.filePath(QStringLiteral("words.sqlite"));
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {});
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        GMData *document = GMData::insertNewObjectInContext(&context);
        document->setTitle(QStringLiteral("Long list"));
        document->setSettings(GMSettings::insertNewObjectInContext(&context));
        GMChapter *root = GMChapter::insertNewObjectInContext(&context);
        root->setDocument(document);
        document->setRootChapter(root);
        GMPage *page = GMPage::insertNewObjectInContext(&context);
        page->setTitle(QStringLiteral("Everything"));
        page->setParent(root);
        page->setDocument(document);
        const int words = withLongComment ? kShortWords : kWords;
        for (int index = 0; index < words; ++index) {
            GMWord *word = GMWord::insertNewObjectInContext(&context);
            word->setSourceWord(QStringLiteral("source %1").arg(index));
            word->setTargetWord(QStringLiteral("Ziel %1").arg(index));
            if (withLongComment && index == kShortWords / 2)
                word->setComment(longComment());
            else if (index % 4 == 0)
                word->setComment(QStringLiteral("note %1").arg(index));
            word->setNumber(index);
            word->setMark(index % 3 == 0 ? 1 : 0);
            word->setLabel(index % 10);
            word->setPage(page);
        }
        if (withLongComment) {
            GMMagicPage *magic = GMMagicPage::insertNewObjectInContext(&context);
            magic->setTitle(QStringLiteral("Z\u00FCrich"));
            magic->setPredicateFormat(QStringLiteral("comment CONTAINS[cd] 'ZURICH'"));
            magic->setDocument(document);
        }
        context.save();
    }
};

Library &library()
{
    static Library shared(false);
    return shared;
}

Library &longCommentLibrary()
{
    static Library shared(true);
    return shared;
}

// The library opened anew, its document in a window of its own, as at a start.
struct OpenWindow
{
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator;
    std::unique_ptr<GMManagedObjectContext> context;
    std::unique_ptr<LernixDocument> document;
    GMMainWindowController *window = nullptr;
    GMWordsController *list = nullptr;
    GMPage *page = nullptr;

    explicit OpenWindow(const Library &opened = library())
    {
        coordinator = std::make_unique<GMPersistentStoreCoordinator>(GMDataModel::sharedModel());
        coordinator->addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(opened.path), {});
        context = std::make_unique<GMManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
        LernixDocument::setLibraryContext(context.get());
        const auto documents = GMData::allObjectsInContext(context.get());
        GMData *data = documents->first();
        page = GMPage::allObjectsInContext(context.get())->first();
        GMMainWindowController::registerWindowControllerFactory();
        document = std::make_unique<LernixDocument>();
        document->setAutosaveDelay(0);
        document->readFromURL(data->objectID().URIRepresentation(), kLernixNativeType);
        document->makeWindowControllers();
        window = qobject_cast<GMMainWindowController *>(document->mainWindowController());
        window->window()->resize(1000, 700);
        window->showWindow();
        list = qobject_cast<GMWordsController *>(window->wordsController());
        QApplication::processEvents();
    }
    ~OpenWindow()
    {
        window->window()->close();
        document.reset();
        LernixDocument::setLibraryContext(nullptr);
    }

    // Through the sidebar, as a click does: the list lists the sidebar's pages.
    void selectThePage() { window->pageOutlineController()->selectPages({page}); }
    // Paints what is on screen, measuring the rows it shows.
    void showScreen()
    {
        QApplication::processEvents();
        QImage screen(list->wordTableView()->viewport()->size(), QImage::Format_ARGB32);
        list->wordTableView()->viewport()->render(&screen);
        benchmark::DoNotOptimize(screen.bits());
    }
    // The page selected and its first screen painted.
    void showThePage()
    {
        selectThePage();
        showScreen();
    }
    // The event loop left to itself for a while, as when the user only looks.
    void idle(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Words whose values were read: the rest stay faults in the store.
    qint64 filledWords() const
    {
        qint64 filled = 0;
        for (const KZManagedObject *object : context->registeredObjects())
            if (!object->isFault() && dynamic_cast<const GMWord *>(object))
                ++filled;
        return filled;
    }
};

struct Plain
{
    sqlite3 *db = nullptr;
    explicit Plain(const Library &opened = library())
    {
        sqlite3_open_v2(opened.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Plain() { sqlite3_close_v2(db); }
    sqlite3_stmt *prepare(const char *sql) const
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            qFatal("%s", sqlite3_errmsg(db));
        return s;
    }
};

// The document opened, its one page selected, the first screen painted.
void BM_FirstScreen(benchmark::State &state)
{
    qint64 filled = 0;
    qint64 listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<OpenWindow>();
        state.ResumeTiming();
        window->showThePage();
        state.PauseTiming();
        filled = window->filledWords();
        listed = window->list->wordsModel()->rowCount();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["listed"] = double(listed);
    state.counters["filled"] = double(filled);
}

// The words of the page by number, the first screen's rows read: what the list needs.
void BM_FirstScreen_SQL(benchmark::State &state)
{
    Plain plain;
    sqlite3_stmt *ids = plain.prepare("SELECT Z_PK FROM Word ORDER BY number");
    sqlite3_stmt *row = plain.prepare("SELECT sourceWord, targetWord, comment FROM Word WHERE Z_PK = ?1");
    for (auto _ : state) {
        std::vector<qint64> keys;
        keys.reserve(kWords);
        sqlite3_reset(ids);
        while (sqlite3_step(ids) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(ids, 0));
        for (size_t i = 0; i < 40 && i < keys.size(); ++i) {
            sqlite3_reset(row);
            sqlite3_bind_int64(row, 1, keys[i]);
            if (sqlite3_step(row) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_text(row, 0));
        }
        benchmark::DoNotOptimize(keys.data());
    }
    sqlite3_finalize(ids);
    sqlite3_finalize(row);
}

// Ten screens further down each time, painted, once the list has settled (the texts for the
// search are read).
void BM_Scroll(benchmark::State &state)
{
    OpenWindow window;
    window.showThePage();
    while (!window.list->hasReadSearchTexts())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QScrollBar *bar = window.list->wordTableView()->verticalScrollBar();
    const int step = std::max(1, bar->pageStep() * 10);
    for (auto _ : state) {
        bar->setValue(bar->value() + step > bar->maximum() ? 0 : bar->value() + step);
        window.showScreen();
    }
    state.counters["filled"] = double(window.filledWords());
}

// A search text typed into the field, one after the other: each lists the words of the page
// that contain it in any of the three texts.
void BM_Search(benchmark::State &state)
{
    OpenWindow window;
    window.showThePage();
    // The first letter reads the listed words' texts; that is measured on its own below.
    window.list->setFilterQuery(QStringLiteral("9"));
    int n = 0;
    qint64 found = 0;
    for (auto _ : state) {
        // A new text each time, so no answer is kept from the last.
        window.list->setFilterQuery(QStringLiteral("%1999").arg(n++ % 10));
        found = window.list->wordsModel()->rowCount();
        window.showScreen();
    }
    state.counters["found"] = double(found);
}

// The first letter of a search: typed right after the list was shown, the texts of the listed
// words that were not read yet are read before it is answered; typed after the list was left
// alone for a second, as it is when the user has looked at it before typing, they were read
// meanwhile.
void searchFirstLetter(benchmark::State &state, int idleMilliseconds)
{
    qint64 found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<OpenWindow>();
        window->showThePage();
        if (idleMilliseconds > 0)
            window->idle(idleMilliseconds);
        state.ResumeTiming();
        window->list->setFilterQuery(QStringLiteral("7"));
        found = window->list->wordsModel()->rowCount();
        window->showScreen();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = double(found);
}

void BM_SearchFirstLetter(benchmark::State &state)
{
    searchFirstLetter(state, 0);
}

void BM_SearchFirstLetterAfterIdle(benchmark::State &state)
{
    searchFirstLetter(state, 1000);
}

// From the first screen painted until the listed words' texts are read, the event loop left
// to itself (wall time: the reading waits between its slices for the loop to turn).
void BM_ReadingTheTexts(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<OpenWindow>();
        window->showThePage();
        state.ResumeTiming();
        while (!window->list->hasReadSearchTexts())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}

// Ten screens down and painted while the texts are being read: 70 ms after the first
// screen, when the reading has begun (50 ms after it) and is not done.
void BM_ScrollWhileReading(benchmark::State &state)
{
    // Runs in which the reading was done before the scroll (it should be none).
    qint64 readBefore = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<OpenWindow>();
        window->showThePage();
        window->idle(70);
        readBefore += window->list->hasReadSearchTexts() ? 1 : 0;
        QScrollBar *bar = window->list->wordTableView()->verticalScrollBar();
        const int step = std::max(1, bar->pageStep() * 10);
        state.ResumeTiming();
        bar->setValue(bar->value() + step);
        window->showScreen();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["read before"] = double(readBefore);
}

void BM_Search_SQL(benchmark::State &state)
{
    Plain plain;
    sqlite3_stmt *s = plain.prepare("SELECT Z_PK FROM Word WHERE instr(lower(sourceWord), ?1) > 0 OR "
                                    "instr(lower(targetWord), ?1) > 0 OR instr(lower(comment), ?1) > 0 "
                                    "ORDER BY number");
    int n = 0;
    for (auto _ : state) {
        const QByteArray text = QStringLiteral("%1999").arg(n++ % 10).toUtf8();
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        qint64 count = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            ++count;
        benchmark::DoNotOptimize(count);
    }
    sqlite3_finalize(s);
}

// The long comment searched from the field, its texts read before (a new text each time), and as
// the first letter typed right after the page was shown, when they are read with it. The list's
// answer, not its painting: a cell that shows the comment lays out all of it, which takes far
// longer than the search and is left out here.
void BM_LongCommentSearch(benchmark::State &state)
{
    OpenWindow window(longCommentLibrary());
    window.showThePage();
    window.list->setFilterQuery(QStringLiteral("z"));
    const QStringList texts = {QStringLiteral("ZURICH"), QStringLiteral("z\u00FCrich"),
                               QStringLiteral("ZUR")};
    int n = 0;
    qint64 found = 0;
    for (auto _ : state) {
        window.list->setFilterQuery(texts.at(n++ % texts.size()));
        found = window.list->wordsModel()->rowCount();
    }
    state.counters["found"] = double(found);
}

void BM_LongCommentFirstLetter(benchmark::State &state)
{
    qint64 found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<OpenWindow>(longCommentLibrary());
        window->showThePage();
        state.ResumeTiming();
        window->list->setFilterQuery(QStringLiteral("Z\u00DC"));
        found = window->list->wordsModel()->rowCount();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = double(found);
}

// The magic page that selects the word by its long comment: the store compares in SQL.
void BM_LongCommentMagicPage(benchmark::State &state)
{
    GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
    coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(longCommentLibrary().path), {});
    GMManagedObjectContext context;
    context.setPersistentStoreCoordinator(&coordinator);
    GMMagicPage *magic = GMMagicPage::allObjectsInContext(&context)->first();
    qint64 found = 0;
    for (auto _ : state) {
        const auto words = magic->orderedWords();
        found = words ? words->size() : -1;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

// The same words by plain SQLite, lower-casing ASCII only.
void BM_LongComment_SQL(benchmark::State &state)
{
    Plain plain(longCommentLibrary());
    sqlite3_stmt *s = plain.prepare("SELECT Z_PK FROM Word WHERE instr(lower(sourceWord), ?1) > 0 OR "
                                    "instr(lower(targetWord), ?1) > 0 OR instr(lower(comment), ?1) > 0 "
                                    "ORDER BY number");
    for (auto _ : state) {
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, "rich", 4, SQLITE_STATIC);
        qint64 count = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            ++count;
        benchmark::DoNotOptimize(count);
    }
    sqlite3_finalize(s);
}

} // namespace

BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstScreen_SQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstLetter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchFirstLetterAfterIdle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadingTheTexts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollWhileReading)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Search_SQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCommentSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongCommentFirstLetter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LongCommentMagicPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongComment_SQL)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    library();
    longCommentLibrary();
    BenchRatios::run({
        {"first screen of 200,000 words", "BM_FirstScreen/iterations:5", "BM_FirstScreen_SQL", 0},
        {"search over 200,000 words", "BM_Search", "BM_Search_SQL", 0},
        {"first letter of a search", "BM_SearchFirstLetter/iterations:3", "BM_Search_SQL", 0},
        {"first letter after a second", "BM_SearchFirstLetterAfterIdle/iterations:3", "BM_Search_SQL", 0},
        {"search in a long comment", "BM_LongCommentSearch", "BM_LongComment_SQL", 0},
        {"first letter, long comment", "BM_LongCommentFirstLetter/iterations:3", "BM_LongComment_SQL", 0},
        {"magic page by a long comment", "BM_LongCommentMagicPage", "BM_LongComment_SQL", 0},
    });
    benchmark::Shutdown();
    return 0;
}
