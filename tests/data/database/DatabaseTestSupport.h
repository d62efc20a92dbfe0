/*
 * Gives the database tests a manager that works in a folder of the test's choosing and records
 * when save() without arguments runs. An empty folder member falls through to the base class's own
 * location, so a test sets applicationFolder before it asks for a path or a context.
 */
#pragma once

#include "GMLogCapture.h"
#include "data/store/StoreTestModel.h"
#include "database/GMDatabaseAndSyncManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QStringList>
#include <mutex>

// A manager whose folders a test chooses; counts the saves it is asked for.
class TestDatabaseManager : public GMDatabaseAndSyncManager
{
public:
    QString applicationFolder;
    QString documentsFolder;
    int saveRequests = 0;
    QElapsedTimer sinceStart;
    // Milliseconds on the sinceStart clock, or -1 as long as save() has not run.
    qint64 lastSaveRequestAt = -1;

    TestDatabaseManager() { sinceStart.start(); }

    QUrl applicationDirectoryURL() const override
    {
        return applicationFolder.isEmpty() ? GMDatabaseAndSyncManager::applicationDirectoryURL()
                                           : QUrl::fromLocalFile(applicationFolder);
    }
    QString applicationDocumentsDirectory() const override
    {
        return documentsFolder.isEmpty() ? GMDatabaseAndSyncManager::applicationDocumentsDirectory()
                                         : documentsFolder;
    }
    using GMDatabaseAndSyncManager::save;
    // Only this overload is counted. The using-declaration keeps the base class's save(completion)
    // visible, which this override would otherwise hide.
    void save() override
    {
        ++saveRequests;
        lastSaveRequestAt = sinceStart.elapsed();
        GMDatabaseAndSyncManager::save();
    }
};

// The user's library database where the application keeps it, in the test's own home.
struct LibraryStack
{
    TestDatabaseManager manager;

    GMManagedObjectContext *ctx() { return manager.managedObjectContext(); }
    static QString folder()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            .filePath(QStringLiteral("Glossmere"));
    }
};
