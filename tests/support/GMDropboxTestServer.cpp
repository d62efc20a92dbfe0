/*
 * Plays the service's token and file routes against a temporary folder. Every request enters
 * through answer(), which counts it, looks for leaked tokens, plays out a planned failure, and
 * then passes it to token() or, once the bearer token is accepted, to the revocation or files().
 * token() adds to the set of valid access tokens that answer() checks, while revocation empties
 * it. Listings keep no state between pages, because the cursor itself carries the path and offset.
 */
#include "GMDropboxTestServer.h"

#include "foundation/values/GMUserDefaults.h"
#include "sync/GMDropboxClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace {

GMTestHTTPSServer::Response dropboxJSONAnswer(int status, const QJsonObject &object)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json", {}};
}

// A file route's own refusals come with status 409, and the summary tells the client which one it
// was.
GMTestHTTPSServer::Response dropboxRouteError(const QString &summary)
{
    return dropboxJSONAnswer(409, {{QStringLiteral("error_summary"), summary}});
}

} // namespace

GMDropboxTestServer::GMDropboxTestServer(bool encrypted) : m_server(encrypted)
{
    // The handler keeps this object's address, so the object must not move while the server can
    // call it.
    m_server.setHandler([this](const GMTestHTTPSServer::Request &request) { return answer(request); });
}

// Without a usable temporary folder the server is not started at all.
bool GMDropboxTestServer::start()
{
    return m_files.isValid() && m_server.start();
}

void GMDropboxTestServer::pointDefaultsHere() const
{
    GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    const QString base = baseURL().toString();
    defaults.setString(base, kGMDropboxAPIURLKey);
    defaults.setString(base, kGMDropboxContentURLKey);
    defaults.setString(base, kGMDropboxWebURLKey);
    defaults.setString(kAppKey, kGMDropboxAppKeyKey);
}

// Plain joining: the empty path, which is the root, gives the folder itself, and "/a/b" gives the
// entry b in its subfolder a.
QString GMDropboxTestServer::localPath(const QString &dropboxPath) const
{
    return m_files.path() + dropboxPath;
}

// A second plan for the same route replaces the first. A negative retryAfter leaves the
// Retry-After header out.
void GMDropboxTestServer::failNext(const QString &route, int status, int retryAfter, int times)
{
    m_failures.insert(route, {status, retryAfter, times});
}

GMTestHTTPSServer::Response GMDropboxTestServer::answer(const GMTestHTTPSServer::Request &request)
{
    const QUrl target(QString::fromLatin1(request.target));
    const QString route = target.path();
    // Counted before any check, so refused and failed requests are included in count().
    m_counts[route] += 1;
    // The access token belongs in the Authorization header alone, so finding it in the body, or a
    // token parameter in the address, counts as a leak.
    if (request.target.contains("token=") || request.body.contains(m_accessToken.toUtf8()))
        ++m_tokenLeaks;
    if (request.method != "POST")
        return {405, "only POST", "text/plain", {}};
    // Comes before the token route and the bearer check, so a failure can be planned for any route
    // and hits whatever token the request carries.
    if (const auto failure = m_failures.find(route); failure != m_failures.end()) {
        // Copied because the entry may be erased before its status is used. With times at 3, the
        // count falls to 2, 1 and 0, and the third failure removes the plan.
        const Failure what = *failure;
        if (--failure->times <= 0)
            m_failures.erase(failure);
        GMTestHTTPSServer::Response busy = dropboxJSONAnswer(
            what.status, {{QStringLiteral("error_summary"), QStringLiteral("too_many_requests/")}});
        if (what.retryAfter >= 0)
            busy.headers.append({"Retry-After", QByteArray::number(what.retryAfter)});
        return busy;
    }
    // Handled before the bearer check, since a client that asks for a token may have no working
    // one.
    if (route == QStringLiteral("/oauth2/token"))
        return token(request);
    // Any token still in the set is accepted, not just the latest one issued.
    const QByteArray authorization = request.header("Authorization");
    if (!authorization.startsWith("Bearer ") ||
        !m_validTokens.contains(QString::fromUtf8(authorization.mid(int(qstrlen("Bearer "))))))
        return dropboxJSONAnswer(
            401, {{QStringLiteral("error_summary"), QStringLiteral("expired_access_token/")}});
    // Ends all access tokens, and m_revoked also blocks refreshing until a new code exchange
    // clears it. The current token gets a name that is never valid: from a count of 1 it becomes
    // "revoked-2", and the next one issued is "access-3".
    if (route == QStringLiteral("/2/auth/token/revoke")) {
        m_revoked = true;
        ++m_revocations;
        m_validTokens.clear();
        m_accessToken = QStringLiteral("revoked-%1").arg(++m_tokenCount);
        return {200, "null", "application/json", {}};
    }
    QByteArray argumentText = request.body;
    const bool content =
        route == QStringLiteral("/2/files/upload") || route == QStringLiteral("/2/files/download");
    // The body of these two routes is reserved for file content, so their JSON argument travels in
    // a header.
    if (content) {
        argumentText = request.header("Dropbox-API-Arg");
        // Recorded before the check below, so a test can also look at a header that was refused.
        m_argumentHeaders.append(argumentText);
        for (const char byte : std::as_const(argumentText))
            if (uchar(byte) >= 0x80)
                return {400, "Dropbox-API-Arg must be ASCII", "text/plain", {}};
    }
    QJsonParseError parseError;
    const QJsonDocument argument = QJsonDocument::fromJson(argumentText, &parseError);
    // An empty body fails to parse too, so a route called without an argument is answered with
    // 400.
    if (parseError.error != QJsonParseError::NoError || !argument.isObject())
        return {400, "Error in call: the argument is not JSON", "text/plain", {}};
    return files(route, argument.object(), request.body);
}

