/*
 * Turns each import item into rows of words and adds them to the document through the CSV import,
 * summing the words it reports. Files are first read within the size limit and decoded; texts go
 * straight to the row parser. Both share one column mapping.
 */
#include "shell/services/WordFileImportFunctions.h"

#include "foundation/files/GMRegularFile.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "interchange/csv/CSVImport.h"
#include "model/GMData.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

// A word file's text: UTF-8 (with or without its mark) unless its mark says UTF-16.
std::optional<QString> wordFileText(const QString &path)
{
    QByteArray bytes;
    QString reason;
    if (GMReadRegularFile(path, kGMWordImportMaximumFileSize, &bytes, &reason) != GMRegularFileRead::Read) {
        GMLog::plain(QStringLiteral("[error] could not read “%1”: %2").arg(path, reason));
        return std::nullopt;
    }
    // The encoding is empty when the bytes carry no mark, and UTF-8 is then taken.
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return QString(decoder(bytes));
}

} // namespace

qint64 GMImportWordsFromFiles(GMData *data, const QList<GMWordImportItem> &items)
{
    if (!data)
        return 0;
    // Source, target, comment and the page named in each row's third field.
    GMCSVColumnMapping mapping;
    // Columns count from 0: in the row "Hund, dog, Animals, noun" the page is "Animals" and the
    // comment "noun".
    mapping.sourceWord = 0;
    mapping.targetWord = 1;
    mapping.lesson = 2;
    mapping.comment = 3;
    qint64 imported = 0;
    for (const GMWordImportItem &item : items) {
        QList<QStringList> rows;
        if (const auto *text = std::get_if<GMText>(&item)) {
            rows = GMWordRowsFromText(text->contents, GMLocalizedString("Imported Lesson Default Name"));
        } else {
            const QString path = std::get<QString>(item);
            const std::optional<QString> contents = wordFileText(path);
            if (!contents)
                continue;
            // The base name keeps inner dots: "unit.1.txt" gives the page name "unit.1".
            rows = GMWordRowsFromText(*contents, QFileInfo(path).completeBaseName());
        }
        if (rows.isEmpty())
            continue;
        // The rows are moved away here, so they must not be used afterwards.
        imported +=
            importCSV(data, std::move(rows), QString(), mapping, nullptr, data->rootChapter()).wordCount;
    }
    return imported;
}
