/*
 * Builds a library document from a zipped set of word lists. run() unpacks the archive, fills a
 * new document in a background context and saves it once, so a list that fails to parse rolls the
 * whole import back. Lists under "Ungrouped" fill one page of the root chapter, while "Groups" is
 * walked recursively and its entries become chapters or pages. For each list, the header row is
 * turned into a column map, which then decides what each later row gives its word.
 */
#include "database/GMImportStudyArchiveOperation.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/files/GMRegularFile.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/GMZipArchive.h"
#include "interchange/InterchangePaths.h"
#include "interchange/csv/CSVParser.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "model/media/MediaImageFunctions.h"
#include "store/GMManagedObjectContext.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

const QString GMImportStudyArchiveDomain = QStringLiteral("GMImportStudyArchiveDomain");

namespace {

// A list's media are read whole; this keeps one cell from taking the memory.
constexpr qint64 kStudyArchiveMaximumMediumSize = qint64(64) * 1024 * 1024;

// Always returns false, so a caller can set the error and leave in one statement. Codes other than
// -1 and -2 get the sentence about the missing folder; run() uses -3 for it. An underlying error
// is attached only when it is valid.
bool failStudyArchive(GMError *error, int code, const GMError &underlying = GMError())
{
    QVariantMap info;
    if (underlying.isValid())
        info.insert(GMError::UnderlyingErrorKey, QVariant::fromValue(underlying));
    // A readable sentence, so that the alert says more than its title.
    const QString description = code == -1 ? QStringLiteral("The study archive could not be unpacked.")
                                : code == -2
                                    ? QStringLiteral("A word list of the study archive could not be read.")
                                    : QStringLiteral("The study archive holds no folder “Archive”.");
    GMError::set(error, GMImportStudyArchiveDomain, code, description, info);
    return false;
}

// Entries in a stable order: the listing's own order differs between file systems.
QFileInfoList studyArchiveEntries(const QString &path)
{
    return QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                    QDir::Name);
}

// The bytes of a medium a list names, only from inside the list's folder.
std::optional<QByteArray> studyArchiveMedium(const QString &folder, const QStringList &row, int column)
{
    // The column is -1 when the header did not name it, and a row may be shorter than the header.
    if (column < 0 || column >= row.size())
        return std::nullopt;
    const QString path = safeJoin(folder, row.at(column));
    QByteArray bytes;
    // An empty path, or any read result other than Read, counts as no medium, so one bad cell does
    // not stop the import.
    if (path.isEmpty() ||
        GMReadRegularFile(path, kStudyArchiveMaximumMediumSize, &bytes) != GMRegularFileRead::Read)
        return std::nullopt;
    return bytes;
}

} // namespace

GMImportStudyArchiveOperation::GMImportStudyArchiveOperation(GMDatabaseAndSyncManager *manager)
    : m_manager(manager ? manager : GMDatabaseAndSyncManager::sharedInstance())
{}

bool GMImportStudyArchiveOperation::isChapterAtPath(const QString &path)
{
    // Only direct entries are looked at. A folder with a list in it is a page; one holding just
    // subfolders, or nothing, is a chapter.
    for (const QFileInfo &entry : studyArchiveEntries(path)) {
        const QString extension = entry.suffix().toLower();
        if (extension == QLatin1String("csv") || extension == QLatin1String("tsv"))
            return false;
    }
    return true;
}

QHash<GMImportStudyArchiveOperation::Column, int>
GMImportStudyArchiveOperation::columnMap(const QStringList &header)
{
    // For example, the header "1-Text", "2-Text", "1-Audio" gives Source 0, Target 1 and
    // SourceAudio 2. A header that names nothing known gives an empty map, and the caller then
    // skips the list.
    QHash<Column, int> map;
    for (int position = 0; position < header.size(); ++position) {
        QString cell = header.at(position);
        while (!cell.isEmpty() && (cell.front() == u' ' || cell.front() == u'\t'))
            cell.remove(0, 1);
        while (!cell.isEmpty() && (cell.back() == u' ' || cell.back() == u'\t'))
            cell.chop(1);
        // A side digit, one separator of any kind, then the type: shorter cells name nothing.
        if (cell.size() < 3)
            continue;
        // Without a leading digit the side is 0, which matches neither language, so "x-text" is
        // ignored.
        const int side = cell.front().isDigit() ? cell.front().digitValue() : 0;
        const QString type = cell.mid(2).toLower();
        if (type == QLatin1String("text")) {
            if (side == 1)
                map.insert(Source, position);
            else if (side == 2)
                map.insert(Target, position);
        } else if (type == QLatin1String("image")) {
            // A word has one picture, so the side does not matter here: "1-image" and "2-image"
            // both name this column.
            map.insert(Image, position);
        } else if (type == QLatin1String("audio")) {
            if (side == 1)
                map.insert(SourceAudio, position);
            else if (side == 2)
                map.insert(TargetAudio, position);
        } else {
            // An unknown type is only logged; the other columns are still imported.
            GMLog::plain(QStringLiteral("!!! unsupported type: %1").arg(type));
        }
    }
    return map;
}

