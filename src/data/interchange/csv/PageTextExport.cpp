/*
 * Writes words as lines of text in several layouts and turns tab-separated text back into words.
 * The page exports put source, target, optional page title and optional comment on a line, built
 * either from word objects or, in exportUTF8FromStoredPages, straight from fetched rows as UTF-8;
 * both must agree on column order, escaping and word order. A second family of append functions
 * adds to a string the caller owns, nested from document to page to word, and skips null pages and
 * words. Quoted fields get their escapes from GMEscapeQuote or its byte-wise twin
 * appendExportField, in the form CSVParser undoes for double-quoted fields.
 */
#include "interchange/csv/PageTextExport.h"

#include "foundation/text/ByteArrayAppending.h"
#include "foundation/text/GMScanner.h"
#include "interchange/csv/StringEncodings.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "store/GMFetchRequest.h"
#include "store/GMFetchedRow.h"
#include "store/GMManagedObjectContext.h"

#include <QHash>
#include <algorithm>

// Puts a backslash before each backslash and double quote, and encloses the result in double
// quotes when quote is true. For example, a"b becomes "a\"b". A null value counts as empty, so
// with quote it still yields a pair of quotes and the column is kept.
QString GMEscapeQuote(const QString &value, bool quote)
{
    static const QString backslash = QStringLiteral("\\");
    static const QString twoBackslashes = QStringLiteral("\\\\");
    static const QString escapedQuote = QStringLiteral("\\\"");
    if (value.isNull())
        return quote ? QStringLiteral("\"\"") : QStringLiteral("");
    QString text = value;
    // Backslashes must be doubled before quotes are escaped; the other way round, the backslash
    // added for a quote would be doubled too. A field ending in one backslash then ends in two
    // before the closing quote, an even run, which CSVParser does not take for an escaped quote.
    text.replace(backslash, twoBackslashes);
    text.replace(u'"', escapedQuote);
    if (quote)
        return u'"' + text + u'"';
    return text;
}

// Format 0 writes tabs between bare fields, any other value commas between quoted ones. Words come
// in the order of orderedWords, which the sort in exportUTF8FromStoredPages has to reproduce.
QString exportStringfromPages(const QList<GMPage *> &pages, int format, bool comments, bool pageNames)
{
    const bool csv = format != 0;
    const QChar separator = csv ? u',' : u'\t';
    QString text;
    for (const GMPage *page : pages) {
        if (!page)
            continue;
        const QString title = page->title();
        for (const GMWord *word : page->orderedWords()) {
            QStringList fields{word->sourceWord(), word->targetWord()};
            if (pageNames)
                fields << title;
            if (comments)
                fields << word->comment();
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (i > 0)
                    text += separator;
                text += csv ? GMEscapeQuote(fields[i], true) : fields[i];
            }
            text += u'\n';
        }
    }
    return text;
}

namespace {

// A field of the export in UTF-8, as GMEscapeQuote writes its text and toUtf8 makes it bytes.
void appendExportField(QByteArray &out, QUtf8StringView value, bool csv)
{
    // Tab-separated fields go out unquoted and unescaped, as in exportStringfromPages.
    if (!csv) {
        GMAppendInPlace(out, QByteArrayView(value.data(), value.size()));
        return;
    }
    GMAppendInPlace(out, '"');
    const char *bytes = value.data();
    qsizetype start = 0;
    // Copies the stretches between escaped characters whole; start marks the first byte not yet
    // written. For a"b the loop writes a and the escaped quote at i = 1, sets start to 2, and the
    // append after the loop writes b. Comparing single bytes is enough, because every byte of a
    // multi-byte UTF-8 character is 0x80 or above and cannot equal a backslash or a quote.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = bytes[i];
        if (c != '\\' && c != '"')
            continue;
        GMAppendInPlace(out, QByteArrayView(bytes + start, i - start));
        GMAppendInPlace(out, c == '\\' ? QByteArrayView("\\\\") : QByteArrayView("\\\""));
        start = i + 1;
    }
    GMAppendInPlace(out, QByteArrayView(bytes + start, value.size() - start));
    GMAppendInPlace(out, '"');
}

} // namespace

