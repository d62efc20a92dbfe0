// Pasting into a page of 5,000 words in its window: a hundred lines of another program's text,
// and a hundred of the document's own words copied (their copies made and numbered on), and a
// hundred words dragged to the top of the page (the whole page numbered anew), each with the
// list shown again after it. Beside plain prepared SQLite that inserts the hundred rows and reads
// the page's 5,000 keys in their order, in the same run.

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
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMSQLiteStore.h"

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>

namespace {

constexpr int kPageWords = 5000;
// Both row formulas below need this many rows to fit the page: 99 * 37 is 3,663 and 4,999 - 99 *
// 13 is 3,712, each a valid row of 5,000.
constexpr int kPasted = 100;

struct PasteLibrary
{
    QTemporaryDir folder;
    QString path;

    PasteLibrary()
    {
        path = folder.filePath(QStringLiteral("paste.sqlite"));
        GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
        coordinator.addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(path), {});
        GMManagedObjectContext context;
        context.setPersistentStoreCoordinator(&coordinator);
        GMData *document = GMData::insertNewObjectInContext(&context);
        document->setTitle(QStringLiteral("Paste"));
        document->setSettings(GMSettings::insertNewObjectInContext(&context));
        GMChapter *root = GMChapter::insertNewObjectInContext(&context);
        root->setDocument(document);
        document->setRootChapter(root);
        GMPage *page = GMPage::insertNewObjectInContext(&context);
        page->setTitle(QStringLiteral("Five thousand"));
        page->setParent(root);
        page->setDocument(document);
        for (int index = 0; index < kPageWords; ++index) {
            GMWord *word = GMWord::insertNewObjectInContext(&context);
            word->setSourceWord(QStringLiteral("source %1").arg(index));
            word->setTargetWord(QStringLiteral("Ziel %1").arg(index));
            // Numbers run from 1 to 5,000 without a gap, and BM_Paste_SQL carries on from
            // kPageWords with 5,001.
            word->setNumber(index + 1);
            word->setPage(page);
        }
        context.save();
    }
};

PasteLibrary &pasteLibrary()
{
    // Built on the first call and kept until the process ends, when QTemporaryDir removes the
    // folder with the file in it.
    static PasteLibrary shared;
    return shared;
}

// The library opened anew with its page listed in a window, as the user has it before a paste.
struct PasteWindow
{
    // Members are destroyed in reverse order, so the context goes before the coordinator it holds
    // as a raw pointer.
    std::unique_ptr<GMPersistentStoreCoordinator> coordinator;
    std::unique_ptr<GMManagedObjectContext> context;
    std::unique_ptr<LernixDocument> document;
    GMMainWindowController *window = nullptr;
    GMWordsController *list = nullptr;

    PasteWindow()
    {
        coordinator = std::make_unique<GMPersistentStoreCoordinator>(GMDataModel::sharedModel());
        coordinator->addPersistentStore(GMSQLiteStoreType, {}, QUrl::fromLocalFile(pasteLibrary().path), {});
        context = std::make_unique<GMManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator.get());
        LernixDocument::setLibraryContext(context.get());
        GMData *data = GMData::allObjectsInContext(context.get())->first();
        GMPage *page = GMPage::allObjectsInContext(context.get())->first();
        // Registered ahead of makeWindowControllers(), since the cast below takes the document's
        // main window to be a GMMainWindowController.
        GMMainWindowController::registerWindowControllerFactory();
        document = std::make_unique<LernixDocument>();
        document->setAutosaveDelay(0);
        document->readFromURL(data->objectID().URIRepresentation(), kLernixNativeType);
        document->makeWindowControllers();
        window = qobject_cast<GMMainWindowController *>(document->mainWindowController());
        window->window()->resize(1000, 700);
        window->showWindow();
        list = window->wordsController();
        // Events posted by showing the window are handled before the page is selected, and those
        // of the selection before the constructor returns, so neither falls into a benchmark's
        // first timed pass.
        QApplication::processEvents();
        window->pageOutlineController()->selectPages({page});
        QApplication::processEvents();
    }
    ~PasteWindow()
    {
        // The window was got from the document and is held here as a plain pointer, so it is
        // closed while the document still exists. The library context is cleared last, before the
        // members are destroyed, so that LernixDocument does not keep a pointer to a dead context.
        window->window()->close();
        document.reset();
        LernixDocument::setLibraryContext(nullptr);
    }
    // The list painted as the user sees it after the paste.
    void showScreen()
    {
        // Work the paste has queued runs here, inside the timed pass, and is counted with it.
        // Rendering into an image then forces the visible rows to be painted even without a
        // display.
        QApplication::processEvents();
        QImage screen(list->wordTableView()->viewport()->size(), QImage::Format_ARGB32);
        list->wordTableView()->viewport()->render(&screen);
        benchmark::DoNotOptimize(screen.bits());
    }
};

