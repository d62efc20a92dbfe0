/*
 * Reads an older library, the SQLite file "vocabulary.db" with a "Media" folder beside it, and
 * rebuilds its contents as model objects. For each row of File it makes a document, then its tree
 * of chapters and pages with their words and media, then presets, settings and history, all looked
 * up by the row's id. Everything goes into one background context and is saved once at the end, so
 * a failed save adds no document. SQL access, the text-to-value conversion and the limits on media
 * paths are shared by these steps.
 */
#include "database/GMImportGlosm2DatabaseOperation.h"

#include "archive/GMKeyedUnarchiver.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/files/GMRegularFile.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/InterchangePaths.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"
#include "model/media/GMImageFile.h"
#include "model/media/MediaImageFunctions.h"
#include "model/preset/GMPreset.h"
#include "sqlite/GMSQLiteDatabase.h"
#include "sqlite/GMSQLiteStatement.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectContext.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTimeZone>

const QString GMImportGlosm2DatabaseOperationDomain = QStringLiteral("GMImportGlosm2DatabaseOperation");
// Marks errors of SQL statements; the domain above marks a database that is missing or can't be
// opened.
const QString GMImportGlosm2DatabaseOperationQueryDomain =
    QStringLiteral("GMImportGlosm2DatabaseOperationDomain");

