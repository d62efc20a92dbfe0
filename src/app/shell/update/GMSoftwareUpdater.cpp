/*
 * Asks a feed over https for the newest version, compares it with the running one and reports the
 * result. check() starts one transfer at a time, and its ends, whether an answer, a failure or the
 * deadline, meet in finish(), which clears the transfer's state and emits finished().
 * checkForUpdates() adds the user's side: it waits for that signal once and shows an alert on the
 * given window. The result carries a download page only when its address passes the same https
 * test as the feed.
 */
#include "shell/update/GMSoftwareUpdater.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "network/GMURLConnection.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>
#include <QVersionNumber>

#ifndef GM_UPDATE_FEED_URL
#define GM_UPDATE_FEED_URL ""
#endif
#ifndef GLOSSMERE_BUILD_NUMBER
// Text rather than a number, because the constructor parses it with toLongLong(): "1" becomes 1,
// and text that is no number becomes 0.
#define GLOSSMERE_BUILD_NUMBER "1"
#endif

namespace {

GMError softwareUpdateError(int code, const QString &description, const QString &reason = {})
{
    QVariantMap userInfo{{GMError::DescriptionKey, description}};
    // The reason is left out when empty, so that the error does not carry a blank one.
    if (!reason.isEmpty())
        userInfo.insert(GMError::FailureReasonKey, reason);
    return GMError(kGMSoftwareUpdateErrorDomain, code, description, userInfo);
}

// Applied to the address asked, the address that answered and the download page. The scheme is
// compared without regard to case, and a host is required.
bool isSecureUpdateAddress(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

} // namespace

GMSoftwareUpdater *GMSoftwareUpdater::sharedUpdater()
{
    // The application owns the updater and deletes it; the QPointer then turns null instead of
    // dangling.
    static QPointer<GMSoftwareUpdater> shared;
    if (!shared)
        shared = new GMSoftwareUpdater(builtInFeedURL(), nullptr, QCoreApplication::instance());
    return shared;
}

QUrl GMSoftwareUpdater::builtInFeedURL()
{
    return QUrl(QStringLiteral(GM_UPDATE_FEED_URL));
}

GMSoftwareUpdater::GMSoftwareUpdater(const QUrl &feedURL, GMUserDefaults *defaults, QObject *parent)
    : QObject(parent), m_feedURL(feedURL),
      m_defaults(defaults ? defaults : &GMUserDefaults::standardUserDefaults()),
      m_currentVersion(QStringLiteral(GLOSSMERE_VERSION)),
      m_currentBuild(QByteArray(GLOSSMERE_BUILD_NUMBER).toLongLong()),
      m_urlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    // Registered so that the result can also travel through queued signal connections.
    qRegisterMetaType<GMSoftwareUpdateResult>();
}

GMSoftwareUpdater::~GMSoftwareUpdater()
{
    // The connection's callbacks capture this object, so the transfer is stopped before the object
    // goes.
    GMURLConnection::stopAndDeleteLater(m_connection);
}

// Replaces the version and build that resultForFeed() compares against; the version is also the
// one named in the alerts and the system profile.
void GMSoftwareUpdater::setCurrentVersion(const QString &version, qint64 build)
{
    m_currentVersion = version;
    m_currentBuild = build;
}

