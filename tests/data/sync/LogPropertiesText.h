#pragma once

#include "sync/GMSyncState.h"

#include <QStringList>

// A change log's properties of one object as text, "key=value@clock/device", sorted: what
// tests compare between logs.
inline QStringList logPropertiesText(const QHash<QString, GMSyncState::Property> &properties)
{
    QStringList lines;
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        lines << QStringLiteral("%1=%2@%3/%4")
                     .arg(it.key(), QString::fromUtf8(it->value))
                     .arg(it->version.clock)
                     .arg(it->version.device);
    lines.sort();
    return lines;
}