namespace {

// The size limit handed to the reader for a single medium: 67,108,864 bytes.
constexpr qint64 kOlderDatabaseMaximumMediumSize = qint64(64) * 1024 * 1024;

// Seconds since 1970 in UTC; no value for NULL.
std::optional<QDateTime> olderDatabaseDate(const GMSQLiteStatement &row, const QString &column)
{
    if (row.isNull(column))
        return std::nullopt;
    // Fractions of a second survive down to the millisecond: 1.5 becomes 1500 ms, and the cast
    // cuts off the rest.
    return QDateTime::fromMSecsSinceEpoch(qint64(row.doubleValue(column) * 1000.0), QTimeZone::utc());
}

// True when, after blanks, a sign and zeros, the first character is Y, y, T, t or 1 to 9.
bool olderDatabaseBool(const QString &text)
{
    // For "  +007" the loops pass two blanks, the sign and two zeros, and the 7 makes it true.
    // "00" runs out of characters and "No" stops at N, so both are false.
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    if (at < text.size() && (text.at(at) == u'+' || text.at(at) == u'-'))
        ++at;
    while (at < text.size() && text.at(at) == u'0')
        ++at;
    if (at >= text.size())
        return false;
    const QChar c = text.at(at);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

GMError olderDatabaseQueryError(const GMSQLiteDatabase &db)
{
    // The connection keeps only its latest error, so this has to be called right after the
    // statement that failed, before another one runs.
    return GMError(GMImportGlosm2DatabaseOperationQueryDomain, 400, db.lastErrorMessage(),
                   {{QStringLiteral("lastErrorCode"), db.lastErrorCode()},
                    {QStringLiteral("lastErrorMessage"), db.lastErrorMessage()}});
}

// A statement with its one integer bound, or an invalid one.
GMSQLiteStatement olderDatabaseQuery(GMSQLiteDatabase &db, const QString &sql, qint64 parameter)
{
    // An invalid statement is returned unbound; callers test isValid() before they step through
    // it.
    GMSQLiteStatement statement = db.prepare(sql);
    if (statement.isValid())
        statement.bindInt64(1, parameter);
    return statement;
}

} // namespace

GMImportGlosm2DatabaseOperation::GMImportGlosm2DatabaseOperation(const QUrl &url,
                                                                 GMDatabaseAndSyncManager *manager)
    : m_manager(manager ? manager : GMDatabaseAndSyncManager::sharedInstance()), m_url(url)
{}

// Turns a stored value into the kind its type text names. The tests go from number to boolean to
// string, and a type that matches none of them is read as a keyed archive.
QVariant GMImportGlosm2DatabaseOperation::typedValue(const QVariant &value, const QString &type)
{
    static const QString number = QStringLiteral("NSCFNumber");
    const qsizetype numberAt = type.indexOf(number);
    if (numberAt >= 0) {
        const QString text = value.toString().trimmed();
        // One separator character is skipped, whichever it is: in "NSCFNumber:d" the name ends at
        // 10 and the letter is at 11. A type that ends earlier gives a null letter and is read as
        // an integer.
        const qsizetype letterAt = numberAt + number.size() + 1;
        const QChar letter = letterAt < type.size() ? type.at(letterAt) : QChar();
        // QString's number reading is the C locale's, whatever the user's.
        if (letter == u'd' || letter == u'f')
            return text.toDouble();
        bool whole = false;
        const qlonglong integer = text.toLongLong(&whole);
        // "12" is read directly; "3.7" is no integer, so it goes through double and is cut to 3.
        // Text that is no number gives 0.
        return QVariant(whole ? integer : qlonglong(text.toDouble()));
    }
    if (type.contains(QStringLiteral("NSCFBoolean")))
        return olderDatabaseBool(value.toString());
    if (!type.contains(QStringLiteral("NSCFString")) &&
        !type.contains(QStringLiteral("NSCFConstantString"))) {
        // An archive that can't be decoded yields an invalid value, which the settings import
        // leaves out.
        const QVariant decoded = GMKeyedUnarchiver::unarchiveObject(value.toByteArray());
        if (!decoded.isValid())
            GMLog::plain(QStringLiteral("type not supported: %1").arg(type));
        return decoded;
    }
    return value.toString();
}

// Adds the words of one Source row to its page, with their pictures and sounds. It reports no
// error: when a query can't be prepared or stops early, the page keeps the words read so far.
void GMImportGlosm2DatabaseOperation::importWordsOfPageWithId(GMSQLiteDatabase &db, qint64 sourceId,
                                                              GMPage *page)
{
    GMManagedObjectContext *context = page->managedObjectContext();
    const QString media = QDir(m_url.toLocalFile()).filePath(QStringLiteral("Media"));
    GMSQLiteStatement words =
        olderDatabaseQuery(db, QStringLiteral("SELECT * FROM Word WHERE parentId = ?"), sourceId);
    while (words.isValid() && words.step() == GMSQLiteStatement::StepResult::Row) {
        GMWord *word = GMWord::insertNewObjectInContext(context);
        word->setNumber(words.int64Value(QStringLiteral("number")));
        word->setSourceWord(words.textValue(QStringLiteral("sourceWord")));
        word->setTargetWord(words.textValue(QStringLiteral("targetWord")));
        word->setComment(words.textValue(QStringLiteral("comment")));
        word->setRight(words.int64Value(QStringLiteral("right")));
        word->setWrong(words.int64Value(QStringLiteral("wrong")));
        word->setPersistentDifficulty(words.doubleValue(QStringLiteral("difficulty")));
        word->setMark(words.int64Value(QStringLiteral("mark")));
        word->setLabel(words.int64Value(QStringLiteral("label")));
        word->setIsDouble(words.int64Value(QStringLiteral("isDouble")) != 0);
        word->setIndexInFile(words.int64Value(QStringLiteral("indexInFile")));
        // A NULL date leaves the new word's own value alone instead of setting 1970.
        if (const std::optional<QDateTime> answered =
                olderDatabaseDate(words, QStringLiteral("lastAnswered")))
            word->setLastAnswered(*answered);
        // Runs while the outer statement is still in the middle of its rows. Each statement keeps
        // its own position, so the two can share the connection.
        GMSQLiteStatement files =
            olderDatabaseQuery(db, QStringLiteral("SELECT key, fileName FROM Media WHERE wordId = ?"),
                               words.int64Value(QStringLiteral("wordId")));
        while (files.isValid() && files.step() == GMSQLiteStatement::StepResult::Row) {
            const QString key = files.textValue(0);
            // Only inside the export's own media folder.
            const QString path = safeJoin(media, files.textValue(1));
            // A medium that can't be read is left out; the word itself is still imported.
            QByteArray bytes;
            if (path.isEmpty() ||
                GMReadRegularFile(path, kOlderDatabaseMaximumMediumSize, &bytes) != GMRegularFileRead::Read)
                continue;
            if (key == QLatin1String("Image")) {
                // Decoded only to check the picture and get its size; the original bytes are what
                // is stored. The test comes before the insertion, so an unreadable picture leaves
                // no image object without a word.
                const QImage picture = GMImageCreateWithData(bytes);
                if (picture.isNull())
                    continue;
                GMImageFile *image = GMImageFile::insertNewObjectInContext(context);
                image->setData(bytes);
                image->setWidth(picture.width());
                image->setHeight(picture.height());
                word->setImageFile(image);
            } else if (key == QLatin1String("SourceAudio")) {
                word->setSourceAudio(bytes);
            } else if (key == QLatin1String("TargetAudio")) {
                word->setTargetAudio(bytes);
            }
        }
        // Both ends of the relation are set here, the word's page and the page's list of words.
        word->setPage(page);
        page->addWord(word);
    }
}

// Builds the tree in two passes, because a row may come before its parent. If source 7 with parent
// 3 is read first, it waits in childrenOf under 3 and is linked once all nodes are known. False
// means that the Source rows could not be read to the end.
bool GMImportGlosm2DatabaseOperation::importRootChapterOfFileWithId(GMSQLiteDatabase &db, qint64 fileId,
                                                                    GMData *document, GMError *error)
{
    GMManagedObjectContext *context = document->managedObjectContext();
    GMSQLiteStatement sources =
        olderDatabaseQuery(db, QStringLiteral("SELECT * FROM Source WHERE fileId = ?"), fileId);
    if (!sources.isValid()) {
        GMError::set(error, olderDatabaseQueryError(db));
        return false;
    }
    QHash<qint64, QList<GMSource *>> childrenOf;
    // Parents in the order they were first met, since a QHash has no dependable order of its own.
    QList<qint64> parents;
    QHash<qint64, GMSource *> nodes;
    GMSQLiteStatement::StepResult step;
    while ((step = sources.step()) == GMSQLiteStatement::StepResult::Row) {
        GMSource *node = nullptr;
        // "C" makes a chapter; any other type is treated as a page.
        if (sources.textValue(QStringLiteral("type")) == QLatin1String("C")) {
            auto *chapter = GMChapter::insertNewObjectInContext(context);
            chapter->setOpened(sources.int64Value(QStringLiteral("opened")) != 0);
            node = chapter;
        } else {
            auto *page = GMPage::insertNewObjectInContext(context);
            // Only the first letter counts: "YES" selects the page, while "NO" or "1" does not.
            // Empty text leaves the page's default.
            const QString selected = sources.textValue(QStringLiteral("selected"));
            if (!selected.isEmpty())
                page->setSelected(selected.front() == u'Y');
            importWordsOfPageWithId(db, sources.int64Value(QStringLiteral("sourceId")), page);
            node = page;
        }
        node->setNumber(sources.int64Value(QStringLiteral("orderIdx")));
        node->setTitle(sources.textValue(QStringLiteral("title")));
        const qint64 parent = sources.int64Value(QStringLiteral("parentId"));
        // Has to come before the append below: operator[] creates the entry, and after that the
        // parent would no longer look new.
        if (!childrenOf.contains(parent))
            parents.append(parent);
        childrenOf[parent].append(node);
        nodes.insert(sources.int64Value(QStringLiteral("sourceId")), node);
    }
    // The loop ends both at the last row and on an error; only Done means that all rows were seen.
    if (step != GMSQLiteStatement::StepResult::Done) {
        GMError::set(error, olderDatabaseQueryError(db));
        return false;
    }
    GMChapter *root = nullptr;
    for (const qint64 parent : parents) {
        const QList<GMSource *> &children = childrenOf.value(parent);
        if (parent == 0) {
            // A list exists only because a node was appended to it, so there is a first element.
            // If that one is a page, the cast gives null and the document gets no root.
            root = dynamic_cast<GMChapter *>(children.first());
            if (children.size() > 1)
                GMLog::plain(QStringLiteral("[warning] %1 root chapters in file %2, the first is kept")
                                 .arg(children.size())
                                 .arg(fileId));
            continue;
        }
        // Null for an id that no row has, and also for a page, since only chapters take children.
        // Such children are left without a parent.
        auto *chapter = dynamic_cast<GMChapter *>(nodes.value(parent));
        if (!chapter)
            continue;
        for (GMSource *child : children)
            child->setParent(chapter);
    }
    if (root) {
        document->setRootChapter(root);
        root->setDocument(document);
        // Comes last, when the children are linked and the root knows its document.
        root->updateHierarchyPath();
    }
    return true;
}

// The settings object is created and attached even if the file has no Setting rows.
void GMImportGlosm2DatabaseOperation::importSettingsOfFileWithId(GMSQLiteDatabase &db, qint64 fileId,
                                                                 GMData *document)
{
    GMSettings *settings = GMSettings::insertNewObjectInContext(document->managedObjectContext());
    GMSQLiteStatement rows = olderDatabaseQuery(
        db, QStringLiteral("SELECT name, value, type FROM Setting WHERE fileId = ?"), fileId);
    while (rows.isValid() && rows.step() == GMSQLiteStatement::StepResult::Row) {
        const QVariant value = typedValue(rows.value(1), rows.textValue(2));
        // Without a usable value the key is not set at all, so a setting that couldn't be decoded
        // doesn't overwrite anything with an empty one.
        if (value.isValid() && !value.isNull())
            settings->setObjectForKey(value, rows.textValue(0));
    }
    document->setSettings(settings);
}

// Makes one history entry for each row and fills its numbers from the HistoryRepetitions rows with
// the same historyId.
void GMImportGlosm2DatabaseOperation::importHistoryOfFileWithId(GMSQLiteDatabase &db, qint64 fileId,
                                                                GMData *document)
{
    GMSQLiteStatement rows =
        olderDatabaseQuery(db, QStringLiteral("SELECT * FROM History WHERE fileId = ?"), fileId);
    while (rows.isValid() && rows.step() == GMSQLiteStatement::StepResult::Row) {
        GMHistory *history = GMHistory::insertNewObjectInContext(document->managedObjectContext());
        if (const std::optional<QDateTime> date = olderDatabaseDate(rows, QStringLiteral("date")))
            history->setDate(*date);
        history->setMode(rows.int64Value(QStringLiteral("mode")));
        GMSQLiteStatement repetitions =
            olderDatabaseQuery(db, QStringLiteral("SELECT * FROM HistoryRepetitions WHERE historyId = ?"),
                               rows.int64Value(QStringLiteral("historyId")));
        while (repetitions.isValid() && repetitions.step() == GMSQLiteStatement::StepResult::Row) {
            const qint64 bucket = repetitions.int64Value(QStringLiteral("idx"));
            // Only indexes 0 to 3 are taken over; a row with idx 4 is passed by and its count
            // dropped.
            if (bucket >= 0 && bucket <= 3)
                history->setNumber(repetitions.int64Value(QStringLiteral("count")), bucket);
        }
        document->addHistoriesObject(history);
    }
}

// Creates the presets in their stored order and finds the selected one by comparing presetId, not
// its place in the list, with currentPresetId.
void GMImportGlosm2DatabaseOperation::importPresetsOfFileWithId(GMSQLiteDatabase &db, qint64 fileId,
                                                                GMData *document, qint64 currentPresetId)
{
    GMSQLiteStatement rows = olderDatabaseQuery(
        db, QStringLiteral("SELECT * FROM Preset WHERE fileId = ? ORDER BY orderIdx"), fileId);
    QList<GMPreset *> presets;
    GMPreset *selected = nullptr;
    while (rows.isValid() && rows.step() == GMSQLiteStatement::StepResult::Row) {
        GMPreset *preset = GMPreset::insertNewObjectInContext(document->managedObjectContext());
        preset->setNumber(rows.int64Value(QStringLiteral("orderIdx")));
        preset->setPresetName(rows.textValue(QStringLiteral("name")));
        GMSQLiteStatement parameters = olderDatabaseQuery(
            db, QStringLiteral("SELECT name, value, type FROM PresetParameter WHERE presetId = ?"),
            rows.int64Value(QStringLiteral("presetId")));
        while (parameters.isValid() && parameters.step() == GMSQLiteStatement::StepResult::Row) {
            const QString name = parameters.textValue(0);
            // Only the preset's own attributes: a name from the file reaches nothing else.
            if (!preset->entity()->attributeNamed(name))
                continue;
            preset->setValue(typedValue(parameters.value(1), parameters.textValue(2)), name);
        }
        if (rows.int64Value(QStringLiteral("presetId")) == currentPresetId)
            selected = preset;
        presets.append(preset);
    }
    document->setPresets(presets);
    // Without a matching id no selection is set. The list is set first, so the selected preset
    // already belongs to the document.
    if (selected)
        document->setSelectedPreset(selected);
}

bool GMImportGlosm2DatabaseOperation::importFiles(GMSQLiteDatabase &db, GMError *error)
{
    // Prepared before the context is made: a database without a usable File table ends here with
    // nothing to undo.
    GMSQLiteStatement files = db.prepare(QStringLiteral("SELECT * FROM File"));
    if (!files.isValid()) {
        GMError::set(error, olderDatabaseQueryError(db));
        return false;
    }
    std::unique_ptr<GMManagedObjectContext> context = m_manager->createBackgroundManagedObjectContext();
    bool saved = false;
    // Waits for the block to finish, which is why it can capture db, files and saved by reference.
    context->performAndWait([&] {
        GMManagedObjectContext *target = context.get();
        while (files.step() == GMSQLiteStatement::StepResult::Row) {
            const qint64 fileId = files.int64Value(QStringLiteral("fileId"));
            GMLog::plain(QStringLiteral("importing file with id %1").arg(fileId));
            GMData *document = GMData::insertNewObjectInContext(target);
            document->setFileName(files.textValue(QStringLiteral("fileName")));
            document->setUrl(files.textValue(QStringLiteral("url")));
            document->setSourceLanguage(files.textValue(QStringLiteral("source")));
            document->setTargetLanguage(files.textValue(QStringLiteral("target")));
            if (const std::optional<QDateTime> date = olderDatabaseDate(files, QStringLiteral("date")))
                document->setDate(*date);
            document->setTitle(files.textValue(QStringLiteral("title")));
            document->setAuthor(files.textValue(QStringLiteral("author")));
            document->setComments(files.textValue(QStringLiteral("comments")));
            document->setRating(files.int64Value(QStringLiteral("rating")));
            // Local on purpose of the loop: a file whose chapters can't be read is logged and the
            // next one follows, while error is left for the save.
            GMError stepError;
            if (!importRootChapterOfFileWithId(db, fileId, document, &stepError)) {
                GMLog::plain(
                    QStringLiteral("!! couldn't import root chapter: %1").arg(stepError.description()));
                continue;
            }
            importPresetsOfFileWithId(db, fileId, document,
                                      files.int64Value(QStringLiteral("currentPresetId")));
            importSettingsOfFileWithId(db, fileId, document);
            importHistoryOfFileWithId(db, fileId, document);
        }
        // The one save for all files. If it fails, the rollback drops the documents of every file,
        // not just the last.
        saved = target->save(error);
        if (!saved)
            target->rollback();
    });
    // Only after a successful save is the manager asked to flush its own unsaved changes, and the
    // operation waits for that before it reports its end.
    if (saved)
        m_manager->performBlockAndWait(
            [this](GMManagedObjectContext *) { m_manager->flushUnsavedChanges({}); });
    return saved;
}

// Runs the whole import and ends the operation once on each path: the two early returns with their
// own error, the rest with the result of importFiles.
void GMImportGlosm2DatabaseOperation::main()
{
    setIsExecuting(true);
    const QString path = QDir(m_url.toLocalFile()).filePath(QStringLiteral("vocabulary.db"));
    if (!QFileInfo(path).isFile()) {
        GMLog::plain(QStringLiteral("> no SQLite database found"));
        finishWithError(GMError(GMImportGlosm2DatabaseOperationDomain, -1,
                                QStringLiteral("Could not import data: the database could not be found")));
        return;
    }
    GMSQLiteDatabase db;
    if (!db.open(path, GMSQLiteDatabase::OpenMode::ReadOnly)) {
        GMLog::plain(
            QStringLiteral("Could not open DB: %1 (%2)").arg(db.lastErrorMessage()).arg(db.lastErrorCode()));
        finishWithError(GMError(GMImportGlosm2DatabaseOperationDomain, -1,
                                QStringLiteral("Could not import data: the database could not be opened")));
        return;
    }
    // Nothing in the file runs code of its own.
    db.distrustSchema();
    GMError error;
    const bool imported = importFiles(db, &error);
    // The statements were local to the import functions and are gone by now, so none is still open
    // on the connection.
    db.close();
    GMUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("Glossmere2ImportSuccessful"));
    if (imported)
        finish();
    else
        finishWithError(error);
}