CSVParser GMImportStudyArchiveOperation::csvParser()
{
    // Starting at row 0 keeps the header, which importFilesInPath expects as the first row. The
    // delimiter is not set here because it depends on each file's extension.
    CSVParser parser;
    parser.setEncoding(0);
    parser.setStartRow(0);
    parser.setStartColumn(0);
    return parser;
}

// Walks depth first and attaches each chapter or page to its parent before filling it. The first
// failure ends the whole walk; what was inserted by then stays in the context until run() rolls it
// back.
bool GMImportStudyArchiveOperation::importGroupsInPath(const QString &path, GMChapter *parent,
                                                       GMManagedObjectContext *context, GMError *error)
{
    for (const QFileInfo &entry : studyArchiveEntries(path)) {
        if (isChapterAtPath(entry.filePath())) {
            GMChapter *chapter = GMChapter::insertNewObjectInContext(context);
            chapter->setTitle(entry.fileName());
            parent->addChild(chapter);
            if (!importGroupsInPath(entry.filePath(), chapter, context, error))
                return false;
        } else {
            GMPage *page = GMPage::insertNewObjectInContext(context);
            page->setTitle(entry.fileName());
            parent->addChild(page);
            if (!importFilesInPath(entry.filePath(), page, context, error))
                return false;
        }
    }
    return true;
}

bool GMImportStudyArchiveOperation::importFilesInPath(const QString &path, GMPage *page,
                                                      GMManagedObjectContext *context, GMError *error)
{
    // One parser serves all lists of the folder, so the delimiter must be set again for each file
    // before parsing.
    CSVParser parser = csvParser();
    for (const QFileInfo &entry : studyArchiveEntries(path)) {
        // Skips hidden files, such as the "._words.csv" companions that macOS can put beside a
        // real list.
        if (entry.fileName().startsWith(u'.'))
            continue;
        const QString extension = entry.suffix().toLower();
        if (extension == QLatin1String("csv"))
            parser.setDelimiter(u',');
        else if (extension == QLatin1String("tsv"))
            parser.setDelimiter(u'\t');
        else
            continue;
        // A list that cannot be parsed fails the import, whereas an empty one, or one without a
        // known column, is merely skipped.
        const std::optional<QList<QStringList>> rows = parser.parseURL(entry.filePath(), error);
        if (!rows)
            return false;
        if (rows->isEmpty())
            continue;
        const QHash<Column, int> map = columnMap(rows->first());
        if (map.isEmpty())
            continue;
        const QString folder = entry.path();
        // Gives null when the header lacks the column or the row is too short, so the word's text
        // is left unset. The pointer refers into the row and is valid only while the rows live.
        const auto cell = [&map](const QStringList &row, Column column) -> const QString * {
            const int position = map.value(column, -1);
            return position >= 0 && position < row.size() ? &row.at(position) : nullptr;
        };
        QList<GMWord *> words;
        // Row 0 is the header, so words start at row 1.
        for (qsizetype r = 1; r < rows->size(); ++r) {
            const QStringList &row = rows->at(r);
            // A blank line or a lone cell makes no word.
            if (row.size() < 2)
                continue;
            GMWord *word = GMWord::insertNewObjectInContext(context);
            if (const QString *text = cell(row, Source))
                word->setSourceWord(*text);
            if (const QString *text = cell(row, Target))
                word->setTargetWord(*text);
            // A named sound gives the word its sound file even when the file is missing.
            for (const Column column : {SourceAudio, TargetAudio}) {
                if (!map.contains(column))
                    continue;
                GMAudioFile *audio = GMAudioFile::insertNewObjectInContext(context);
                if (const std::optional<QByteArray> bytes =
                        studyArchiveMedium(folder, row, map.value(column)))
                    audio->setData(*bytes);
                if (column == SourceAudio)
                    word->setSourceAudioFile(audio);
                else
                    word->setTargetAudioFile(audio);
            }
            if (map.contains(Image)) {
                if (const std::optional<QByteArray> bytes =
                        studyArchiveMedium(folder, row, map.value(Image))) {
                    // Decoding proves that the bytes are a picture and yields its size; the
                    // original bytes are what is stored. Unlike a sound, an unreadable picture
                    // leaves the word without an image object.
                    const QImage picture = GMImageCreateWithData(*bytes);
                    if (!picture.isNull()) {
                        GMImageFile *image = GMImageFile::insertNewObjectInContext(context);
                        image->setData(*bytes);
                        image->setWidth(picture.width());
                        image->setHeight(picture.height());
                        word->setImageFile(image);
                    }
                }
            }
            words.append(word);
        }
        // Words are handed over once per list, in row order. Several lists in one folder share the
        // page and follow each other by file name.
        page->addOrderedWords(words);
    }
    return true;
}

