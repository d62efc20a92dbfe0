#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// The text forms that go with entity JSON: ISO 8601 date text and compact JSON text.

// "yyyy-MM-ddTHH:mm:ss" in the system's time zone, then "Z" or "+hhmm"/"-hhmm".
QString isoStringRepresentation(const QDateTime &date);
// Calendar, ordinal and week dates, optionally "T" and a time, optionally "Z" or an offset
// of one or two hour digits, an optional ":" and one or two minute digits. Without an offset
// the time is local. Unreadable or empty text gives an invalid date.
QDateTime isoDateValue(const QString &text);

// A value made ready for the JSON writer: dates become date text, colours their four
// components, maps and lists are converted element by element; others stay as they are.
QVariant jsonProxy(const QVariant &value);
// Compact UTF-8 JSON text of a map or list; a null QString (and a log line) when it cannot be written.
QString JSONRepresentation(const QVariant &value);
// The same text as UTF-8 bytes, written straight from the value (the companion's answers); a
// null QByteArray (and a log line) when it cannot be written.
QByteArray JSONData(const QVariant &value);
// A map or list from JSON text or bytes; an invalid QVariant (and a log line) otherwise.
QVariant JSONValue(const QString &text);
QVariant JSONValue(const QByteArray &bytes);