// Builds the lines from fetched rows without touching a GMWord. An empty optional means that the
// pages do not meet the conditions below or that the fetch failed, which callers must tell apart
// from empty bytes, a finished export with no lines.
std::optional<QByteArray> exportUTF8FromStoredPages(const QList<GMPage *> &pages, int format, bool comments,
                                                    bool pageNames)
{
    GMManagedObjectContext *context = nullptr;
    QVariantList owners;
    for (GMPage *page : pages)
        if (page) {
            if (!context)
                context = page->managedObjectContext();
            // One fetch in one context serves all pages, so pages of different contexts are turned
            // down.
            if (page->managedObjectContext() != context)
                return std::nullopt;
            owners.append(QVariant::fromValue<KZManagedObject *>(page));
        }
    // An empty list, or one of null pages alone, gives empty bytes and not an empty optional.
    if (!context)
        return QByteArray();
    // The text comes from fetched rows, not from objects in memory, so a context with pending
    // changes or a parent context is turned down.
    if (context->parentContext() || context->hasChanges())
        return std::nullopt;
    // Words are told to their page by its row: every page asked for must have one.
    QHash<qint64, qsizetype> pageIndex;
    for (GMPage *page : pages)
        if (page) {
            if (page->objectID().isTemporaryID())
                return std::nullopt;
            // Indexes run from 0 in order of first appearance, and a page listed twice keeps its
            // first: rows 7, 9, 7 give 7 the index 0 and 9 the index 1.
            if (!pageIndex.contains(page->objectID().row()))
                pageIndex.insert(page->objectID().row(), pageIndex.size());
        }
    static const QString kObjectID = QStringLiteral("objectID");
    static const QString kPage = QStringLiteral("page");
    static const QString kNumber = QStringLiteral("number");
    static const QString kSource = QStringLiteral("sourceWord");
    static const QString kTarget = QStringLiteral("targetWord");
    static const QString kComment = QStringLiteral("comment");
    GMFetchRequest request(GMWord::classEntityName());
    request.setResultType(GMFetchRequestResultType::Dictionary);
    // The order of this list fixes the column numbers the visitor reads below: 0 is the object ID,
    // 1 the page, 2 the number, 3 to 5 the texts. Change both together.
    request.setPropertiesToFetch({kObjectID, kPage, kNumber, kSource, kTarget, kComment});
    request.setPredicate(GMPredicate::comparison(kPage, GMPredicate::Operator::In, owners));

    const bool csv = format != 0;
    // Holds offsets into the shared buffer and not pointers, since the buffer may move as it
    // grows.
    struct Row
    {
        // A word without a number sorts before every numbered one, as the page's order has it.
        bool numbered;
        qint64 number;
        // The page's word set yields its words in the order the store keeps them.
        qint64 storeOrder;
        // Its source and target fields, each ended by its separator, and its comment field.
        qsizetype begin;
        qsizetype commentBegin;
        qsizetype end;
    };
    // Each page's words, their fields written as they arrive into one buffer of them all.
    std::vector<std::vector<Row>> byPage(size_t(pageIndex.size()));
    QByteArray fields;
    fields.reserve(64 * 1024);
    const char separator = csv ? ',' : '\t';
    // The visitor returns nothing, so it clears this flag when a row has no ID or belongs to no
    // page asked for; the whole result is then dropped rather than given with words missing.
    bool known = true;
    GMError error;
    const bool read = context->visitFetchedRows(
        request,
        [&](const GMFetchedRow &row) {
            const std::optional<qint64> page = row.integer(1);
            const std::optional<qint64> storeOrder = row.integer(0);
            const auto found = page ? pageIndex.constFind(*page) : pageIndex.constEnd();
            if (found == pageIndex.constEnd() || !storeOrder) {
                known = false;
                return;
            }
            const std::optional<qint64> number = row.integer(2);
            // The 0 standing in for a missing number is never compared, because the sort looks at
            // numbered first. The two last offsets are filled in once the fields are written.
            Row word{number.has_value(), number.value_or(0), *storeOrder, fields.size(), 0, 0};
            appendExportField(fields, row.text(3), csv);
            GMAppendInPlace(fields, separator);
            appendExportField(fields, row.text(4), csv);
            GMAppendInPlace(fields, separator);
            // Taken after the second separator, so the bytes from begin up to here already end in
            // one and the title or comment can follow directly.
            word.commentBegin = fields.size();
            appendExportField(fields, row.text(5), csv);
            word.end = fields.size();
            byPage[size_t(*found)].push_back(word);
        },
        &error);
    if (!read || error.isValid() || !known)
        return std::nullopt;
    QByteArray text;
    text.reserve(fields.size() + fields.size() / 4 + 1024);
    for (const GMPage *page : pages) {
        if (!page)
            continue;
        std::vector<Row> &words = byPage[size_t(pageIndex.value(page->objectID().row()))];
        // Store order settles equal numbers, which std::sort alone would leave in no fixed order.
        // An unnumbered word stored at 9 and two words numbered 1 stored at 5 and 2 come out as 9,
        // 2, 5. For a page listed twice the sort runs again without changing anything, and its
        // words are written twice.
        std::sort(words.begin(), words.end(), [](const Row &a, const Row &b) {
            if (a.numbered != b.numbered)
                return !a.numbered;
            if (a.numbered && a.number != b.number)
                return a.number < b.number;
            return a.storeOrder < b.storeOrder;
        });
        QByteArray title;
        // The title is escaped once per page and carries its own separator, ready to be put
        // between target and comment on each line.
        if (pageNames) {
            const QString pageTitle = page->title();
            const QByteArray bytes = pageTitle.toUtf8();
            appendExportField(title, pageTitle.isNull() ? QUtf8StringView() : QUtf8StringView(bytes), csv);
            title += separator;
        }
        for (const Row &word : words) {
            // Source and target with their separators, then the page's title and the comment.
            GMAppendInPlace(text,
                            QByteArrayView(fields.constData() + word.begin, word.commentBegin - word.begin));
            if (pageNames)
                GMAppendInPlace(text, title);
            if (comments)
                GMAppendInPlace(text, QByteArrayView(fields.constData() + word.commentBegin,
                                                     word.end - word.commentBegin));
            else
                text.chop(1);
            GMAppendInPlace(text, '\n');
        }
    }
    return text;
}