GMSoftwareUpdater::FeedParameters GMSoftwareUpdater::systemProfile() const
{
    return {
        {QStringLiteral("appVersion"), m_currentVersion},
        {QStringLiteral("osName"), QSysInfo::productType()},
        {QStringLiteral("cpuArch"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("lang"), QLocale::system().name()},
    };
}

QUrl GMSoftwareUpdater::checkURL() const
{
    // The profile is sent only if both the updater's own switch and the user's setting allow it.
    // The callback below is told which, so it can choose its own parameters accordingly.
    const bool profile = m_sendsSystemProfile && m_defaults->boolForKey(kGMSendSystemProfileKey);
    FeedParameters parameters = profile ? systemProfile() : FeedParameters();
    if (m_feedParameters)
        parameters += m_feedParameters(profile);
    QUrl url = m_feedURL;
    if (parameters.isEmpty())
        return url;
    // Starting from the feed's own query keeps parameters already in its address. QUrlQuery
    // expects encoded values, so "a+b" is passed in as "a%2Bb".
    QUrlQuery query(url);
    for (const auto &[name, value] : std::as_const(parameters))
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
    return url;
}

void GMSoftwareUpdater::check()
{
    // A second call while a transfer runs starts nothing; the running one's finished() serves both
    // callers.
    if (m_connection)
        return;
    if (!hasFeed()) {
        finish({GMSoftwareUpdateResult::Failed,
                {},
                0,
                {},
                softwareUpdateError(GMSoftwareUpdateErrorNoFeed, GMLocalizedString("This copy of Glossmere has no "
                                                                           "address to look for updates."))});
        return;
    }
    const QUrl url = checkURL();
    // A feed anyone on the way could rewrite would send the user to any page it likes.
    if (!isSecureUpdateAddress(url)) {
        finish({GMSoftwareUpdateResult::Failed,
                {},
                0,
                {},
                softwareUpdateError(GMSoftwareUpdateErrorInsecureFeed,
                            GMLocalizedString("The address for updates does not use a secure connection."),
                            url.scheme())});
        return;
    }
    // The updater is reused, so what the last transfer left is cleared. A transfer that ends
    // without a response then reports status 0.
    m_received.clear();
    m_status = 0;
    m_answeredFrom = url;
    GMURLConnection::Delegate delegate;
    delegate.didReceiveResponse = [this](const GMHTTPURLResponse &response) {
        m_status = response.statusCode;
        // The address that answered can differ from the one asked, so it is kept and tested again
        // once loading ends.
        m_answeredFrom = response.URL;
    };
    delegate.didReceiveData = [this](const QByteArray &data) { m_received += data; };
    delegate.didFailWithError = [this](const GMError &error) {
        finish(
            {GMSoftwareUpdateResult::Failed,
             {},
             0,
             {},
             softwareUpdateError(GMSoftwareUpdateErrorUnreachable,
                         GMLocalizedString("The update server could not be reached."), error.description())});
    };
    delegate.didFinishLoading = [this] {
        // Only a plain 200 counts: the body of an error page must not be read as a feed.
        if (m_status != 200 || !isSecureUpdateAddress(m_answeredFrom)) {
            finish({GMSoftwareUpdateResult::Failed,
                    {},
                    0,
                    {},
                    softwareUpdateError(GMSoftwareUpdateErrorUnreachable,
                                GMLocalizedString("The update server could not be reached."),
                                QStringLiteral("HTTP status %1").arg(m_status))});
            return;
        }
        finish(resultForFeed(m_received));
    };
    // The time-out is held in milliseconds and passed in seconds: 2500 becomes 2.5. The local
    // cache is bypassed, since a stored answer could hide a new version.
    GMURLRequest request(url, GMURLRequest::ReloadIgnoringLocalCacheData, m_timeout / 1000.0);
    request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
    m_connection = new GMURLConnection(request, delegate, this);
    // Limits how much a server can make m_received grow.
    m_connection->setMaximumContentLength(MaximumFeedSize);
    // The transfer's own time-out counts only silence; a server that trickles is stopped too.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        finish({GMSoftwareUpdateResult::Failed,
                {},
                0,
                {},
                softwareUpdateError(GMSoftwareUpdateErrorUnreachable,
                            GMLocalizedString("The update server could not be reached."),
                            QStringLiteral("no answer within %1 ms").arg(m_timeout))});
    });
    // The connection and the deadline are both stored before the transfer starts, so finish() can
    // clear them however early the answer comes.
    m_deadline->start(m_timeout);
    m_connection->start();
}

