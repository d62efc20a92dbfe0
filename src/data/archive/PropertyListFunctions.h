#pragma once

#include <QString>
#include <QVariant>

#include <plist/plist.h>

// The value of a property-list file of the resource bundle (XML or binary): dictionaries as
// QVariantMap, arrays as QVariantList, strings, numbers, booleans, data and dates. Nothing
// for a missing, oversized, malformed or too deeply nested file.
QVariant GMPropertyListWithContentsOfFile(const QString &path, qint64 maximumSize, int maximumDepth = 16);

// A boolean, integer (negative ones kept in two's complement) or real node as its value;
// nothing for any other node.
QVariant GMPropertyListNumberValue(plist_t node);
