/*
 * Makes, stores and reloads the key and self-signed certificate a program shows to its peers, and
 * derives the values by which peers are told apart. loadOrCreate tries the two stored files first
 * and falls back to create, which builds the pair with OpenSSL, carries it through PEM in memory
 * into Qt's types and leaves storing to its caller. fingerprintOf and pairingCode keep no state
 * and depend on their arguments alone.
 */
#include "sync/peers/GMPeerIdentity.h"

#include "sync/GMSyncErrors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

namespace {

bool peerIdentityFail(GMError *error, const QString &reason)
{
    GMSetSyncError(error, GMSyncErrorCode::FailedToWriteFile, reason);
    return false;
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The pointer leads into the BIO's own buffer, so the bytes are copied before the caller frees
    // the BIO.
    return QByteArray(data, qsizetype(size));
}

// Written beside and renamed over, created with the given permissions from the start.
bool writePrivately(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    const QString passing = path + QStringLiteral(".new");
    // NewOnly refuses an existing file, so a leftover from an interrupted write has to go first.
    QFile::remove(passing);
    QFile file(passing);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) ||
        file.write(bytes) != bytes.size())
        return false;
    file.close();
    // QFile::rename does not replace an existing file, so the old one goes once the new bytes are
    // written.
    QFile::remove(path);
    return QFile::rename(passing, path);
}

} // namespace

GMPeerIdentity GMPeerIdentity::create(const QString &commonName, GMError *error)
{
    GMPeerIdentity identity;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate) {
        peerIdentityFail(error, QStringLiteral("No key could be made"));
        return identity;
    }
    X509_set_version(certificate.get(), 2);
    // A certificate's serial comes from the same source as its key.
    unsigned char serial[8] = {};
    RAND_bytes(serial, sizeof serial);
    // The mask clears the sign bit, so the serial cannot be negative.
    ASN1_INTEGER_set_int64(X509_get_serialNumber(certificate.get()),
                           qFromBigEndian<qint64>(serial) & 0x7fffffffffffffff);
    // Valid from a day ago, so that a peer whose clock runs some hours behind does not see a
    // certificate from the future.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 20L * 365 * 86400);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    const QByteArray cn = commonName.toUtf8().left(64);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(cn.constData()), int(cn.size()), -1,
                               0);
    // Issuer and subject are the same because the certificate signs itself. The name is copied
    // here, so the CN must already be in it; signing follows because the signature covers these
    // fields.
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
        peerIdentityFail(error, QStringLiteral("The certificate could not be signed"));
        return identity;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), BIO_free);
    if (!certBio || !keyBio || PEM_write_bio_X509(certBio.get(), certificate.get()) != 1 ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        peerIdentityFail(error, QStringLiteral("The identity could not be written"));
        return identity;
    }
    identity.m_certificate = QSslCertificate(bioBytes(certBio.get()), QSsl::Pem);
    identity.m_key = QSslKey(bioBytes(keyBio.get()), QSsl::Ec, QSsl::Pem);
    if (!identity.isValid())
        peerIdentityFail(error, QStringLiteral("The identity could not be read back"));
    return identity;
}

GMPeerIdentity GMPeerIdentity::loadOrCreate(const QString &folder, GMError *error)
{
    const QDir dir(folder);
    const QString certificatePath = dir.filePath(QString::fromLatin1(kCertificateFileName));
    const QString keyPath = dir.filePath(QString::fromLatin1(kKeyFileName));
    QFile certificateFile(certificatePath);
    QFile keyFile(keyPath);
    // Both files must open and parse. Otherwise a new identity is made, and its new fingerprint is
    // unknown to peers that pinned the old one.
    if (certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
        GMPeerIdentity identity;
        identity.m_certificate = QSslCertificate(certificateFile.read(64 * 1024), QSsl::Pem);
        identity.m_key = QSslKey(keyFile.read(64 * 1024), QSsl::Ec, QSsl::Pem);
        if (identity.isValid())
            return identity;
    }
    GMPeerIdentity identity = create(QStringLiteral("Glossmere"), error);
    if (!identity.isValid())
        return identity;
    // A failed write sets the error, yet the new identity is still returned: a valid result and an
    // error can come together.
    if (!QDir().mkpath(folder) ||
        !writePrivately(keyPath, identity.m_key.toPem(), QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !writePrivately(certificatePath, identity.m_certificate.toPem(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther))
        peerIdentityFail(error, QStringLiteral("The identity could not be kept in %1").arg(folder));
    return identity;
}

// Gives 32 raw bytes, not hex, or an empty array for a null certificate.
QByteArray GMPeerIdentity::fingerprintOf(const QSslCertificate &certificate)
{
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

QString GMPeerIdentity::pairingCode(const QByteArray &fingerprintA, const QByteArray &fingerprintB)
{
    // Sorted, so both sides hash the same bytes whichever fingerprint they pass first.
    const QByteArray &first = fingerprintA < fingerprintB ? fingerprintA : fingerprintB;
    const QByteArray &second = fingerprintA < fingerprintB ? fingerprintB : fingerprintA;
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayLiteral("Glossmere pairing\n") + first + second, QCryptographicHash::Sha256);
    // The first four hash bytes, read as big-endian, are reduced to six digits: 00 0F 4A 40 is
    // 1002048, which leaves 2048 and is shown as 002048.
    const quint32 value = qFromBigEndian<quint32>(hash.constData()) % 1000000;
    return QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0'));
}
