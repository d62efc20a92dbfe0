#pragma once

#include "foundation/log/GMError.h"

#include <QString>

// The credentials of a back end. The password is kept in the desktop's Secret Service, as
// the desktop's own programs keep theirs; where none runs, for this session only, or in a
// file that only the user can read when the user agreed to that. Never in the preferences,
// never in a log line. Reading and storing wait for the Secret Service: main thread only.
struct GMSyncCredentials
{
    QString user;
    QString password;

    bool isEmpty() const { return user.isEmpty() && password.isEmpty(); }

    // Where the WebDAV password is kept.
    enum class Storage { Nowhere, SecretService, Session, File };

    // A password of an older version found in the file goes over to the Secret Service once,
    // and the file is removed.
    static GMSyncCredentials webDAV();
    // False only when the password could be kept nowhere beyond this session although the
    // user agreed to the file.
    static bool setWebDAV(const GMSyncCredentials &credentials, bool keepInFileWithoutSecretService = false,
                          GMError *error = nullptr);
    static Storage webDAVStorage();
    // The file of older versions, and of users who agreed to it.
    static QString filePath();
    // The Dropbox account's refresh token, in its own entry of the Secret Service ("Dropbox");
    // where none runs, for this session only. Empty when no account is linked.
    static QString dropboxToken();
    // An empty token forgets the link.
    static void setDropboxToken(const QString &token);
    // Forgets what this session read or was given, as a new session would start.
    static void forgetSession();
};
