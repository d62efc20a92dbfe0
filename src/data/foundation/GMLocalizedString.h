#pragma once

#include <QString>
#include <QVariantList>

// The text for a key of the application's main string table; a key without an entry is
// shown as it stands (most keys are the English sentences themselves).
QString GMLocalizedString(const char *key);
QString GMLocalizedString(const QString &key);
// The localised printf-style format filled with the arguments (GMStringWithFormat).
QString GMLocalizedFormat(const char *format, const QVariantList &arguments);
