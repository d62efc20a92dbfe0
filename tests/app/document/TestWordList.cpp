#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "document/GMDocumentLabels.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixLabel.h"
#include "document/printing/LernixCardController.h"
#include "document/printing/LernixPrintCommands.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "document/wordlist/GMWordCellDelegate.h"
#include "document/wordlist/GMWordsController.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "document/wordlist/LernixViewOptions.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "kit/tables/GMWordsTableView.h"
#include "kit/tables/LernixTableHeaderView.h"
#include "store/GMFetchRequest.h"
#include "store/GMUndoManager.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

namespace {

// A fixed "now": Sunday 15 March 2026, noon, local time.
const QDateTime kNow(QDate(2026, 3, 15), QTime(12, 0));

struct WordSpec
{
    const char *source;
    const char *target;
    const char *comment;
    QDateTime answered;
    int mark;
    int label;
    bool isDouble;
    int right;
    int wrong;
    bool picture;
};

// The words of the first page, in their numbers' order: Latin with and without accents,
// Cyrillic, Greek and CJK; flags, labels, answers on both sides of the week's boundary,
// pictures.
const QList<WordSpec> &firstPageWords()
{
    static const QList<WordSpec> words = {
        {"chien", "dog", "animal", {}, 0, 0, false, 0, 0, true},
        {"Éclair", "lightning", "", kNow.addDays(-2), 1, 3, false, 4, 0, false},
        {"eclair", "éclair pastry", "sweet", kNow.addDays(-10), 0, 3, true, 0, 3, false},
        {"zèbre", "zebra", "", QDateTime(QDate(2026, 3, 8), QTime(0, 1)), 0, 2, true, 1, 1, true},
        {"arbre", "tree", "plant", QDateTime(QDate(2026, 3, 7), QTime(23, 59)), 1, 0, false, 2, 5, false},
        {"Ёж", "hedgehog", "", {}, 0, 9, false, 0, 0, false},
        {"χαρά", "joy", "Émotion", kNow.addDays(-1), 0, 0, false, 3, 1, false},
        {"水", "water", "", {}, 1, 3, false, 0, 2, false},
    };
    return words;
}

// A library on a file, as users have it: one document with two pages.
struct Library
{
    QTemporaryDir folder;
    QString path;
    std::unique_ptr<ModelStack> stack;
    GMUndoManager undoManager;
    GMData *data = nullptr;
    QList<GMPage *> pages;

    Library()
    {
        path = folder.filePath(QStringLiteral("Library.sqlite"));
        stack = std::make_unique<ModelStack>(path);
        GMManagedObjectContext *context = stack->ctx();
        data = GMData::insertNewObjectInContext(context);
        data->setTitle(QStringLiteral("Animals"));
        data->setSourceLanguage(QStringLiteral("French"));
        data->setTargetLanguage(QStringLiteral("English"));
        data->setSettings(GMSettings::insertNewObjectInContext(context));
        GMChapter *root = GMChapter::insertNewObjectInContext(context);
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(data);
        data->setRootChapter(root);
        for (int p = 0; p < 2; ++p) {
            GMPage *page = GMPage::insertNewObjectInContext(context);
            page->setTitle(QStringLiteral("Lesson %1").arg(p + 1));
            page->setNumber(p + 1);
            page->setDocument(data);
            page->setParent(root);
            pages.append(page);
        }
        int number = 0;
        for (const WordSpec &spec : firstPageWords()) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(QString::fromUtf8(spec.source));
            word->setTargetWord(QString::fromUtf8(spec.target));
            word->setComment(QString::fromUtf8(spec.comment));
            word->setLastAnswered(spec.answered);
            word->setMark(spec.mark);
            word->setLabel(spec.label);
            word->setIsDouble(spec.isDouble);
            word->setRight(spec.right);
            word->setWrong(spec.wrong);
            word->setPersistentDifficulty(1.0 + spec.wrong - 0.5 * spec.right);
            if (spec.picture) {
                GMImageFile *image = GMImageFile::insertNewObjectInContext(context);
                image->setMimeType(QStringLiteral("image/png"));
                word->setImageFile(image);
            }
            // Numbers out of the order of the texts, so that every sort moves the rows.
            word->setNumber((number++ * 5) % 8);
            word->setPage(pages.first());
            // Inserted, it weighed its counts before they were set; fetched from the file it weighs them.
            word->calculateDifficulty();
        }
        for (int w = 0; w < 3; ++w) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(QStringLiteral("other %1").arg(w));
            word->setTargetWord(QStringLiteral("autre %1").arg(w));
            word->setNumber(w);
            word->setMark(1);
            word->setPage(pages.at(1));
        }
        save();
        attach();
    }
    ~Library() { LernixDocument::setLibraryContext(nullptr); }

    void attach()
    {
        stack->ctx()->setUndoManager(&undoManager);
        LernixDocument::setLibraryContext(stack->ctx());
    }
    void save()
    {
        GMError error;
        if (!stack->ctx()->save(&error))
            qFatal("save: %s", qPrintable(error.description()));
    }
    // The same file opened anew, as at the next start.
    void reopen()
    {
        save();
        LernixDocument::setLibraryContext(nullptr);
        stack = std::make_unique<ModelStack>(path);
        undoManager.removeAllActions();
        const auto documents = GMData::allObjectsInContext(stack->ctx());
        data = documents && !documents->isEmpty() ? documents->first() : nullptr;
        const auto found = GMPage::allObjectsInContext(stack->ctx());
        pages = found ? *found : QList<GMPage *>();
        std::sort(pages.begin(), pages.end(), [](GMPage *a, GMPage *b) { return a->number() < b->number(); });
        attach();
    }
};

QStringList sourcesOf(const QList<GMWord *> &words)
{
    QStringList sources;
    for (const GMWord *word : words)
        sources.append(word->sourceWord());
    return sources;
}

// The texts a column shows, top to bottom.
QStringList columnTexts(const GMWordsController *list, const QString &identifier)
{
    const GMWordsTableModel *model = list->wordsModel();
    const int column = model->columnOfIdentifier(identifier);
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

// What the header shows: "Identifier:width" in the table's order.
QString layoutDump(const GMWordsController *list)
{
    QStringList parts;
    const QHeaderView *header = list->wordTableView()->horizontalHeader();
    for (const QString &identifier : list->visibleColumnIdentifiers())
        parts.append(QStringLiteral("%1:%2")
                         .arg(identifier)
                         .arg(header->sectionSize(list->wordsModel()->columnOfIdentifier(identifier))));
    return parts.join(QLatin1Char(' '));
}

// Types the text key by key; QTest types ASCII only, so other letters arrive as a paste would.
void typeInto(QLineEdit *field, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, c.toLatin1());
        else
            field->insert(QString(c));
    }
}

class AnsweringPresenter : public GMAlertPresenter
{
public:
    explicit AnsweringPresenter(int response) : m_response(response) {}
    void beginSheetModal(const GMAlert &alert, QWidget *, std::function<void(int)> completion) override
    {
        shown.append(alert.informativeText);
        if (completion)
            completion(m_response);
    }
    QStringList shown;

private:
    int m_response;
};

// "text[bold,italic,#colour]" for each run of an attributed text.
QString runsDump(const QTextDocument &text)
{
    QStringList runs;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QStringList traits;
            if (format.font().bold())
                traits << QStringLiteral("bold");
            if (format.font().italic())
                traits << QStringLiteral("italic");
            if (format.hasProperty(QTextFormat::ForegroundBrush) &&
                !format.hasProperty(kGMLabelColorProperty))
                traits << format.foreground().color().name();
            runs << fragment.text() + QLatin1Char('[') + traits.join(QLatin1Char(',')) + QLatin1Char(']');
        }
    return runs.join(QLatin1Char(' '));
}

// The pixels of a rectangle of the picture that pass the test.
QList<QPoint> pixelsWhere(const QImage &image, const QRect &rect, const std::function<bool(QRgb)> &test)
{
    QList<QPoint> found;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (test(image.pixel(x, y)))
                found.append(QPoint(x, y));
    return found;
}

bool isInk(QRgb pixel)
{
    return qGray(pixel) < 110;
}

// Gives the word a picture of one colour, stored as PNG as an imported picture is.
void setPicture(GMWord *word, const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    GMImageFile *file = word->imageFile();
    if (!file) {
        file = GMImageFile::insertNewObjectInContext(word->managedObjectContext());
        word->setImageFile(file);
    }
    file->setMimeType(QStringLiteral("image/png"));
    file->setData(bytes);
}

// The widget drawn into an image of that device pixel ratio, as a screen of that scale shows it.
QImage renderedAt(QWidget *widget, qreal ratio)
{
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image);
    image.setDevicePixelRatio(1);
    return image;
}

} // namespace

// The word list of a document window over a library on a file: what it lists, how it edits,
// sorts and filters, and the column layout it keeps in the document.
class TestWordList : public QObject
{
    Q_OBJECT

    std::unique_ptr<Library> m_library;
    std::unique_ptr<LernixDocument> m_document;
    GMMainWindowController *m_window = nullptr;

    GMWordsController *open(bool newLibrary = true, QSize size = QSize(900, 500))
    {
        if (newLibrary || !m_library)
            m_library = std::make_unique<Library>();
        m_document = std::make_unique<LernixDocument>();
        m_document->setAutosaveDelay(0);
        GMError error;
        if (!m_document->readFromURL(m_library->data->objectID().URIRepresentation(), kLernixNativeType,
                                     &error))
            qWarning("open: %s", qPrintable(error.description()));
        GMMainWindowController::registerWindowControllerFactory();
        m_document->makeWindowControllers();
        m_library->undoManager.removeAllActions();
        m_window = qobject_cast<GMMainWindowController *>(m_document->mainWindowController());
        if (!m_window)
            return nullptr;
        m_window->window()->resize(size);
        m_window->showWindow();
        return qobject_cast<GMWordsController *>(m_window->wordsController());
    }

