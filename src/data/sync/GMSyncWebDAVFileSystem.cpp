/*
 * Gives the sync code a blocking GMCloudFileSystem on top of a WebDAV server. Each operation
 * passes through checkPath, turns its relative path into a full URL with urlFor and hands a verb
 * to send, which waits in a local event loop and returns a plain Response. The operation then
 * decides which status codes count as success and leaves the rest to fail, which turns them into a
 * sync error. Existence checks and listings share propfind. The root URL and the authorization
 * header are set in the constructor and not changed afterwards.
 */
#include "foundation/text/GMBoundedXMLDevice.h"
#include "sync/GMSyncErrors.h"
#include "sync/GMSyncFileSystems.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

// In milliseconds. Qt counts the time in which no byte moves, so a slow transfer that keeps going
// may take longer than two minutes.
constexpr int kRequestTimeout = 120000;
const QByteArray kPropfindBody =
    QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:resourcetype/></d:prop></d:propfind>");

// status is the HTTP code, or 0 when there is no usable answer: cancelled, no connection, or a
// body over the size limit. fail relies on that 0 to choose the network error and show errorText.
struct Response
{
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString errorText;
};

struct Entry
{
    QString path; // decoded path of the href
    bool isCollection = false;
};

class WebDAVFileSystem : public GMCloudFileSystem
{
public:
    WebDAVFileSystem(const QUrl &root, const GMSyncCredentials &credentials)
    {
        // A name or password written into the URL itself is dropped; only the credentials argument
        // counts. A root path of /dav/ becomes /dav, to which urlFor adds a slash and the path.
        m_root = root.adjusted(QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
        if (!credentials.isEmpty())
            m_authorization =
                QByteArrayLiteral("Basic ") +
                (credentials.user + QLatin1Char(':') + credentials.password).toUtf8().toBase64();
    }

    // False has two meanings: nothing is at the path, with error left alone, or the request
    // failed, with error set. removeItem depends on the difference.
    bool fileExists(const QString &path, bool *isDirectory, GMError *error) override
    {
        QList<Entry> entries;
        bool found = false;
        if (!propfind(path, 0, &entries, &found, error))
            return false;
        // Depth 0 describes only the item itself, so the first entry is the one asked for.
        if (isDirectory)
            *isDirectory = found && !entries.isEmpty() && entries.first().isCollection;
        return found;
    }

    bool createDirectory(const QString &path, GMError *error) override
    {
        if (!checkPath(path, error))
            return false;
        Response response = send("MKCOL", urlFor(path, true), {}, {});
        // 409 means that the parent is missing. For a path without a slash the parent is the root
        // collection, so that is made and the folder tried again. For a/b the 409 goes back to the
        // caller, who has to create a first.
        if (response.status == 409 && !path.contains(QLatin1Char('/'))) {
            // The collection the user named is not there yet: made once, on the first folder.
            const Response root = send("MKCOL", urlFor(QString(), true), {}, {});
            if (root.status == 201)
                response = send("MKCOL", urlFor(path, true), {}, {});
        }
        // 405: something is there already; a folder is what the caller asked for.
        if (response.status == 201 || response.status == 405)
            return true;
        return fail(response, QStringLiteral("create folder"), error);
    }

    bool contentsOfDirectory(const QString &path, QStringList *names, GMError *error) override
    {
        QList<Entry> entries;
        bool found = false;
        if (!propfind(path, 1, &entries, &found, error))
            return false;
        // propfind treats a missing folder as a successful answer; a listing cannot, so it becomes
        // an error here. names keeps its old contents on either failure.
        if (!found) {
            GMSetSyncError(error, GMSyncErrorCode::FileAccessFailed,
                           QStringLiteral("No folder %1").arg(path));
            return false;
        }
        // A Depth 1 answer holds the folder itself beside its children. With own as /dav/a/, the
        // server may call it /dav/a/ or /dav/a; both are skipped, or the folder would appear as
        // its own child.
        QString own = urlFor(path, true).path(QUrl::FullyDecoded);
        names->clear();
        for (const Entry &entry : std::as_const(entries)) {
            QString entryPath = entry.path;
            if (entryPath == own || entryPath + QLatin1Char('/') == own || entryPath == own.chopped(1))
                continue;
            // A subfolder may come as /dav/a/sub/. With the slash left on, its last section would
            // be empty and the name lost.
            if (entryPath.endsWith(QLatin1Char('/')))
                entryPath.chop(1);
            const QString name = entryPath.section(QLatin1Char('/'), -1);
            if (!name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral(".."))
                names->append(name);
        }
        names->sort();
        return true;
    }

    bool uploadData(const QByteArray &data, const QString &path, GMError *error) override
    {
        if (!checkPath(path, error))
            return false;
        // Uploaded under a passing name and moved over the file: no reader sees a part.
        const QString folder =
            path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, -2) : QString();
        // For a/b.txt this gives a/.partial-, 16 hex digits and -b.txt. The random part keeps two
        // uploads of the same file apart, and staying in the same folder means that the move needs
        // no other collection.
        const QString temporary = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                                  QStringLiteral(".partial-%1-%2")
                                      .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
                                      .arg(path.section(QLatin1Char('/'), -1));
        const Response put = send("PUT", urlFor(temporary, false), data, {});
        if (put.status != 200 && put.status != 201 && put.status != 204)
            return fail(put, QStringLiteral("upload"), error);
        const QUrl destination = urlFor(path, false);
        // WebDAV takes the target as an encoded absolute URL in a header. Overwrite T lets the
        // move replace an existing file; with F the server would answer 412.
        const Response move =
            send("MOVE", urlFor(temporary, false), {},
                 {{"Destination", destination.toString(QUrl::FullyEncoded).toUtf8()}, {"Overwrite", "T"}});
        if (move.status == 201 || move.status == 204 || move.status == 200)
            return true;
        // Takes away the copy that was not moved. The result is ignored, because the caller needs
        // the error of the move.
        send("DELETE", urlFor(temporary, false), {}, {});
        return fail(move, QStringLiteral("upload"), error);
    }

