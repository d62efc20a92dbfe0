/*
 * Runs the shared download window against a local HTTP server that supplies both the vocabulary
 * list and the archives. The list becomes a tree grouped by language pair; choosing an entry and
 * clicking the button fetches its archive, unpacks it and hands the package to a document
 * importer, which the test replaces with a recorder. The window, the server and the service
 * address are shared by all tests, so each test loads the list again and the logs are emptied
 * between them. One function also checks VocabularyFileInfo's JSON reading without the window.
 */
#include "../../FirstButtonPresenter.h"
#include "GMTestMain.h"
#include "app/companion/devices/DeviceTestServer.h"
#include "companion/download/GMLernixDownloaderController.h"
#include "network/GMServiceSettings.h"
#include "interchange/GMZipArchive.h"
#include "interchange/VocabularyFileInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// The shared vocabularies of a download service on this machine: the list read and grouped by
// language pair, filtered, and a file fetched and unpacked for the library; what a user sees
// when the service or its files fail.

namespace {

// PORT is replaced with the server's port when the list is served. The entries differ on purpose:
// counts as text, number, null or fraction, one entry without a target language, one language pair
// in lower case, and one absolute address with escaped slashes among relative ones.
const QByteArray kList = R"({"data":[
 {"title":"Birds","author":"Ann","sourceLanguage":"English","targetLanguage":"German","url":"/shared/Birds.lrnx","words":"12","images":3,"audio":null},
 {"title":"Café","author":"Luc","sourceLanguage":"French","targetLanguage":"English","url":"http:\/\/127.0.0.1:PORT/elsewhere/cafe.zip","words":40,"audio":2},
 {"title":"Half","sourceLanguage":"English","url":"/shared/Half.lrnx"},
 {"title":"Trees","author":"Bob","sourceLanguage":"english","targetLanguage":"german","url":"/shared/Trees.lrnx","words":7.9}
]})";

// The writer works on a path, so the archive is built in a temporary folder and read back whole
// before that folder is deleted on return.
QByteArray zipOf(const QList<std::pair<QString, QByteArray>> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    GMZipArchiveWriter writer;
    writer.open(path);
    for (const auto &[name, bytes] : entries)
        writer.addEntry(name, bytes);
    writer.close();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Flattens the tree to text: a row for each group, then its children indented with title and
// detail column, such as "  Birds | 3 images". A collapsed group gets " (closed)" added, so
// comparing with plain names also checks that groups are open.
QStringList outline(QTreeWidget *tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *group = tree->topLevelItem(i);
        rows << group->text(0) + (group->isExpanded() ? QString() : QStringLiteral(" (closed)"));
        for (int j = 0; j < group->childCount(); ++j)
            rows << QStringLiteral("  ") + group->child(j)->text(0) + QStringLiteral(" | ") +
                        group->child(j)->text(3);
    }
    return rows;
}

} // namespace

class TestDownloadWindow : public QObject
{
    Q_OBJECT