// Serves both grants: a code exchange proves itself with the verifier, a refresh with the fixed
// refresh token. Either way a new access token is added.
GMTestHTTPSServer::Response GMDropboxTestServer::token(const GMTestHTTPSServer::Request &request)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto value = [&form](const char *key) {
        return form.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    const QJsonObject refused{{QStringLiteral("error"), QStringLiteral("invalid_grant")}};
    // The program is a public client that proves itself by PKCE, so sending a client secret is
    // refused just like a wrong app key.
    if (value("client_id") != kAppKey || !form.queryItemValue(QStringLiteral("client_secret")).isEmpty())
        return dropboxJSONAnswer(400, {{QStringLiteral("error"), QStringLiteral("invalid_client")}});
    const QString grant = value("grant_type");
    if (grant == QStringLiteral("authorization_code")) {
        // Repeats the S256 derivation: the 32-byte SHA-256 hash becomes 43 characters of URL-safe
        // Base64 once the padding is dropped, and must equal the challenge given to
        // expectChallenge().
        const QByteArray verifier = value("code_verifier").toLatin1();
        const QByteArray challenge =
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (value("code") != kCode || challenge != m_challenge || value("redirect_uri").isEmpty())
            return dropboxJSONAnswer(400, refused);
        // A new authorisation makes the refresh token work again after a revocation.
        m_revoked = false;
    } else if (grant != QStringLiteral("refresh_token") || value("refresh_token") != kRefreshToken ||
               m_refusesRefresh || m_revoked) {
        return dropboxJSONAnswer(400, refused);
    }
    // "access-1" is valid from the start, so the first token issued here is "access-2".
    m_accessToken = QStringLiteral("access-%1").arg(++m_tokenCount);
    m_validTokens.insert(m_accessToken);
    QJsonObject answer{{QStringLiteral("access_token"), m_accessToken},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), 14400}};
    // Only the code exchange hands out the refresh token; a refresh answer leaves it out, so the
    // client has to keep the one it has.
    if (grant == QStringLiteral("authorization_code")) {
        answer.insert(QStringLiteral("refresh_token"), kRefreshToken);
        answer.insert(QStringLiteral("account_id"), QStringLiteral("dbid:test"));
    }
    return dropboxJSONAnswer(200, answer);
}

// Answers one page. With 5 entries and a page size of 2, the offsets are 0, 2 and 4; the next
// offsets 2 and 4 are below 5 and report more, while 6 ends the listing.
GMTestHTTPSServer::Response GMDropboxTestServer::listing(const QString &path, int offset)
{
    QStringList names =
        QDir(localPath(path)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Offsets count positions in this list, so each page must see the names in the same order.
    names.sort();
    QJsonArray entries;
    for (int index = offset; index < names.size() && index < offset + m_pageSize; ++index) {
        const QFileInfo info(QDir(localPath(path)).filePath(names.at(index)));
        entries.append(QJsonObject{
            {QStringLiteral(".tag"), info.isDir() ? QStringLiteral("folder") : QStringLiteral("file")},
            {QStringLiteral("name"), names.at(index)},
            {QStringLiteral("path_display"), path + QLatin1Char('/') + names.at(index)}});
    }
    // The last page carries a cursor as well; has_more tells the client when to stop.
    const int next = offset + m_pageSize;
    const QByteArray cursor =
        QJsonDocument(QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("offset"), next}})
            .toJson(QJsonDocument::Compact)
            .toBase64();
    return dropboxJSONAnswer(200, {{QStringLiteral("entries"), entries},
                                   {QStringLiteral("cursor"), QString::fromLatin1(cursor)},
                                   {QStringLiteral("has_more"), next < names.size()}});
}

