/*
 * Keeps a WebDAV password and a Dropbox token in the Secret Service and holds both in memory for
 * the session. The public methods first look at the two function-local statics, session() and
 * dropboxSessionToken(); only when these hold nothing do they read through readSecret(), which,
 * like writeSecret() and deleteSecret(), blocks in run(). Each outcome decides where the WebDAV
 * password counts as kept: service, file, session or nowhere. The WebDAV user name and the flag
 * that a token was stored live in the user defaults, outside the session state.
 */
#include "sync/GMSyncCredentials.h"

#include "foundation/log/GMLog.h"
#include "foundation/values/GMUserDefaults.h"
#include "sync/GMSyncErrors.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <optional>
#include <qt6keychain/keychain.h>

namespace {

// Jobs find an entry by this service name together with kWebDAVEntry or kDropboxEntry as the key,
// so changing any of the three leaves already stored secrets out of reach.
const QString kService = QStringLiteral("Glossmere");
const QString kWebDAVEntry = QStringLiteral("WebDAV");
const QString kDropboxEntry = QStringLiteral("Dropbox");
const QString kUserDefaultsUserKey = QStringLiteral("SyncWebDAVUser");
const QString kFileUserKey = QStringLiteral("WebDAV/user");
const QString kFilePasswordKey = QStringLiteral("WebDAV/password");
const QString kFileAgreedKey = QStringLiteral("WebDAV/keptWithUsersAgreement");
// Whether a Dropbox token was stored: the Secret Service is asked only then, so that a user who
// never linked an account meets no unlock prompt when sync switches off.
const QString kDropboxLinkedKey = QStringLiteral("SyncDropboxLinked");
// Long enough for the user to answer the desktop's unlock prompt.
constexpr int kSecretServiceTimeout = 120000;

// An empty optional means that nobody has asked yet; an optional holding an empty text means that
// the answer is known and there is no password. Only the first makes webDAV() look again.
struct Session
{
    std::optional<QString> password;
    GMSyncCredentials::Storage storage = GMSyncCredentials::Storage::Nowhere;
};

Session &session()
{
    static Session shared;
    return shared;
}

enum class Outcome { Done, NotFound, Unavailable };

// Runs a job of the Secret Service to its end; its answers arrive through this thread's
// event loop.
Outcome run(QKeychain::Job &job, const QString &entry = kWebDAVEntry)
{
    // The jobs live on their callers' stacks, so they must not delete themselves once finished.
    job.setAutoDelete(false);
    job.setKey(entry);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // The loop is the timer's context object: when it goes out of scope after a quick answer, the
    // pending timeout goes with it.
    QTimer::singleShot(kSecretServiceTimeout, &loop, &QEventLoop::quit);
    job.start();
    // A job that finishes inside start() has already called quit(), which does nothing on a loop
    // not yet running; entering it then would wait the full 120000 ms, two minutes.
    if (!finished)
        loop.exec();
    if (!finished) {
        GMDataLogError(QStringLiteral("The Secret Service did not answer in time"));
        return Outcome::Unavailable;
    }
    switch (job.error()) {
    case QKeychain::NoError:
        return Outcome::Done;
    case QKeychain::EntryNotFound:
        return Outcome::NotFound;
    default:
        GMDataLogInfo(QStringLiteral("No Secret Service to keep the password in: %1").arg(job.errorString()));
        return Outcome::Unavailable;
    }
}

// Writes to password only on Done; after any other outcome the caller's text is unchanged.
Outcome readSecret(QString *password, const QString &entry = kWebDAVEntry)
{
    QKeychain::ReadPasswordJob job(kService);
    const Outcome outcome = run(job, entry);
    if (outcome == Outcome::Done)
        *password = job.textData();
    return outcome;
}

Outcome writeSecret(const QString &password, const QString &entry = kWebDAVEntry)
{
    QKeychain::WritePasswordJob job(kService);
    job.setTextData(password);
    return run(job, entry);
}

Outcome deleteSecret(const QString &entry = kWebDAVEntry)
{
    QKeychain::DeletePasswordJob job(kService);
    return run(job, entry);
}

// The Dropbox token of this session: read once, or given by the link.
std::optional<QString> &dropboxSessionToken()
{
    static std::optional<QString> token;
    return token;
}

bool writeCredentialsFile(const GMSyncCredentials &credentials)
{
    const QString path = GMSyncCredentials::filePath();
    QDir().mkpath(QFileInfo(path).path());
    // Readable by the user alone before anything secret goes in.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(kFileUserKey, credentials.user);
    settings.setValue(kFilePasswordKey, credentials.password);
    settings.setValue(kFileAgreedKey, true);
    settings.sync();
    // Permissions are set once more because QSettings may replace the file with a new one when it
    // writes.
    return settings.status() == QSettings::NoError &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

GMUserDefaults &defaults()
{
    return GMUserDefaults::standardUserDefaults();
}

} // namespace

QString GMSyncCredentials::filePath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Glossmere/sync-credentials.ini"));
}