// Here both formats quote their fields: 1 separates them with commas, any other value with tabs. A
// word without a page gets an empty title, so that the number of columns stays the same.
void appendExportString(const GMWord *word, const GMExportStringOptions &options, QString &text)
{
    if (!word)
        return;
    const QChar separator = options.format == 1 ? u',' : u'\t';
    const auto quoted = [](const QString &value) {
        return u'"' + GMEscapeQuote(value.isNull() ? QStringLiteral("") : value, false) + u'"';
    };
    text += quoted(word->sourceWord()) + separator + quoted(word->targetWord());
    if (options.pageNames)
        text += separator + quoted(word->page() ? word->page()->title() : QString());
    if (options.comments)
        text += separator + quoted(word->comment());
    text += u'\n';
}

void appendExportString(const GMPage *page, const GMExportStringOptions &options, QString &text)
{
    if (!page)
        return;
    // With page names in format 0, a page is framed by a title line starting with # and a blank
    // line after its words; the title column is still written on each word's line.
    const bool header = options.pageNames && options.format == 0;
    if (header)
        text += QStringLiteral("# ") + page->title() + u'\n';
    for (const GMWord *word : page->words())
        appendExportString(word, options, text);
    if (header)
        text += u'\n';
}

QString exportString(const GMData *data, const GMExportStringOptions &options)
{
    QString text;
    if (!data)
        return text;
    for (const GMPage *page : data->selectedPages())
        appendExportString(page, options, text);
    return text;
}

// Fields are written as they are, without quotes. The comment column is left out when empty, so a
// line has two or three fields, both of which temporaryWordsFromString accepts.
void appendTabSeparatedString(const GMWord *word, QString &text)
{
    if (!word)
        return;
    text += word->sourceWord();
    text += u'\t';
    text += word->targetWord();
    const QString comment = word->comment();
    if (!comment.isEmpty()) {
        text += u'\t';
        text += comment;
    }
    text += u'\n';
}

void appendTabSeparatedString(const GMPage *page, QString &text)
{
    if (!page)
        return;
    for (const GMWord *word : page->words())
        appendTabSeparatedString(word, text);
}

QString tabSeparatedString(const GMWord *word)
{
    QString text;
    appendTabSeparatedString(word, text);
    return text;
}

QString tabSeparatedString(const GMPage *page)
{
    QString text;
    appendTabSeparatedString(page, text);
    return text;
}

// Pages follow one another with no title or blank line between them.
QString stringFromPages(const QList<GMPage *> &pages)
{
    QString text;
    for (const GMPage *page : pages)
        appendTabSeparatedString(page, text);
    return text;
}

QString stringFromWords(const QList<GMWord *> &words)
{
    QString text;
    for (const GMWord *word : words)
        appendTabSeparatedString(word, text);
    return text;
}

// Makes one new word in the given context for each usable line and returns them in line order; the
// words are given no page and nothing is saved here. Without a context the list is empty.
QList<GMWord *> temporaryWordsFromString(const QString &text, GMManagedObjectContext *context)
{
    QList<GMWord *> words;
    if (!context)
        return words;
    // The same lines as a tab-separated word file: any line end, blanks before a field skipped.
    GMScanner scanner(text);
    QStringList fields;
    while (!scanner.isAtEnd() && scanner.scanLineOfTabSeparatedWords(&fields)) {
        // A word needs both a source and a target field. A third field becomes the comment, and
        // fields after it are ignored.
        if (fields.size() < 2)
            continue;
        // A line of tabs and blanks alone (a table's empty row) is no word.
        if (std::all_of(fields.cbegin(), fields.cend(),
                        [](const QString &field) { return field.trimmed().isEmpty(); }))
            continue;
        GMWord *word = GMWord::insertNewObjectInContext(context);
        word->setSourceWord(fields[0]);
        word->setTargetWord(fields[1]);
        if (fields.size() > 2)
            word->setComment(fields[2]);
        words.append(word);
    }
    return words;
}

// Hands on what GMEncodeString returns, so the caller has to check for a missing value before
// using the bytes.
std::optional<QByteArray> exportDataFromPages(const QList<GMPage *> &pages, int format, bool comments,
                                              bool pageNames, quint64 encoding)
{
    return GMEncodeString(exportStringfromPages(pages, format, comments, pageNames), encoding);
}
