/*
 * Checks the text that pages and words are exported as, and the pages and words that CSV rows or
 * pasted text become. Most tests build a small Library, call one export or import function on it,
 * and compare the result as plain text, using dump() where the content of pages matters. Tests
 * about saved data work in a temporary directory, where one stack writes an SQLite file and is
 * destroyed before another opens it, so the second stack can get its objects from the file alone.
 * The round trip joins all stages: export, file, parser, import, save, reopen and a second export
 * that must equal the first. A slot ending in _data fills the table whose rows Qt Test feeds one
 * by one to the slot of the same name.
 */
#include "GMLogCapture.h"
#include "GMTestMain.h"
#include "data/model/ModelTestSupport.h"
#include "interchange/csv/CSVImport.h"
#include "interchange/csv/CSVParser.h"
#include "interchange/csv/PageTextExport.h"
#include "store/GMUndoManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// Fixture with one document and its root chapter in a fresh context. The raw pointers, like those
// the helpers return, refer to objects inserted into the stack's context and nothing here deletes
// them, so use them no longer than the Library lives.
struct Library
{
    std::unique_ptr<ModelStack> stack;
    GMData *document = nullptr;
    GMChapter *root = nullptr;

    // A new document and root are inserted even when the path names a file that already holds a
    // library. A test that reopens a file through Library therefore finds its saved document
    // beside this empty one, while a test that expects exactly one document has to open a bare
    // ModelStack.
    explicit Library(const QString &path = {}) : stack(std::make_unique<ModelStack>(path))
    {
        document = GMData::insertNewObjectInContext(stack->ctx());
        document->setTitle(QStringLiteral("Doc"));
        root = GMChapter::insertNewObjectInContext(stack->ctx());
        root->setTitle(QStringLiteral("root"));
        root->setHierarchyPath(QStringLiteral("0"));
        root->setDocument(document);
        document->setRootChapter(root);
    }
    // Without a parent the page goes under the root chapter. Title and parent are all that is set
    // here, so a test that depends on a page's document, number, hierarchy path or selection sets
    // that itself.
    GMPage *page(const QString &title, GMChapter *parent = nullptr)
    {
        GMPage *node = GMPage::insertNewObjectInContext(stack->ctx());
        node->setTitle(title);
        (parent ? parent : root)->addChild(node);
        return node;
    }
    GMWord *word(GMPage *page, const QString &source, const QString &target, const QString &comment = {})
    {
        GMWord *node = GMWord::insertNewObjectInContext(stack->ctx());
        node->setSourceWord(source);
        node->setTargetWord(target);
        // The test is for null, not for empty: leaving the argument out keeps the comment unset,
        // while QString("") stores an empty one. The single-fetch export test uses both kinds on
        // one page.
        if (!comment.isNull())
            node->setComment(comment);
        page->addWord(node);
        return node;
    }
    // Looks at direct children of the root and passes over chapters without descending into them.
    // A page inside a chapter has to be dumped separately, as importsRowsIntoPages does with its
    // "Elsewhere" page.
    QList<GMPage *> pages() const
    {
        QList<GMPage *> result;
        for (GMSource *child : root->orderedChildren())
            if (auto *page = dynamic_cast<GMPage *>(child))
                result << page;
        return result;
    }
};

// The document as text: one line per page, its words as source=target/comment in order.
QString dump(const QList<GMPage *> &pages)
{
    QStringList lines;
    for (const GMPage *page : pages) {
        QStringList words;
        for (const GMWord *word : page->orderedWords()) {
            QString text = word->sourceWord() + u'=' + word->targetWord();
            if (!word->comment().isEmpty())
                text += u'/' + word->comment();
            // The size tells three cases apart: no image file adds nothing, a picture that was
            // read gives its size such as [3x2], and an image file whose data is not a picture
            // gives [0x0].
            if (word->imageFile())
                text += QStringLiteral(" [%1x%2]")
                            .arg(word->imageFile()->width())
                            .arg(word->imageFile()->height());
            words << text;
        }
        lines << page->title() + QStringLiteral(": ") + words.join(QStringLiteral(", "));
    }
    return lines.join(u'\n');
}

