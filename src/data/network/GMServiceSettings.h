#pragma once

#include <QString>
#include <QUrl>

// The addresses and accounts of the outside services (the sharing service, the flash-card
// service). They are settings, none built into the program, kept in a file of their own
// ("Services.conf" beside the preferences, readable by its owner only) so that no export or
// diagnosis of the preferences carries the credentials; they are never logged.
class GMServiceSettings
{
public:
    static inline const QString TermshareBaseURLKey = QStringLiteral("Termshare/baseURL");
    static inline const QString TermshareUserNameKey = QStringLiteral("Termshare/userName");
    static inline const QString TermsharePasswordKey = QStringLiteral("Termshare/password");
    static inline const QString FlashcardBaseURLKey = QStringLiteral("FlashcardExchange/baseURL");
    static inline const QString FlashcardAPIKeyKey = QStringLiteral("FlashcardExchange/apiKey");
    static inline const QString SubmissionBaseURLKey = QStringLiteral("Submission/baseURL");
    static inline const QString SubmissionFTPURLKey = QStringLiteral("Submission/ftpURL");
    static inline const QString SubmissionUserNameKey = QStringLiteral("Submission/userName");
    static inline const QString SubmissionPasswordKey = QStringLiteral("Submission/password");
    static inline const QString DownloadsBaseURLKey = QStringLiteral("Downloads/baseURL");

    static QString filePath();
    static QString stringForKey(const QString &key);
    // Writes the file and keeps it to its owner.
    static bool setString(const QString &value, const QString &key);

    // A base address a service may be reached at: HTTPS, or plain HTTP to this machine only
    // (a local stand-in), with no trailing slash. Empty when the setting is missing or unsafe.
    static QUrl serviceBaseURL(const QString &key);
};
