/*
 * Checks that the WebDAV password and the Dropbox token go into the Secret Service, come back out
 * of it and lie in no file under the home directory. The first slot starts the bus and the keyring
 * that the later slots share, and clears the preferences and the credentials file. The checks then
 * write, call forgetSession() and read again, so that a value has to come from the store and not
 * from what the session remembers.
 */
#include "GMTestMain.h"
#include "SecretServiceSession.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "foundation/values/GMUserDefaults.h"
#include "sync/GMSyncCredentials.h"

#include <QFileInfo>
#include <QSettings>

// The WebDAV password in the desktop's Secret Service: a gnome-keyring daemon of the test's
// own on a session bus of its own.

namespace {
// Also the text that filesHolding() searches the home for, so it has to be unusual enough to turn
// up in no file by chance.
const QString kPassword = QStringLiteral("c0rrect h0rse");
} // namespace

class TestGMSyncCredentials : public QObject
{
    Q_OBJECT

    SecretServiceSession m_session;

private slots:
    void initTestCase()
    {
        // The bus has to run first, because the keyring daemon is a service on it.
        QVERIFY(m_session.startBus());
        QVERIFY2(m_session.startKeyring(), "gnome-keyring-daemon did not start");
        GMUserDefaults::standardUserDefaults().removePersistentDomain();
        QFile::remove(GMSyncCredentials::filePath());
        GMSyncCredentials::forgetSession();
    }

    void thePasswordIsStoredAndReadBackThroughTheSecretService()
    {
        GMSyncCredentials::forgetSession();
        QVERIFY(GMSyncCredentials::setWebDAV({QStringLiteral("learner"), kPassword}));
        QCOMPARE(GMSyncCredentials::webDAVStorage(), GMSyncCredentials::Storage::SecretService);
        QVERIFY(!QFile::exists(GMSyncCredentials::filePath()));
        GMSyncCredentials::forgetSession();
        QCOMPARE(GMSyncCredentials::webDAV().password, kPassword);
        QCOMPARE(GMSyncCredentials::webDAVStorage(), GMSyncCredentials::Storage::SecretService);
        // In no file of the home, the preferences included.
        QVERIFY(SecretServiceSession::filesHolding(QDir::homePath(), kPassword).isEmpty());
    }

    void anOlderVersionsPasswordFileMovesOverOnce()
    {
        const QString moved = QStringLiteral("0ld f1le password");
        {
            // QSettings writes its values out at the latest when it is destroyed. The inner block
            // therefore ends before the credentials are read, so that the whole file is on disk by
            // then.
            QSettings file(GMSyncCredentials::filePath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("WebDAV/user"), QStringLiteral("old learner"));
            file.setValue(QStringLiteral("WebDAV/password"), moved);
        }
        GMUserDefaults::standardUserDefaults().removePersistentDomain();
        GMSyncCredentials::forgetSession();
        // This read does the move by itself, as nothing in this slot calls setWebDAV(). The
        // preferences were emptied above, so the old user name cannot come from there.
        const GMSyncCredentials read = GMSyncCredentials::webDAV();
        QCOMPARE(read.user, QStringLiteral("old learner"));
        QCOMPARE(read.password, moved);
        QVERIFY(!QFile::exists(GMSyncCredentials::filePath()));
        QVERIFY(SecretServiceSession::filesHolding(QDir::homePath(), moved).isEmpty());
        // A second read with the file already gone shows that the password reached the Secret
        // Service and was not merely remembered.
        GMSyncCredentials::forgetSession();
        QCOMPARE(GMSyncCredentials::webDAV().password, moved);
        QCOMPARE(GMSyncCredentials::webDAVStorage(), GMSyncCredentials::Storage::SecretService);
    }

    // The Dropbox link's token in an entry of its own, beside the WebDAV password.
    void theDropboxTokenHasAnEntryOfItsOwn()
    {
        const QString token = QStringLiteral("dropbox-refresh-t0ken");
        GMSyncCredentials::forgetSession();
        QVERIFY(GMSyncCredentials::setWebDAV({QStringLiteral("learner"), kPassword}));
        GMSyncCredentials::setDropboxToken(token);
        GMSyncCredentials::forgetSession();
        QCOMPARE(GMSyncCredentials::dropboxToken(), token);
        QCOMPARE(GMSyncCredentials::webDAV().password, kPassword);
        QVERIFY(SecretServiceSession::filesHolding(QDir::homePath(), token).isEmpty());
        // Forgotten: gone from the Secret Service, the password kept.
        GMSyncCredentials::setDropboxToken(QString());
        // Without this the empty token could be the session's own memory and say nothing about the
        // store.
        GMSyncCredentials::forgetSession();
        QCOMPARE(GMSyncCredentials::dropboxToken(), QString());
        QCOMPARE(GMSyncCredentials::webDAV().password, kPassword);
    }
};

GM_TEST_MAIN(TestGMSyncCredentials)
#include "TestGMSyncCredentials.moc"
