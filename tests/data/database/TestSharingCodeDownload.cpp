/*
 * Runs the import of a shared word list from end to end against an HTTP server inside the test,
 * then reads the resulting library back as text. The fixture holds the server and the reply it
 * gives; a test sets the reply, opens a fresh library, queues the operation and waits for its
 * handler to fill a result on the test's stack. The base address, user name and password go
 * through the settings, so initTestCase has to store them before any download. A test that changes
 * the address must put it back, because the later ones read the same settings.
 */
#include "DatabaseTestSupport.h"
#include "GMTestMain.h"
#include "data/network/LoopbackHTTPServer.h"
#include "database/GMImportTermshareOperation.h"
#include "foundation/threads/GMOperationQueue.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "network/GMServiceSettings.h"
#include "store/GMManagedObjectContext.h"

#include <QTemporaryDir>
#include <QUrlQuery>

// A sharing code's words arrive from the sharing service as a new library document with one
// page "Lektion"; the service's refusals and unknown answers are the download's errors.

namespace {

// Filled by the operation's finished handler and polled by the test that owns it.
struct SharingCodeResult
{
    // Atomic, so that one thread can poll it while another runs the handler. It is written last
    // there: once it reads true, success and error are in place.
    std::atomic<bool> finished = false;
    bool success = false;
    GMError error;
};

// The words of the library's documents: "page: source>target#comment, ...".
QStringList libraryWords(GMManagedObjectContext *context)
{
    QStringList documents;
    // A failed fetch counts as no documents, the same as an empty library.
    for (GMData *document : GMData::allObjectsInContext(context).value_or(QList<GMData *>())) {
        QStringList pages;
        for (GMPage *page : document->rootChapter()->allPages()) {
            QStringList words;
            for (GMWord *word : page->orderedWords())
                words << word->sourceWord() + u'>' + word->targetWord() +
                             (word->comment().isEmpty() ? QString() : u'#' + word->comment());
            pages << page->title() + u':' + words.join(QStringLiteral(", "));
        }
        // The document's comments come first, then its pages, as in "comments / Lektion:a>b,
        // c>d#note". A page without words still shows as "Lektion:", which tells an empty document
        // from none.
        documents << document->comments() + QStringLiteral(" / ") + pages.join(QStringLiteral(" | "));
    }
    return documents;
}

} // namespace

class TestSharingCodeDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before use, so the folders are library1, library2 and so on, and no test sees the
    // documents of another.
    int m_libraries = 0;
    LoopbackHTTPServer m_server;
    // Read by the route when a request comes in, not when the route is set up, so a test has to
    // assign it before it calls download().
    QByteArray m_reply;

    std::unique_ptr<TestDatabaseManager> library()
    {
        auto manager = std::make_unique<TestDatabaseManager>();
        manager->applicationFolder = m_dir.filePath(QStringLiteral("library%1").arg(++m_libraries));
        return manager;
    }

    // Queues the operation and waits up to 20 seconds, with events processed meanwhile. The
    // handler keeps the bare result pointer, so the result has to outlive the operation's use of
    // it.
    void download(TestDatabaseManager *manager, const QString &code, SharingCodeResult *result)
    {
        auto operation = std::make_shared<GMImportTermshareOperation>(manager);
        operation->setSharingCode(code);
        operation->setFinishedHandler([result](bool success, const GMError &error) {
            result->success = success;
            result->error = error;
            result->finished = true;
        });
        manager->backgroundQueue()->addOperation(operation);
        QTRY_VERIFY_WITH_TIMEOUT(result->finished, 20000);
    }