    // A new library with one more page, third in its root chapter, for words of a test's own.
    GMPage *freshLibraryWithPage(const QString &title)
    {
        m_library = std::make_unique<Library>();
        GMPage *page = GMPage::insertNewObjectInContext(m_library->stack->ctx());
        page->setTitle(title);
        page->setNumber(3);
        page->setDocument(m_library->data);
        page->setParent(m_library->data->rootChapter());
        return page;
    }

    void close()
    {
        if (m_window)
            m_window->window()->close();
        m_window = nullptr;
        m_document.reset();
    }

    // Through the sidebar, once it has made its own first selection, which would replace this one.
    void selectPages(const QList<GMPage *> &pages)
    {
        GMPageOutlineController *sidebar = m_window->pageOutlineController();
        (void)QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000);
        sidebar->selectPages(pages);
    }
    // A history view alone: no page.
    void selectNoPage()
    {
        GMPageOutlineController *sidebar = m_window->pageOutlineController();
        (void)QTest::qWaitFor([sidebar] { return !sidebar->selectedRows().isEmpty(); }, 5000);
        sidebar->selectItem(GMPageOutlineModel::historyTitles().first());
    }

    // The words a fetch of the store gives for the predicate, in their numbers' order unless
    // other descriptors are given.
    QList<GMWord *> directFetch(const QString &predicate, const GMPredicate::Arguments &arguments,
                                const QList<GMSortDescriptor> &descriptors = {
                                    GMSortDescriptor(QStringLiteral("number"))}) const
    {
        GMFetchRequest request(GMWord::entityName());
        request.setPredicate(GMPredicate::format(predicate, arguments));
        request.setSortDescriptors(descriptors);
        QList<GMWord *> words;
        for (KZManagedObject *object : m_library->stack->ctx()->executeFetchRequest(request))
            words.append(static_cast<GMWord *>(object));
        return words;
    }

    GMWord *addWord(GMPage *page, const QString &source, const QString &target, int number)
    {
        GMWord *word = GMWord::insertNewObjectInContext(m_library->stack->ctx());
        word->setSourceWord(source);
        word->setTargetWord(target);
        word->setNumber(number);
        word->setPage(page);
        return word;
    }

    // The cell of a row and column, in the table's viewport.
    QRect cellRect(GMWordsController *list, int row, const QString &identifier) const
    {
        return list->wordTableView()->visualRect(
            list->wordsModel()->index(row, list->columnWithIdentifier(identifier)));
    }

    QImage viewportShot(GMWordsController *list, qreal ratio = 1) const
    {
        return renderedAt(list->wordTableView()->viewport(), ratio);
    }