GMTestHTTPSServer::Response GMDropboxTestServer::files(const QString &route, const QJsonObject &argument,
                                                       const QByteArray &body)
{
    const QString path = argument.value(QStringLiteral("path")).toString();
    const QFileInfo info(localPath(path));
    // The empty path stands for the root and passes; other paths must begin with a slash.
    if (!path.isEmpty() && (!path.startsWith(QLatin1Char('/')) || path.contains(QStringLiteral("/../"))))
        return {400, "Error in call: bad path", "text/plain", {}};
    // Built before the route acts, because a deleted entry could no longer be described
    // afterwards.
    const QJsonObject metadata{
        {QStringLiteral(".tag"), info.isDir() ? QStringLiteral("folder") : QStringLiteral("file")},
        {QStringLiteral("name"), info.fileName()},
        {QStringLiteral("path_display"), path}};
    if (route == QStringLiteral("/2/files/get_metadata")) {
        if (!info.exists())
            return dropboxRouteError(QStringLiteral("path/not_found/."));
        return dropboxJSONAnswer(200, metadata);
    }
    // An existing entry is a conflict, and the summary tells a folder from a file. Missing parent
    // folders are created along with the new one.
    if (route == QStringLiteral("/2/files/create_folder_v2")) {
        if (info.exists())
            return dropboxRouteError(info.isDir() ? QStringLiteral("path/conflict/folder/.")
                                                  : QStringLiteral("path/conflict/file/."));
        QDir().mkpath(info.filePath());
        return dropboxJSONAnswer(200, {{QStringLiteral("metadata"), metadata}});
    }
    if (route == QStringLiteral("/2/files/list_folder")) {
        if (!info.isDir())
            return dropboxRouteError(QStringLiteral("path/not_found/."));
        return listing(path, 0);
    }
    // The request names no path of its own: both path and offset are unpacked from the cursor that
    // listing() packed.
    if (route == QStringLiteral("/2/files/list_folder/continue")) {
        const QJsonObject cursor =
            QJsonDocument::fromJson(
                QByteArray::fromBase64(argument.value(QStringLiteral("cursor")).toString().toLatin1()))
                .object();
        return listing(cursor.value(QStringLiteral("path")).toString(),
                       cursor.value(QStringLiteral("offset")).toInt());
    }
    // Only the overwrite mode may replace an existing file; any other mode reports a conflict.
    // Missing parent folders are created first.
    if (route == QStringLiteral("/2/files/upload")) {
        if (argument.value(QStringLiteral("mode")).toString() != QStringLiteral("overwrite") && info.exists())
            return dropboxRouteError(QStringLiteral("path/conflict/file/."));
        QDir().mkpath(info.path());
        QFile file(info.filePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
            return {500, "cannot write", "text/plain", {}};
        return dropboxJSONAnswer(200, metadata);
    }
    if (route == QStringLiteral("/2/files/download")) {
        QFile file(info.filePath());
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            return dropboxRouteError(QStringLiteral("path/not_found/."));
        // The body is the file's raw content, so its metadata goes into a response header.
        return {200,
                file.readAll(),
                "application/octet-stream",
                {{"Dropbox-API-Result", QJsonDocument(metadata).toJson(QJsonDocument::Compact)}}};
    }
    // A folder goes with everything in it. A missing entry is reported under path_lookup, unlike
    // the path prefix of the other routes.
    if (route == QStringLiteral("/2/files/delete_v2")) {
        if (!info.exists())
            return dropboxRouteError(QStringLiteral("path_lookup/not_found/."));
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
        return dropboxJSONAnswer(200, {{QStringLiteral("metadata"), metadata}});
    }
    return {404, "Unknown route", "text/plain", {}};
}