bool GMImportStudyArchiveOperation::run(GMError *error)
{
    const QString archive = m_fileURL.toLocalFile();
    // A private folder of this import alone, gone with it.
    GMError zipError;
    // Must stay alive until the lists and media have been read, because destroying it deletes the
    // folder. It lasts until run() returns.
    const std::unique_ptr<QTemporaryDir> unpacked =
        GMMakePrivateTemporaryFolder(QStringLiteral("studyarch"), &zipError);
    // The null test comes first, as path() is called on the folder. Either step leaves its reason
    // in zipError, which becomes the underlying error.
    if (!unpacked || !GMExtractZipArchive(archive, unpacked->path(), &zipError))
        return failStudyArchive(error, -1, zipError);
    const QDir root(QDir(unpacked->path()).filePath(QStringLiteral("Archive")));
    // isDir follows links, so a linked "Archive" is refused separately; it could lead out of the
    // unpacked folder.
    if (!QFileInfo(root.path()).isDir() || QFileInfo(root.path()).isSymLink())
        return failStudyArchive(error, -3);

    std::unique_ptr<GMManagedObjectContext> context = m_manager->createBackgroundManagedObjectContext();
    bool saved = false;
    // Capturing by reference works because performAndWait returns only after the block has run.
    // The block cannot return a result itself, so it reports through saved.
    context->performAndWait([&] {
        GMManagedObjectContext *target = context.get();
        GMData *document = GMData::insertNewObjectInContext(target);
        document->addDefaultDataWithSamplePage(false);
        // Drops only the last extension: "Spanish.1.studyarch" becomes "Spanish.1".
        document->setTitle(QFileInfo(archive).completeBaseName());
        document->setComments(QStringLiteral("Imported from study archive"));
        GMPage *ungrouped = GMPage::insertNewObjectInContext(target);
        document->rootChapter()->addChild(ungrouped);
        GMError listError;
        // The ungrouped page is attached and filled before the groups. A missing "Ungrouped" or
        // "Groups" folder lists no entries, so it counts as success and adds nothing.
        if (!importFilesInPath(root.filePath(QStringLiteral("Ungrouped")), ungrouped, target, &listError) ||
            !importGroupsInPath(root.filePath(QStringLiteral("Groups")), document->rootChapter(), target,
                                &listError)) {
            failStudyArchive(error, -2);
            target->rollback();
            return;
        }
        // Requested before the save, so that the object ID stored after it is one that can be used
        // beyond this context.
        target->obtainPermanentIDsForObjects({document});
        saved = target->save(error);
        if (saved)
            m_documentManagedObjectID = document->objectID();
        else
            target->rollback();
    });
    // Both ways of failing have filled in error and rolled back inside the block.
    if (!saved)
        return false;
    // Reached only after the background context has saved; the manager then flushes its own
    // unsaved changes before the operation reports success.
    m_manager->performBlockAndWait([this](GMManagedObjectContext *) { m_manager->flushUnsavedChanges({}); });
    return true;
}

void GMImportStudyArchiveOperation::main()
{
    // Ends the operation exactly once, either plainly or with the error that run() filled in.
    GMError error;
    if (run(&error))
        finish();
    else
        finishWithError(error);
}