GMSyncCredentials GMSyncCredentials::webDAV()
{
    Session &current = session();
    QString user = defaults().stringForKey(kUserDefaultsUserKey);
    // An empty password counts too, so the service is asked at most once until forgetSession().
    if (current.password)
        return {user, *current.password};
    const QString path = filePath();
    const bool hasFile = QFile::exists(path);
    QString filePassword;
    if (hasFile) {
        QSettings file(path, QSettings::IniFormat);
        filePassword = file.value(kFilePasswordKey).toString();
        // The preferences win over the file. A name found only in the file is copied to them,
        // since the file may be removed further down.
        if (user.isEmpty()) {
            user = file.value(kFileUserKey).toString();
            defaults().setString(user, kUserDefaultsUserKey);
        }
    }
    QString password;
    Outcome outcome;
    if (!filePassword.isEmpty()) {
        // A file of an older version, or one kept while no Secret Service ran: the later word,
        // which goes over once.
        outcome = writeSecret(filePassword);
        if (outcome == Outcome::Done)
            password = filePassword;
    } else {
        outcome = readSecret(&password);
    }
    // The file stays in place, so the next launch can try the move again. Storing even an empty
    // password here spares later calls another wait for the service.
    if (outcome == Outcome::Unavailable) {
        current.password = filePassword;
        current.storage = hasFile && !filePassword.isEmpty() ? Storage::File : Storage::Session;
        return {user, filePassword};
    }
    if (hasFile && !QFile::remove(path))
        GMDataLogError(QStringLiteral("!! could not remove the old password file %1").arg(path));
    current.password = password;
    // With no password in the file and no entry in the service, the outcome is NotFound: the
    // password is empty and the storage is Nowhere.
    current.storage = outcome == Outcome::Done ? Storage::SecretService : Storage::Nowhere;
    return {user, password};
}

bool GMSyncCredentials::setWebDAV(const GMSyncCredentials &credentials, bool keepInFileWithoutSecretService,
                                  GMError *error)
{
    Session &current = session();
    defaults().setString(credentials.user, kUserDefaultsUserKey);
    // Set before the service is asked, so a webDAV() call that arrives during the wait, or after a
    // failure, already gets the new password.
    current.password = credentials.password;
    const Outcome outcome =
        credentials.password.isEmpty() ? deleteSecret() : writeSecret(credentials.password);
    // Deleting an entry that does not exist gives NotFound, which counts as success here: an empty
    // password is then kept nowhere, as wanted.
    if (outcome != Outcome::Unavailable) {
        current.storage = credentials.password.isEmpty() ? Storage::Nowhere : Storage::SecretService;
        if (QFile::exists(filePath()))
            QFile::remove(filePath());
        return true;
    }
    if (keepInFileWithoutSecretService && !credentials.password.isEmpty()) {
        if (writeCredentialsFile(credentials)) {
            current.storage = Storage::File;
            return true;
        }
        // The password remains usable until the session ends, although false is returned.
        current.storage = Storage::Session;
        GMSetSyncError(error, GMSyncErrorCode::FailedToWriteFile,
                       QStringLiteral("The password file could not be written"));
        return false;
    }
    // What an agreed file held would otherwise come back at the next launch.
    QFile::remove(filePath());
    current.storage = credentials.password.isEmpty() ? Storage::Nowhere : Storage::Session;
    return true;
}

// Asks nothing itself: it tells Nowhere until webDAV() or setWebDAV() has run in this session.
GMSyncCredentials::Storage GMSyncCredentials::webDAVStorage()
{
    return session().storage;
}

QString GMSyncCredentials::dropboxToken()
{
    std::optional<QString> &token = dropboxSessionToken();
    if (!token) {
        QString stored;
        // The flag is tested first, so readSecret() runs only for a linked account. An empty
        // result is cached like a token, and later calls return it without asking again.
        token =
            defaults().boolForKey(kDropboxLinkedKey) && readSecret(&stored, kDropboxEntry) == Outcome::Done
                ? stored
                : QString();
        if (token->isEmpty())
            defaults().removeObjectForKey(kDropboxLinkedKey);
    }
    return *token;
}

void GMSyncCredentials::setDropboxToken(const QString &token)
{
    dropboxSessionToken() = token;
    // Without a Secret Service the link lasts this session: a token is never written to a file.
    if (token.isEmpty()) {
        // The flag must be read before it is removed below, as it decides whether there is an
        // entry to delete.
        if (defaults().boolForKey(kDropboxLinkedKey))
            deleteSecret(kDropboxEntry);
        defaults().removeObjectForKey(kDropboxLinkedKey);
    } else if (writeSecret(token, kDropboxEntry) == Outcome::Done) {
        // Set only after the token was stored, so that a later session does not look for an entry
        // that was never written.
        defaults().setBool(true, kDropboxLinkedKey);
    }
}

// Stored secrets, the password file and the preferences stay untouched; the next webDAV() or
// dropboxToken() reads them afresh.
void GMSyncCredentials::forgetSession()
{
    dropboxSessionToken().reset();
    // Member by member: GCC 12 at -O3 takes the moved-from temporary's optional for uninitialised.
    Session &current = session();
    current.password.reset();
    current.storage = Storage::Nowhere;
}
