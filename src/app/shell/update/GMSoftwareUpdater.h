#pragma once

#include "foundation/log/GMError.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class GMURLConnection;
class GMUserDefaults;
class QTimer;
class QWidget;

// The user's consent to send the system profile with each check; nothing registers it, so it is
// off until the user turns it on.
inline const QString kGMSendSystemProfileKey = QStringLiteral("SUSendProfileInfo");
inline const QString kGMSoftwareUpdateErrorDomain = QStringLiteral("GMSoftwareUpdateErrorDomain");

enum GMSoftwareUpdateError {
    GMSoftwareUpdateErrorNoFeed = 1,
    GMSoftwareUpdateErrorInsecureFeed = 2,
    GMSoftwareUpdateErrorUnreachable = 3,
    GMSoftwareUpdateErrorBadFeed = 4,
};

// What one check found.
struct GMSoftwareUpdateResult
{
    enum Outcome { Failed, UpToDate, NewerVersionAvailable };
    Outcome outcome = Failed;
    // The newest version the feed names, and its download page (HTTPS only, else empty).
    QString version;
    qint64 build = 0;
    QUrl downloadPage;
    GMError error;
};

// The software-update client. The feed is a build setting (GM_UPDATE_FEED_URL, empty by
// default: no updates here, the packages bring them); a check reads it over HTTPS only, within
// a time limit and a size cap, and says whether it names a newer version than this one. Nothing
// is ever downloaded or run: a newer version is offered as its download page.
//
// The feed is a small JSON object: {"version": "3.1.0", "build": 310, "url": "https://…"}.
class GMSoftwareUpdater : public QObject
{
    Q_OBJECT

public:
    using FeedParameters = QList<QPair<QString, QString>>;
    using URLOpener = std::function<bool(const QUrl &url)>;

    static constexpr int DefaultTimeoutMilliseconds = 30000;
    static constexpr qint64 MaximumFeedSize = 64 * 1024;

    // The updater for the application's own build, with the feed it was built with.
    static GMSoftwareUpdater *sharedUpdater();
    static QUrl builtInFeedURL();

    explicit GMSoftwareUpdater(const QUrl &feedURL, GMUserDefaults *defaults = nullptr,
                               QObject *parent = nullptr);
    ~GMSoftwareUpdater() override;

    QUrl feedURL() const { return m_feedURL; }
    void setFeedURL(const QUrl &url) { m_feedURL = url; }
    // Whether the build names a feed: without one there is nothing to check.
    bool hasFeed() const { return !m_feedURL.isEmpty(); }

    // The version and build this program is, compared with the feed's.
    void setCurrentVersion(const QString &version, qint64 build);
    QString currentVersion() const { return m_currentVersion; }

    // Whether checks may carry the system profile; it is sent only when the user also agreed
    // (kGMSendSystemProfileKey).
    void setSendsSystemProfile(bool sends) { m_sendsSystemProfile = sends; }
    bool sendsSystemProfile() const { return m_sendsSystemProfile; }
    // The profile: the program's version, the system's name, the processor architecture and
    // the locale; nothing else.
    FeedParameters systemProfile() const;
    // Extra parameters for a check, asked each time (none unless set).
    void setFeedParametersProvider(std::function<FeedParameters(bool sendingSystemProfile)> provider)
    {
        m_feedParameters = std::move(provider);
    }
    // The address a check asks, with the parameters it carries.
    QUrl checkURL() const;

    void setTimeout(int milliseconds) { m_timeout = milliseconds; }

    // Starts a check; finished() tells its result once, at once when there is nothing to ask (no
    // feed, or one not over HTTPS): connect first. A check asked while one runs joins it.
    void check();
    bool isChecking() const { return m_connection != nullptr; }

    // A check the user asked for: its result is shown in an alert on the window, a newer
    // version with the offer to open its download page.
    void checkForUpdates(QWidget *window);
    // How download pages are opened (the desktop's default handler unless set).
    void setURLOpener(URLOpener opener) { m_urlOpener = std::move(opener); }

    // The result a feed's bytes give against this program's version.
    GMSoftwareUpdateResult resultForFeed(const QByteArray &feed) const;

signals:
    void finished(const GMSoftwareUpdateResult &result);

private:
    void finish(const GMSoftwareUpdateResult &result);
    void showResult(const GMSoftwareUpdateResult &result, QWidget *window);

    QUrl m_feedURL;
    GMUserDefaults *m_defaults;
    QString m_currentVersion;
    qint64 m_currentBuild = 0;
    bool m_sendsSystemProfile = false;
    std::function<FeedParameters(bool)> m_feedParameters;
    int m_timeout = DefaultTimeoutMilliseconds;
    URLOpener m_urlOpener;
    GMURLConnection *m_connection = nullptr;
    QTimer *m_deadline = nullptr;
    QByteArray m_received;
    int m_status = 0;
    QUrl m_answeredFrom;
};

Q_DECLARE_METATYPE(GMSoftwareUpdateResult)
