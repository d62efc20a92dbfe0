/*
 * Represents one device on the network and talks to its HTTP server. The file list is fetched on
 * first demand: files() returns at once with what is held, and filesChanged tells when the reply
 * has been turned into rows. Downloads go through the same network object and are written to disk
 * only after a complete, successful answer. Every address is built from the resolved service, so
 * without one no request is sent. The icon is looked up in bundled tables by the model named in
 * the service's text record.
 */
#include "companion/devices/LernixIOSDevice.h"

#include "foundation/log/GMLog.h"
#include "shell/GMApplicationLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrlQuery>

LernixIOSDevice::LernixIOSDevice(const GMNetService &service, QObject *parent)
    : QObject(parent), m_service(service), m_title(service.name)
{}

// Created on first use, so a device that is never opened has no network object. It belongs to the
// device, and its time limit covers both the file list and downloads.
QNetworkAccessManager *LernixIOSDevice::network()
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setTransferTimeout(kRequestTimeoutMilliseconds);
    }
    return m_network;
}

// An unresolved service gives an empty, invalid URL, which callers must test with isValid() before
// sending. With the path "/file/Deck.zip" and the query "fileId=7", the address ends in
// "/file/Deck.zip?fileId=7".
QUrl LernixIOSDevice::urlForPath(const QString &path, const QString &query) const
{
    if (!m_service.isResolved())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // QUrl writes an IPv6 host in brackets itself.
    url.setHost(m_service.addresses.first().toString());
    url.setPort(m_service.port);
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

QVariantList LernixIOSDevice::files()
{
    if (!m_asked) {
        // Set before the request, so that a listener calling files() again does not start another
        // one. It stays set whatever the outcome; later calls just return the held list.
        m_asked = true;
        loadFiles();
    }
    return m_files;
}

void LernixIOSDevice::setFiles(const QVariantList &files)
{
    m_files = files;
    emit filesChanged();
}

// The row is the entry's "info" map with additions, so its other keys pass through unchanged.
// Source "de" and target "en" give the languages "de / en", and a url ending in "/lists/Deck.zip"
// gives the fileName "Deck.zip". Without a url, a fileName already in "info" stays.
QVariantMap LernixIOSDevice::fileRow(const QVariantMap &entry)
{
    const QVariantMap info = entry.value(QStringLiteral("info")).toMap();
    QVariantMap row = info;
    row.insert(QStringLiteral("languages"),
               QStringLiteral("%1 / %2").arg(info.value(QStringLiteral("source")).toString(),
                                             info.value(QStringLiteral("target")).toString()));
    row.insert(QStringLiteral("fileId"), entry.value(QStringLiteral("fileId")));
    const QVariant url = info.value(QStringLiteral("url"));
    if (info.contains(QStringLiteral("url"))) {
        row.insert(QStringLiteral("url"), url);
        if (!url.isNull())
            row.insert(QStringLiteral("fileName"), QFileInfo(url.toString()).fileName());
    }
    return row;
}

QVariantList LernixIOSDevice::fileRows(const QByteArray &reply)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    // Text that is not JSON yields an empty list, which loadFiles then stores, clearing the rows
    // shown before. An empty reply never gets here and leaves them in place.
    if (error.error != QJsonParseError::NoError) {
        GMLog::plain(QStringLiteral("!! a device's file list is not JSON: %1").arg(error.errorString()));
        return {};
    }
    QVariantList rows;
    // A missing "files" key or a value of another type becomes an empty array, so the loop simply
    // does not run. Entries that are not objects are skipped one by one.
    for (const QJsonValue &entry : document.object().value(QStringLiteral("files")).toArray())
        if (entry.isObject())
            rows.append(fileRow(entry.toObject().toVariantMap()));
    return rows;
}

void LernixIOSDevice::loadFiles()
{
    const QUrl url = urlForPath(QStringLiteral("/rest/files"));
    if (!url.isValid())
        return;
    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    // With this device as the context object, Qt drops the connection when the device is deleted,
    // so the handler cannot run on a dead object.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const QByteArray data = reply->readAll();
        // Without an answer the list stays as it was.
        if (data.isEmpty())
            return;
        setFiles(fileRows(data));
    });
}

// The callback gets an empty string for success and a message for failure. An unusable address or
// name is reported before this method returns, the other results later from the event loop.
void LernixIOSDevice::downloadFileWithId(int fileId, const QString &name, const QString &destination,
                                         std::function<void(const QString &)> done)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fileId"), QString::number(fileId));
    // The name is one path segment: escaped, it cannot reach another route.
    const QUrl url = urlForPath(QStringLiteral("/file/") + name + QStringLiteral(".zip"),
                                query.toString(QUrl::FullyEncoded));
    // A slash in the name would stay a separator: "a/b" would ask for "/file/a/b.zip". Such names
    // are turned down before any request is made.
    if (!url.isValid() || name.contains(u'/')) {
        done(QStringLiteral("Could not download file"));
        return;
    }
    QNetworkReply *reply = network()->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [reply, destination, done = std::move(done)] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            done(reply->errorString());
            return;
        }
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
        // leaves an existing file at the destination untouched. The conditions run in order, and
        // commit() is reached only after a successful write.
        QSaveFile file(destination);
        if (!file.open(QIODevice::WriteOnly) || file.write(reply->readAll()) < 0 || !file.commit()) {
            done(file.errorString());
            return;
        }
        done(QString());
    });
}

QVariantMap LernixIOSDevice::descriptionForDeviceModel(const QString &model)
{
    // Read once, on the first call, and kept for the whole run. If the resource cannot be opened
    // the table stays empty, and like an unknown model this gives an empty entry.
    static const QVariantMap table = [] {
        QFile file(QStringLiteral(":/devices/appleModels.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap();
        return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }();
    return table.value(model).toMap();
}

QIcon LernixIOSDevice::imageForModel(const QVariantMap &entry)
{
    const QString image = entry.value(QStringLiteral("ImageName")).toString();
    const QString path = QStringLiteral(":/devices/%1.svg").arg(image);
    // An empty entry has no image name and ends here with the placeholder, as does a name for
    // which no picture is bundled.
    if (image.isEmpty() || !QFile::exists(path))
        return QIcon(QStringLiteral(":/devices/unknownModel.svg"));
    return QIcon(path);
}

QIcon LernixIOSDevice::icon()
{
    if (!m_icon.isNull())
        return m_icon;
    // This placeholder is not stored in m_icon, so a later call looks again once a text record is
    // there. After that the result is kept, even when the model is unknown.
    if (m_service.txtRecord.isEmpty())
        return QIcon(QStringLiteral(":/devices/unknownModel.svg"));
    const QString model = m_service.txtRecord.value(QStringLiteral("gmDeviceModel")).toString();
    const QVariantMap entry = descriptionForDeviceModel(model);
    GMLogDebug(
        QStringLiteral("model: %1 = %2").arg(model, entry.value(QStringLiteral("ImageName")).toString()));
    m_icon = imageForModel(entry);
    return m_icon;
}
