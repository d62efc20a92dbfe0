#pragma once

#include <QString>
#include <QVariantList>

// Fills a printf-style format of the string tables with its arguments, in order or by
// position ("%2$@", as translations reorder them): "%@" takes any value as text, "%d",
// "%i", "%ld", "%u", "%x" an integer (with width and zero padding: "%02i"), "%f" a number;
// "%%" stands for "%". A conversion without an argument is left out.
QString GMStringWithFormat(const QString &format, const QVariantList &arguments);
