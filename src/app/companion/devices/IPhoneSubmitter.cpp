/*
 * Sends a compressed document to one device over HTTP and shows the outcome in the submission
 * sheet. The sheet checks that a device is there, lets its base class do the preparation, and
 * takes over again when compression ends. It then merges the sheet's texts with the document's
 * counts, builds an uploader for the resolved service and waits for its finish code. The uploader
 * reports a failure as a message followed by a code, so its signals must be connected before it
 * starts.
 */
#include "companion/devices/IPhoneSubmitter.h"

#include "companion/devices/IPhoneManager.h"
#include "foundation/text/GMLocalizedString.h"
#include "shell/GMApplicationLog.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

// Two kinds of failure look different to the caller. An unresolved service gives null, while an
// address of another family gives an uploader with an empty URL, which fails in startUpload with
// code 1.
IPhoneUploader *IPhoneUploader::make(const GMNetService &service, const QString &file,
                                     const QVariantMap &info, QObject *parent)
{
    GMLogDebug(QStringLiteral(">>> %1").arg(service.name));
    if (!service.isResolved())
        return nullptr;
    const QHostAddress &address = service.addresses.first();
    QUrl url;
    if (address.protocol() == QAbstractSocket::IPv4Protocol ||
        address.protocol() == QAbstractSocket::IPv6Protocol) {
        url.setScheme(QStringLiteral("http"));
        // Without a zone: the address alone, which QUrl writes in brackets for IPv6.
        QHostAddress plain(address);
        plain.setScopeId(QString());
        url.setHost(plain.toString());
        url.setPort(service.port);
        // Only the file's last part goes into the address: "/tmp/work/Deck.zip" becomes the path
        // "/Deck.zip".
        url.setPath(QLatin1Char('/') + QFileInfo(file).fileName());
        GMLogDebug(QStringLiteral(">>> %1 url : %2 (%3)")
                       .arg(address.protocol() == QAbstractSocket::IPv4Protocol ? QStringLiteral("IP4")
                                                                                : QStringLiteral("IP6"),
                            url.toString(QUrl::FullyEncoded), plain.toString()));
    } else {
        GMLogError(QStringLiteral("!!! error: address family not found!"));
    }
    return new IPhoneUploader(url, file, info, parent);
}

IPhoneUploader::IPhoneUploader(const QUrl &address, const QString &file, const QVariantMap &info,
                               QObject *parent)
    : QObject(parent), m_address(address), m_file(file), m_info(info)
{
    // Qt aborts a transfer that makes no progress for this long, here 120000 ms or two minutes.
    // The reply then finishes like any other, so the sheet is not left waiting.
    m_network.setTransferTimeout(kUploadTimeoutMilliseconds);
}

// For example, "Été 1" becomes "%C3%89t%C3%A9%201". The percent sign is not in the kept set, so
// "50%" becomes "50%25" and decoding gives back the original text. Line breaks are escaped too and
// cannot split the header.
QByteArray IPhoneUploader::escapedHeader(const QString &text)
{
    // What may stand in an address stays; blanks, controls and letters beyond ASCII do not.
    return QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/?#[]~");
}

