#pragma once

#include "foundation/log/GMError.h"

#include <QString>

// The engine's own error domain and codes; readable texts come from the table
// "SyncEngineMessages" by code. What went wrong in technical words (a server's status, a
// file's name) is the failure reason, for the log: a description would stand in for the
// table's text wherever the error is shown.
inline const QString GMSyncEngineErrorDomain = QStringLiteral("GMSyncEngineErrorDomain");

enum class GMSyncErrorCode : int {
    Unknown = -1,
    Cancelled = 101,
    MultipleErrors = 102,
    DisallowedStateChange = 103,
    ExceptionRaised = 104,
    FailedToWriteFile = 105,
    FileCoordinatorTimedOut = 106,
    FileAccessFailed = 107,
    CloudIdentityChanged = 202,
    DataCorruptionDetected = 203,
    UnknownModelVersion = 204,
    StoreUnregistered = 205,
    SaveOccurredDuringLeeching = 206,
    SaveOccurredDuringMerge = 207,
    MissingCloudSnapshot = 208,
    MissingStore = 209,
    MultipleObjectChanges = 211,
    IncompleteMultipartFile = 212,
    CoreDataError = 300,
    NetworkError = 1000,
    ServerError = 1001,
    ConnectionError = 1002,
    AuthenticationFailure = 1003,
    SyncDataWasReset = 2000,
};

inline GMError GMSyncError(GMSyncErrorCode code, const QString &reason = {})
{
    QVariantMap userInfo;
    if (!reason.isEmpty())
        userInfo.insert(GMError::FailureReasonKey, reason);
    return GMError(GMSyncEngineErrorDomain, int(code), QString(), userInfo);
}

inline void GMSetSyncError(GMError *out, GMSyncErrorCode code, const QString &reason = {})
{
    GMError::set(out, GMSyncError(code, reason));
}