// Reads the feed's version, build and page. Unreadable JSON yields an empty object, so it ends in
// the same error as a missing version.
GMSoftwareUpdateResult GMSoftwareUpdater::resultForFeed(const QByteArray &feed) const
{
    GMSoftwareUpdateResult result;
    const QJsonObject object = QJsonDocument::fromJson(feed).object();
    const QString version = object.value(QStringLiteral("version")).toString();
    const QVersionNumber offered = QVersionNumber::fromString(version);
    if (offered.isNull()) {
        result.error = softwareUpdateError(GMSoftwareUpdateErrorBadFeed,
                                   GMLocalizedString("The update information could not be read."));
        return result;
    }
    result.version = version;
    // A build that is missing or not a number counts as 0.
    result.build = object.value(QStringLiteral("build")).toInteger();
    const QUrl page(object.value(QStringLiteral("url")).toString());
    if (isSecureUpdateAddress(page))
        result.downloadPage = page;
    // Versions compare by number, part by part, and the build only breaks a tie. With 1.9 build 40
    // running, 1.10 is newer, 1.9 build 41 is newer, and 1.9 build 40 is up to date.
    const int order = QVersionNumber::compare(offered, QVersionNumber::fromString(m_currentVersion));
    const bool newer = order > 0 || (order == 0 && result.build > m_currentBuild);
    result.outcome = newer ? GMSoftwareUpdateResult::NewerVersionAvailable : GMSoftwareUpdateResult::UpToDate;
    return result;
}

void GMSoftwareUpdater::finish(const GMSoftwareUpdateResult &result)
{
    // A connection callback may still be running at this point, hence the deferred deletion. The
    // state is cleared before the signal goes out, so a receiver may call check() again at once.
    // When check() fails early, there is no connection yet.
    GMURLConnection::stopAndDeleteLater(m_connection);
    m_connection = nullptr;
    delete m_deadline;
    m_deadline = nullptr;
    emit finished(result);
}

void GMSoftwareUpdater::checkForUpdates(QWidget *window)
{
    // The window may be closed before the answer comes; the QPointer is then null.
    QPointer<QWidget> shownOn = window;
    // The handler must disconnect itself, but its connection exists only once connect() has
    // returned, so both share a holder that is filled afterwards. Without the disconnect, each
    // later check would show this alert again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &GMSoftwareUpdater::finished, this,
                          [this, shownOn, connection](const GMSoftwareUpdateResult &result) {
                              disconnect(*connection);
                              showResult(result, shownOn);
                          });
    // Called after connecting, because check() can emit finished() before it returns, as it does
    // when there is no feed.
    check();
}

// Handles a failure, an up-to-date copy and a newer version in turn; the first two return early
// with a single OK button.
void GMSoftwareUpdater::showResult(const GMSoftwareUpdateResult &result, QWidget *window)
{
    if (result.outcome == GMSoftwareUpdateResult::Failed) {
        GMAlertPresenter::shared().beginSheetModal(
            GMAlertForError(GMLocalizedString("Glossmere could not look for updates."), result.error,
                            {GMLocalizedString("OK")}),
            window, {});
        return;
    }
    GMAlert alert;
    alert.style = GMAlert::Informational;
    if (result.outcome == GMSoftwareUpdateResult::UpToDate) {
        alert.messageText = GMLocalizedString("Glossmere is up to date.");
        alert.informativeText =
            GMLocalizedFormat("You have Glossmere %@, the newest version there is.", {m_currentVersion});
        alert.buttonTitles = {GMLocalizedString("OK")};
        GMAlertPresenter::shared().beginSheetModal(alert, window, {});
        return;
    }
    alert.messageText = GMLocalizedString("A new version of Glossmere is available.");
    alert.informativeText =
        GMLocalizedFormat("Glossmere %@ is available; you have %@.", {result.version, m_currentVersion});
    // With no acceptable page in the feed, the news is still told, but no button to open one is
    // offered.
    if (result.downloadPage.isEmpty()) {
        alert.buttonTitles = {GMLocalizedString("OK")};
        GMAlertPresenter::shared().beginSheetModal(alert, window, {});
        return;
    }
    alert.buttonTitles = {GMLocalizedString("Open Download Page"), GMLocalizedString("Later")};
    // Copied because the answer to the sheet may come after the result is gone.
    const QUrl page = result.downloadPage;
    GMAlertPresenter::shared().beginSheetModal(alert, window, [this, page](int response) {
        if (response == GMAlertFirstButtonReturn)
            m_urlOpener(page);
    });
}
