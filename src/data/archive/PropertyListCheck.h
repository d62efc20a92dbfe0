#pragma once

#include <QByteArray>
#include <QString>

// Checks the shape of property-list bytes before libplist parses them. libplist copies an
// object once for every reference to it (so a few kilobytes of shared references expand
// to gigabytes) and parses nesting by recursion (so deep nesting overflows the stack).
// The check walks the binary form's object table, or the XML form's tags, without
// building anything: it refuses nesting deeper than the limit, and binary lists whose
// expanded tree would hold more nodes than the limit or than the data has bytes (which no
// writer produces: every node but the root is reached through a reference of its own).
bool GMCheckPropertyListShape(const QByteArray &data, int maximumDepth, quint64 maximumNodes,
                              QString *problem);
