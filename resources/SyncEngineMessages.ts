<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The English texts of the synchronisation's phases and errors, by the keys the data library
     looks up in its table "SyncEngineMessages". -->
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>SyncEngineMessages</name>
    <message>
        <source>GMDatabaseSyncStateError</source>
        <translation>Synchronisation failed</translation>
    </message>
    <message>
        <source>GMDatabaseSyncStateOff</source>
        <translation>Synchronisation is off</translation>
    </message>
    <message>
        <source>GMDatabaseSyncStateUnavailable</source>
        <translation>Synchronisation is not available with this service</translation>
    </message>
    <message>
        <source>GMDatabaseSyncStateRetryPending</source>
        <translation>Synchronisation will be tried again shortly</translation>
    </message>
    <message>
        <source>GMDatabaseSyncStateNotDetermined</source>
        <translation>Waiting to synchronise</translation>
    </message>
    <message>
        <source>GMDatabaseSyncStatusWithSessionPassword</source>
        <translation>%1 (no password store is running: the WebDAV password is kept only until Glossmere quits)</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.none</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.downloading</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.deleeching</source>
        <translation>Switching synchronisation off</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.leeching</source>
        <translation>Setting up synchronisation</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.leeching.preparation</source>
        <translation>Setting up synchronisation: preparing</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.leeching.settingUpCloudStructure</source>
        <translation>Setting up synchronisation: preparing the shared folder</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.leeching.settingUpLocalStructure</source>
        <translation>Setting up synchronisation: preparing this computer</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.leeching.importingPersistentStore</source>
        <translation>Setting up synchronisation: reading the library</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.leeching.registeringPeer</source>
        <translation>Setting up synchronisation: registering this computer</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging</source>
        <translation>Synchronising</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.unknown</source>
        <translation>Synchronising</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.preparation</source>
        <translation>Synchronising: preparing</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.dataFileRetrieval</source>
        <translation>Synchronising: fetching media</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.baselineRetrieval</source>
        <translation>Synchronising: fetching summaries</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.eventRetrieval</source>
        <translation>Synchronising: fetching changes</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.baselineConsolidation</source>
        <translation>Synchronising: combining summaries</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.rebasing</source>
        <translation>Synchronising: checking the library</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.integratingEvents</source>
        <translation>Synchronising: applying changes</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.dataFileDeposition</source>
        <translation>Synchronising: sending media</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.baselineDeposition</source>
        <translation>Synchronising: sending a summary</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.eventDeposition</source>
        <translation>Synchronising: sending changes</translation>
    </message>
    <message>
        <source>GMDatabaseSyncPhase.merging.fileDeletion</source>
        <translation>Synchronising: tidying up</translation>
    </message>
    <message>
        <source>SyncErrorCodeUnknown</source>
        <translation>An unknown synchronisation error occurred.</translation>
    </message>
    <message>
        <source>SyncErrorCodeCancelled</source>
        <translation>Synchronisation was cancelled.</translation>
    </message>
    <message>
        <source>SyncErrorCodeMultipleErrors</source>
        <translation>Several errors occurred while synchronising.</translation>
    </message>
    <message>
        <source>SyncErrorCodeDisallowedStateChange</source>
        <translation>Synchronisation is busy with something else.</translation>
    </message>
    <message>
        <source>SyncErrorCodeExceptionRaised</source>
        <translation>Synchronisation stopped on an internal error.</translation>
    </message>
    <message>
        <source>SyncErrorCodeFailedToWriteFile</source>
        <translation>A file for synchronisation could not be written.</translation>
    </message>
    <message>
        <source>SyncErrorCodeFileCoordinatorTimedOut</source>
        <translation>A synchronisation file was busy for too long.</translation>
    </message>
    <message>
        <source>SyncErrorCodeFileAccessFailed</source>
        <translation>The synchronisation files could not be reached.</translation>
    </message>
    <message>
        <source>SyncErrorCodeCloudIdentityChanged</source>
        <translation>The account used for synchronisation changed.</translation>
    </message>
    <message>
        <source>SyncErrorCodeDataCorruptionDetected</source>
        <translation>The synchronised data is damaged.</translation>
    </message>
    <message>
        <source>SyncErrorCodeUnknownModelVersion</source>
        <translation>The synchronised data comes from a newer version of Glossmere.</translation>
    </message>
    <message>
        <source>SyncErrorCodeStoreUnregistered</source>
        <translation>The library is not set up for synchronisation.</translation>
    </message>
    <message>
        <source>SyncErrorCodeSaveOccurredDuringLeeching</source>
        <translation>The library was saved while synchronisation was being set up.</translation>
    </message>
    <message>
        <source>SyncErrorCodeSaveOccurredDuringMerge</source>
        <translation>The library was saved while it was being synchronised.</translation>
    </message>
    <message>
        <source>SyncErrorCodeMissingCloudSnapshot</source>
        <translation>Part of the synchronised data is missing.</translation>
    </message>
    <message>
        <source>SyncErrorCodeMissingStore</source>
        <translation>The library could not be found.</translation>
    </message>
    <message>
        <source>SyncErrorCodeMultipleObjectChanges</source>
        <translation>Several changes of one object could not be combined.</translation>
    </message>
    <message>
        <source>SyncErrorCodeIncompleteMultipartFile</source>
        <translation>A synchronisation file has not arrived completely yet.</translation>
    </message>
    <message>
        <source>SyncErrorCodeCoreDataError</source>
        <translation>The library could not be changed.</translation>
    </message>
    <message>
        <source>SyncErrorCodeNetworkError</source>
        <translation>The network could not be reached.</translation>
    </message>
    <message>
        <source>SyncErrorCodeServerError</source>
        <translation>The server answered with an error.</translation>
    </message>
    <message>
        <source>SyncErrorCodeConnectionError</source>
        <translation>No connection to the server could be made.</translation>
    </message>
    <message>
        <source>SyncErrorCodeAuthenticationFailure</source>
        <translation>The server did not accept the user name or password.</translation>
    </message>
    <message>
        <source>SyncErrorCodeSyncDataWasReset</source>
        <translation>The synchronised data was reset on another computer.</translation>
    </message>
</context>
</TS>
