/*
 * Counts the objects of a library context and deletes those that lost their owner. One table of
 * rules, each an entity with a predicate, drives both jobs: the statistics use the predicates for
 * counting, the cleanup fetches by them and deletes what it finds. The cleanup goes through the
 * table in order, saves in batches through the context and its parent, and reports once to the
 * handler, on failure as well as on success.
 */
#include "database/GMDatabaseStatistics.h"

#include "foundation/log/GMError.h"
#include "foundation/log/GMLog.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "model/media/GMMovieFile.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace {

struct DanglingRule
{
    QString entityName;
    QString predicate;
    int batchSize;
    // False leaves the dangling number of the statistics at 0. The cleanup doesn't look at it:
    // movies are not counted there, yet still deleted.
    bool counted;
    bool clearsData;
    QString logFormat;
};

// The order is part of the contract: GMCleanupDatabase stores the number found by rule 0 to 3 at
// that index and hands them on as images, sounds, movies and words. Its array has room for four
// rules.
const QList<DanglingRule> &danglingRules()
{
    static const QList<DanglingRule> rules = {
        {GMImageFile::classEntityName(), QStringLiteral("word = nil"), 3, true, true,
         QStringLiteral("🌪 Dangling image files: %1")},
        {GMAudioFile::classEntityName(), QStringLiteral("sourceWord = nil AND targetWord = nil"), 5, true,
         true, QStringLiteral("🌪 Dangling audio files: %1")},
        {GMMovieFile::classEntityName(), QStringLiteral("word = nil"), 3, false, true, QString()},
        {GMWord::classEntityName(), QStringLiteral("page = nil"), 100, true, false,
         QStringLiteral("🌪 Dangling words: %1")},
    };
    return rules;
}

GMFetchRequest requestFor(const QString &entityName, const QString &predicate = {})
{
    GMFetchRequest request(entityName);
    if (!predicate.isEmpty())
        request.setPredicate(GMPredicate::format(predicate));
    return request;
}

// Saves the context first, then its direct parent on the parent's own queue. If the first save
// fails, the parent isn't saved; error comes from the save that failed.
bool saveWithParent(GMManagedObjectContext *context, GMError *error)
{
    if (!context->save(error))
        return false;
    GMManagedObjectContext *parent = context->parentContext();
    if (!parent)
        return true;
    bool saved = false;
    parent->performAndWait([&] { saved = parent->save(error); });
    return saved;
}

} // namespace

QStringList GMDatabaseStatistics::classNames()
{
    return {GMData::classEntityName(),      GMChapter::classEntityName(),   GMPage::classEntityName(),
            GMWord::classEntityName(),      GMImageFile::classEntityName(), GMAudioFile::classEntityName(),
            GMMovieFile::classEntityName(), GMHistory::classEntityName()};
}

QHash<QString, GMDatabaseStatistics> GMCalculateDatabaseStatistics(GMManagedObjectContext *context)
{
    QHash<QString, GMDatabaseStatistics> result;
    for (const QString &entityName : GMDatabaseStatistics::classNames()) {
        GMDatabaseStatistics statistics;
        // A negative count becomes 0; cast directly, -1 would turn into 18446744073709551615.
        statistics.setCount(quint64(qMax<qint64>(0, context->countForFetchRequest(requestFor(entityName)))));
        for (const DanglingRule &rule : danglingRules()) {
            if (rule.entityName == entityName && rule.counted)
                statistics.setDangling(quint64(
                    qMax<qint64>(0, context->countForFetchRequest(requestFor(entityName, rule.predicate)))));
        }
        result.insert(entityName, statistics);
    }
    return result;
}

void GMCleanupDatabase(GMManagedObjectContext *context, bool dryRun, const GMCleanupHandler &handler)
{
    const auto fail = [&](const GMError &error, qint32 images, qint32 sounds, qint32 movies, qint32 words) {
        GMLog::plain(QStringLiteral("failed: %1").arg(error.description()));
        if (handler)
            handler(images, sounds, movies, words, error);
    };
    qint32 counts[4] = {0, 0, 0, 0};
    // One counter for all steps: a batch is saved only when it reaches the current step's size exactly.
    qint32 deleted = 0;
    for (int step = 0; step < danglingRules().size(); ++step) {
        const DanglingRule &rule = danglingRules().at(step);
        const QList<KZManagedObject *> objects =
            context->executeFetchRequest(requestFor(rule.entityName, rule.predicate));
        counts[step] = qint32(objects.size());
        if (!objects.isEmpty() && !rule.logFormat.isEmpty())
            GMLog::plain(rule.logFormat.arg(objects.size()));
        // A dry run has counted and logged by now; it skips the deletion here and the final save
        // below.
        if (dryRun)
            continue;
        for (KZManagedObject *object : objects) {
            if (rule.clearsData)
                object->setValue(QVariant(), QStringLiteral("data"));
            context->deleteObject(object);
            // The count carries over between steps: with 2 images pending, the third audio file
            // makes 5, and one save takes both kinds.
            if (++deleted != rule.batchSize)
                continue;
            GMError error;
            if (!saveWithParent(context, &error)) {
                // Batches saved earlier stay deleted; nothing is undone here.
                fail(error, -1, -1, -1, -1);
                return;
            }
            deleted = 0;
        }
    }
    if (!dryRun) {
        GMError error;
        // Takes in the deletions since the last full batch. A failure here still reports the
        // numbers found, not -1.
        if (!saveWithParent(context, &error)) {
            fail(error, counts[0], counts[1], counts[2], counts[3]);
            return;
        }
    }
    GMLog::plain(QStringLiteral("🌪 done!"));
    if (handler)
        handler(counts[0], counts[1], counts[2], counts[3], GMError());
}

QString GMDeviceDescription()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QVariantMap GMSyncDeviceUserInfo(const QString &version, const QString &buildNumber)
{
    const QString applicationVersion = QCoreApplication::applicationVersion();
    // Each version falls back by itself: given "3.1" and no build number, gmVersion is 3.1 and
    // gmBuildNo the application's version.
    return {{QStringLiteral("gmDeviceModel"), GMMachineName()},
            {QStringLiteral("gmVersion"), version.isEmpty() ? applicationVersion : version},
            {QStringLiteral("gmBuildNo"), buildNumber.isEmpty() ? applicationVersion : buildNumber}};
}