// Encodes a plain picture in memory. Callers choose different sizes for different files, so the
// size in a dump shows which file was read.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Pages as text and CSV, rows of CSV into pages, and the way back: what a reader of the exported
// file sees and what the reopened library holds.
class TestCSVPages : public QObject
{
    Q_OBJECT

private slots:
    // Backslashes and quotes are escaped whether or not the field is wrapped in quotes, and
    // quoting only adds the outer pair: the three characters a"b become the six characters "a\"b".
    // The backslash has to be escaped along with the quote, so \" turns into \\\" and can be told
    // from an escaped quote alone. A null value still gives an empty pair of quotes when quoting
    // is on.
    void escapesFields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("quote");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("none quoted") << QString() << true << "\"\"";
        QTest::newRow("none") << QString() << false << "";
        QTest::newRow("quote") << "a\"b" << true << "\"a\\\"b\"";
        QTest::newRow("backslash") << "a\\b" << false << "a\\\\b";
        QTest::newRow("backslash before quote") << "\\\"" << false << "\\\\\\\"";
        QTest::newRow("comma") << "a,b" << true << "\"a,b\"";
        QTest::newRow("formula stays") << "=1+1" << true << "\"=1+1\"";
    }
    void escapesFields()
    {
        QFETCH(QString, value);
        QFETCH(bool, quote);
        QFETCH(QString, escaped);
        QCOMPARE(GMEscapeQuote(value, quote), escaped);
    }

    // Format 1 writes quoted fields between commas, format 0 writes bare fields between tabs with
    // quotes left as they are. The page title stands before the comment, an order the import
    // mapping in the round trip depends on. A column that is switched on appears in each row even
    // when its value is empty, so the number of fields stays the same, as in x, empty target, P2,
    // empty comment.
    void exportsPages_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("comments");
        QTest::addColumn<bool>("pageNames");
        QTest::addColumn<QString>("text");
        QTest::newRow("csv plain") << 1 << false << false
                                   << "\"Haus\",\"house\"\n\"say \\\"hi\\\"\",\"a,b\"\n\"x\",\"\"\n";
        QTest::newRow("csv comments")
            << 1 << true << false
            << "\"Haus\",\"house\",\"n.\"\n\"say \\\"hi\\\"\",\"a,b\",\"\"\n\"x\",\"\",\"\"\n";
        QTest::newRow("csv both")
            << 1 << true << true
            << "\"Haus\",\"house\",\"P1\",\"n.\"\n\"say \\\"hi\\\"\",\"a,b\",\"P1\",\"\"\n"
               "\"x\",\"\",\"P2\",\"\"\n";
        QTest::newRow("tab both") << 0 << true << true
                                  << "Haus\thouse\tP1\tn.\nsay \"hi\"\ta,b\tP1\t\nx\t\tP2\t\n";
    }
    void exportsPages()
    {
        QFETCH(int, format);
        QFETCH(bool, comments);
        QFETCH(bool, pageNames);
        QFETCH(QString, text);
        Library library;
        GMPage *p1 = library.page(QStringLiteral("P1"));
        GMPage *p2 = library.page(QStringLiteral("P2"));
        // A page without words adds no line, not even a blank one: the expected texts hold three
        // rows, two from P1 and one from P2.
        library.page(QStringLiteral("empty"));
        library.word(p1, QStringLiteral("Haus"), QStringLiteral("house"), QStringLiteral("n."));
        library.word(p1, QStringLiteral("say \"hi\""), QStringLiteral("a,b"));
        // Made by hand because the word() helper would set a target. Here the target stays unset,
        // and the export must still write an empty field for it.
        GMWord *noTarget = GMWord::insertNewObjectInContext(library.stack->ctx());
        noTarget->setSourceWord(QStringLiteral("x"));
        p2->addWord(noTarget);
        QCOMPARE(exportStringfromPages(library.pages(), format, comments, pageNames), text);
        QCOMPARE(exportStringfromPages({}, format, comments, pageNames), QString());
    }

    // A document's saved pages read in one fetch give the very text their words give, in the
    // same order: words without a number first, equal numbers as the page holds them.
    void readsSavedPagesInOneFetch_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("comments");
        QTest::addColumn<bool>("pageNames");
        QTest::newRow("csv plain") << 1 << false << false;
        QTest::newRow("csv both") << 1 << true << true;
        QTest::newRow("tab comments") << 0 << true << false;
        QTest::newRow("tab both") << 0 << true << true;
    }
    void readsSavedPagesInOneFetch()
    {
        QFETCH(int, format);
        QFETCH(bool, comments);
        QFETCH(bool, pageNames);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.sqlite"));
        {
            // This inner scope ends after the save, so the writing stack is gone before the reader
            // opens the same path.
            Library source(path);
            GMChapter *chapter = GMChapter::insertNewObjectInContext(source.stack->ctx());
            chapter->setTitle(QStringLiteral("Part"));
            // The chapter is attached to the root before any page is, which is why its page leads
            // the reading order although p1 is created earlier.
            source.root->addChild(chapter);
            GMPage *p1 = source.page(QStringLiteral("Häuser, \"Straßen\""));
            GMPage *p2 = source.page(QStringLiteral("Ελληνικά"), chapter);
            source.page(QStringLiteral("empty"));
            GMPage *p3 = source.page(QStringLiteral("last"));
            source.word(p1, QStringLiteral("das Haus"), QStringLiteral("the house"), QStringLiteral("n."));
            GMWord *tied = source.word(p1, QStringLiteral("a \\ \"b\""), QStringLiteral("c,d"));
            GMWord *tiedToo = source.word(p1, QStringLiteral("tied"), QStringLiteral("too"), QString(""));
            GMWord *first = source.word(p1, QStringLiteral("first"), QStringLiteral("one"));
            // The two words share number 7 to test how ties are ordered, and -3 moves the word
            // added last on this page ahead of them. On p2 a null QVariant clears the number, so
            // that word sorts before its numbered neighbour.
            tied->setValue(qlonglong(7), QStringLiteral("number"));
            tiedToo->setValue(qlonglong(7), QStringLiteral("number"));
            first->setValue(qlonglong(-3), QStringLiteral("number"));
            GMWord *unnumbered = source.word(p2, QStringLiteral("σπίτι"), QStringLiteral("дом"));
            unnumbered->setValue(QVariant(), QStringLiteral("number"));
            source.word(p2, QStringLiteral("家"), QString(), QStringLiteral("=SUM(A1)"));
            // No field of this word is set, so the fetch meets missing values in source, target
            // and comment together.
            GMWord *bare = GMWord::insertNewObjectInContext(source.stack->ctx());
            p3->addWord(bare);
            GMError error;
            QVERIFY2(source.stack->ctx()->save(&error), qPrintable(error.description()));
        }
        // A bare ModelStack is used because Library would insert a second document and break the
        // count below.
        ModelStack reader(path);
        const auto documents = GMData::allObjectsInContext(reader.ctx());
        QVERIFY(documents && documents->size() == 1);
        const QList<GMPage *> pages = documents->first()->allPages();
        // Three pages lie under the root and one inside the chapter. Unlike Library::pages(),
        // allPages() also reaches the nested one, and the page without words counts too.
        QCOMPARE(pages.size(), 4);
        // No value means that the store cannot answer for these pages, which the end of this test
        // provokes by editing one word. An empty page list is a valid request and gives a value
        // holding an empty byte array, so callers must not treat empty output as a refusal.
        const std::optional<QByteArray> fetched =
            exportUTF8FromStoredPages(pages, format, comments, pageNames);
        QVERIFY(fetched);
        // The export through the word objects serves as the reference, so both paths have to agree
        // on escaping, order and encoding for each combination of options.
        QCOMPARE(*fetched, exportStringfromPages(pages, format, comments, pageNames).toUtf8());
        // The chapter's page comes first in reading order, its word without a number first of all.
        QVERIFY(fetched->startsWith(format == 1 ? QStringLiteral("\"σπίτι\"").toUtf8()
                                                : QStringLiteral("σπίτι\t").toUtf8()));
        QCOMPARE(exportUTF8FromStoredPages({}, format, comments, pageNames), QByteArray());

        // Unsaved changes are not in the store: the caller makes the words objects instead.
        pages.first()->orderedWords().first()->setSourceWord(QStringLiteral("changed"));
        QVERIFY(!exportUTF8FromStoredPages(pages, format, comments, pageNames));
    }

    void exportsForScripting()
    {
        Library library;
        GMPage *page = library.page(QStringLiteral("P"));
        library.word(page, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
        QString text;
        // The braces hold format, comments and page names, in that order. In this function format
        // 0 puts a "# P" heading before the rows and a blank line after them and quotes its
        // tab-separated fields, which exportStringfromPages does not do for its format 0. Format 1
        // uses commas and format 2 tabs, both without heading or blank line. The text is appended
        // to the string, hence the clear() between calls.
        appendExportString(page, {0, true, true}, text);
        QCOMPARE(text, QStringLiteral("# P\n\"a\"\t\"b\"\t\"P\"\t\"c\"\n\n"));
        text.clear();
        appendExportString(page, {1, false, true}, text);
        QCOMPARE(text, QStringLiteral("\"a\",\"b\",\"P\"\n"));
        text.clear();
        appendExportString(page, {2, true, false}, text);
        QCOMPARE(text, QStringLiteral("\"a\"\t\"b\"\t\"c\"\n"));
    }

    // What the word list and the sidebar put on the pasteboard, and what a paste makes of it.
    void givesPasteboardTextAndReadsItBack()
    {
        Library library;
        GMPage *page = library.page(QStringLiteral("P"));
        GMWord *plain = library.word(page, QStringLiteral("dom"), QStringLiteral("\u0434\u043e\u043c"));
        GMWord *commented =
            library.word(page, QStringLiteral("\u6c34"), QStringLiteral("water"), QStringLiteral("n."));
        GMWord *bare = library.word(page, QStringLiteral("only"), QString());

        QCOMPARE(tabSeparatedString(plain), QStringLiteral("dom\t\u0434\u043e\u043c\n"));
        QCOMPARE(tabSeparatedString(commented), QStringLiteral("\u6c34\twater\tn.\n"));
        QCOMPARE(tabSeparatedString(bare), QStringLiteral("only\t\n"));
        // The words come out in the order of the list passed in, here the reverse of the order in
        // which they were added to the page.
        const QString words = stringFromWords({commented, plain});
        QCOMPARE(words, QStringLiteral("\u6c34\twater\tn.\ndom\t\u0434\u043e\u043c\n"));
        QCOMPARE(stringFromWords({}), QString());
        // A page's words come in its set's order: compare as a set of lines.
        QStringList lines = stringFromPages({page, nullptr}).split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        // Three lines are expected although the list also held a null page, which adds nothing.
        // The tab after "only" remains because a word without a comment is still written as two
        // fields.
        QStringList expected{QStringLiteral("dom\t\u0434\u043e\u043c"), QStringLiteral("only\t"),
                             QStringLiteral("\u6c34\twater\tn.")};
        expected.sort();
        QCOMPARE(lines, expected);
        // Only the sizes are compared, since the order of the words within a page is not fixed but
        // the total length does not depend on it.
        QCOMPARE(tabSeparatedString(page).size(), stringFromPages({page}).size());

        // Five lines go in and three words come out: the line without a tab and the blank line are
        // dropped. The carriage return before a line feed must not end up in the target, so the
        // last line gives exactly "b".
        const QList<GMWord *> pasted = temporaryWordsFromString(
            words + QStringLiteral("no tab here\r\n\na\tb\r\n"), library.stack->ctx());
        QCOMPARE(pasted.size(), 3);
        QCOMPARE(pasted[0]->sourceWord(), QStringLiteral("\u6c34"));
        QCOMPARE(pasted[0]->comment(), QStringLiteral("n."));
        QCOMPARE(pasted[1]->targetWord(), QStringLiteral("\u0434\u043e\u043c"));
        QCOMPARE(pasted[2]->targetWord(), QStringLiteral("b"));
        QVERIFY(pasted[2]->comment().isEmpty());
        // Pasted words are in the context but on no page; the code that pastes them has to attach
        // them.
        for (GMWord *word : pasted)
            QVERIFY(!word->page());
        QVERIFY(temporaryWordsFromString(QStringLiteral("one field\n\n"), library.stack->ctx()).isEmpty());
        // Text from other programs: lines ended by CR alone or a line separator, blanks before fields.
        const QList<GMWord *> foreign = temporaryWordsFromString(
            QStringLiteral("  Haus\t house\rAuto\tcar\u2028Baum\tTree\tn."), library.stack->ctx());
        QCOMPARE(foreign.size(), 3);
        QCOMPARE(foreign[0]->sourceWord(), QStringLiteral("Haus"));
        QCOMPARE(foreign[0]->targetWord(), QStringLiteral("house"));
        QCOMPARE(foreign[1]->targetWord(), QStringLiteral("car"));
        QCOMPARE(foreign[2]->comment(), QStringLiteral("n."));
    }

    void exportsTheSelectedPagesForScripting()
    {
        Library library;
        GMPage *first = library.page(QStringLiteral("First"));
        GMPage *skipped = library.page(QStringLiteral("Skipped"));
        GMPage *second = library.page(QStringLiteral("Second"));
        library.word(first, QStringLiteral("a"), QStringLiteral("b"));
        library.word(skipped, QStringLiteral("x"), QStringLiteral("y"));
        library.word(second, QStringLiteral("c"), QStringLiteral("d"));
        // The document and the hierarchy paths are set by hand for this export, which starts from
        // the document and not from a list of pages. All three pages get them, so the missing
        // selection is what keeps "Skipped" out of the text.
        for (GMPage *page : {first, skipped, second})
            page->setDocument(library.document);
        first->setHierarchyPath(QStringLiteral("0.0"));
        second->setHierarchyPath(QStringLiteral("0.1"));
        skipped->setHierarchyPath(QStringLiteral("0.2"));
        first->setSelected(true);
        second->setSelected(true);
        QCOMPARE(exportString(library.document, {1, false, false}),
                 QStringLiteral("\"a\",\"b\"\n\"c\",\"d\"\n"));
        QCOMPARE(exportString(nullptr, {}), QString());
    }

    void importsRowsIntoPages()
    {
        Library library;
        GMChapter *other = GMChapter::insertNewObjectInContext(library.stack->ctx());
        other->setTitle(QStringLiteral("other"));
        library.root->addChild(other);
        GMPage *current = library.page(QStringLiteral("current"));
        GMPage *elsewhere = library.page(QStringLiteral("Elsewhere"), other);
        library.word(current, QStringLiteral("old"), QStringLiteral("alt"));
        // Seven rows give six words, as the empty row is passed over without a problem report. The
        // third field names the page: "New" and "new" differ in case and become two pages, and
        // "Elsewhere" is found inside the other chapter instead of being created again. The last
        // two rows have no third field and go to the current page.
        const QList<QStringList> rows = {
            {QStringLiteral("1"), QStringLiteral("eins"), QStringLiteral("New")},
            {},
            {QStringLiteral("2"), QStringLiteral("zwei"), QStringLiteral("Elsewhere")},
            {QStringLiteral("3"), QStringLiteral("drei"), QStringLiteral("new")},
            {QStringLiteral("4"), QStringLiteral("vier"), QStringLiteral("New"), QStringLiteral("c")},
            {QStringLiteral("5"), QStringLiteral("fünf")},
            {QStringLiteral("=1+1"), QStringLiteral("@x")},
        };
        // Target and source are swapped against their usual order to show that the mapping
        // decides: the row 1, eins, New becomes the word eins=1. Columns count from zero.
        GMCSVColumnMapping mapping;
        mapping.targetWord = 0;
        mapping.sourceWord = 1;
        mapping.lesson = 2;
        mapping.comment = 3;
        const GMCSVImportReport report =
            importCSV(library.document, rows, QString(), mapping, current, nullptr, {}, {});
        QCOMPARE(report.wordCount, 6);
        QVERIFY(report.problems.isEmpty());
        // In "@x==1+1" the first equals sign is the separator written by dump() and the second
        // belongs to the target, which is stored as text exactly as it stood in the row.
        QCOMPARE(dump(library.pages()), QStringLiteral("current: old=alt, fünf=5, @x==1+1\n"
                                                       "New: eins=1, vier=4/c\n"
                                                       "new: drei=3"));
        QCOMPARE(dump({elsewhere}), QStringLiteral("Elsewhere: zwei=2"));
    }

    // Saved pages and pages of the import alike: a title names the document's page of that
    // title with the lowest number, never one of another document; an empty title is a title.
    void findsTheFirstPageOfEachTitle()
    {
        Library library;
        GMPage *second = library.page(QStringLiteral("Same"));
        GMPage *first = library.page(QStringLiteral("Same"));
        // Number 0 places the page created later ahead of the earlier one. The rows titled "Same"
        // must land on it, and the page that already holds old=alt must stay as it is.
        first->setNumber(0);
        library.word(second, QStringLiteral("old"), QStringLiteral("alt"));
        GMData *foreign = GMData::insertNewObjectInContext(library.stack->ctx());
        GMPage *foreignPage = GMPage::insertNewObjectInContext(library.stack->ctx());
        foreignPage->setTitle(QStringLiteral("Foreign"));
        foreignPage->setDocument(foreign);
        QVERIFY(library.stack->ctx()->save());
        // Each title occurs twice. "Foreign" and the empty title have no page in this document at
        // first, so rows 2 and 3 create one each, and rows 5 and 6 must find those unsaved pages
        // instead of making more.
        const QList<QStringList> rows = {
            {QStringLiteral("1"), QStringLiteral("Same")},
            {QStringLiteral("2"), QStringLiteral("Foreign")},
            {QStringLiteral("3"), QString()},
            {QStringLiteral("4"), QStringLiteral("Same")},
            {QStringLiteral("5"), QStringLiteral("Foreign")},
            {QStringLiteral("6"), QString()},
        };
        GMCSVColumnMapping mapping;
        mapping.sourceWord = 0;
        mapping.lesson = 1;
        importCSV(library.document, rows, QString(), mapping, nullptr, nullptr, {}, {});
        QCOMPARE(dump(library.pages()), QStringLiteral("Same: 1=, 4=\n"
                                                       "Same: old=alt\n"
                                                       "Foreign: 2=, 5=\n"
                                                       ": 3=, 6="));
        QVERIFY(foreignPage->words().isEmpty());
    }

    void givesRowsWithoutPageAPageOfTheirOwn()
    {
        Library library;
        GMCSVColumnMapping mapping;
        mapping.sourceWord = 0;
        mapping.targetWord = 1;
        GMCSVImportOptions options;
        // With neither a page column nor a current page, the rows need a page of their own, and
        // this is its title.
        options.defaultPageTitle = QStringLiteral("words");
        options.rowLines = {3, 4};
        const auto report =
            importCSV(library.document, {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}},
                      QString(), mapping, nullptr, nullptr, {}, options);
        QCOMPARE(dump(library.pages()), QStringLiteral("words: a=b, c="));
        // The short row is imported and reported with its line in the file.
        QCOMPARE(report.problems.size(), 1);
        QCOMPARE(report.problems.first().line, 4);
    }

    void reportsProgressAndStopsWhenAsked()
    {
        Library library;
        GMPage *page = library.page(QStringLiteral("P"));
        QList<QStringList> rows;
        for (int i = 0; i < 5000; ++i)
            rows << QStringList{QString::number(i)};
        GMCSVColumnMapping mapping;
        mapping.sourceWord = 0;
        QList<qint64> reported;
        GMCSVImportOptions options;
        // Progress is reported after every 2000 rows, and returning false stops the import there.
        // The call at 2000 returns true and the one at 4000 returns false, so rows 0 to 3999 are
        // kept as words, the last 1000 rows are left out, and no third call follows.
        options.progress = [&](qint64 done, qint64 total) {
            reported << done;
            return total == 5000 && done < 4000;
        };
        const auto report = importCSV(library.document, rows, QString(), mapping, page, nullptr, {}, options);
        QCOMPARE(reported, (QList<qint64>{2000, 4000}));
        QCOMPARE(report.wordCount, 4000);
        const QList<GMWord *> words = page->orderedWords();
        QCOMPARE(words.size(), 4000);
        QCOMPARE(words.first()->sourceWord(), QStringLiteral("0"));
        QCOMPARE(words.last()->sourceWord(), QStringLiteral("3999"));
        QCOMPARE(words.last()->number(), 4000);
    }

    void undoesTheImportInOneStep()
    {
        Library library;
        GMPage *page = library.page(QStringLiteral("P"));
        library.word(page, QStringLiteral("old"), QStringLiteral("alt"));
        // The setup is processed before the undo manager is attached, so that it does not become
        // part of what can be undone. The final dump relies on this: old=alt has to survive the
        // undo.
        library.stack->ctx()->processPendingChanges();
        GMUndoManager undoManager;
        library.stack->ctx()->setUndoManager(&undoManager);
        GMCSVColumnMapping mapping;
        mapping.sourceWord = 0;
        mapping.lesson = 1;
        importCSV(library.document, {{QStringLiteral("a"), QStringLiteral("New")}, {QStringLiteral("b")}},
                  QString(), mapping, page, nullptr);
        QCOMPARE(dump(library.pages()), QStringLiteral("P: old=alt, b=\nNew: a="));
        QCOMPARE(undoManager.undoActionName(), QStringLiteral("Import CSV File"));
        // One undo must remove both the word added to P and the new page with its word. That
        // nothing is left to undo afterwards shows the import was recorded as a single step.
        undoManager.undo();
        QCOMPARE(dump(library.pages()), QStringLiteral("P: old=alt"));
        QVERIFY(!undoManager.canUndo());
        // The undo manager is declared after the library and so is destroyed before it; detaching
        // it keeps the context from holding a pointer to a destroyed object.
        library.stack->ctx()->setUndoManager(nullptr);
    }

    void readsPicturesInsideTheFolderOnly()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("list"));
        QDir().mkpath(folder + QStringLiteral("/pics"));
        QFile picture(folder + QStringLiteral("/pics/a.png"));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(png(3, 2));
        picture.close();
        // Lies beside the folder given to the import, within reach through "..". Its 5x5 size
        // would show up in the dump if it were read.
        QFile secret(dir.filePath(QStringLiteral("secret.png")));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(png(5, 5));
        secret.close();
        QFile notImage(folder + QStringLiteral("/text.png"));
        QVERIFY(notImage.open(QIODevice::WriteOnly));
        notImage.write("no image");
        notImage.close();
        // A named pipe that nothing writes to: opening it to read would wait for good.
        QVERIFY(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.png")).constData(), 0600) == 0);

        Library library;
        GMPage *page = library.page(QStringLiteral("P"));
        GMCSVColumnMapping mapping;
        mapping.sourceWord = 0;
        mapping.imageFile = 1;
        // Has to exist before the import runs, because the log lines are counted at the end.
        LogCapture log;
        int handlerCalls = 0;
        const auto report =
            importCSV(library.document,
                      {{QStringLiteral("a"), QStringLiteral("pics/a.png")},
                       {QStringLiteral("b"), QStringLiteral("../secret.png")},
                       {QStringLiteral("c"), QStringLiteral("")},
                       {QStringLiteral("d"), QStringLiteral("text.png")},
                       {QStringLiteral("e"), QStringLiteral("missing.png")},
                       {QStringLiteral("f"), QStringLiteral("pipe.png")}},
                      folder, mapping, page, nullptr, [&](const QString &) { ++handlerCalls; });
        // Each row keeps its word whatever happens to the picture. The path leading out of the
        // folder, the missing file and the pipe leave no image; the text file leaves one of size
        // 0x0. These four are the reported problems, while the empty name in row c simply means no
        // picture.
        QCOMPARE(dump({page}), QStringLiteral("P: a= [3x2], b=, c=, d= [0x0], e=, f="));
        QCOMPARE(report.problems.size(), 4);
        QCOMPARE(report.problems.last().line, 6);
        QCOMPARE(handlerCalls, 0);
        QVERIFY(log.lines().filter(QStringLiteral("Couldn't read file at URL")).size() == 4);
    }

    void roundTripsThroughAReopenedLibrary_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << 1;
        QTest::newRow("tab") << 0;
    }
    void roundTripsThroughAReopenedLibrary()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.sqlite"));
        QString exported;
        {
            // Built without a path, so its content can reach the target library only by way of the
            // exported file.
            Library source;
            GMPage *p1 = source.page(QStringLiteral("Häuser, Straßen"));
            GMPage *p2 = source.page(QStringLiteral("Ελληνικά; 家"));
            source.word(p1, QStringLiteral("das Haus"), QStringLiteral("the house"),
                        QStringLiteral("n., pl. Häuser"));
            source.word(p1, QStringLiteral("it's"), QStringLiteral("it is; so"));
            source.word(p2, QStringLiteral("σπίτι"), QStringLiteral("дом"), QStringLiteral("=SUM(A1)"));
            source.word(p2, QStringLiteral("+1"), QStringLiteral("-1"), QStringLiteral("@home"));
            // Tab-separated values are written unchanged, so one that starts with a quote
            // cannot come back; in CSV it can.
            source.word(p2,
                        format == 1 ? QStringLiteral("\"hi\", she said") : QStringLiteral("she said \"hi\""),
                        QStringLiteral("C:\\temp\\"), QStringLiteral("a \"quoted, comma\" \\\" mix"));
            exported = exportStringfromPages(source.pages(), format, true, true);
            QFile file(dir.filePath(QStringLiteral("words.csv")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(exported.toUtf8());
        }
        {
            Library target(path);
            CSVParser parser;
            // Must match the separator that the export used for this format, or the columns of the
            // mapping would not line up.
            parser.setDelimiter(format == 0 ? u'\t' : u',');
            GMError error;
            const auto read = parser.readFile(dir.filePath(QStringLiteral("words.csv")), &error);
            QVERIFY2(read, qPrintable(error.description()));
            // The values are positional: source, target, comment, page title, picture. The export
            // writes the page title before the comment, hence 3 before 2, and -1 stands for a
            // column that is not there.
            GMCSVColumnMapping mapping{0, 1, 3, 2, -1};
            GMCSVImportOptions options;
            options.rowLines = read->rows.lines();
            const auto report = importCSV(target.document, read->rows.toList(), dir.path(), mapping, nullptr,
                                          nullptr, {}, options);
            QCOMPARE(report.wordCount, 5);
            QVERIFY(target.stack->ctx()->save(&error));
        }
        Library reopened(path);
        const auto documents = GMData::allObjectsInContext(reopened.stack->ctx());
        QVERIFY(documents && !documents->isEmpty());
        GMData *document = nullptr;
        // Library has just inserted an empty document of its own next to the saved one, so the
        // saved document is recognised by a root chapter that has children.
        for (GMData *candidate : *documents)
            if (candidate->rootChapter() && !candidate->rootChapter()->children().isEmpty())
                document = candidate;
        QVERIFY(document);
        QList<GMPage *> pages;
        for (GMSource *child : document->rootChapter()->orderedChildren())
            pages << dynamic_cast<GMPage *>(child);
        QCOMPARE(exportStringfromPages(pages, format, true, true), exported);
    }

    // More rows than one taking of row numbers covers: the words that took theirs during the
    // import and those that take them at the save all come back from the file, in row order.
    void aLongListMakesANewDocumentThatReopens()
    {
        constexpr int kRows = 60001;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("library.sqlite"));
        QList<QStringList> rows;
        QStringList expectedA, expectedB;
        // Rows alternate between the two pages, even ones to A and odd ones to B, so A gets 30001
        // words and B 30000. Each page's words are thus spread over the whole import, and a mix-up
        // in row order would show in either list.
        for (int i = 0; i < kRows; ++i) {
            const QString source = QStringLiteral("s%1").arg(i);
            rows.append(
                {source, QStringLiteral("t%1").arg(i), i % 2 ? QStringLiteral("B") : QStringLiteral("A")});
            (i % 2 ? expectedB : expectedA) << source;
        }
        {
            ModelStack stack(path);
            GMError error;
            // The rows are moved in and must not be used afterwards, which is why the expected
            // words are collected separately. A null document in the result signals failure, with
            // the reason in error. The test saves the context itself afterwards.
            const GMCSVDocumentImport imported =
                importCSVAsNewDocument(stack.ctx(), QStringLiteral("Long list"), std::move(rows), dir.path(),
                                       {0, 1, -1, 2, -1}, {}, {}, &error);
            QVERIFY2(imported.document, qPrintable(error.description()));
            QCOMPARE(imported.report.wordCount, kRows);
            QVERIFY2(stack.ctx()->save(&error), qPrintable(error.description()));
        }
        ModelStack reopened(path);
        const auto documents = GMData::allObjectsInContext(reopened.ctx());
        QVERIFY(documents && documents->size() == 1);
        GMData *document = documents->first();
        QCOMPARE(document->title(), QStringLiteral("Long list"));
        QStringList titles;
        QList<QStringList> sources;
        for (GMSource *child : document->rootChapter()->orderedChildren()) {
            auto *page = dynamic_cast<GMPage *>(child);
            QVERIFY(page);
            titles << page->title();
            QStringList words;
            for (const GMWord *word : page->orderedWords())
                words << word->sourceWord();
            sources << words;
        }
        QCOMPARE(titles, (QStringList{"A", "B"}));
        QCOMPARE(sources, (QList<QStringList>{expectedA, expectedB}));
    }
};

// Supplies the program's entry point for the test class. The moc output is included after it
// because the Q_OBJECT class is defined in a source file, not in a header.
GM_TEST_MAIN(TestCSVPages)
#include "TestCSVPages.moc"
