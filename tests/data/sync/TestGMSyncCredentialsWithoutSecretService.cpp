/*
 * Checks where the WebDAV password goes when the session bus offers no Secret Service. By default
 * it is kept for the session alone and the sync status tells the user so; with the user's consent
 * it goes into the credentials file. The slots share one bus, and forgetSession() stands for
 * quitting and starting again.
 */
#include "GMTestMain.h"
#include "SecretServiceSession.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "foundation/values/GMUserDefaults.h"
#include "sync/GMSyncCredentials.h"

#include <QFileInfo>
#include <QSettings>

// The WebDAV password where no Secret Service runs: on a session bus of the test's own that
// has none and starts none.

namespace {
const QString kPassword = QStringLiteral("c0rrect h0rse");
} // namespace

class TestGMSyncCredentialsWithoutSecretService : public QObject
{
    Q_OBJECT

    SecretServiceSession m_session;

private slots:
    void initTestCase()
    {
        // Only the bus is started. A missing startKeyring() is what this whole class is about.
        QVERIFY(m_session.startBus());
        GMUserDefaults::standardUserDefaults().removePersistentDomain();
        QFile::remove(GMSyncCredentials::filePath());
        GMSyncCredentials::forgetSession();
    }

    void withoutASecretServiceThePasswordLastsTheSession()
    {
        QVERIFY(GMSyncCredentials::setWebDAV({QStringLiteral("learner"), kPassword}));
        QCOMPARE(GMSyncCredentials::webDAVStorage(), GMSyncCredentials::Storage::Session);
        QCOMPARE(GMSyncCredentials::webDAV().password, kPassword);
        QVERIFY(SecretServiceSession::filesHolding(QDir::homePath(), kPassword).isEmpty());
        // The sync status says so.
        GMDatabaseAndSyncManagerCloudSync manager;
        manager.setSyncBackendType(int(GMSyncBackendType::WebDAV));
        GMUserDefaults::standardUserDefaults().setBool(true, kGMSyncToICloudEnabled);
        // The status text depends on the backend type, the enabled preference and this state
        // together, so all three are set before it is read.
        manager.setSyncState(4);
        QCOMPARE(manager.localizedDescriptionOfCurrentPhase(),
                 QStringLiteral("Up to date (no password store is running: the WebDAV password is kept only "
                                "until Glossmere quits)"));
        // The next session has it no more.
        GMSyncCredentials::forgetSession();
        QCOMPARE(GMSyncCredentials::webDAV().password, QString());
        // The user name outlives the session although the password does not, so the user has only
        // the password to type again.
        QCOMPARE(GMSyncCredentials::webDAV().user, QStringLiteral("learner"));
    }

    void withoutASecretServiceTheUserMayAgreeToTheFile()
    {
        // The third argument is the user's consent to the file; the same call without it, in the
        // slot above, ends in Session storage.
        QVERIFY(GMSyncCredentials::setWebDAV({QStringLiteral("learner"), kPassword}, true));
        QCOMPARE(GMSyncCredentials::webDAVStorage(), GMSyncCredentials::Storage::File);
        const QFileInfo file(GMSyncCredentials::filePath());
        // The mask keeps just the group and other bits, so the owner's own rights do not matter.
        // Any bit left over would let another account read or write the password.
        QCOMPARE(file.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // Exactly one file may hold the password. A copy in the preferences would make the list
        // longer and fail here.
        QCOMPARE(SecretServiceSession::filesHolding(QDir::homePath(), kPassword),
                 QStringList{file.absoluteFilePath()});
        GMSyncCredentials::forgetSession();
        QCOMPARE(GMSyncCredentials::webDAV().password, kPassword);
    }
};

GM_TEST_MAIN(TestGMSyncCredentialsWithoutSecretService)
#include "TestGMSyncCredentialsWithoutSecretService.moc"