QString pastedText()
{
    QString text;
    for (int line = 0; line < kPasted; ++line)
        text += QStringLiteral("mot %1\tWort %1\tnote %1\n").arg(line);
    return text;
}

void BM_PasteText(benchmark::State &state)
{
    PasteWindow opened;
    QMimeData data;
    data.setText(pastedText());
    // Nothing is undone between passes, so each paste meets the list as the one before left it.
    // The counter after the loop shows the size it has reached.
    for (auto _ : state) {
        opened.list->pasteFromPasteboard(&data);
        opened.showScreen();
    }
    state.counters["listed"] = double(opened.list->words().size());
}

void BM_PasteOwnWords(benchmark::State &state)
{
    PasteWindow opened;
    QList<int> rows;
    for (int row = 0; row < kPasted; ++row)
        rows.append(row * 37);
    // Made once outside the loop, so the cost of copying the rows is not timed; every pass pastes
    // the same data.
    std::unique_ptr<QMimeData> data(opened.list->mimeDataForRows(rows));
    for (auto _ : state) {
        opened.list->pasteFromPasteboard(data.get());
        opened.showScreen();
    }
}

void BM_DropToTheTop(benchmark::State &state)
{
    PasteWindow opened;
    for (auto _ : state) {
        QList<int> rows;
        // Rows go upwards from the last, 4,999, 4,986 and so on to 3,712. They are gathered anew
        // in each pass because the previous drop has changed which words stand there, so making
        // the drag data is timed too.
        for (int row = 0; row < kPasted; ++row)
            rows.append(kPageWords - 1 - row * 13);
        std::unique_ptr<QMimeData> data(opened.list->mimeDataForRows(rows));
        opened.list->acceptDrop(data.get(), 0, false, Qt::MoveAction);
        opened.showScreen();
    }
}

// The hundred rows inserted in one transaction and the page's keys read in their order.
void BM_Paste_SQL(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(pasteLibrary().path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // WHERE 0 copies the columns of Word but no rows. The inserts thus go to a table private to
    // this connection, and Word keeps its rows for the key query. The table must exist before the
    // insert is prepared, as preparing looks up its name.
    sqlite3_exec(db, "CREATE TEMP TABLE Pasted AS SELECT * FROM Word WHERE 0", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Pasted (sourceWord, targetWord, comment, number) VALUES (?1, ?2, ?3, ?4)",
                       -1, &insert, nullptr);
    sqlite3_stmt *keys = nullptr;
    // No condition on the page is needed, because PasteLibrary makes a single page.
    sqlite3_prepare_v2(db, "SELECT Z_PK FROM Word ORDER BY number", -1, &keys, nullptr);
    int number = kPageWords;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int line = 0; line < kPasted; ++line) {
            const QByteArray source = QStringLiteral("mot %1").arg(line).toUtf8();
            const QByteArray target = QStringLiteral("Wort %1").arg(line).toUtf8();
            const QByteArray comment = QStringLiteral("note %1").arg(line).toUtf8();
            // A statement that has been stepped must be reset before it takes new bindings; on the
            // first line this does nothing.
            sqlite3_reset(insert);
            // SQLite has to take its own copy, since the byte arrays die at the end of each line
            // while the bindings stay in the statement.
            sqlite3_bind_text(insert, 1, source.constData(), int(source.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, target.constData(), int(target.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, comment.constData(), int(comment.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, ++number);
            sqlite3_step(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_reset(keys);
        qint64 count = 0;
        while (sqlite3_step(keys) == SQLITE_ROW)
            count += sqlite3_column_int64(keys, 0) > 0;
        benchmark::DoNotOptimize(count);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(keys);
    sqlite3_close_v2(db);
}

} // namespace

// The count is fixed because each pass changes the page for the next. It also adds "/iterations:5"
// to the benchmark's name, so the names given to BenchRatios::run must change along with it.
BENCHMARK(BM_PasteText)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PasteOwnWords)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DropToTheTop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Paste_SQL)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt chooses its platform when the application object is made, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    pasteLibrary();
    BenchRatios::run({
        {"100 lines pasted, 5,000 words", "BM_PasteText/iterations:5", "BM_Paste_SQL", 0},
        {"100 own words pasted", "BM_PasteOwnWords/iterations:5", "BM_Paste_SQL", 0},
        {"100 words dropped at the top", "BM_DropToTheTop/iterations:5", "BM_Paste_SQL", 0},
    });
    benchmark::Shutdown();
    return 0;
}
