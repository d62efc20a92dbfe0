#pragma once

class GMDatabaseAndSyncManager;

// Deletes the library's languages that no document names, in a background child of the
// manager's main context, and waits (see GMLanguagesManager::cleanUnneededLanguages).
void GMCleanUnneededLanguages(GMDatabaseAndSyncManager *databaseManager);