private slots:
    void init()
    {
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        defaults.setBool(true, QStringLiteral("LXSearchSources"));
        defaults.setBool(true, QStringLiteral("LXSearchTargets"));
        defaults.setBool(false, QStringLiteral("LXSearchComments"));
    }

    void cleanup()
    {
        close();
        m_library.reset();
        GMAlertPresenter::setShared(nullptr);
        LernixDocument::setWindowControllerFactory({});
    }

    void listsTheWordsOfTheSelectedPages()
    {
        GMWordsController *list = open();
        QVERIFY(list);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        QCOMPARE(list->view()->window(), m_window->window());
        // Nothing selected in the sidebar: nothing listed. The sidebar makes its own first
        // selection once it has loaded, sooner or later: it is taken back first.
        selectNoPage();
        QCOMPARE(list->words().size(), 0);
        QCOMPARE(list->wordSelectionTitle(), QStringLiteral("No word"));

        QSignalSpy titles(list, &GMWordsController::wordSelectionTitleChanged);
        selectPages({m_library->pages.at(1)});
        QCOMPARE(columnTexts(list, "Source"), (QStringList{"other 0", "other 1", "other 2"}));
        QCOMPARE(list->wordSelectionTitle(), QStringLiteral("3 words"));
        QCOMPARE(m_window->selectionInfoLabel()->text(), QStringLiteral("3 words"));
        QVERIFY(titles.count() >= 1);
        // The sort numbers count through every word of the pages in page order.
        selectPages(m_library->pages);
        QCOMPARE(list->words().size(), 11);
        const QList<GMWord *> ordered = m_library->pages.at(1)->orderedWords();
        QCOMPARE(ordered.first()->sortNumber(), quint64(9));

        selectNoPage();
        QCOMPARE(list->words().size(), 0);
    }

    void aSingleWordIsCountedAlone()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.at(1)});
        list->setFilterQuery(QStringLiteral("other 2"));
        QCOMPARE(list->words().size(), 1);
        QCOMPARE(list->wordSelectionTitle(), QStringLiteral("1 word"));
    }

    void editsACellAndUndoesIt_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("source") << "Source" << int(Qt::EditRole) << QVariant("chat") << "sourceWord"
                                << QVariant("chat");
        QTest::newRow("target") << "Target" << int(Qt::EditRole) << QVariant("Кошка") << "targetWord"
                                << QVariant("Кошка");
        QTest::newRow("comment") << "Comment" << int(Qt::EditRole) << QVariant("猫") << "comment"
                                 << QVariant("猫");
        QTest::newRow("flag") << "Mark" << int(GMWordsTableModel::GMWordFlagRole) << QVariant(true) << "mark"
                              << QVariant(1);
        QTest::newRow("label") << "Mark" << int(GMWordsTableModel::GMWordLabelRole) << QVariant(7) << "label"
                               << QVariant(7);
    }

    void editsACellAndUndoesIt()
    {
        QFETCH(QString, column);
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        GMWordsTableModel *model = list->wordsModel();
        // The first row: the word numbered 0, "chien".
        const QModelIndex cell = model->index(0, model->columnOfIdentifier(column));
        GMWord *word = list->words().first();
        QCOMPARE(word->sourceWord(), QStringLiteral("chien"));
        const QVariant before = word->value(key);

        const auto shown = [&] {
            return role == Qt::EditRole ? cell.data(role) : QVariant(cell.data(role).toInt());
        };
        const QVariant shownBefore2 = shown();
        QVERIFY(model->setData(cell, value, role));
        QCOMPARE(word->value(key).toString(), stored.toString());
        QCOMPARE(shown(), role == Qt::EditRole ? value : QVariant(value.toInt()));
        // One edit, one undo step; the cell shows the old value again.
        GMUndoManager *undo = m_document->undoManager();
        QVERIFY(undo->canUndo());
        undo->undo();
        QCOMPARE(word->value(key), before);
        QTRY_COMPARE(shown(), shownBefore2);
        QVERIFY(!undo->canUndo());
        // The redone edit is what the file keeps.
        undo->redo();
        QCOMPARE(shown(), role == Qt::EditRole ? value : QVariant(value.toInt()));
        close();
        m_library->reopen();
        const QList<GMWord *> stored1 = directFetch("page == %@ AND number == 0", {m_library->pages.first()});
        QCOMPARE(stored1.size(), 1);
        QCOMPARE(stored1.first()->value(key).toString(), stored.toString());
    }

    void editsTypedIntoTheTable()
    {
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        GMWordsTableView *table = list->wordTableView();
        const QModelIndex cell = list->wordsModel()->index(1, 0);
        table->setCurrentIndex(cell);
        table->edit(cell);
        auto *editor = table->viewport()->findChild<QTextEdit *>();
        QVERIFY(editor);
        // QTest types ASCII only; the field takes the Cyrillic as a paste would.
        editor->selectAll();
        editor->insertPlainText(QStringLiteral("Ёлка"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits on the next turn of the event loop.
        QTRY_COMPARE(list->words().at(1)->sourceWord(), QStringLiteral("Ёлка"));
        QCOMPARE(cell.data().toString(), QStringLiteral("Ёлка"));
    }

    void sortsByEachColumn_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("ascending");
        // Ties keep the words' numbers' order.
        QTest::newRow("Source") << "Source" << QStringList{"arbre",  "chien", "eclair", "zèbre",
                                                           "Éclair", "χαρά",  "Ёж",     "水"};
        QTest::newRow("Target") << "Target" << QStringList{"chien", "Ёж", "χαρά",  "Éclair",
                                                           "arbre", "水", "zèbre", "eclair"};
        QTest::newRow("Comment") << "Comment" << QStringList{"Ёж",    "水",    "Éclair", "zèbre",
                                                             "chien", "arbre", "eclair", "χαρά"};
        QTest::newRow("Number") << "Number" << QStringList{"chien", "Ёж",     "eclair", "水",
                                                           "arbre", "Éclair", "χαρά",   "zèbre"};
        QTest::newRow("Mark") << "Mark" << QStringList{"chien", "χαρά",  "zèbre", "eclair",
                                                       "Ёж",    "arbre", "水",    "Éclair"};
        QTest::newRow("LastAnswered") << "LastAnswered" << QStringList{"chien", "Ёж",    "水",     "eclair",
                                                                       "arbre", "zèbre", "Éclair", "χαρά"};
        QTest::newRow("Difficulty") << "Difficulty" << QStringList{"Éclair", "χαρά", "zèbre", "chien",
                                                                   "Ёж",     "水",   "arbre", "eclair"};
        // The words never answered are due today.
        QTest::newRow("NextReview") << "NextReview" << QStringList{"eclair", "arbre", "zèbre", "Éclair",
                                                                   "χαρά",   "chien", "Ёж",    "水"};
        QTest::newRow("Image") << "Image" << QStringList{"Ёж",     "eclair", "水",    "arbre",
                                                         "Éclair", "χαρά",   "chien", "zèbre"};
    }

    void sortsByEachColumn()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, ascending);
        GMScopedClock clock(kNow);
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        GMWordsTableView *table = list->wordTableView();
        const int section = list->wordsModel()->columnOfIdentifier(column);
        table->sortByColumn(section, Qt::AscendingOrder);
        QCOMPARE(sourcesOf(list->words()), ascending);
        // The same order as the store gives for the descriptors the list reports (printing
        // reads them).
        GMFetchRequest request(GMWord::entityName());
        request.setPredicate(GMPredicate::format("page == %@", {m_library->pages.first()}));
        request.setSortDescriptors(list->wordsSortDescriptors());
        QList<GMWord *> direct;
        for (KZManagedObject *object : m_library->stack->ctx()->executeFetchRequest(request))
            direct.append(static_cast<GMWord *>(object));
        QCOMPARE(sourcesOf(direct), ascending);

        table->sortByColumn(section, Qt::DescendingOrder);
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(sourcesOf(list->words()), descending);
    }

    // The File menu's print commands take the sidebar's pages, the list's order and its words.
    void printsTheSelectedPagesInTheListsOrder()
    {
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("printed.pdf"));
        LernixSetPrintPanelRunner([&](QPrinter &printer, QWidget *, std::function<void(bool)> completion) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            completion(true);
        });
        auto resetRunner = qScopeGuard([] { LernixSetPrintPanelRunner({}); });
        GMWordsController *list = open(false);
        // The sidebar selects its first row once the window has settled.
        QTRY_VERIFY(!list->selectedPages().isEmpty());
        list->wordTableView()->sortByColumn(list->wordsModel()->columnOfIdentifier(QStringLiteral("Source")),
                                            Qt::DescendingOrder);
        const QStringList shown = sourcesOf(list->words());
        QVERIFY(shown.size() >= 2);
        // Without a CJK font here such words print as glyphs no text can be read from.
        QStringList readable;
        for (const QString &source : shown)
            if (std::all_of(source.begin(), source.end(), [](QChar c) { return c.unicode() < 0x2e80; }))
                readable << source;

        m_window->printDocument();
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000) && text.exitCode() == 0);
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        qsizetype at = -1;
        for (const QString &source : readable) {
            const qsizetype found = printed.indexOf(source, at + 1);
            QVERIFY2(found > at, qPrintable(source + QStringLiteral(" out of the list's order")));
            at = found;
        }

        QFile::remove(pdf);
        m_window->printCards();
        auto *cards = m_window->window()->findChild<LernixCardController *>();
        QVERIFY(cards);
        QCOMPARE(cards->wordCount(), shown.size());
        cards->confirm(1);
        QVERIFY(QFileInfo(pdf).size() > 0);
    }

    // A text shows what its markup means, in the document's font, over all its lines.
    void cellsShowTheTextTheirMarkupStyles()
    {
        GMPage *page = freshLibraryWithPage(QStringLiteral("Styles"));
        addWord(page, QStringLiteral("**bonjour** _le_ {#ff0000 monde}"), QStringLiteral("**hello** _you_"),
                1);
        addWord(page, QStringLiteral("un deux trois quatre cinq six"), QStringLiteral("one"), 2);
        addWord(page, QStringLiteral("un"), QStringLiteral("a"), 3);
        m_library->save();
        // At the size asked for, not a frame an earlier run left behind.
        GMUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("NSWindow frame Animals"));
        GMWordsController *list = open(false, QSize(900, 800));
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        m_document->setSourceFontSize(20);
        selectPages({page});
        GMWordsTableModel *model = list->wordsModel();
        const QModelIndex styled = model->index(0, list->columnWithIdentifier("Source"));
        QCOMPARE(styled.data().toString(), QStringLiteral("bonjour le monde"));
        QTRY_VERIFY(styled.data(GMWordsTableModel::GMWordTextRole)
                        .value<GMAttributedString>()
                        ->begin()
                        .begin()
                        .fragment()
                        .charFormat()
                        .font()
                        .pointSizeF() == 20);
        const GMAttributedString text =
            styled.data(GMWordsTableModel::GMWordTextRole).value<GMAttributedString>();
        QCOMPARE(runsDump(*text), QStringLiteral("bonjour[bold]  [] le[italic]  [] monde[#ff0000]"));
        QCOMPARE(text->begin().begin().fragment().charFormat().font().family(),
                 m_document->sourceFont().family());

        GMWordsTableView *table = list->wordTableView();
        QTRY_COMPARE(table->verticalHeader()->sectionSize(1), int(std::ceil(list->heightOfRow(1))));
        const QImage shot = viewportShot(list);
        // The coloured run in its colour.
        const QList<QPoint> red = pixelsWhere(shot, cellRect(list, 0, "Source"), [](QRgb p) {
            return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
        });
        QVERIFY(!red.isEmpty());
        // The long text wraps: its row is taller than a row of one line, and its last line is drawn.
        const QRect tall = cellRect(list, 1, "Source");
        QVERIFY(tall.height() > table->verticalHeader()->defaultSectionSize());
        // Its whole height fits where the cell draws it: the last line's descenders are not cut.
        for (int row = 0; row < 3; ++row) {
            const QRect cell = cellRect(list, row, "Source");
            const QRectF frame = GMWordCellDelegate::textRectForCell(cell, QStringLiteral("Source"));
            const GMAttributedString shown =
                model->index(row, cell.isValid() ? list->columnWithIdentifier("Source") : 0)
                    .data(GMWordsTableModel::GMWordTextRole)
                    .value<GMAttributedString>();
            QVERIFY(frame.height() >= GMTextMeasurer::heightForWidth(*shown, frame.width()));
        }
        // Its lines below the first are drawn (as far as the view shows them).
        const int below = tall.top() + table->verticalHeader()->defaultSectionSize();
        QVERIFY(below < shot.height());
        QVERIFY(!pixelsWhere(shot, QRect(tall.left(), below, tall.width(), tall.bottom() - below), isInk)
                     .isEmpty());
        // Speech reads the text, not its markup (the target side is English).
        table->selectRow(0);
        QCOMPARE(table->textToSpeak(), QStringLiteral("hello you, "));
        // A row of one line, measured, is as high as the rows not measured yet.
        QCOMPARE(table->verticalHeader()->sectionSize(2), table->verticalHeader()->defaultSectionSize());
    }

    // The editor holds the text as shown; what the user did not touch keeps its markup.
    void editingKeepsTheMarkup_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("letter added to a coloured run") << "**bonjour** _le_ {#ff0000 monde}"
                                                        << "bonjour le monde"
                                                        << "s"
                                                        << "**bonjour** _le_ {#ff0000 mondes}";
        QTest::newRow("words after a plain run") << "**un** deux"
                                                 << "un deux"
                                                 << " trois"
                                                 << "**un** deux trois";
        QTest::newRow("a code the writer would not write") << "{#f00 rouge} {#red vif}"
                                                           << "rouge vif"
                                                           << ""
                                                           << "{#f00 rouge} {#red vif}";
        QTest::newRow("nothing typed") << "_Ёж_ и **水**"
                                       << "Ёж и 水"
                                       << ""
                                       << "_Ёж_ и **水**";
    }

    // Ctrl+B and Ctrl+I in a cell being edited: on the selection, and on what is typed next.
    void boldAndItalicKeysWriteMarkup()
    {
        GMPage *page = freshLibraryWithPage(QStringLiteral("Styles"));
        GMWord *word = addWord(page, QStringLiteral("plain"), QStringLiteral("x"), 1);
        m_library->save();
        GMWordsController *list = open(false);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({page});
        GMWordsTableView *table = list->wordTableView();
        table->setCurrentIndex(list->wordsModel()->index(0, list->columnWithIdentifier("Source")));
        QTest::keyClick(table, Qt::Key_F2);
        auto *editor = table->viewport()->findChild<QTextEdit *>();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral(" encore"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(word->sourceWord(), QStringLiteral("**plain**_ encore_"));
    }

    void editingKeepsTheMarkup()
    {
        QFETCH(QString, markup);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        GMPage *page = freshLibraryWithPage(QStringLiteral("Edits"));
        GMWord *word = addWord(page, markup, QStringLiteral("x"), 1);
        m_library->save();
        GMWordsController *list = open(false);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({page});
        GMWordsTableView *table = list->wordTableView();
        const QModelIndex cell = list->wordsModel()->index(0, list->columnWithIdentifier("Source"));
        table->setCurrentIndex(cell);
        QTest::keyClick(table, Qt::Key_F2);
        auto *editor = table->viewport()->findChild<QTextEdit *>();
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), shown);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!table->viewport()->findChild<QTextEdit *>() ||
                    !table->viewport()->findChild<QTextEdit *>()->isVisible());
        QTRY_COMPARE(word->sourceWord(), stored);
        GMUndoManager *undo = m_document->undoManager();
        // A text left as it was is no edit; a changed one is one step.
        QCOMPARE(undo->canUndo(), stored != markup);
        if (undo->canUndo()) {
            undo->undo();
            QCOMPARE(word->sourceWord(), markup);
            QTRY_COMPARE(cell.data().toString(), shown);
        }
    }

    // The document's writing direction of a part decides the side its lines start from.
    void writingDirectionDecidesTheSide_data()
    {
        QTest::addColumn<qint64>("direction");
        QTest::addColumn<bool>("fromTheRight");
        QTest::newRow("left to right") << qint64(0) << false;
        QTest::newRow("right to left") << qint64(1) << true;
    }

    void writingDirectionDecidesTheSide()
    {
        QFETCH(qint64, direction);
        QFETCH(bool, fromTheRight);
        GMPage *page = freshLibraryWithPage(QStringLiteral("Directions"));
        addWord(page, QStringLiteral("chat"), QStringLiteral("cat"), 1);
        m_library->save();
        GMWordsController *list = open(false);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        m_document->setTargetWritingDirection(direction);
        selectPages({page});
        QTest::qWait(150);
        const QRect cell = cellRect(list, 0, "Target");
        const QRectF frame = GMWordCellDelegate::textRectForCell(cell, QStringLiteral("Target"));
        const QList<QPoint> ink = pixelsWhere(viewportShot(list), cell, isInk);
        QVERIFY(!ink.isEmpty());
        int left = cell.right();
        int right = cell.left();
        for (const QPoint &p : ink) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
        }
        if (fromTheRight) {
            QVERIFY2(frame.right() - right <= 3,
                     qPrintable(QStringLiteral("%1 %2").arg(right).arg(frame.right())));
            QVERIFY(left - frame.left() > frame.width() / 3);
        } else {
            QVERIFY(left - frame.left() <= 3);
        }
    }

    // The difficulty as its gauge, the picture itself, no text in either column.
    void difficultyAndPictureAreDrawn()
    {
        m_library = std::make_unique<Library>();
        GMWord *chien = m_library->pages.first()->orderedWords().first();
        QCOMPARE(chien->sourceWord(), QStringLiteral("chien"));
        setPicture(chien, QColor(0, 160, 0), QSize(40, 30));
        m_library->save();
        GMWordsController *list = open(false);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        GMWordsTableView *table = list->wordTableView();
        table->sortByColumn(list->columnWithIdentifier("Difficulty"), Qt::AscendingOrder);
        QCOMPARE(list->words().first()->sourceWord(), QStringLiteral("Éclair"));
        QCOMPARE(list->words().last()->sourceWord(), QStringLiteral("eclair"));
        const int picture = int(list->words().indexOf(chien));
        QTest::qWait(150);
        const QImage shot = viewportShot(list);
        const auto stripe = [](QRgb p) { return qBlue(p) > 180 && qRed(p) < 140; };
        // Each bar fills its share of the cell less 3 points each side, at least one point.
        for (int row = 0; row < 4; ++row) {
            const QRect cell = cellRect(list, row, "Difficulty");
            const float value = list->wordsModel()
                                    ->index(row, list->columnWithIdentifier("Difficulty"))
                                    .data(GMWordsTableModel::GMWordColumnValueRole)
                                    .toFloat() /
                                100;
            const QList<QPoint> bar = pixelsWhere(shot, cell, stripe);
            QVERIFY(!bar.isEmpty());
            int right = 0;
            for (const QPoint &p : bar)
                right = std::max(right, p.x());
            const int expected =
                cell.left() + 3 + std::max(1, int(std::floor(value * float(cell.width() - 6)))) - 1;
            QVERIFY2(qAbs(right - expected) <= 1,
                     qPrintable(QStringLiteral("%1 %2").arg(right).arg(expected)));
        }
        // The picture, below the cell's top margin; the row makes room for it.
        const QRect image = cellRect(list, picture, "Image");
        QVERIFY(table->verticalHeader()->sectionSize(picture) >= 30 + 10);
        const QList<QPoint> green =
            pixelsWhere(shot, image, [](QRgb p) { return qGreen(p) > 140 && qRed(p) < 40 && qBlue(p) < 40; });
        QCOMPARE(green.size(), 40 * 30);
        QCOMPARE(green.first().y(), image.top() + 5);
        for (const QString identifier : {"Image", "Difficulty"})
            QVERIFY(
                !list->wordsModel()->index(picture, list->columnWithIdentifier(identifier)).data().isValid());
    }

    // At scale 2 the flag is drawn from its own pixels of that scale, not an enlarged copy.
    void flagsAreSharpAtScaleTwo()
    {
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        // The second row, "Ёж" with label 9, flagged now.
        list->wordsModel()->setData(list->wordsModel()->index(1, list->columnWithIdentifier("Mark")), true,
                                    GMWordsTableModel::GMWordFlagRole);
        QTest::qWait(150);
        const qreal ratio = 2;
        const QImage flag = m_document->labels()->imageForLabel(9, true, ratio);
        QCOMPARE(flag.size(), QSize(32, 32));
        QCOMPARE(flag.deviceIndependentSize(), QSizeF(16, 16));
        const QImage shot = viewportShot(list, ratio);
        const QRect cell = cellRect(list, 1, "Mark");
        const QPoint origin(int(std::floor(cell.x() + (cell.width() - 16) / 2.0)),
                            int(std::floor(cell.y() + (cell.height() - 16) / 2.0)));
        QImage expected(flag.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(shot.pixel(cell.topLeft() * ratio + QPoint(2, 2)));
        {
            QImage pixels = flag;
            pixels.setDevicePixelRatio(1);
            QPainter painter(&expected);
            painter.drawImage(0, 0, pixels);
        }
        int different = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QColor want = expected.pixelColor(x, y);
                const QColor got = shot.pixelColor(origin * ratio + QPoint(x, y));
                if (qAbs(want.red() - got.red()) + qAbs(want.green() - got.green()) +
                        qAbs(want.blue() - got.blue()) >
                    24)
                    ++different;
            }
        QVERIFY2(different == 0, qPrintable(QString::number(different)));
    }

    // Ctrl+End shows the last word whole, however tall the rows it passes turn out.
    void endKeyShowsTheLastWordWhole()
    {
        GMPage *page = freshLibraryWithPage(QStringLiteral("Long"));
        for (int i = 0; i < 80; ++i)
            addWord(page,
                    QStringLiteral("mot %1 avec un texte assez long pour tenir sur plusieurs lignes de la "
                                   "colonne")
                        .arg(i),
                    QStringLiteral("word %1").arg(i), i);
        m_library->save();
        GMWordsController *list = open(false);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({page});
        GMWordsTableView *table = list->wordTableView();
        table->setFocus();
        table->setCurrentIndex(list->wordsModel()->index(0, 0));
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        const int last = 79;
        QTRY_COMPARE(table->verticalHeader()->sectionSize(last), int(std::ceil(list->heightOfRow(last))));
        QVERIFY(table->verticalHeader()->sectionSize(last) > table->verticalHeader()->defaultSectionSize());
        QTRY_VERIFY(cellRect(list, last, "Source").bottom() < table->viewport()->height());
        QVERIFY(cellRect(list, last, "Source").top() >= 0);
    }

    void difficultyColumnOfEqualWordsIsZero()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.at(1)});
        // The limits of a document whose words are all alike, whichever page was listed first.
        const float alike = list->words().first()->difficulty();
        m_library->data->setMinDifficulty(alike);
        m_library->data->setMaxDifficulty(alike);
        m_library->data->calculateDifficultyLimitsWithChangedWords(list->words());
        QCOMPARE(m_library->data->minDifficulty(), m_library->data->maxDifficulty());
        const int column = list->columnWithIdentifier("Difficulty");
        for (int row = 0; row < 3; ++row)
            QCOMPARE(list->wordsModel()->index(row, column).data(GMWordsTableModel::GMWordColumnValueRole),
                     QVariant(0.0f));
    }

    void scopesAndSearchGiveWhatADirectFetchGives_data()
    {
        QTest::addColumn<QStringList>("answerItem");
        QTest::addColumn<QStringList>("tagItems");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("predicate");
        QTest::addColumn<QStringList>("sources");
        const QDateTime weekAgo(QDate(2026, 3, 8), QTime(0, 0));
        QTest::newRow("all") << QStringList{} << QStringList{} << ""
                             << "page == %@" << QStringList{"chien", "Ёж",     "eclair", "水",
                                                            "arbre", "Éclair", "χαρά",   "zèbre"};
        QTest::newRow("unanswered") << QStringList{"GMWordsControllerScopeItemUnlearned"} << QStringList{}
                                    << ""
                                    << "page == %@ AND lastAnswered == nil"
                                    << QStringList{"chien", "Ёж", "水"};
        QTest::newRow("answered") << QStringList{"kGMWordsControllerScopeItemLearned"} << QStringList{} << ""
                                  << "page == %@ AND lastAnswered != nil"
                                  << QStringList{"eclair", "arbre", "Éclair", "χαρά", "zèbre"};
        // From the start of the day a week ago: 00:01 then is in, 23:59 the day before is out.
        QTest::newRow("recently answered")
            << QStringList{"kGMWordsControllerScopeItemRecentlyLearned"} << QStringList{} << ""
            << "page == %@ AND lastAnswered > %@" << QStringList{"Éclair", "χαρά", "zèbre"};
        QTest::newRow("doubles") << QStringList{"kGMWordsControllerScopeItemDoubles"} << QStringList{} << ""
                                 << "page == %@ AND isDouble == YES" << QStringList{"eclair", "zèbre"};
        QTest::newRow("flagged") << QStringList{} << QStringList{"mark"} << ""
                                 << "page == %@ AND mark == 1" << QStringList{"水", "arbre", "Éclair"};
        QTest::newRow("label 3") << QStringList{} << QStringList{"3"} << ""
                                 << "page == %@ AND label == 3" << QStringList{"eclair", "水", "Éclair"};
        QTest::newRow("labels 2 and 9")
            << QStringList{} << QStringList{"2", "9"} << ""
            << "page == %@ AND (label == 2 OR label == 9)" << QStringList{"Ёж", "zèbre"};
        QTest::newRow("answered and label 3")
            << QStringList{"kGMWordsControllerScopeItemLearned"} << QStringList{"3"} << ""
            << "page == %@ AND lastAnswered != nil AND label == 3" << QStringList{"eclair", "Éclair"};
        QTest::newRow("answered, flag or label 3")
            << QStringList{"kGMWordsControllerScopeItemLearned"} << QStringList{"mark", "3"} << ""
            << "page == %@ AND lastAnswered != nil AND (mark == 1 OR label == 3)"
            << QStringList{"eclair", "arbre", "Éclair"};
        // Case and accents do not count, in any of the three texts.
        QTest::newRow("search without accent")
            << QStringList{} << QStringList{} << "ECLAIR"
            << "page == %@ AND (sourceWord BEGINSWITH[cd] 'e' OR targetWord "
               "BEGINSWITH[cd] 'e')"
            << QStringList{"eclair", "Éclair"};
        QTest::newRow("search with accent") << QStringList{} << QStringList{} << "émotion"
                                            << "page == %@ AND comment == 'Émotion'" << QStringList{"χαρά"};
        QTest::newRow("search in Greek") << QStringList{} << QStringList{} << "ΧΑΡ"
                                         << "page == %@ AND targetWord == 'joy'" << QStringList{"χαρά"};
        QTest::newRow("search and flag")
            << QStringList{} << QStringList{"mark"} << "TREE"
            << "page == %@ AND mark == 1 AND sourceWord == 'arbre'" << QStringList{"arbre"};
        Q_UNUSED(weekAgo);
    }

    void scopesAndSearchGiveWhatADirectFetchGives()
    {
        QFETCH(QStringList, answerItem);
        QFETCH(QStringList, tagItems);
        QFETCH(QString, search);
        QFETCH(QString, predicate);
        QFETCH(QStringList, sources);
        GMScopedClock clock(kNow);
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        GMScopeBarControl *bar = list->scopeBar();
        // The user clicks the items and types the text.
        for (const QString &identifier : answerItem) {
            QToolButton *button = bar->buttonForItem(identifier, 0);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        for (const QString &identifier : tagItems) {
            QToolButton *button = bar->buttonForItem(identifier, 1);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        typeInto(list->searchField(), search);
        QCOMPARE(list->filterQuery(), search);
        QCOMPARE(sourcesOf(list->words()), sources);
        GMPredicate::Arguments arguments = {m_library->pages.first()};
        if (predicate.count(QStringLiteral("%@")) > 1)
            arguments.append(QDateTime(QDate(2026, 3, 8), QTime(0, 0)));
        const QList<GMWord *> direct = directFetch(predicate, arguments);
        QVERIFY(!direct.isEmpty());
        QCOMPARE(list->words(), direct);
        QCOMPARE(columnTexts(list, "Source"), sources);
    }

    void searchFollowsEditsAndUnsavedWords()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        typeInto(list->searchField(), QStringLiteral("tr"));
        QCOMPARE(sourcesOf(list->words()), (QStringList{"eclair", "arbre"}));
        // A text changed while the search is shown is searched as it is now.
        GMWord *chien = list->wordsModel()->words().isEmpty()
                            ? nullptr
                            : directFetch("sourceWord == 'chien'", {}).first();
        QVERIFY(chien);
        chien->setTargetWord(QStringLiteral("trusty dog"));
        GMWord *added = GMWord::insertNewObjectInContext(m_library->stack->ctx());
        added->setSourceWord(QStringLiteral("Trèfle"));
        added->setNumber(8);
        added->setPage(m_library->pages.first());
        QTest::keyClick(list->searchField(), Qt::Key_Backspace);
        typeInto(list->searchField(), QStringLiteral("r"));
        QCOMPARE(sourcesOf(list->words()), (QStringList{"chien", "eclair", "arbre", "Trèfle"}));
        QCOMPARE(list->words(),
                 directFetch("page == %@ AND (sourceWord CONTAINS[cd] 'tr' OR targetWord CONTAINS[cd] 'tr' "
                             "OR comment CONTAINS[cd] 'tr')",
                             {m_library->pages.first()}));
        typeInto(list->searchField(), QStringLiteral("usty"));
        QCOMPARE(sourcesOf(list->words()), QStringList{"chien"});
    }

    // A page longer than the list reads at a time: the letter comes before any text was read,
    // once the reading began (it may be done by then), after an edit, or once all are read.
    void searchWhileTheTextsAreReadGivesWhatADirectFetchGives_data()
    {
        // Milliseconds the event loop runs before the letter; -1 until every text is read.
        QTest::addColumn<int>("wait");
        QTest::addColumn<bool>("editFirst");
        QTest::addColumn<QString>("search");
        QTest::newRow("right away") << 0 << false << "7";
        QTest::newRow("once the reading began") << 70 << false << "WORT 12";
        QTest::newRow("all read") << -1 << false << "ñote 3";
        QTest::newRow("edited, right away") << 0 << true << "zz";
        QTest::newRow("edited, a moment later") << 70 << true << "zz";
        QTest::newRow("accents only in the text") << -1 << false << "NOTE 49";
        QTest::newRow("sorted, right away") << 0 << false << "wört 49";
        QTest::newRow("sorted, all read") << -1 << false << "wört 49";
    }

    void searchWhileTheTextsAreReadGivesWhatADirectFetchGives()
    {
        QFETCH(int, wait);
        QFETCH(bool, editFirst);
        QFETCH(QString, search);
        GMPage *page = freshLibraryWithPage(QStringLiteral("Long"));
        GMManagedObjectContext *context = m_library->stack->ctx();
        for (int index = 0; index < 5000; ++index) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(QStringLiteral("mot %1").arg(index));
            word->setTargetWord(QStringLiteral("Wört %1").arg(index));
            if (index % 3 == 0)
                word->setComment(QStringLiteral("Ñote %1").arg(index));
            // Numbers against the rows' order, so that the list's order is not the store's.
            word->setNumber(5000 - index);
            word->setPage(page);
        }
        m_library->save();
        GMWordsController *list = open(false);
        // The sidebar selects its first row once the window has settled.
        QTRY_VERIFY(!list->selectedPages().isEmpty());
        selectPages({page});
        QCOMPARE(list->words().size(), 5000);
        if (QByteArray(QTest::currentDataTag()).startsWith("sorted")) {
            // By source, descending: the list's order is the store's no more than before.
            QTRY_VERIFY(list->hasReadSearchTexts());
            list->wordTableView()->sortByColumn(
                list->wordsModel()->columnOfIdentifier(QStringLiteral("Source")), Qt::DescendingOrder);
        }
        GMWord *edited = list->words().at(2500);
        if (editFirst) {
            QTRY_VERIFY(list->hasReadSearchTexts());
            edited->setComment(QStringLiteral("Zzz"));
            // The texts are read again with the next fetch or the next letter.
            QCoreApplication::processEvents();
            QVERIFY(!list->hasReadSearchTexts());
        }
        if (wait < 0)
            QTRY_VERIFY(list->hasReadSearchTexts());
        else if (wait > 0)
            QTest::qWait(wait);
        typeInto(list->searchField(), search);
        const QList<GMWord *> direct =
            directFetch("page == %@ AND (sourceWord CONTAINS[cd] %@ OR targetWord CONTAINS[cd] %@ OR comment "
                        "CONTAINS[cd] %@)",
                        {page, search, search, search}, list->wordsSortDescriptors());
        QVERIFY(!direct.isEmpty());
        QCOMPARE(list->words().size(), direct.size());
        QCOMPARE(list->words(), direct);
        if (editFirst)
            QCOMPARE(list->words(), QList<GMWord *>{edited});
    }

    // A search finds a word by one of its texts alone: letters that meet only where one text
    // ends and the next begins, of the same word or of the next one, find nothing.
    void searchMatchesWithinOneText_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("source and target meet") << "bc" << QStringList();
        QTest::newRow("target and comment meet") << "dx" << QStringList();
        QTest::newRow("two words meet") << "xe" << QStringList();
        QTest::newRow("across an empty target, then inside") << "xy" << QStringList{"ex"};
        QTest::newRow("a whole target") << "cd" << QStringList{"ab"};
        QTest::newRow("in both words") << "X" << QStringList{"ab", "ex"};
        QTest::newRow("accents aside") << "\u00C8x" << QStringList{"ex"};
    }

    void searchMatchesWithinOneText()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        GMPage *page = freshLibraryWithPage(QStringLiteral("Edges"));
        GMManagedObjectContext *context = m_library->stack->ctx();
        const QList<QStringList> texts = {{"ab", "cd", "x"}, {"ex", "", "y\u00E8xy"}};
        for (qsizetype index = 0; index < texts.size(); ++index) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(texts[index][0]);
            word->setTargetWord(texts[index][1]);
            word->setComment(texts[index][2]);
            word->setNumber(index + 1);
            word->setPage(page);
        }
        m_library->save();
        GMWordsController *list = open(false);
        QTRY_VERIFY(!list->selectedPages().isEmpty());
        selectPages({page});
        QTRY_VERIFY(list->hasReadSearchTexts());
        typeInto(list->searchField(), search);
        QStringList listed;
        for (const GMWord *word : list->words())
            listed.append(word->sourceWord());
        QCOMPARE(listed, found);
    }

    // Texts in many scripts, with marks, ligatures, compatibility forms, jamo that compose with
    // their neighbours and characters beyond the first plane: the list finds what the store
    // finds, for each of the searches in turn over the one list. No script here needs a font
    // the machine may lack for its shaping (Devanagari would): the list lays out what it shows.
    void searchInManyScriptsGivesWhatADirectFetchGives()
    {
        const QStringList pool = {u"e"_qs,
                                  u"\u00E9"_qs,
                                  u"E\u0301"_qs,
                                  u"\u00C8"_qs,
                                  u"\u00DF"_qs,
                                  u"\u1E9E"_qs,
                                  u"\uFB01"_qs,
                                  u"\u01C4"_qs,
                                  u"\u01C5"_qs,
                                  u"\u0130"_qs,
                                  u"\u0131"_qs,
                                  u"i"_qs,
                                  u"\u03A3"_qs,
                                  u"\u03C2"_qs,
                                  u"\u03AC"_qs,
                                  u"\u0390"_qs,
                                  u"\u0401"_qs,
                                  u"\u0439"_qs,
                                  u"\uAC00"_qs,
                                  u"\uAC01"_qs,
                                  u"\u3131"_qs,
                                  u"\u314F"_qs,
                                  u"\u1100"_qs,
                                  u"\u1161"_qs,
                                  u"\u11A8"_qs,
                                  u"\uFF21"_qs,
                                  u"\u00B2"_qs,
                                  u"\u2077"_qs,
                                  u"\uFB00"_qs,
                                  u"\u6C34"_qs,
                                  u"\U0001F600"_qs,
                                  u"\u0628\u064E"_qs,
                                  u"\u0E01\u0E34"_qs,
                                  u"a"_qs,
                                  u"S"_qs,
                                  u"2"_qs,
                                  u"z"_qs,
                                  u" "_qs,
                                  u"\u0308"_qs};
        GMPage *page = freshLibraryWithPage(QStringLiteral("Scripts"));
        GMManagedObjectContext *context = m_library->stack->ctx();
        const auto text = [&pool](int seed, int length) {
            QString result;
            for (int i = 0; i < length; ++i)
                result += pool.at((seed * 7 + i * 13 + (seed / 5) * i) % pool.size());
            return result;
        };
        for (int index = 0; index < 2500; ++index) {
            GMWord *word = GMWord::insertNewObjectInContext(context);
            word->setSourceWord(text(index, 2 + index % 4));
            word->setTargetWord(text(index * 3 + 1, 3 + index % 3));
            if (index % 2 == 0)
                word->setComment(text(index * 11 + 5, 4));
            word->setNumber(index);
            word->setPage(page);
        }
        m_library->save();
        GMWordsController *list = open(false);
        // The sidebar selects its first row once the window has settled.
        QTRY_VERIFY(!list->selectedPages().isEmpty());
        selectPages({page});
        QTRY_VERIFY(list->hasReadSearchTexts());
        for (const char *text :
             {"e", "E\u0301", "\u00DF", "\u1E9E", "fi", "\u03A3", "\u03C2", "\u0451", "i", "\u0130", "\uAC00",
              "\u3131\u314F", "\u1100\u1161", "2", "a", "\U0001F600", "dz", "\u6C34"}) {
            const QString search = QString::fromUtf8(text);
            list->setFilterQuery(search);
            const QList<GMWord *> direct = directFetch(
                "page == %@ AND (sourceWord CONTAINS[cd] %@ OR targetWord CONTAINS[cd] %@ OR comment "
                "CONTAINS[cd] %@)",
                {page, search, search, search});
            QVERIFY2(!direct.isEmpty(), text);
            QVERIFY2(list->words() == direct, text);
        }
    }

    void theSameListAskedForAgainIsNotFetchedAgain()
    {
        GMWordsController *list = open();
        // The sidebar selects its first row once the window has settled.
        QTRY_VERIFY(!list->selectedPages().isEmpty());
        selectPages({m_library->pages.first()});
        QSignalSpy fetches(list->wordsModel(), &GMWordsTableModel::wordsFetched);
        // As the sidebar does when its pages are recomputed.
        list->wordsDidChange();
        QCOMPARE(fetches.count(), 0);
        QCOMPARE(list->words().size(), 8);
        // After an edit the list is fetched anew.
        list->words().first()->setTargetWord(QStringLiteral("hound"));
        m_library->stack->ctx()->processPendingChanges();
        list->wordsDidChange();
        QCOMPARE(fetches.count(), 1);
        // A search sorted in the list's first order, then cleared, lists every word again.
        typeInto(list->searchField(), QStringLiteral("tr"));
        QCOMPARE(sourcesOf(list->words()), (QStringList{"eclair", "arbre"}));
        GMWordsTableView *table = list->wordTableView();
        const int number = list->wordsModel()->columnOfIdentifier(QStringLiteral("Number"));
        table->sortByColumn(number, Qt::DescendingOrder);
        table->sortByColumn(number, Qt::AscendingOrder);
        QCOMPARE(sourcesOf(list->words()), (QStringList{"eclair", "arbre"}));
        list->searchField()->clear();
        QCOMPARE(list->words(), directFetch("page == %@", {m_library->pages.first()}));
        QCOMPARE(list->words().size(), 8);
    }

    void withoutPagesTheListStaysEmpty()
    {
        GMWordsController *list = open();
        QTest::mouseClick(list->scopeBar()->buttonForItem("GMWordsControllerScopeItemUnlearned", 0),
                          Qt::LeftButton);
        QTest::mouseClick(list->scopeBar()->buttonForItem("mark", 1), Qt::LeftButton);
        list->setFilterQuery(QStringLiteral("c"));
        QCOMPARE(list->words().size(), 0);
        QCOMPARE(list->wordSelectionTitle(), QStringLiteral("No word"));
    }

    void allOfTheSecondGroupClearsIt()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        GMScopeBarControl *bar = list->scopeBar();
        QTest::mouseClick(bar->buttonForItem("mark", 1), Qt::LeftButton);
        QTest::mouseClick(bar->buttonForItem("3", 1), Qt::LeftButton);
        QCOMPARE(list->words().size(), 4);
        QSignalSpy fetches(list->wordsModel(), &GMWordsTableModel::wordsFetched);
        QTest::mouseClick(bar->buttonForItem("GMWordsControllerScopeItemAll", 1), Qt::LeftButton);
        QCOMPARE(fetches.count(), 1);
        QCOMPARE(bar->selectedItems().value(1), QStringList());
        QCOMPARE(list->words().size(), 8);
        // The first group is a radio group: choosing one item gives up the other.
        QCOMPARE(bar->selectedItems().value(0), QStringList{"GMWordsControllerScopeItemAll"});
        QTest::mouseClick(bar->buttonForItem("kGMWordsControllerScopeItemLearned", 0), Qt::LeftButton);
        QCOMPARE(bar->selectedItems().value(0), QStringList{"kGMWordsControllerScopeItemLearned"});
        QTest::mouseClick(bar->buttonForItem("kGMWordsControllerScopeItemLearned", 0), Qt::LeftButton);
        QCOMPARE(bar->selectedItems().value(0), QStringList{"kGMWordsControllerScopeItemLearned"});
    }

    void searchCategoriesSteerTheWordSearch_data()
    {
        QTest::addColumn<bool>("sources");
        QTest::addColumn<bool>("targets");
        QTest::addColumn<bool>("comments");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("source without accent") << true << false << false << "Eclair" << true;
        QTest::newRow("source off") << false << true << false << "zebre" << false;
        QTest::newRow("target") << false << true << false << "HEDGE" << true;
        QTest::newRow("comment off") << true << true << false << "Emotion" << false;
        QTest::newRow("comment on") << false << false << true << "émotion" << true;
        QTest::newRow("nothing") << true << true << true << "giraffe" << false;
    }

    void searchCategoriesSteerTheWordSearch()
    {
        QFETCH(bool, sources);
        QFETCH(bool, targets);
        QFETCH(bool, comments);
        QFETCH(QString, text);
        QFETCH(bool, found);
        GMWordsController *list = open();
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        defaults.setBool(sources, QStringLiteral("LXSearchSources"));
        defaults.setBool(targets, QStringLiteral("LXSearchTargets"));
        defaults.setBool(comments, QStringLiteral("LXSearchComments"));
        QCOMPARE(list->containsWordMatchingSearchString(text), found);
    }

    void searchMenuTogglesACategory()
    {
        GMWordsController *list = open();
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        QMenu *menu = list->searchMenu();
        QCOMPARE(menu->actions().size(), 3);
        emit menu->aboutToShow();
        QVERIFY(!menu->actions().at(2)->isChecked());
        menu->actions().at(2)->trigger();
        QVERIFY(defaults.boolForKey(QStringLiteral("LXSearchComments")));
        emit menu->aboutToShow();
        QVERIFY(menu->actions().at(2)->isChecked());
        // A tag of no category changes nothing.
        list->setSearchCategory(7);
        QVERIFY(defaults.boolForKey(QStringLiteral("LXSearchComments")));
        QVERIFY(defaults.boolForKey(QStringLiteral("LXSearchSources")));
    }

    void showAllWordsClearsAShownSearch()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        QVERIFY(list->showingAllWords());
        typeInto(list->searchField(), QStringLiteral("tree"));
        QTest::keyClick(list->searchField(), Qt::Key_Return);
        QVERIFY(!list->showingAllWords());
        QCOMPARE(sourcesOf(list->words()), QStringList{"arbre"});
        list->showAllWords();
        QVERIFY(list->showingAllWords());
        QCOMPARE(list->searchField()->text(), QString());
        QCOMPARE(list->words().size(), 8);
    }

    void keptSelectionComesBackAfterARebuild()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        const QList<GMWord *> words = list->words();
        list->keepWordsSelected({words.at(2), words.at(5)});
        // A second request while one is pending is ignored.
        list->keepWordsSelected({words.at(0)});
        selectPages(m_library->pages);
        QVERIFY(list->hasKeptSelection());
        QTRY_VERIFY(!list->hasKeptSelection());
        QCOMPARE(list->selectedWords(), (QList<GMWord *>{words.at(2), words.at(5)}));
        QVERIFY(list->hasSelection());
        // Words no longer listed are not selected; nothing found clears the selection.
        list->keepWordsSelected({words.at(2)});
        selectPages({m_library->pages.at(1)});
        list->reselectWords();
        QVERIFY(!list->hasSelection());
    }

    void revealShowsTheWordsInTheirPages()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.at(1)});
        typeInto(list->searchField(), QStringLiteral("other"));
        m_window->setMainTab(2);
        const QList<GMWord *> elsewhere =
            directFetch("page == %@ AND (number == 1 OR number == 3)", {m_library->pages.first()});
        QCOMPARE(elsewhere.size(), 2);
        list->revealWordsInPages(elsewhere);
        QCOMPARE(m_window->mainTab(), 0);
        QCOMPARE(list->searchField()->text(), QString());
        QCOMPARE(list->words().size(), 8);
        QTRY_COMPARE(list->selectedWords(), elsewhere);
        // Nothing to reveal: only the tab changes.
        m_window->setMainTab(1);
        list->revealWordsInPages({});
        QCOMPARE(m_window->mainTab(), 0);
        QCOMPARE(list->selectedWords(), elsewhere);
    }

    void handedOverSearchKeepsTheCategories_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("listed");
        // Found in a comment, although comments are not searched by default.
        QTest::newRow("match") << "EMOTION" << 1;
        QTest::newRow("no match") << "giraffe" << 0;
    }

    void handedOverSearchKeepsTheCategories()
    {
        QFETCH(QString, text);
        QFETCH(int, listed);
        GMWordsController *list = open();
        // The match lies on another page.
        selectPages({m_library->pages.at(1)});
        m_window->setMainTab(1);
        list->setSpotlightSearch(text);
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        QVERIFY(defaults.boolForKey(QStringLiteral("LXSearchSources")));
        QVERIFY(!defaults.boolForKey(QStringLiteral("LXSearchComments")));
        if (listed == 0) {
            // Nothing visible changes.
            QCOMPARE(m_window->mainTab(), 1);
            QCOMPARE(list->searchField()->text(), QString());
            QCOMPARE(list->words().size(), 3);
            return;
        }
        // Every page of the document is searched.
        QCOMPARE(m_window->selectedPages(), m_library->pages);
        QCOMPARE(m_window->mainTab(), 0);
        QCOMPARE(list->searchField()->text(), text);
        QVERIFY(!list->showingAllWords());
        QCOMPARE(list->words().size(), listed);
    }

    void fontChangesMeasureTheRowsAgain_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("the document's setting") << false;
        QTest::newRow("the preferences' notification") << true;
    }

    void fontChangesMeasureTheRowsAgain()
    {
        QFETCH(bool, announced);
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        const double before = list->heightOfRow(0);
        m_document->setSourceFontSize(40);
        if (announced)
            GMNotificationCenter::defaultCenter().post(QStringLiteral("kGMSettingUpdatedFontNotification"),
                                                       nullptr, {{QStringLiteral("part"), 1}});
        QTRY_VERIFY(list->heightOfRow(0) > before);
        QTRY_COMPARE(list->wordTableView()->verticalHeader()->sectionSize(0),
                     int(std::ceil(list->heightOfRow(0))));
    }

    void copyGivesTheWordsAsText()
    {
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        GMWordsTableView *table = list->wordTableView();
        table->selectionModel()->select(list->wordsModel()->index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(list->wordsModel()->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("chien\tdog\tanimal\nЁж\thedgehog\n"));
    }

    // One word is asked about as one word.
    void deletingOneWordAsksInTheSingular()
    {
        AnsweringPresenter presenter(GMAlertSecondButtonReturn);
        GMAlertPresenter::setShared(&presenter);
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        list->wordTableView()->selectionModel()->select(
            list->wordsModel()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->deleteSelectedRowsInTableView();
        QCOMPARE(presenter.shown, QStringList{"Really delete 1 word?"});
        QCOMPARE(list->words().size(), 8);
    }

    void deletingAsksFirst_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<int>("left");
        QTest::newRow("cancelled") << int(GMAlertSecondButtonReturn) << 8;
        QTest::newRow("confirmed") << int(GMAlertFirstButtonReturn) << 6;
    }

    void deletingAsksFirst()
    {
        QFETCH(int, response);
        QFETCH(int, left);
        AnsweringPresenter presenter(response);
        GMAlertPresenter::setShared(&presenter);
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        GMWordsTableView *table = list->wordTableView();
        table->selectionModel()->select(list->wordsModel()->index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->select(list->wordsModel()->index(3, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->deleteSelectedRowsInTableView();
        QCOMPARE(presenter.shown, QStringList{"Really delete 2 words?"});
        QCOMPARE(list->words().size(), left);
        QCOMPARE(list->selectedWords().size(), left == 8 ? 2 : 0);
        close();
        m_library->reopen();
        QCOMPARE(directFetch("page == %@", {m_library->pages.first()}).size(), left);
    }

    void deleteColumnContentsEmptiesEveryListedWord()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        list->wordTableView()->selectionModel()->select(
            list->wordsModel()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->tableViewDeleteContentsOfTableColumn(list->wordTableView(),
                                                   list->wordsModel()->columnOfIdentifier("Comment"));
        QCOMPARE(columnTexts(list, "Comment"), QStringList(8, QString()));
        // The other page keeps its words as they were, and one undo brings all back.
        m_document->undoManager()->undo();
        QTRY_COMPARE(columnTexts(list, "Comment").count(QString()), 4);
    }

    void undoneDeletionComesBack()
    {
        AnsweringPresenter presenter(GMAlertFirstButtonReturn);
        GMAlertPresenter::setShared(&presenter);
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        list->wordTableView()->selectRow(0);
        list->deleteSelectedRowsInTableView();
        QCOMPARE(list->words().size(), 7);
        m_document->undoManager()->undo();
        QTRY_COMPARE(list->words().size(), 8);
    }

    void rowsGrowWithTheirTexts()
    {
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        const double shortRow = list->heightOfRow(0);
        QVERIFY(shortRow > 10);
        QCOMPARE(list->heightOfRow(100), 3.0);
        GMWordsTableModel *model = list->wordsModel();
        model->setData(model->index(0, 0),
                       QString(40, QLatin1Char('w')).replace(QLatin1Char('w'), QStringLiteral("word ")));
        QVERIFY(list->heightOfRow(0) > shortRow);
        QTRY_COMPARE(list->wordTableView()->verticalHeader()->sectionSize(0),
                     int(std::ceil(list->heightOfRow(0))));
    }

    void flagCellOffersTheFlagAndTheLabels()
    {
        GMWordsController *list = open();
        selectPages({m_library->pages.first()});
        // The second row: "Ёж", label 9, not flagged.
        QMenu *menu = list->markMenuForRow(1);
        QVERIFY(menu);
        const QList<QAction *> items = menu->actions();
        // The flag, a separator, "None" and the nine labels.
        QCOMPARE(items.size(), 12);
        QCOMPARE(items.first()->text(), QStringLiteral("Flag"));
        QVERIFY(!items.first()->isChecked());
        QVERIFY(items.at(11)->isChecked());
        items.first()->trigger();
        items.at(5)->trigger();
        GMWord *word = list->words().at(1);
        QCOMPARE(word->mark(), 1);
        QCOMPARE(word->label(), 3);
        QVERIFY(!list->wordsModel()
                     ->index(1, list->columnWithIdentifier("Mark"))
                     .data(Qt::DecorationRole)
                     .isNull());
        QVERIFY(list->wordsModel()
                    ->index(0, list->columnWithIdentifier("Mark"))
                    .data(Qt::DecorationRole)
                    .isNull());
        QCOMPARE(list->markMenuForRow(99), nullptr);
    }

    void rowGrowsWhileTyping()
    {
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        GMWordsTableView *table = list->wordTableView();
        const QModelIndex cell = list->wordsModel()->index(0, list->columnWithIdentifier("Target"));
        QTRY_COMPARE(
            table->verticalHeader()->sectionSize(0),
            std::max(table->verticalHeader()->defaultSectionSize(), int(std::ceil(list->heightOfRow(0)))));
        const int before = table->verticalHeader()->sectionSize(0);
        table->setCurrentIndex(cell);
        table->edit(cell);
        auto *editor = table->viewport()->findChild<QTextEdit *>();
        QVERIFY(editor);
        for (int i = 0; i < 12; ++i)
            QTest::keyClicks(editor, QStringLiteral(" more"));
        // Not stored yet, and the row already shows the lines being typed.
        QCOMPARE(list->words().first()->targetWord(), QStringLiteral("dog"));
        QTRY_VERIFY(table->verticalHeader()->sectionSize(0) > before);
        // Cancelled: the row is measured from the word again.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_COMPARE(table->verticalHeader()->sectionSize(0), before);
        QCOMPARE(list->words().first()->targetWord(), QStringLiteral("dog"));
    }

    void defaultLayoutShowsAllButNextReview()
    {
        GMWordsController *list = open();
        QCOMPARE(list->visibleColumnIdentifiers(),
                 (QStringList{"Source", "Target", "Number", "Comment", "Image", "Difficulty", "Mark",
                              "LastAnswered"}));
    }

    void placesAShownColumnAfterItsPredecessor_data()
    {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("after the text columns")
            << QStringList{"Comment", "Image", "Difficulty"} << "Difficulty"
            << QStringList{"Source", "Target", "Difficulty", "Number", "Mark", "LastAnswered"};
        QTest::newRow("after the image")
            << QStringList{"Comment", "Difficulty"} << "Difficulty"
            << QStringList{"Source", "Target", "Number", "Image", "Difficulty", "Mark", "LastAnswered"};
        QTest::newRow("last") << QStringList{} << "NextReview"
                              << QStringList{"Source",     "Target", "Number",       "Comment",   "Image",
                                             "Difficulty", "Mark",   "LastAnswered", "NextReview"};
    }

    void placesAShownColumnAfterItsPredecessor()
    {
        QFETCH(QStringList, hidden);
        QFETCH(QString, shown);
        QFETCH(QStringList, columns);
        GMWordsController *list = open();
        for (const QString &identifier : hidden)
            list->toggleTableColumn(list->columnWithIdentifier(identifier), true);
        QSignalSpy fits(list, &GMWordsController::tableSizedToFit);
        list->toggleTableColumn(list->columnWithIdentifier(shown), true);
        QCOMPARE(list->visibleColumnIdentifiers(), columns);
        // Showing a column does not size the table to fit; hiding one does.
        QCOMPARE(fits.count(), 0);
        list->toggleTableColumn(list->columnWithIdentifier(shown), true);
        QCOMPARE(fits.count(), 1);
        QCOMPARE(m_library->data->settings()
                     ->objectForKey("GMSettingWordTableViewVisibleColumns")
                     .toMap()
                     .value(shown),
                 QVariant(false));
    }

    void headerMenuTogglesColumns()
    {
        GMWordsController *list = open();
        const QList<QAction *> items = list->columnMenuItems();
        QStringList titles;
        for (QAction *item : items)
            titles.append(item->text());
        QCOMPARE(titles,
                 (QStringList{"Comment", "Image", "Difficulty", "Flag", "Last Answered", "Next Review"}));
        // The flag column's entry has a title of its own and still finds the column.
        QCOMPARE(list->columnWithName("Flag"), list->columnWithIdentifier("Mark"));
        auto *header = qobject_cast<LernixTableHeaderView *>(list->wordTableView()->horizontalHeader());
        QVERIFY(header);
        emit header->menu()->aboutToShow();
        QVERIFY(items.at(3)->isChecked());
        QVERIFY(!items.at(5)->isChecked());
        items.at(3)->trigger();
        QVERIFY(!list->visibleColumnIdentifiers().contains("Mark"));
        emit header->menu()->aboutToShow();
        QVERIFY(!items.at(3)->isChecked());
        QCOMPARE(list->columnWithName("Nothing"), -1);
    }

    void viewOptionsApplyOnlyWhenAccepted_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("fits");
        QTest::newRow("cancelled") << 0 << QStringList{"Source", "Target",     "Number", "Comment",
                                                       "Image",  "Difficulty", "Mark",   "LastAnswered"}
                                   << 0;
        QTest::newRow("applied") << 1
                                 << QStringList{"Source", "Target", "Number", "Image", "Difficulty", "Mark"}
                                 << 1;
    }

    void viewOptionsApplyOnlyWhenAccepted()
    {
        QFETCH(int, tag);
        QFETCH(QStringList, columns);
        QFETCH(int, fits);
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        // The sheet is opened from the column header's menu, after the column entries.
        auto *header = qobject_cast<LernixTableHeaderView *>(list->wordTableView()->horizontalHeader());
        QVERIFY(header);
        const QList<QAction *> entries = header->menu()->actions();
        QAction *options = entries.isEmpty() ? nullptr : entries.last();
        QVERIFY(options);
        QCOMPARE(options->text(), QStringLiteral("View Options…"));
        emit header->menu()->aboutToShow();
        QVERIFY(options->isEnabled());
        options->trigger();
        LernixViewOptions *sheet = list->viewOptionsSheet();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->checkBoxForIdentifier("Comment")->isChecked());
        QVERIFY(!sheet->checkBoxForIdentifier("NextReview")->isChecked());
        sheet->checkBoxForIdentifier("Comment")->click();
        sheet->checkBoxForIdentifier("LastAnswered")->click();
        QSignalSpy fitted(list, &GMWordsController::tableSizedToFit);
        sheet->close(tag);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(list->visibleColumnIdentifiers(), columns);
        QCOMPARE(fitted.count(), fits);
    }

    void columnStatesSurviveACloseAndReopen()
    {
        GMWordsController *list = open();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        list->toggleTableColumn(list->columnWithIdentifier("Comment"), true);
        list->toggleTableColumn(list->columnWithIdentifier("NextReview"), true);
        QHeaderView *header = list->wordTableView()->horizontalHeader();
        header->resizeSection(list->columnWithIdentifier("Source"), 171);
        header->moveSection(header->visualIndex(list->columnWithIdentifier("Target")), 0);
        const QString before = layoutDump(list);
        QVERIFY2(before.startsWith("Target:") && before.contains("Source:171") &&
                     !before.contains("Comment") &&
                     before.endsWith(QStringLiteral(":%1").arg(
                         header->sectionSize(list->columnWithIdentifier("NextReview")))),
                 qPrintable(before));
        // Arranging columns is no edit to undo.
        QVERIFY(!m_document->undoManager()->canUndo());
        close();
        m_library->reopen();
        list = open(false);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        QCOMPARE(layoutDump(list), before);
    }

    void restoresStoredLayouts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("states");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QStringList>("widths");
        const auto entry = [](const char *identifier, int width) {
            return QVariant(QVariantMap{{"Identifier", identifier}, {"Width", width}});
        };
        const QString standard = "Source Target Number Comment Image Difficulty Mark LastAnswered";
        QTest::newRow("newer form") << "WordTableColumnStatesV2"
                                    << QVariant(QVariantMap{
                                           {"Version", 1},
                                           {"States", QVariantList{entry("Target", 120), entry("Source", 90),
                                                                   entry("Mark", 20)}}})
                                    << "Target Source Mark" << QStringList{"Target:120", "Source:90"};
        // The older bare array hides nothing; its columns take their places and widths.
        QTest::newRow("older form")
            << "WordTableColumnStates" << QVariant(QVariantList{entry("Comment", 77), entry("Source", 66)})
            << "Comment Source Target Number Image Difficulty Mark LastAnswered NextReview"
            << QStringList{"Comment:77", "Source:66"};
        // A position past the last column puts the column last.
        QVariantList pastTheEnd = {entry("Comment", 77)};
        for (const char *gone : {"a", "b", "c", "d", "e", "f", "g", "h", "i"})
            pastTheEnd.append(entry(gone, 10));
        pastTheEnd.append(entry("Source", 66));
        QTest::newRow("position past the end")
            << "WordTableColumnStates" << QVariant(pastTheEnd)
            << "Comment Target Number Image Difficulty Mark LastAnswered NextReview Source"
            << QStringList{"Comment:77", "Source:66"};
        QTest::newRow("not a list") << "WordTableColumnStatesV2" << QVariant("Source,Target") << standard
                                    << QStringList{};
        QTest::newRow("entries not dictionaries")
            << "WordTableColumnStatesV2"
            << QVariant(QVariantMap{{"Version", 1}, {"States", QVariantList{1, 2, 3}}}) << standard
            << QStringList{};
        QTest::newRow("empty") << "WordTableColumnStatesV2"
                               << QVariant(QVariantMap{{"Version", 1}, {"States", QVariantList{}}})
                               << standard << QStringList{};
        // A dictionary that leaves out a text column would hide it for good.
        QTest::newRow("short") << "WordTableColumnStatesV2"
                               << QVariant(QVariantMap{{"Version", 1},
                                                       {"States", QVariantList{entry("Comment", 50)}}})
                               << standard << QStringList{};
        QTest::newRow("width not a number")
            << "WordTableColumnStates"
            << QVariant(QVariantList{QVariantMap{{"Identifier", "Source"}, {"Width", "wide"}}}) << standard
            << QStringList{};
    }

    void restoresStoredLayouts()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, states);
        QFETCH(QString, columns);
        QFETCH(QStringList, widths);
        m_library = std::make_unique<Library>();
        m_library->data->settings()->setObjectForKey(states, key);
        GMWordsController *list = open(false);
        QCOMPARE(list->visibleColumnIdentifiers().join(QLatin1Char(' ')), columns);
        const QStringList dump = layoutDump(list).split(QLatin1Char(' '));
        for (const QString &width : widths)
            QVERIFY2(dump.contains(width), qPrintable(dump.join(QLatin1Char(' '))));
        // The next change stores the newer form.
        list->toggleTableColumn(list->columnWithIdentifier("Number"), true);
        const QVariantMap stored =
            m_library->data->settings()->objectForKey("WordTableColumnStatesV2").toMap();
        QCOMPARE(stored.value("Version").toInt(), 1);
        QVERIFY(!stored.value("States").toList().isEmpty());
    }

    void storedVisibilityIsApplied()
    {
        m_library = std::make_unique<Library>();
        m_library->data->settings()->setObjectForKey(
            QVariantMap{{"Comment", false}, {"NextReview", true}, {"Unknown", true}},
            "GMSettingWordTableViewVisibleColumns");
        GMWordsController *list = open(false);
        // Visibility first, then the default layout without stored states hides "NextReview".
        QVERIFY(!list->visibleColumnIdentifiers().contains("Comment"));
        QCOMPARE(list->columnVisibility().value("Comment"), QVariant(false));
    }

    // Not a check: the picture of the filtered list for the documentation, at the scales of
    // common screens, where asked for.
    void screenshot()
    {
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        GMScopedClock clock(kNow);
        m_library = std::make_unique<Library>();
        // Texts styled as users style them, and a picture.
        const QList<GMWord *> words = m_library->pages.first()->orderedWords();
        for (GMWord *word : words) {
            if (word->sourceWord() == QStringLiteral("Éclair")) {
                word->setSourceWord(QStringLiteral("**Éclair**"));
                word->setComment(QStringLiteral("a flash of _lightning_ in a {#c00000 summer storm}"));
            } else if (word->sourceWord() == QStringLiteral("zèbre")) {
                word->setTargetWord(QStringLiteral("{#0060c0 zebra}, _striped_"));
                setPicture(word, QColor(60, 140, 90), QSize(120, 80));
            } else if (word->sourceWord() == QStringLiteral("arbre")) {
                word->setTargetWord(QStringLiteral("**tree**"));
            }
        }
        // Opened at the picture's size: the columns share the width the window first shows
        // (a frame an earlier run left behind is not used).
        GMUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("NSWindow frame Animals"));
        GMWordsController *list = open(false, QSize(1240, 420));
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        selectPages({m_library->pages.first()});
        QTest::mouseClick(list->scopeBar()->buttonForItem("kGMWordsControllerScopeItemLearned", 0),
                          Qt::LeftButton);
        typeInto(list->searchField(), QStringLiteral("e"));
        list->wordTableView()->selectRow(1);
        QTest::qWait(100);
        QVERIFY(m_window->window()->grab().save(folder + QStringLiteral("/word-list.png")));
        QVERIFY(renderedAt(m_window->window(), 2).save(folder + QStringLiteral("/word-list@2x.png")));
    }
};

GM_TEST_MAIN(TestWordList)
#include "TestWordList.moc"
