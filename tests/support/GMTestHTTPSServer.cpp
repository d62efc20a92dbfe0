/*
 * Answers HTTP requests on the loopback interface from a port the system picks, in the clear or
 * over TLS with a throwaway key pair. start() has to succeed before url() gives a usable address,
 * since the port is known only once listening. Each accepted socket gathers bytes in its own
 * buffer until a whole request is there; the request is then recorded, answered from the handler
 * or the fixed response, and the connection closed. Sockets and records live on the thread that
 * runs the server's event loop.
 */
#include "GMTestHTTPSServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

QByteArray GMTestHTTPSServer::Request::header(const QByteArray &name) const
{
    // The first of several fields with the same name wins; an absent field and an empty one both
    // give an empty array.
    for (const auto &[field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

GMTestHTTPSServer::GMTestHTTPSServer(bool encrypted, QObject *parent)
    : QTcpServer(parent), m_encrypted(encrypted)
{}

bool GMTestHTTPSServer::makeCertificate()
{
    m_certificatePath = m_dir.filePath(QStringLiteral("certificate.pem"));
    const QString keyPath = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", keyPath, "-out", m_certificatePath, "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1"});
    // A timeout after 30 seconds, a crash and a non-zero exit code all count as failure; merged
    // channels put openssl's error text into readAll().
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        m_problem = QStringLiteral("openssl failed: ") + QString::fromUtf8(openssl.readAll());
        return false;
    }
    QFile certificate(m_certificatePath);
    QFile key(keyPath);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("the certificate cannot be read");
        return false;
    }
    m_certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
    m_key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull()) {
        m_problem = QStringLiteral("the certificate or its key does not load");
        return false;
    }
    return true;
}

bool GMTestHTTPSServer::start()
{
    // The certificate comes first, so no client can connect before there is a key to encrypt with.
    if (m_encrypted && !makeCertificate())
        return false;
    if (!listen(QHostAddress::LocalHost, 0)) {
        m_problem = errorString();
        return false;
    }
    return true;
}

QUrl GMTestHTTPSServer::url(const QString &path) const
{
    // The path follows the port directly, so it brings its own leading slash. It is filled in
    // last, so that a %20 in it is not taken for a place marker.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_encrypted ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(serverPort())
                    .arg(path));
}

bool GMTestHTTPSServer::trustCertificateFile(const QString &path)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    // Adds to the authorities already in the default configuration; sockets created earlier keep
    // the configuration they have.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

void GMTestHTTPSServer::setResponse(int status, const QByteArray &body, const QByteArray &contentType)
{
    m_status = status;
    m_body = body;
    m_contentType = contentType;
}

void GMTestHTTPSServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // Counted before any handshake, so a client that then rejects the certificate still shows up.
    ++m_connections;
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        // A request may arrive in pieces: until the blank line is in, the bytes wait for the next
        // readyRead.
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        qint64 length = 0;
        for (qsizetype index = 1; index < lines.size(); ++index) {
            const QByteArray line = lines.at(index).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // No Content-Length reads as 0. With the blank line found at 35 and a length of 5, the
        // body starts at 39 and the buffer must hold 44 bytes.
        length = request.header("Content-Length").toLongLong();
        if (buffer->size() - (end + 4) < length)
            return;
        request.body = buffer->mid(end + 4, length);
        buffer->clear();
        // Recorded before the handler runs, so the handler finds the current request in
        // requests(), and unanswered ones are kept too.
        m_requests.append(request);
        Response response{m_status, m_body, m_contentType, {}};
        if (m_handler)
            response = m_handler(request);
        // A server that has gone quiet: it reads and never answers.
        if (response.status == 0)
            return;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) +
                            " Answer\r\nContent-Type: " + response.contentType +
                            "\r\nContent-Length: " + QByteArray::number(response.body.size());
        for (const auto &[field, value] : std::as_const(response.headers))
            answer += "\r\n" + field + ": " + value;
        answer += "\r\nConnection: close\r\n\r\n" + response.body;
        socket->write(answer);
        // Closes only after the pending answer is written; disconnected then deletes the socket.
        socket->disconnectFromHost();
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    if (m_encrypted) {
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->startServerEncryption();
    }
}
