#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QVariantMap>

// A service as the network announces it: who it is, and once resolved, where.
struct GMNetService
{
    QString name;
    QString type;
    QString domain;
    // Set by resolution.
    QString hostName;
    QList<QHostAddress> addresses;
    quint16 port = 0;
    QVariantMap txtRecord;

    bool operator==(const GMNetService &other) const
    {
        return name == other.name && type == other.type && domain == other.domain;
    }
    bool isResolved() const { return !addresses.isEmpty() && port != 0; }
};