private slots:
    void initTestCase()
    {
        m_server.route("/service/download_shared.php", [this](const LoopbackHTTPServer::Request &) {
            return LoopbackHTTPServer::answer(200, m_reply);
        });
        QVERIFY(m_server.listen());
        // The base address stops at the folder; the operation has to add download_shared.php
        // itself to hit the route above.
        QVERIFY(GMServiceSettings::setString(m_server.url(QStringLiteral("/service/")).toString(),
                                             GMServiceSettings::TermshareBaseURLKey));
        QVERIFY(GMServiceSettings::setString(QStringLiteral("glossmere"),
                                             GMServiceSettings::TermshareUserNameKey));
        // The characters &, =, + and % all have a meaning in a form body. Sent unescaped, this
        // password would end at "p" and start a new field "ss".
        QVERIFY(GMServiceSettings::setString(QStringLiteral("p&ss=w+rd%"),
                                             GMServiceSettings::TermsharePasswordKey));
        // Compared as a whole, so a single group or other permission on the file that holds the
        // password fails the test. On Unix, Qt reports the current user's rights beside the
        // owner's, hence both pairs.
        QCOMPARE(QFile::permissions(GMServiceSettings::filePath()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
    }

    // The sharing code carries a username field of its own. Unescaped it would split into "ab" and
    // a second username, making four fields instead of three.
    void theCodeAndAccountArriveAsThreeFields()
    {
        m_reply = "vocab:";
        auto manager = library();
        SharingCodeResult result;
        // The server keeps the requests of the earlier tests too, so only the difference counts.
        const qsizetype before = m_server.requests().size();
        download(manager.get(), QStringLiteral("ab&username=evil=1 ü"), &result);
        QVERIFY2(result.success, qPrintable(result.error.description()));
        QCOMPARE(m_server.requests().size(), before + 1);
        const LoopbackHTTPServer::Request &request = m_server.requests().last();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // QUrlQuery leaves a plus sign as it is, so the space in the sharing code has to arrive as
        // %20 to compare equal below.
        const QUrlQuery form(QString::fromUtf8(request.body));
        QCOMPARE(form.queryItems().size(), 3);
        QCOMPARE(form.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded),
                 QStringLiteral("glossmere"));
        QCOMPARE(form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded),
                 QStringLiteral("p&ss=w+rd%"));
        QCOMPARE(form.queryItemValue(QStringLiteral("sharingCode"), QUrl::FullyDecoded),
                 QStringLiteral("ab&username=evil=1 ü"));
        QCOMPARE(libraryWords(manager->managedObjectContext()),
                 QStringList{QStringLiteral(
                     "Imported from Termshare. Sharing code: ab&username=evil=1 ü / Lektion:")});
    }

    // A code of 0 stands for success, and then only the words are compared. Otherwise code and
    // description belong to the download's error and serviceCode to the error beneath it.
    void repliesBecomeADocumentOrAnError_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("serviceCode");
        // Records end at ||##|| and fields at |#|. The third field becomes the comment and a
        // fourth is dropped; "lonely" has no target and the empty record no fields, so neither
        // gives a word. Spaces are kept, so "e " and " f" come out as "e > f".
        QTest::newRow("words")
            << QByteArray("vocab:a|#|b||##||c|#|d|#|note|#|ignored||##||lonely||##||||##||e |#| f||##||")
            << QStringLiteral("Lektion:a>b, c>d#note, e > f") << 0 << QString() << 0;
        QTest::newRow("nothing after the mark")
            << QByteArray("vocab:") << QStringLiteral("Lektion:") << 0 << QString() << 0;
        QTest::newRow("code not found") << QByteArray("errorcode:8") << QString() << -2
                                        << QStringLiteral("Download failed: sharingCode not found") << 8;
        // The line break after the number must not keep it from being read as 3.
        QTest::newRow("account") << QByteArray("errorcode:3\n") << QString() << -2
                                 << QStringLiteral("Download failed: user not found or password not correct")
                                 << 3;
        // A number without a text of its own still reaches the underlying error, while "x" in the
        // next row gives 0.
        QTest::newRow("unknown code") << QByteArray("errorcode:12") << QString() << -2
                                      << QStringLiteral("Download failed: unknown error") << 12;
        QTest::newRow("no number") << QByteArray("errorcode:x") << QString() << -2
                                   << QStringLiteral("Download failed: unknown error") << 0;
        // The mark is matched with its case: the record after it is well formed, yet the reply is
        // refused.
        QTest::newRow("capital mark")
            << QByteArray("Vocab:a|#|b") << QString() << -3 << QStringLiteral("Unsupported response") << 0;
        QTest::newRow("a page of HTML") << QByteArray("<html>maintenance</html>") << QString() << -3
                                        << QStringLiteral("Unsupported response") << 0;
    }
    void repliesBecomeADocumentOrAnError()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, words);
        QFETCH(int, code);
        QFETCH(QString, description);
        QFETCH(int, serviceCode);
        m_reply = reply;
        auto manager = library();
        SharingCodeResult result;
        download(manager.get(), QStringLiteral("4711"), &result);
        const QStringList documents = libraryWords(manager->managedObjectContext());
        if (code == 0) {
            QVERIFY2(result.success, qPrintable(result.error.description()));
            QCOMPARE(documents,
                     QStringList{QStringLiteral("Imported from Termshare. Sharing code: 4711 / ") + words});
            return;
        }
        QVERIFY(!result.success);
        QCOMPARE(result.error.domain(), GMImportTermshareDomain);
        QCOMPARE(result.error.code(), code);
        QCOMPARE(result.error.localizedDescription(), description);
        const GMError underlying =
            result.error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>();
        // Only a refusal by the service carries a service error; an unsupported response (-3) is
        // not checked for one.
        if (code == -2) {
            QCOMPARE(underlying.domain(), GMTermshareServiceDomain);
            QCOMPARE(underlying.code(), serviceCode);
        }
        QVERIFY(documents.isEmpty());
    }

    void noServerOrAnUnsafeAddressFailsTheDownload_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("nobody listening") << QStringLiteral("http://127.0.0.1:1");
        QTest::newRow("plain HTTP elsewhere") << QStringLiteral("http://example.org/service");
        QTest::newRow("no address") << QString();
    }
    // The three addresses must all end in the same general error, -1, with no document added.
    void noServerOrAnUnsafeAddressFailsTheDownload()
    {
        QFETCH(QString, address);
        const QString kept = GMServiceSettings::stringForKey(GMServiceSettings::TermshareBaseURLKey);
        QVERIFY(GMServiceSettings::setString(address, GMServiceSettings::TermshareBaseURLKey));
        auto manager = library();
        SharingCodeResult result;
        const qsizetype before = m_server.requests().size();
        download(manager.get(), QStringLiteral("4711"), &result);
        // Restored before the checks, since a failing QVERIFY leaves the function at once and the
        // later tests would inherit the bad address.
        QVERIFY(GMServiceSettings::setString(kept, GMServiceSettings::TermshareBaseURLKey));
        QVERIFY(!result.success);
        QCOMPARE(result.error.code(), -1);
        QCOMPARE(result.error.localizedDescription(), QStringLiteral("Download failed"));
        // No new request here shows that the operation used the changed address and did not fall
        // back on the one stored before.
        QCOMPARE(m_server.requests().size(), before);
        QVERIFY(libraryWords(manager->managedObjectContext()).isEmpty());
    }
};

GM_TEST_MAIN(TestSharingCodeDownload)

#include "TestSharingCodeDownload.moc"
