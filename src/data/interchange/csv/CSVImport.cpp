/*
 * Turns rows of CSV fields into words, pages and pictures. The public functions lead to
 * importRows, directly for an existing document or through importRowsAsNewDocument, which makes
 * the document first. Each comes in two forms: one leaves the caller's rows alone, the other takes
 * them over and empties each row as it is used. The column mapping tells which field feeds which
 * property, a negative index meaning no such column. Short rows and unreadable pictures are noted
 * in the report and do not stop the import. No code here saves the context.
 */
#include "interchange/csv/CSVImport.h"

#include "foundation/files/GMRegularFile.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "interchange/InterchangePaths.h"
#include "interchange/csv/StringEncodings.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMImageFile.h"
#include "model/media/MediaImageFunctions.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"
#include "store/GMUndoGroup.h"

#include <QHash>
#include <QImage>
#include <optional>
#include <utility>

namespace {

// Rows between two progress calls, and between two checks whether row numbers are due.
constexpr qsizetype BatchSize = 2000;
// Objects of a new document that take their row numbers together: a temporary ID costs a key
// of its own until the save, and each taking of numbers is a write of the store.
constexpr qsizetype PermanentIDBatchSize = 50000;

// Reads a picture whole; the error is the platform's file-read error.
std::optional<QByteArray> readPicture(const QString &path, GMError *error)
{
    // The error is written without a null check, so a caller must pass one; it is left untouched
    // when the read succeeds.
    QByteArray bytes;
    QString reason;
    switch (GMReadRegularFile(path, GMCSVImportMaximumPictureSize, &bytes, &reason)) {
    case GMRegularFileRead::Read:
        return bytes;
    case GMRegularFileRead::Missing:
        *error = GMError(GMCocoaErrorDomain, GMFileReadNoSuchFileError, reason);
        break;
    // This code must stay distinct, because importRows asks the user's side for access only when
    // it sees it.
    case GMRegularFileRead::NoPermission:
        *error = GMError(GMCocoaErrorDomain, GMFileReadNoPermissionError, reason);
        break;
    case GMRegularFileRead::TooLarge:
        *error = GMError(GMCocoaErrorDomain, GMFileReadTooLargeError, reason);
        break;
    case GMRegularFileRead::NotRegular:
    case GMRegularFileRead::Failed:
        *error = GMError(GMCocoaErrorDomain, GMFileReadUnknownError, reason);
        break;
    }
    return std::nullopt;
}

// Page numbers handed out by this import, so that each word costs no scan of its page.
struct PageNumbering
{
    QHash<GMPage *, qint64> next;
    // Asks the page for its first free number once and counts on from there: if the page says 8,
    // the calls give 8, 9, 10. This holds as long as nothing else adds words to the page during
    // the import.
    qint64 take(GMPage *page)
    {
        auto it = next.find(page);
        if (it == next.end())
            it = next.insert(page, page->numberForNewWord());
        return it.value()++;
    }
};

// Rows handed over are let go as they become words: the words share their texts, and the
// rows' own lists would otherwise stay until the words are saved.
const QStringList &rowAt(const QList<QStringList> &rows, qsizetype r)
{
    return rows[r];
}
QStringList rowAt(QList<QStringList> &rows, qsizetype r)
{
    // An empty row stays in the place of the one taken, so the list's size and the other indexes
    // do not change.
    return std::exchange(rows[r], QStringList());
}

// Rows is deduced as a const or a plain list, which picks the rowAt overload and so decides
// whether the rows are used up. Words go to the page named by their row, else to intoPage, else to
// a default page made on demand.
template <typename Rows>
GMCSVImportReport importRows(GMData *document, Rows &rows, const QString &baseFolder,
                             const GMCSVColumnMapping &configuration, GMPage *intoPage,
                             GMChapter *parentChapter, const GMAccessToURLHandler &getAccessToURLHandler,
                             const GMCSVImportOptions &options, bool permanentIDsAsItGoes = false)
{
    GMCSVImportReport report;
    if (!document)
        return report;
    GMManagedObjectContext *context = document->managedObjectContext();
    // One import, one undo step.
    const GMUndoGroup undoGroup(context, GMLocalizedString("Import CSV File"));
    // The chapter for new pages is the one given, else the parent of intoPage, else the root
    // chapter. It can still be null after this, which is why the page makers below test it and
    // then attach the page to the document directly.
    if (!parentChapter)
        parentChapter = intoPage ? intoPage->parent() : nullptr;
    if (!parentChapter)
        parentChapter = document->rootChapter();
    // Keeps the access handler to at most one call in an import, however many pictures are
    // refused.
    bool accessRequested = false;
    // The document's pages by title, the first by number for each, looked up once for the whole
    // import: a fetch for each new title would cost every page and word made before it.
    QHash<QString, GMPage *> pagesByTitle;
    // Without a lesson column no row looks up a title, so the fetch is spared.
    if (configuration.lesson >= 0) {
        const auto pages = GMPage::allObjectsInContext(
            context, GMPredicate::format(QStringLiteral("document == %@"), {document}),
            QStringLiteral("number"), true);
        for (GMPage *page : pages ? *pages : QList<GMPage *>()) {
            // A page without a title matches no title, not even an empty one.
            const QVariant title = page->value(QStringLiteral("title"));
            if (title.isValid() && !pagesByTitle.contains(title.toString()))
                pagesByTitle.insert(title.toString(), page);
        }
    }
    // Stays null without an intoPage until a row needs it, so an import whose rows all name their
    // page makes no extra one.
    GMPage *defaultPage = intoPage;
    PageNumbering numbering;
    // Made since numbers were last taken for them.
    QList<KZManagedObject *> made;

    // Row indexes start at 0 and lines at 1, so a row without an entry in rowLines is reported as
    // its index plus one.
    const auto lineOf = [&](qsizetype row) {
        return row < options.rowLines.size() ? options.rowLines[row] : int(row + 1);
    };
    const auto problem = [&](qsizetype row, const QString &message) {
        report.problems.append({lineOf(row), message});
    };
    // Gives null both for an unmapped column and for a row too short to have it; the callers then
    // leave the property unset. The pointer leads into the row and is good only while that row
    // lives.
    const auto field = [](const QStringList &row, qint64 index) -> const QString * {
        return index >= 0 && index < row.size() ? &row[qsizetype(index)] : nullptr;
    };
    // The lookup covers the whole document, so a page of that title in another chapter is used
    // rather than making a second one under parentChapter. A new page is entered in the table at
    // once, for the rows that follow.
    const auto pageTitled = [&](const QString &title) {
        auto it = pagesByTitle.constFind(title);
        if (it != pagesByTitle.constEnd())
            return it.value();
        GMPage *page = GMPage::insertNewObjectInContext(context);
        made.append(page);
        page->setTitle(title);
        if (parentChapter)
            parentChapter->addChild(page);
        else
            page->setDocument(document);
        pagesByTitle.insert(title, page);
        return page;
    };
    const auto pageForRowsWithoutOne = [&]() {
        if (!defaultPage) {
            const QString title = options.defaultPageTitle.isEmpty()
                                      ? GMLocalizedString("Imported Lesson Default Name")
                                      : options.defaultPageTitle;
            defaultPage = GMPage::insertNewObjectInContext(context);
            made.append(defaultPage);
            defaultPage->setTitle(title);
            if (parentChapter)
                parentChapter->addChild(defaultPage);
            else
                defaultPage->setDocument(document);
        }
        return defaultPage;
    };
    // Only the two word columns count: source in column 0 and target in column 3 need 4 fields.
    // With neither mapped, the result is 0 and no row is too short.
    const qint64 neededFields =
        std::max({configuration.sourceWord, configuration.targetWord, qint64(-1)}) + 1;

    const qsizetype total = rows.size();
    for (qsizetype start = 0; start < total; start += BatchSize) {
        const qsizetype end = std::min(total, start + BatchSize);
        for (qsizetype r = start; r < end; ++r) {
            // The const reference either names the list's own row or keeps the row returned by
            // value alive until the end of this round.
            const auto &row = rowAt(rows, r);
            // An empty row makes neither a word nor a problem.
            if (row.isEmpty())
                continue;
            // The row is reported but still imported with the fields it has.
            if (row.size() < neededFields)
                problem(r, GMLocalizedFormat("Line %d has only %d fields.", {lineOf(r), int(row.size())}));
            GMWord *word = GMWord::insertNewObjectInContext(context);
            made.append(word);
            GMPage *target = intoPage;
            if (const QString *value = field(row, configuration.sourceWord))
                word->setSourceWord(*value);
            if (const QString *value = field(row, configuration.targetWord))
                word->setTargetWord(*value);
            if (const QString *value = field(row, configuration.comment))
                word->setComment(*value);
            if (const QString *value = field(row, configuration.lesson))
                target = pageTitled(*value);
            if (const QString *name = field(row, configuration.imageFile)) {
                // The name comes from the CSV file, so it is joined through safeJoin; an empty
                // path means it was refused, and then nothing is read.
                const QString path = safeJoin(baseFolder, *name);
                std::optional<QByteArray> bytes;
                GMError error;
                if (path.isEmpty()) {
                    error = GMError(GMCocoaErrorDomain, GMFileReadNoSuchFileError,
                                    GMLocalizedString("The picture's name leads out of the file's folder."));
                } else {
                    bytes = readPicture(path, &error);
                    // Only a lack of permission is worth a second try. The handler is given the
                    // folder instead of the single picture, so one grant can serve the later rows
                    // too, and the second read replaces the error of the first.
                    if (!bytes && !accessRequested && error.code() == GMFileReadNoPermissionError &&
                        getAccessToURLHandler) {
                        getAccessToURLHandler(baseFolder);
                        accessRequested = true;
                        bytes = readPicture(path, &error);
                    }
                }
                if (bytes) {
                    GMImageFile *image = GMImageFile::insertNewObjectInContext(context);
                    made.append(image);
                    // The picture's bytes are stored as they were read; decoding serves only to
                    // find the size. Data that cannot be decoded is kept with a width and height
                    // of 0.
                    image->setData(*bytes);
                    const QImage picture = GMImageCreateWithData(*bytes);
                    image->setWidth(picture.isNull() ? 0 : picture.width());
                    image->setHeight(picture.isNull() ? 0 : picture.height());
                    word->setImageFile(image);
                } else {
                    // The word stays in the import without its picture.
                    GMLog::plain(QStringLiteral("[error] Couldn't read file at URL %1: %2")
                                     .arg(baseFolder + u'/' + *name, error.description()));
                    problem(r, GMLocalizedFormat("Couldn't read the picture \"%@\" named on line %d.",
                                                 {*name, lineOf(r)}));
                }
            }
            if (!target)
                target = pageForRowsWithoutOne();
            // The number is taken before the word joins the page, so the page is first asked for a
            // free number while this word is not yet part of it.
            word->setNumber(numbering.take(target));
            word->setPage(target);
            ++report.wordCount;
        }
        // The count is tested only at the end of a batch, so it can pass the limit: rows that make
        // just a word reach it after 25 batches, rows with pictures or new pages sooner. Objects
        // left over at the end keep their temporary IDs when this function returns.
        if (permanentIDsAsItGoes && made.size() >= PermanentIDBatchSize) {
            // Without numbers now the save takes them; nothing is lost.
            context->obtainPermanentIDsForObjects(made, nullptr);
            made.clear();
        }
        // With 4500 rows the calls report 2000, 4000 and 4500. A false answer ends the import
        // there, but the words made so far stay and are counted in the report.
        if (options.progress && !options.progress(end, total))
            break;
    }
    return report;
}

template <typename Rows>
GMCSVDocumentImport importRowsAsNewDocument(GMManagedObjectContext *context, const QString &title, Rows &rows,
                                            const QString &baseFolder,
                                            const GMCSVColumnMapping &configuration,
                                            const GMAccessToURLHandler &getAccessToURLHandler,
                                            const GMCSVImportOptions &options, GMError *error)
{
    GMCSVDocumentImport result;
    auto *data = GMData::insertNewObjectInContext(context);
    data->addDefaultDataWithSamplePage(false);
    // The default data is inserted before this call, so its objects get permanent IDs along with
    // the document. On failure the result goes back before document and report are filled in, with
    // the reason in error.
    if (!context->obtainPermanentIDsForObjects(context->insertedObjects(), error))
        return result;
    data->setTitle(title);
    result.document = data;
    // With neither page nor chapter given, new pages go below the new document's root chapter if
    // it has one. The last argument turns on the taking of row numbers in batches, which imports
    // into an existing document do not use.
    result.report = importRows(data, rows, baseFolder, configuration, nullptr, nullptr, getAccessToURLHandler,
                               options, true);
    return result;
}

} // namespace

