#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUtf8StringView>
#include <QVariant>
#include <utility>
#include <vector>

// The text forms that go with entity JSON: ISO 8601 date text and compact JSON text.

// "yyyy-MM-ddTHH:mm:ss" in the system's time zone, then "Z" or "+hhmm"/"-hhmm".
QString isoStringRepresentation(const QDateTime &date);
// The same text as ASCII into text (room for kGMISODateTextSize), at the user's offset from UTC
// given (GMLocalOffsetFromUtc's answer for the date): the dates of a page's words need the zone
// looked up once. Its length; 0 for an invalid date.
inline constexpr qsizetype kGMISODateTextSize = 48;
qsizetype isoDateText(const QDateTime &date, int offsetFromUtc, char *text);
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
// Appends the text JSONData writes for a value (of any kind it takes inside a map or list);
// false when the value has no JSON form, and then what was appended is not to be used.
bool appendJSONData(QByteArray &out, const QVariant &value);

// Objects of one fixed set of keys written straight into bytes, as JSONData writes the map of
// the same keys and values, without making the map: many objects of one shape (a page's words)
// need no map each, nor a lookup of each key.
class JSONObjectWriter
{
public:
    explicit JSONObjectWriter(const QStringList &keys);
    // The key's index in the list given; -1 for a key not in it.
    qsizetype indexOf(const QString &key) const { return m_keys.indexOf(key); }
    // An invalid value leaves the key out, as a map without it would.
    void set(qsizetype index, QVariant value)
    {
        m_values[size_t(index)] = std::move(value);
        m_kinds[size_t(index)] = Kind::Value;
    }
    // The same for a whole number, a yes or no and a text, written as set() writes them in a
    // QVariant, without making one: a page's words set a dozen each.
    void setInteger(qsizetype index, qint64 number)
    {
        m_integers[size_t(index)] = number;
        m_kinds[size_t(index)] = Kind::Integer;
    }
    void setBool(qsizetype index, bool yes)
    {
        m_integers[size_t(index)] = yes;
        m_kinds[size_t(index)] = Kind::Boolean;
    }
    void setString(qsizetype index, QString text)
    {
        m_strings[size_t(index)] = std::move(text);
        m_kinds[size_t(index)] = Kind::String;
    }
    // A value already written as JSON text (objects written before, put together), written as
    // it stands in place of any value set, until clear().
    void setJSON(qsizetype index, QByteArray json) { m_json[size_t(index)] = std::move(json); }
    // A text given as its UTF-8 bytes, written as the same text in a QString would be; the
    // bytes must stay until the object is appended. A null view leaves the key out.
    void setUTF8(qsizetype index, QUtf8StringView text)
    {
        m_texts[size_t(index)] = text;
        m_kinds[size_t(index)] = Kind::UTF8;
    }
    void clear();
    // Appends the object; false when a value has no JSON form.
    bool append(QByteArray &out) const;

private:
    enum class Kind : quint8 { None, Value, Integer, Boolean, String, UTF8 };
    QStringList m_keys;
    // The escaped key with its colon, and the key's index, in the order a map keeps them.
    std::vector<std::pair<QByteArray, qsizetype>> m_order;
    // Which of the slots below holds each key's value.
    std::vector<Kind> m_kinds;
    std::vector<QVariant> m_values;
    std::vector<qint64> m_integers;
    std::vector<QString> m_strings;
    // Null where no JSON text was set.
    std::vector<QByteArray> m_json;
    std::vector<QUtf8StringView> m_texts;
};
// A map or list from JSON text or bytes; an invalid QVariant (and a log line) otherwise.
QVariant JSONValue(const QString &text);
QVariant JSONValue(const QByteArray &bytes);