    bool downloadData(const QString &path, QByteArray *data, GMError *error) override
    {
        if (!checkPath(path, error))
            return false;
        const Response response = send("GET", urlFor(path, false), {}, {});
        if (response.status == 200) {
            *data = response.body;
            return true;
        }
        return fail(response, QStringLiteral("download"), error);
    }

    bool removeItem(const QString &path, GMError *error) override
    {
        if (!checkPath(path, error))
            return false;
        bool isDirectory = false;
        // A separate error object tells an absent item from a failed check: the first counts as
        // removed, the second is passed on.
        GMError existsError;
        if (!fileExists(path, &isDirectory, &existsError))
            return existsError.isValid() ? (GMError::set(error, existsError), false) : true;
        const Response response = send("DELETE", urlFor(path, isDirectory), {}, {});
        // 404 means that the item vanished between the check and the delete, which is the wanted
        // end state too.
        if (response.status == 200 || response.status == 204 || response.status == 404)
            return true;
        return fail(response, QStringLiteral("remove"), error);
    }

private:
    bool checkPath(const QString &path, GMError *error) const
    {
        if (!m_root.isValid() ||
            !(m_root.scheme() == QStringLiteral("https") || m_root.scheme() == QStringLiteral("http"))) {
            GMSetSyncError(error, GMSyncErrorCode::ConnectionError,
                           QStringLiteral("No WebDAV server is set"));
            return false;
        }
        // An empty path stands for the root collection itself and so skips the path check.
        if (!path.isEmpty() && !GMSyncFileSystems::isSafeRelativePath(path)) {
            GMSetSyncError(error, GMSyncErrorCode::FileAccessFailed,
                           QStringLiteral("Not a path on the server"));
            return false;
        }
        return true;
    }

    // Works on decoded text and leaves the encoding to QUrl: root path /dav with path "a b" gives
    // /dav/a b and is sent as /dav/a%20b. A path that is already encoded would have its percent
    // signs encoded again.
    QUrl urlFor(const QString &path, bool collection) const
    {
        QUrl url = m_root;
        QString full = m_root.path(QUrl::FullyDecoded);
        if (!path.isEmpty())
            full += QLatin1Char('/') + path;
        if (collection && !full.endsWith(QLatin1Char('/')))
            full += QLatin1Char('/');
        url.setPath(full, QUrl::DecodedMode);
        return url;
    }