    FirstButtonPresenter m_alerts;
    // Lives as long as the test object, because the handler below captures this and the stored
    // base address holds the server's port.
    DeviceTestServer m_server;
    QStringList m_imported;

private slots:
    void initTestCase()
    {
        GMAlertPresenter::setShared(&m_alerts);
        m_server.handler = [this](const DeviceTestServer::Request &request, QByteArray *status,
                                  QByteArray *body) {
            // Matched by prefix, because the query carries a t= value the test does not fix.
            if (request.target.startsWith("/downloads?")) {
                *body = QByteArray(kList).replace("PORT", QByteArray::number(m_server.serverPort()));
                return true;
            }
            // Both addresses serve the same archive, whose package folder is Birds.lrnx. That is
            // why the entry fetched as cafe.zip is still imported from a folder called Birds.lrnx.
            if (request.target == "/files/Birds.lrnx" || request.target == "/elsewhere/cafe.zip") {
                *body = zipOf({{QStringLiteral("Birds.lrnx/Data"), "data"},
                               {QStringLiteral("Birds.lrnx/Settings"), "settings"}});
                return true;
            }
            // The entry name climbs two folders up, so unpacking it as written would put a file
            // outside the target folder.
            if (request.target == "/files/Trees.lrnx") {
                *body = zipOf({{QStringLiteral("../../escape"), "out"}});
                return true;
            }
            *status = "404 Not Found";
            // True here as well: the request counts as answered, with the 404 status set above.
            return true;
        };
        GMServiceSettings::setString(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()), GMServiceSettings::DownloadsBaseURLKey);
        // Stands in for the library. It notes the package folder, the name offered and whether
        // Data was unpacked, looking for the file during the call itself.
        GMLernixDownloaderController::setDocumentImporter(
            [this](const QString &package, const QString &name, QWidget *,
                   std::function<void(LernixDocument *)> opened) {
                m_imported << QFileInfo(package).fileName() + QStringLiteral(" as ") + name +
                                  (QFile::exists(package + QStringLiteral("/Data"))
                                       ? QStringLiteral(" with Data")
                                       : QString());
                // Reports that no document was opened. This is why rows with a successful import
                // still expect the alert "Failed to process downloaded file."
                opened(nullptr);
            });
    }
    void cleanupTestCase() { GMAlertPresenter::setShared(nullptr); }
    // Runs before each data row too, so "first" and "last" request refer to the current row only.
    void init()
    {
        m_alerts.shown.clear();
        m_imported.clear();
        m_server.requests.clear();
    }

    void entriesOfTheSharedList_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("entries");
        // Traced in the order words, audio, images, rating: "12 words" gives 12, null gives 0, 2.7
        // is cut to 2 and "-3" gives -3. The bare 7 in the list is no object and is dropped.
        QTest::newRow("counts from numbers and texts")
            << QByteArray(
                   R"({"data":[{"title":"a","words":"12 words","audio":null,"images":2.7,"rating":"-3"},7]})")
            << QStringList{"a 12 0 2 -3"};
        QTest::newRow("no data") << QByteArray(R"({"files":[]})") << QStringList();
        // A data value of the wrong type gives an empty list, just like a missing one.
        QTest::newRow("data that is no list") << QByteArray(R"({"data":{"title":"a"}})") << QStringList();
    }
    void entriesOfTheSharedList()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, entries);
        QStringList got;
        for (const VocabularyFileInfo &file :
             VocabularyFileInfo::filesFromJSON(QJsonDocument::fromJson(reply).object().toVariantMap()))
            got << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(file.title.toString())
                       .arg(file.words)
                       .arg(file.audio)
                       .arg(file.images)
                       .arg(file.rating);
        QCOMPARE(got, entries);
    }

    void theListIsGroupedByLanguagesAndFiltered()
    {
        GMLernixDownloaderController *window = GMLernixDownloaderController::sharedInstance();
        window->show();
        // "all" asks for the list without a lang parameter; the request is then
        // "/downloads?t=...". Loading is reported as soon as this returns, before any reply can
        // have arrived.
        window->downloadXMLForSynonym(QStringLiteral("all"));
        QVERIFY(window->isLoading());
        QTRY_VERIFY(!window->isLoading());
        QVERIFY(m_server.requests.first().target.startsWith("/downloads?t="));
        // Groups sorted without regard to case; an entry without both languages is not shown.
        QCOMPARE(outline(window->filesOutline()),
                 (QStringList{"English - German", "  Birds | 3 images", "english - german", "  Trees | ",
                              "French - English", "  Café | 2 audio"}));
        // Three letters typed at once: the list follows the last text, case and accents aside.
        QTest::keyClicks(window->filterField(), QStringLiteral("CAF"));
        QTRY_COMPARE(outline(window->filesOutline()), (QStringList{"French - English", "  Café | 2 audio"}));
        // Emptied before the next text is typed, since keyClicks adds to what the field holds.
        window->filterField()->clear();
        QTest::keyClicks(window->filterField(), QStringLiteral("nothing"));
        // A group left without matching entries disappears with them, so the outline is empty and
        // not a list of bare groups.
        QTRY_VERIFY(outline(window->filesOutline()).isEmpty());
        window->filterField()->clear();
        // Checked without waiting: clearing the field brings back the whole list at once. Three
        // groups and three entries make 6 rows.
        QCOMPARE(outline(window->filesOutline()).size(), 6);
        // Any other synonym is sent as the lang parameter, ahead of t.
        window->downloadXMLForSynonym(QStringLiteral("pt_BR"));
        QTRY_VERIFY(!window->isLoading());
        QVERIFY2(m_server.requests.last().target.startsWith("/downloads?lang=pt_BR&t="),
                 m_server.requests.last().target);
    }

    void aFetchedFileIsUnpackedForTheLibrary_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<QByteArray>("fetched");
        // The list gives "/shared/Birds.lrnx", but the request goes to "/files/Birds.lrnx": for a
        // relative address only the file name is kept and looked up under the service's files
        // folder.
        QTest::newRow("from the service's files")
            << "Birds" << QStringList{"Birds.lrnx as Birds.lrnx with Data"}
            << QStringList{"Failed to process downloaded file."} << QByteArray("/files/Birds.lrnx");
        // An absolute address is fetched as it stands, and its last part, cafe.zip, becomes the
        // name offered to the importer.
        QTest::newRow("from its own address")
            << "Café" << QStringList{"Birds.lrnx as cafe.zip with Data"}
            << QStringList{"Failed to process downloaded file."} << QByteArray("/elsewhere/cafe.zip");
        // A name that climbs out of the unpacking folder: nothing is unpacked.
        QTest::newRow("an archive that leads out")
            << "Trees" << QStringList() << QStringList{"Failed to process downloaded file."}
            << QByteArray("/files/Trees.lrnx");
    }
    void aFetchedFileIsUnpackedForTheLibrary()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, imported);
        QFETCH(QStringList, alerts);
        QFETCH(QByteArray, fetched);
        GMLernixDownloaderController *window = GMLernixDownloaderController::sharedInstance();
        window->show();
        window->downloadXMLForSynonym(QStringLiteral("all"));
        QTRY_VERIFY(!window->isLoading());
        // Entries are children of the language groups, so the search has to be recursive. The size
        // check that follows protects the use of first().
        const QList<QTreeWidgetItem *> items =
            window->filesOutline()->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(items.size(), 1);
        window->filesOutline()->setCurrentItem(items.first());
        QVERIFY(window->downloadButton()->isEnabled());
        // Created before the click, so a quick finish is still caught.
        QSignalSpy finished(window, &GMLernixDownloaderController::downloadFinished);
        QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_server.requests.last().target, fetched);
        QCOMPARE(m_imported, imported);
        QCOMPARE(m_alerts.shown, alerts);
        // Looks in the temporary folder for the file that the climbing entry name would have left
        // behind.
        QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                    .entryList({QStringLiteral("escape")})
                    .isEmpty());
    }

    // The list is loaded while the service works, and only then is the base address changed, so
    // the failure hits the file's fetch and not the list.
    void aFailedFetchIsTold()
    {
        GMLernixDownloaderController *window = GMLernixDownloaderController::sharedInstance();
        window->show();
        window->downloadXMLForSynonym(QStringLiteral("all"));
        QTRY_VERIFY(!window->isLoading());
        const auto items =
            window->filesOutline()->findItems(QStringLiteral("Birds"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(items.size(), 1);
        const QString service =
            GMServiceSettings::stringForKey(GMServiceSettings::DownloadsBaseURLKey);
        // With "/missing" in front, the path matches none of the handler's addresses and gets the
        // 404.
        GMServiceSettings::setString(service + QStringLiteral("/missing"), GMServiceSettings::DownloadsBaseURLKey);
        window->filesOutline()->setCurrentItem(items.first());
        QSignalSpy finished(window, &GMLernixDownloaderController::downloadFinished);
        QTest::mouseClick(window->downloadButton(), Qt::LeftButton);
        QVERIFY(finished.wait(10000));
        // Put back before the comparisons, because a failing QCOMPARE leaves the function at once
        // and later tests would keep the broken address.
        GMServiceSettings::setString(service, GMServiceSettings::DownloadsBaseURLKey);
        // A failed fetch raises two alerts in this order: one for the download, then one for the
        // processing that had no file to work on.
        QCOMPARE(m_alerts.shown,
                 (QStringList{"Failed to download file.", "Failed to process downloaded file."}));
        QVERIFY(m_imported.isEmpty());
    }

    // Not a check: the picture of the window for the documentation, where asked for.
    void screenshot()
    {
        const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("GM_SCREENSHOT_DIR names no folder");
        GMLernixDownloaderController *window = GMLernixDownloaderController::sharedInstance();
        window->show();
        // The window must be on screen before it is grabbed for the picture.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->downloadXMLForSynonym(QStringLiteral("all"));
        QTRY_VERIFY(!window->isLoading());
        window->filesOutline()->setCurrentItem(
            window->filesOutline()
                ->findItems(QStringLiteral("Birds"), Qt::MatchExactly | Qt::MatchRecursive)
                .first());
        QTest::qWait(200);
        // On a scaled display the grab has more pixels, and the file name says so with @2x.
        const QString name = window->devicePixelRatio() > 1 ? QStringLiteral("download-window@2x.png")
                                                            : QStringLiteral("download-window.png");
        QVERIFY(window->grab().save(QDir(folder).filePath(name)));
    }
};

GM_TEST_MAIN(TestDownloadWindow)
#include "TestDownloadWindow.moc"
