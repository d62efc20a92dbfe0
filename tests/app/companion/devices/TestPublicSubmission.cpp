/*
 * Drives LernixSubmitter through a complete submission and through a failure at each of its three
 * stages: the check, the FTP upload and the confirmation. Each data row chooses the server's
 * replies and the password, then names the tab the sheet ends on and the alerts shown. One FTP
 * server serves all rows, while the HTTP server and the submitted package are made anew for each.
 * Alerts go to a FirstButtonPresenter, so they can be compared as a list of texts.
 */
#include "../../FirstButtonPresenter.h"
#include "DeviceTestServer.h"
#include "FTPTestServer.h"
#include "GMTestMain.h"
#include "companion/devices/LernixSubmitter.h"
#include "interchange/GMZipArchive.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A public submission against servers on this machine: the submission server's check and
// confirmation on a small HTTP server, the archive's upload on a real FTP server (pyftpdlib)
// started by the test with an account of its own.

class TestPublicSubmission : public QObject
{
    Q_OBJECT

    FirstButtonPresenter m_alerts;
    // Started once for the class; uploads from earlier rows therefore stay on it while later rows
    // run.
    std::unique_ptr<FTPTestServer> m_ftp;

private slots:
    void initTestCase()
    {
        GMAlertPresenter::setShared(&m_alerts);
        m_ftp = std::make_unique<FTPTestServer>();
        QVERIFY2(m_ftp->start(), m_ftp->process.readAll().constData());
    }
    void cleanupTestCase()
    {
        m_ftp.reset();
        // The presenter is a member of this object, so the shared pointer must not outlive it.
        GMAlertPresenter::setShared(nullptr);
    }
    void init() { m_alerts.shown.clear(); }

    void aDocumentIsCheckedUploadedAndConfirmed_data()
    {
        QTest::addColumn<QByteArray>("check");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("confirmation");
        // Tab 0 is the form, 1 is where a failed upload or confirmation leaves the sheet, and 2 is
        // reached on success.
        QTest::addColumn<int>("endTab");
        QTest::addColumn<QStringList>("alerts");
        QTest::newRow("sent") << QByteArray("OK") << "secret words" << QByteArray("OK") << 2 << QStringList();
        QTest::newRow("server not ready: the form stays")
            << QByteArray("closed") << "secret words" << QByteArray("OK") << 0
            << QStringList{"Check the network connection and try again."};
        QTest::newRow("account refused") << QByteArray("OK") << "wrong" << QByteArray("OK") << 1
                                         << QStringList{"Error while uploading file"};
        QTest::newRow("confirmation refused") << QByteArray("OK") << "secret words" << QByteArray("NO") << 1
                                              << QStringList{"Confirmation failed"};
    }
    void aDocumentIsCheckedUploadedAndConfirmed()
    {
        QFETCH(QByteArray, check);
        QFETCH(QString, password);
        QFETCH(QByteArray, confirmation);
        QFETCH(int, endTab);
        QFETCH(QStringList, alerts);
        // Taken before submitting, so a row that must not upload can show that nothing was added
        // to what earlier rows left.
        const QStringList before = m_ftp->uploads();
        DeviceTestServer server;
        server.files.insert("/~lernix/submission/check.php?action=check", check);
        server.uploadReply = confirmation;
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Words.lrnx"));
        QDir().mkpath(package);
        QFile data(package + QStringLiteral("/data.plist"));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(30000, 'w'));
        data.close();

        LernixSubmitter sheet;
        GMSubmissionAccount account;
        account.server = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        account.ftp = QUrl(QStringLiteral("ftp://127.0.0.1:%1").arg(m_ftp->port));
        account.user = QStringLiteral("tester");
        account.password = password;
        sheet.setAccount(account);
        sheet.submitFile(package, QStringLiteral("German"), QStringLiteral("English"),
                         {{QStringLiteral("Words"), 4},
                          {QStringLiteral("Submission Info"),
                           QVariantMap{{QStringLiteral("Author"), QStringLiteral("Ann / Bob")},
                                       {QStringLiteral("Comments"), QStringLiteral("Birds")}}}},
                         nullptr);
        sheet.submit();
        // Waits for an end of either kind, counting alerts plus one for reaching tab 2. For "sent"
        // the target is 0 + 1, for the failing rows 1 + 0; waiting for the tab alone would pass at
        // once where the sheet stays on 0.
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.shown.size() + (sheet.currentTab() == 2 ? 1 : 0),
                                  alerts.size() + (endTab == 2 ? 1 : 0), 20000);
        QCOMPARE(sheet.currentTab(), endTab);
        QCOMPARE(m_alerts.shown, alerts);
        const QStringList uploads = m_ftp->uploads();
        // Only "sent" and "confirmation refused" get past this point: in both the upload succeeds,
        // and the checks below hold even if the confirmation is then refused.
        if (endTab == 0 || password != QLatin1String("secret words")) {
            QCOMPARE(uploads, before);
            return;
        }
        // The archive arrived whole, under the submission's random name.
        const QString name = sheet.submissionIdentifier() + QStringLiteral(".zip");
        QVERIFY(uploads.contains(name));
        // The archive's name must not give away the user's home folder. Every string contains the
        // empty string, so an empty folder name is let through by the second condition.
        QVERIFY(!name.contains(QDir::home().dirName()) || QDir::home().dirName().isEmpty());
        const auto entries = GMReadZipArchive(m_ftp->root.filePath(QStringLiteral("web/vocabulary/") + name));
        // The package is a folder with one file, so the archive has one entry, and its path keeps
        // the package's own name.
        QVERIFY(entries && entries->size() == 1);
        QCOMPARE(entries->first().name, QStringLiteral("Words.lrnx/data.plist"));
        QCOMPARE(entries->first().bytes.size(), 30000);
        QCOMPARE(sheet.progress(), 1.0f);
        // The confirmation: the whole author text, today, and every entry of the sheet's info.
        const QByteArray posted = server.requests.last().body;
        const QString expectedStart =
            QStringLiteral("User:tester\nIdentifier:%1\nTitle:Words\nAuthor:Ann / Bob\nDate:%2\n"
                           "Comments:Birds\n")
                .arg(sheet.submissionIdentifier(),
                     QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // Only the opening lines are compared in order; the later fields are looked for one by
        // one, wherever they stand.
        QVERIFY2(QString::fromUtf8(posted).startsWith(expectedStart), posted.constData());
        QVERIFY(posted.contains("\nFileSize:"));
        QVERIFY(posted.contains("\nSource:German\n"));
        QVERIFY(posted.contains("\nWords:4\n"));
        // Both rows that get here use the password "secret words", so this shows that the password
        // is not posted with the confirmation.
        QVERIFY(!posted.contains("secret"));
    }
};

GM_TEST_MAIN(TestPublicSubmission)
#include "TestPublicSubmission.moc"
