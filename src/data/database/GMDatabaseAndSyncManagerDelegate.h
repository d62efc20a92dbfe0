#pragma once

class GMDatabaseAndSyncManager;

// Set by the application; the manager announces its activity by notifications instead.
class GMDatabaseAndSyncManagerDelegate
{
public:
    virtual ~GMDatabaseAndSyncManagerDelegate() = default;
    virtual void syncManagerIsActiveSynchronizing(GMDatabaseAndSyncManager *manager, bool active) = 0;
};
