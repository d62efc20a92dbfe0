#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class GMError;
class GMManagedObjectContext;

// How many objects of one entity a context holds, and how many of them lost their owner.
class GMDatabaseStatistics
{
public:
    quint64 count() const { return m_count; }
    void setCount(quint64 count) { m_count = count; }
    quint64 dangling() const { return m_dangling; }
    void setDangling(quint64 dangling) { m_dangling = dangling; }

    // The entity names of the covered classes, in their fixed order.
    static QStringList classNames();

private:
    quint64 m_count = 0;
    quint64 m_dangling = 0;
};

// Maintenance of a library context; each runs synchronously and must be called on the
// context's queue.
QHash<QString, GMDatabaseStatistics> GMCalculateDatabaseStatistics(GMManagedObjectContext *context);

// Counts of dangling images, sounds, movies and words (-1 each when a batch save failed) and
// the error, or an invalid error on success.
using GMCleanupHandler =
    std::function<void(qint32 images, qint32 sounds, qint32 movies, qint32 words, const GMError &error)>;
void GMCleanupDatabase(GMManagedObjectContext *context, bool dryRun, const GMCleanupHandler &handler);

// The computer's name, or "Unknown".
QString GMDeviceDescription();
// "gmDeviceModel", "gmVersion" and "gmBuildNo"; the versions default to the application's.
QVariantMap GMSyncDeviceUserInfo(const QString &version = {}, const QString &buildNumber = {});
