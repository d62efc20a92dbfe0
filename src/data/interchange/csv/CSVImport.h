#pragma once

#include "interchange/GMTableReader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class GMChapter;
class GMData;
class GMError;
class GMManagedObjectContext;
class GMPage;

// Which field of a row fills which part of a word; -1 leaves the part out.
struct GMCSVColumnMapping
{
    qint64 sourceWord = -1;
    qint64 targetWord = -1;
    qint64 comment = -1;
    qint64 lesson = -1;
    qint64 imageFile = -1;
};

// Called once per import when a picture cannot be read for lack of permission, with the folder
// of the file, so that the caller may obtain access to it.
using GMAccessToURLHandler = std::function<void(const QString &folder)>;
// Rows done so far of all; answering false stops the import after the rows done.
using GMImportProgressHandler = std::function<bool(qint64 done, qint64 total)>;

struct GMCSVImportOptions
{
    // The line of each row in its file, for the problems reported; rows count from 1 without it.
    QList<int> rowLines;
    // The title of the one page made for rows that name no page when no page is given.
    QString defaultPageTitle;
    GMImportProgressHandler progress;
};

struct GMCSVImportReport
{
    qint64 wordCount = 0;
    QList<GMTableReadProblem> problems;
};

// A picture file bigger than this is not read into the document.
inline constexpr qint64 GMCSVImportMaximumPictureSize = qint64(64) * 1024 * 1024;

// Each row with fields becomes one word of the document, in row order, on the page that its
// lesson field names (made under the parent chapter when missing), else on the given page.
// Picture names must lie inside baseFolder. Nothing is saved; fields are taken as plain text.
GMCSVImportReport importCSV(GMData *document, const QList<QStringList> &rows, const QString &baseFolder,
                            const GMCSVColumnMapping &configuration, GMPage *intoPage,
                            GMChapter *parentChapter, const GMAccessToURLHandler &getAccessToURLHandler = {},
                            const GMCSVImportOptions &options = {});
// The same with rows handed over: each row is let go once it is a word, so that a long list
// is not held beside its words until they are saved.
GMCSVImportReport importCSV(GMData *document, QList<QStringList> &&rows, const QString &baseFolder,
                            const GMCSVColumnMapping &configuration, GMPage *intoPage,
                            GMChapter *parentChapter, const GMAccessToURLHandler &getAccessToURLHandler = {},
                            const GMCSVImportOptions &options = {});

// A new document of the given title holding the rows (no sample page), in the context given,
// with permanent IDs for the document's own objects; nothing is saved. Without a document
// (the IDs could not be had) the error says why.
struct GMCSVDocumentImport
{
    GMData *document = nullptr;
    GMCSVImportReport report;
};
GMCSVDocumentImport importCSVAsNewDocument(GMManagedObjectContext *context, const QString &title,
                                           const QList<QStringList> &rows, const QString &baseFolder,
                                           const GMCSVColumnMapping &configuration,
                                           const GMAccessToURLHandler &getAccessToURLHandler,
                                           const GMCSVImportOptions &options, GMError *error);
GMCSVDocumentImport importCSVAsNewDocument(GMManagedObjectContext *context, const QString &title,
                                           QList<QStringList> &&rows, const QString &baseFolder,
                                           const GMCSVColumnMapping &configuration,
                                           const GMAccessToURLHandler &getAccessToURLHandler,
                                           const GMCSVImportOptions &options, GMError *error);
