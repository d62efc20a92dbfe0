#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// This installation's TLS identity towards nearby computers: a self-signed certificate and its
// key, made once and kept in the program's data folder (the key readable by the user alone).
// Peers know each other by the SHA-256 fingerprint of the certificate, pinned at pairing.
class GMPeerIdentity
{
public:
    static constexpr const char *kCertificateFileName = "PeerIdentity.crt";
    static constexpr const char *kKeyFileName = "PeerIdentity.key";

    // The identity kept in the folder, made and kept there first when there is none.
    static GMPeerIdentity loadOrCreate(const QString &folder, GMError *error);
    // A new identity held in memory only.
    static GMPeerIdentity create(const QString &commonName, GMError *error);

    bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }
    const QSslCertificate &certificate() const { return m_certificate; }
    const QSslKey &key() const { return m_key; }
    QByteArray fingerprint() const { return fingerprintOf(m_certificate); }

    static QByteArray fingerprintOf(const QSslCertificate &certificate);
    // The six digits both users compare: the same on both sides whichever is which, and
    // different as soon as either side sees another certificate than the other's own.
    static QString pairingCode(const QByteArray &fingerprintA, const QByteArray &fingerprintB);

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};
