#pragma once

#include <QString>
#include <QVariant>

// The value of a property-list file of the resource bundle (XML or binary): dictionaries as
// QVariantMap, arrays as QVariantList, strings, numbers, booleans, data and dates. Nothing
// for a missing, oversized, malformed or too deeply nested file.
QVariant GMPropertyListWithContentsOfFile(const QString &path, qint64 maximumSize, int maximumDepth = 16);
