/*
 * Builds one text from the current document's pages and, given a path, also writes it to a file.
 * The named arguments choose the pages and what goes into the text. The text is returned in either
 * case, so a caller learns of a failed write only through the written flag and the log.
 */
#include "shell/services/LernixExportFileCommand.h"

#include "document/LernixDocument.h"
#include "foundation/log/GMLog.h"
#include "interchange/csv/PageTextExport.h"
#include "interchange/csv/StringEncodings.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "shell/services/ScriptArgumentFunctions.h"

#include <QSaveFile>

QString LernixExportFileCommand::performDefaultImplementation(const QString &path,
                                                              const QVariantMap &arguments, bool *written)
{
    // Cleared first, so that the returns without a document or without a path also report that no
    // file was written.
    if (written)
        *written = false;
    LernixDocument *document = LernixDocument::currentDocument();
    GMData *data = document ? document->gmData() : nullptr;
    if (!data) {
        GMLog::plain(QStringLiteral("no front doc"));
        return {};
    }
    // The options are handed to the export itself: the user's export settings are never
    // changed, not even for a moment.
    GMExportStringOptions options;
    options.format = 0;
    options.comments = GMBoolForArgument(arguments, kGMIncludeCommentsArgument, true);
    options.pageNames = GMBoolForArgument(arguments, kGMIncludeNamesArgument, false);
    const QList<GMPage *> pages = GMBoolForArgument(arguments, kGMSelectionOnlyArgument, false)
                                      ? data->selectedPages()
                                      : data->allPages();
    QString text;
    for (const GMPage *page : pages)
        appendExportString(page, options, text);
    if (path.isEmpty())
        return text;

    // Stays empty when the document uses no custom encoding or when the text could not be encoded
    // in it; both cases fall through to UTF-8.
    std::optional<QByteArray> bytes;
    if (document->useCustomEncoding())
        bytes = GMEncodeString(text, document->stringEncoding());
    // UTF-8 holds every text: a vocabulary in any script is written whole.
    if (!bytes)
        bytes = text.toUtf8();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed open
    // or a short write skips the commit, and an existing file keeps its content.
    const bool saved =
        file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.commit();
    if (!saved)
        GMLog::plain(
            QStringLiteral("[error] could not write the export to “%1”: %2").arg(path, file.errorString()));
    if (written)
        *written = saved;
    return text;
}
