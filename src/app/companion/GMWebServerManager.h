#pragma once

#include "companion/GMHTTPRoutes.h"
#include "companion/GMRouteTable.h"
#include "foundation/log/GMError.h"

#include <QMutex>
#include <chrono>
#include <optional>

class GMData;
class GMManagedObjectContext;

// The library's routes for the companion: the document list and one document as a zipped
// older-format package or as CSV. Class operations only.
class GMWebServerManager
{
public:
    GMWebServerManager() = delete;

    static void registerDataHandlersOnManager(GMRouteTable &table);

    // Runs the block in a fresh background context of the library (a private child of the main
    // context without undo) and answers its response; what the block leaves unsaved is dropped.
    using ContextBlock = std::function<GMHTTPResponsePtr(GMManagedObjectContext *context)>;
    static GMHTTPResponsePtr performCoreDataBlock(const ContextBlock &block);
    // The same for a block that only reads: while the library's main context has no unsaved
    // changes, it runs on a read-only connection of its own onto the library file, so that
    // readers on several workers neither queue behind one another nor behind the main
    // context's lock; otherwise as performCoreDataBlock, which sees the unsaved changes.
    static GMHTTPResponsePtr performReadingBlock(const ContextBlock &block);

    // Writes a document as a zipped older-format package at a path, on the calling worker (the
    // older package export unless set; tests put their own).
    using PackageExporter = std::function<bool(GMData *document, const QString &zipPath, GMError *error)>;
    static void setPackageExporter(PackageExporter exporter);
    static PackageExporter olderPackageExporter();

    // The handlers, for the table and for tests.
    static GMHTTPResponsePtr documentList(const GMHTTPRequest &request);
    static GMHTTPResponsePtr documentFile(const GMHTTPRequest &request);

    // Any object of the library by entity name and identifier, as entity JSON. Entity names,
    // sort keys and body keys are checked against the model; values reach the store typed.
    static void registerEntityHandlersOnManager(GMRouteTable &table);
    static GMHTTPResponsePtr listEntities(const GMHTTPRequest &request);
    static GMHTTPResponsePtr createEntities(const GMHTTPRequest &request);
    static GMHTTPResponsePtr readEntity(const GMHTTPRequest &request);
    static GMHTTPResponsePtr changeEntity(const GMHTTPRequest &request);
    static GMHTTPResponsePtr changeEntities(const GMHTTPRequest &request);
    static GMHTTPResponsePtr deleteEntity(const GMHTTPRequest &request);
    // A document's outline as one tree, and one page's words with their learning state.
    static GMHTTPResponsePtr documentStructure(const GMHTTPRequest &request);
    static GMHTTPResponsePtr pageWords(const GMHTTPRequest &request);

    // The developer's routes: they change settings, delete data, reset the cloud copy or open
    // windows on the desktop, so they answer only this computer.
    static GMRouteHandler loopbackOnly(GMRouteHandler handler);
    static void registerDebugHandlersOnManager(GMRouteTable &table);
    static GMHTTPResponsePtr syncDiagnose(const GMHTTPRequest &request);
    static GMHTTPResponsePtr setSyncLogLevel(const GMHTTPRequest &request);
    static GMHTTPResponsePtr userDefaults(const GMHTTPRequest &request);
    static GMHTTPResponsePtr setUserDefaultsFromBody(const GMHTTPRequest &request);
    static GMHTTPResponsePtr setUserDefaultsFromQuery(const GMHTTPRequest &request);
    // Only "YES" and "NO" are stored, as booleans.
    static GMHTTPResponsePtr setUserDefaultFromPath(const GMHTTPRequest &request);
    static GMHTTPResponsePtr containerSize(const GMHTTPRequest &request);
    static GMHTTPResponsePtr importSharingCodes(const GMHTTPRequest &request);
    static GMHTTPResponsePtr statistics(const GMHTTPRequest &request);
    static GMHTTPResponsePtr cleanup(const GMHTTPRequest &request);
    // Waits for the reset's report a limited time.
    static GMHTTPResponsePtr resetSync(const GMHTTPRequest &request);

    // Answers are kept while the library stays as it was: the main context's changes and saves
    // move this on, and a kept answer of an older state is never given.
    static quint64 libraryGeneration();
    static void libraryDidChange();
    // On unless set: the benchmark measures the routes' own work with it off.
    static void setKeepsAnswers(bool keeps);
    // On unless set: on a reader, the routes that can write their answers from the store's values
    // (without making objects) do so; off, every route takes the object path (tests compare the
    // two, the benchmark measures both).
    static void setReadsStoredValues(bool reads);
    static bool readsStoredValues();
    // The kept answer for the key while the library is as it was (and, with a maximum age, not
    // older than that: answers with texts relative to now), else the block's, kept when it is
    // a 200 made while the library stayed as it was.
    static GMHTTPResponsePtr keptAnswer(const QString &key, const std::function<GMHTTPResponsePtr()> &block,
                                        std::optional<std::chrono::milliseconds> maxAge = std::nullopt);

    // Only the kept answer for the key, or null (also while answers are not kept): asked on the
    // main thread, before a request goes to a worker.
    static GMHTTPResponsePtr keptAnswerIfAny(const QString &key,
                                             std::optional<std::chrono::milliseconds> maxAge = std::nullopt);

    // The server's answer to a request cut off by its time limit. A route that finds itself cut
    // off returns it too; the server has answered already and drops it.
    static GMHTTPResponsePtr cutOffResponse();
    // Held by every route that changes the library, around its whole work: a new word's number
    // is its page's highest so far, which a change running alongside would not see.
    static QMutex &changeMutex();

    // The JSON error body: {"status": "ERROR", "statusCode": "<code>", "error": "<text>"}.
    static GMHTTPResponsePtr errorResponse(int statusCode, const QString &description,
                                           qint64 httpStatus = 200);

private:
    static GMHTTPResponsePtr documentFileIn(const QString &fileId, bool csv, int format, bool comments,
                                            bool pageNames);
};