    // Returns true with found false for a 404. Depth 0 asks about the item alone, 1 adds its
    // direct children. Entries are appended, so callers pass an empty list.
    bool propfind(const QString &path, int depth, QList<Entry> *entries, bool *found, GMError *error)
    {
        if (!checkPath(path, error))
            return false;
        const Response response =
            send("PROPFIND", urlFor(path, false), kPropfindBody,
                 {{"Depth", QByteArray::number(depth)}, {"Content-Type", "application/xml; charset=utf-8"}});
        if (response.status == 404) {
            *found = false;
            return true;
        }
        if (response.status != 207)
            return fail(response, QStringLiteral("list"), error);
        *found = true;
        // A server's listing is read as untrusted as a file: an element with a flood of
        // attributes would keep the reader busy for hours.
        QBuffer body;
        body.setData(response.body);
        body.open(QIODevice::ReadOnly);
        GMBoundedXMLDevice bounded(body, GMXMLMaximumAttributesPerElement);
        QXmlStreamReader xml(&bounded);
        Entry current;
        bool inResponse = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                // Compared by namespace, not prefix, since servers are free to write D:, d: or no
                // prefix.
                if (xml.namespaceUri() != QStringLiteral("DAV:"))
                    continue;
                if (xml.name() == QStringLiteral("response")) {
                    current = Entry();
                    inResponse = true;
                } else if (xml.name() == QStringLiteral("href") && inResponse) {
                    // An href may be a full URL or just a path. QUrl gives the decoded path of
                    // both, so it can be compared with what urlFor builds.
                    const QUrl href(xml.readElementText().trimmed());
                    current.path = href.path(QUrl::FullyDecoded);
                } else if (xml.name() == QStringLiteral("collection") && inResponse) {
                    // The request asks for resourcetype alone, so this element inside a response
                    // marks a folder.
                    current.isCollection = true;
                }
            } else if (xml.isEndElement() && xml.namespaceUri() == QStringLiteral("DAV:") &&
                       xml.name() == QStringLiteral("response")) {
                entries->append(current);
                inResponse = false;
            }
        }
        // atEnd also turns true on a parse error, so a listing that breaks off leaves the loop
        // just like a complete one. Entries read up to then stay in the list; callers must drop
        // them on false.
        if (xml.hasError()) {
            GMSetSyncError(error, GMSyncErrorCode::ServerError,
                           QStringLiteral("The server's listing is unreadable"));
            return false;
        }
        return true;
    }

    // Blocks the caller, yet the nested loop goes on handling events of this thread, so other code
    // can run before it returns. An HTTP error is no failure at this level: the caller judges the
    // status.
    Response send(const QByteArray &verb, const QUrl &url, const QByteArray &body,
                  const QList<QPair<QByteArray, QByteArray>> &headers)
    {
        // One manager per calling thread: the engine's worker makes these calls.
        thread_local std::unique_ptr<QNetworkAccessManager> manager;
        if (!manager)
            manager = std::make_unique<QNetworkAccessManager>();
        Response response;
        // Checked before each request, so an operation of several steps, such as PUT and then
        // MOVE, stops at the next one. status stays 0, which fail reports with the text set here.
        if (isCancelRequested()) {
            response.networkError = QNetworkReply::OperationCanceledError;
            response.errorText = QStringLiteral("Cancelled");
            return response;
        }
        QNetworkRequest request(url);
        request.setTransferTimeout(kRequestTimeout);
        // Our credentials go to the server the user named and nowhere else. A redirected write
        // would be repeated as a GET and look stored: only reads follow, within the server.
        const bool read = verb == "GET" || verb == "PROPFIND";
        // Under the manual policy a redirected PUT comes back as 301, say, which is in no list of
        // accepted codes and ends in fail.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             read ? QNetworkRequest::SameOriginRedirectPolicy
                                  : QNetworkRequest::ManualRedirectPolicy);
        if (!m_authorization.isEmpty())
            request.setRawHeader("Authorization", m_authorization);
        for (const auto &header : headers)
            request.setRawHeader(header.first, header.second);
        QNetworkReply *reply = manager->sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        qint64 received = 0;
        bool tooLarge = false;
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 bytes, qint64) {
            received = bytes;
            // Enforced while bytes arrive, so an oversized body is cut off early. The flag keeps
            // abort from being called twice.
            if (received > GMSyncFileSystems::kMaximumFileSize && !tooLarge) {
                tooLarge = true;
                reply->abort();
            }
        });
        QTimer cancelCheck;
        QObject::connect(&cancelCheck, &QTimer::timeout, &loop, [&] {
            if (isCancelRequested())
                reply->abort();
        });
        cancelCheck.start(100);
        // If the reply has already finished, its signal will not come again and the loop would
        // have nothing to end it.
        if (!reply->isFinished())
            loop.exec();
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.networkError = reply->error();
        response.errorText = reply->errorString();
        // An aborted transfer may already have delivered a 200 with its headers. Status 0 keeps a
        // partial body from passing as a whole file.
        if (!tooLarge && reply->isOpen())
            response.body = reply->readAll();
        else
            response.status = 0;
        reply->deleteLater();
        return response;
    }

    // Returns false in every case, so callers can return its result directly. 403 becomes
    // AuthenticationFailure, 409 FileAccessFailed, 503 ServerError; codes not named here, such as
    // 301 or 412, end as ServerError too.
    static bool fail(const Response &response, const QString &what, GMError *error)
    {
        // The reply's text names the host and path, never the credentials, which travel in a header.
        const QString detail = QStringLiteral("WebDAV %1 failed (%2)").arg(what).arg(response.status);
        if (response.status == 401 || response.status == 403)
            GMSetSyncError(error, GMSyncErrorCode::AuthenticationFailure, detail);
        else if (response.status == 404 || response.status == 409)
            GMSetSyncError(error, GMSyncErrorCode::FileAccessFailed, detail);
        else if (response.status >= 500)
            GMSetSyncError(error, GMSyncErrorCode::ServerError, detail);
        else if (response.status == 0)
            GMSetSyncError(error, GMSyncErrorCode::NetworkError,
                           QStringLiteral("WebDAV %1 failed: %2").arg(what, response.errorText));
        else
            GMSetSyncError(error, GMSyncErrorCode::ServerError, detail);
        return false;
    }

    QUrl m_root;
    QByteArray m_authorization;
};

} // namespace

std::shared_ptr<GMCloudFileSystem>
GMSyncFileSystems::makeWebDAVFileSystem(const QUrl &rootURL, const GMSyncCredentials &credentials)
{
    return std::make_shared<WebDAVFileSystem>(rootURL, credentials);
}