GMCSVImportReport importCSV(GMData *document, const QList<QStringList> &rows, const QString &baseFolder,
                            const GMCSVColumnMapping &configuration, GMPage *intoPage,
                            GMChapter *parentChapter, const GMAccessToURLHandler &getAccessToURLHandler,
                            const GMCSVImportOptions &options)
{
    // The rows are const here, so they are read in place and stay whole for the caller.
    return importRows(document, rows, baseFolder, configuration, intoPage, parentChapter,
                      getAccessToURLHandler, options);
}

GMCSVImportReport importCSV(GMData *document, QList<QStringList> &&rows, const QString &baseFolder,
                            const GMCSVColumnMapping &configuration, GMPage *intoPage,
                            GMChapter *parentChapter, const GMAccessToURLHandler &getAccessToURLHandler,
                            const GMCSVImportOptions &options)
{
    // The local list is not const, which selects the overload of rowAt that empties rows. If
    // another list still shares the data, the first change makes a copy and the other list keeps
    // its rows.
    QList<QStringList> owned = std::move(rows);
    return importRows(document, owned, baseFolder, configuration, intoPage, parentChapter,
                      getAccessToURLHandler, options);
}

GMCSVDocumentImport importCSVAsNewDocument(GMManagedObjectContext *context, const QString &title,
                                           const QList<QStringList> &rows, const QString &baseFolder,
                                           const GMCSVColumnMapping &configuration,
                                           const GMAccessToURLHandler &getAccessToURLHandler,
                                           const GMCSVImportOptions &options, GMError *error)
{
    return importRowsAsNewDocument(context, title, rows, baseFolder, configuration, getAccessToURLHandler,
                                   options, error);
}

GMCSVDocumentImport importCSVAsNewDocument(GMManagedObjectContext *context, const QString &title,
                                           QList<QStringList> &&rows, const QString &baseFolder,
                                           const GMCSVColumnMapping &configuration,
                                           const GMAccessToURLHandler &getAccessToURLHandler,
                                           const GMCSVImportOptions &options, GMError *error)
{
    // The new document's import uses up the rows in the same way, so a large file's rows and its
    // words need not be held in full side by side.
    QList<QStringList> owned = std::move(rows);
    return importRowsAsNewDocument(context, title, owned, baseFolder, configuration, getAccessToURLHandler,
                                   options, error);
}