void IPhoneUploader::startUpload()
{
    if (m_uploading)
        return;
    // The flag is never cleared, so one object sends at most once, even after a failure. Another
    // attempt needs a new uploader.
    m_uploading = true;
    QFile file(m_file);
    if (!m_address.isValid() || !file.open(QIODevice::ReadOnly)) {
        // Both signals are emitted before startUpload returns, message first and code second. A
        // receiver must therefore cope with being called from inside this method.
        emit error(m_address.isValid() ? file.errorString() : QStringLiteral("Could not upload file"));
        emit didFinishWithCode(1);
        return;
    }
    // The whole archive is held in memory, so the request does not depend on the local QFile,
    // which closes when this method returns.
    const QByteArray body = file.readAll();
    GMLogDebug(QStringLiteral(">>> start uploading to: %1").arg(m_address.toString()));
    QNetworkRequest request(m_address);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/zip; charset:UTF-8"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // A text without a value gets no header at all. The counts further down are sent regardless,
    // as 0 when the entry is missing.
    for (const char *key : {"Title", "Source", "Target", "Author", "Comments"}) {
        const QVariant value = m_info.value(QString::fromLatin1(key));
        if (value.isValid() && !value.isNull())
            request.setRawHeader(key, escapedHeader(value.toString()));
    }
    for (const char *key : {"Words", "Audio", "Images"})
        request.setRawHeader(key, QByteArray::number(m_info.value(QString::fromLatin1(key)).toLongLong()));
    QNetworkReply *reply = m_network.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // The status is 0 when no HTTP answer came, because the attribute is then unset. Only 200
        // counts as success: a 503 ends with code 503, and a refused connection ends with code 1
        // and the network's own message.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200) {
            emit didFinishWithCode(0);
        } else if (status != 0) {
            emit error(QStringLiteral("HTTP Status: %1 : %2")
                           .arg(status)
                           .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
            emit didFinishWithCode(status);
        } else {
            emit error(reply->errorString());
            emit didFinishWithCode(1);
        }
    });
}

iPhoneSubmitter::iPhoneSubmitter(const GMNetService &service, QWidget *parent)
    : LernixSubmitter(parent), m_service(service)
{
    setObjectName(QStringLiteral("iPhoneSubmitter"));
    setWindowTitle(GMLocalizedString("Send to iPhone"));
    // The question is whether the manager lists any device, not whether it still lists the one in
    // m_service. An empty function skips the check in submit.
    deviceFound = [] { return IPhoneManager::sharedManager()->foundIPhone(); };
}

void iPhoneSubmitter::submit()
{
    if (deviceFound && !deviceFound()) {
        error(QStringLiteral("Could not find iPhone! Go to add vocabulary page on iPhone."));
        return;
    }
    LernixSubmitter::submit();
}

// The base class handles failure and abort. After a successful compression this override does not
// call it, but continues with the upload.
void iPhoneSubmitter::compresserDidFinishWithCode(int code)
{
    if (code != 0 || isAborting()) {
        LernixSubmitter::compresserDidFinishWithCode(code);
        return;
    }
    const QFileInfo archive(compressedDestination());
    // The size is entered before info() is merged into the upload below, so it travels along in
    // the map. The uploader does not send it as a header.
    if (archive.exists())
        mutableInfo().insert(QStringLiteral("FileSize"), archive.size());
    setProgress(0);
    setIndeterminateProgress(false);
    setProgressLabel(GMLocalizedString("Uploading"));
    // The sheet's texts go in first and info() is laid over them, so an entry such as "Title" in
    // info() replaces the title typed in the sheet.
    QVariantMap upload{{QStringLiteral("Title"), title()},
                       {QStringLiteral("Author"), author()},
                       {QStringLiteral("Comments"), comments()}};
    for (auto it = info().constBegin(); it != info().constEnd(); ++it)
        upload.insert(it.key(), it.value());
    m_uploader = IPhoneUploader::make(m_service, compressedDestination(), upload, this);
    if (!m_uploader) {
        error(QStringLiteral("Could not upload file"));
        return;
    }
    connect(m_uploader, &IPhoneUploader::error, this, &iPhoneSubmitter::error);
    connect(m_uploader, &IPhoneUploader::didFinishWithCode, this,
            &iPhoneSubmitter::uploaderDidFinishWithCode);
    // An unreadable archive ends the upload inside this call, so the connections above have to
    // exist already. uploaderDidFinishWithCode may then run before startUpload returns, which is
    // why it uses deleteLater on the uploader.
    m_uploader->startUpload();
}

void iPhoneSubmitter::uploaderDidFinishWithCode(qint64 code)
{
    if (m_uploader)
        m_uploader->deleteLater();
    m_uploader = nullptr;
    // An abort during the upload counts as an error even if the device answered 200. On a failed
    // upload this general message follows the uploader's more exact one.
    if (code != 0 || isAborting()) {
        error(QStringLiteral("Error while uploading file"));
        return;
    }
    selectTabViewItemAtIndex(2);
}
