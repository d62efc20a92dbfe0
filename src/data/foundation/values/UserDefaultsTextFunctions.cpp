/*
 * Converts user defaults between typed values and the editable text of the settings file, and
 * escapes their keys. Writing depends on reading: GMUserDefaultsTextFromValue runs a text through
 * defaultsInferredValue, which the reader uses too, and quotes it when it would come back changed.
 * Lists, maps and data go out through defaultsJSONProxy and come back through
 * defaultsValueFromJSON, tied by the two marker keys. A change to the format on one side therefore
 * needs the matching change on the other.
 */
#include "foundation/values/UserDefaultsTextFunctions.h"

#include "foundation/text/JSONFunctions.h"
#include "foundation/values/GlobalFunctions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

const QString kDataMarker = QStringLiteral("$data");
const QString kDateMarker = QStringLiteral("$date");

// UTC makes the text end in "Z", which the date pattern in defaultsInferredValue requires.
QString defaultsDateText(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

// The shortest text that reads back as the same number, with a point so that it reads back
// as a number with a fraction.
QString defaultsNumberText(const QVariant &value)
{
    char buffer[64];
    std::to_chars_result result;
    // A float is printed by its own overload: widened to double first, 0.1f would come out as
    // 0.10000000149011612.
    if (value.typeId() == QMetaType::Float)
        result = std::to_chars(buffer, buffer + sizeof buffer, value.toFloat());
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value.toDouble());
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // 14.0 prints as "14" and would read back as an integer, so it gets ".0"; an "e" (exponent) or
    // an "n" ("inf", "nan") marks a text that needs none.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

// Data and dates have no JSON form of their own: each becomes a one-key object.
QVariant defaultsJSONProxy(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return QVariantMap{{kDataMarker, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QVariantMap{{kDateMarker, defaultsDateText(value.toDateTime())}};
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QVariant &element : value.toList())
            list.append(defaultsJSONProxy(element));
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), defaultsJSONProxy(it.value()));
        return map;
    }
    default:
        return jsonProxy(value);
    }
}

QVariant defaultsValueFromJSON(const QJsonValue &json)
{
    if (json.isArray()) {
        QVariantList list;
        for (const QJsonValue &element : json.toArray())
            list.append(defaultsValueFromJSON(element));
        return list;
    }
    if (json.isObject()) {
        const QJsonObject object = json.toObject();
        // Only an object with one key and a string value can be wrapped data or a wrapped date;
        // with a second key it stays a map, even if it holds a marker.
        if (object.size() == 1 && object.begin().value().isString()) {
            const QString text = object.begin().value().toString();
            if (object.begin().key() == kDataMarker)
                return QByteArray::fromBase64(text.toLatin1());
            if (object.begin().key() == kDateMarker)
                return QDateTime::fromString(text, Qt::ISODateWithMs);
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), defaultsValueFromJSON(it.value()));
        return map;
    }
    return json.toVariant();
}

// A JSON text of a list, a map or (inside a list) a string; invalid otherwise.
QVariant defaultsParsedJSON(const QString &text)
{
    QJsonParseError error;
    if (text.startsWith(QLatin1Char('"'))) {
        // The string is parsed as the element of a list, and the count check then refuses a text
        // such as "a","b", which would make a valid list of two.
        const QJsonDocument wrapped =
            QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &error);
        if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1 ||
            !wrapped.array().first().isString())
            return {};
        return wrapped.array().first().toString();
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return defaultsValueFromJSON(document.isArray() ? QJsonValue(document.array())
                                                    : QJsonValue(document.object()));
}

// strict takes only the two words the writer produces; otherwise case and outer blanks are ignored
// and yes, no, 1 and 0 count as well. An empty result means the text is no boolean, and the caller
// tries something else.
std::optional<bool> defaultsBoolText(const QString &text, bool strict)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    if (strict)
        return std::nullopt;
    const QString lower = text.trimmed().toLower();
    if (lower == QLatin1String("true") || lower == QLatin1String("yes") || lower == QLatin1String("1"))
        return true;
    if (lower == QLatin1String("false") || lower == QLatin1String("no") || lower == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<qint64> defaultsIntegerText(const QString &text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // A number past 64 bits fits the pattern but fails the conversion, so when the type is
    // inferred 99999999999999999999 goes on to defaultsDoubleText.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> defaultsDoubleText(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?|inf|nan)$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok)
        return value;
    // Reached when the conversion refuses a text that fits the pattern: nan and inf are made by
    // hand, while a number too large, such as 1e999, gives nothing.
    if (text.endsWith(QLatin1String("nan")))
        return std::nan("");
    if (text.endsWith(QLatin1String("inf")))
        return text.startsWith(QLatin1Char('-')) ? -INFINITY : INFINITY;
    return std::nullopt;
}

// The type the text says of itself.
QVariant defaultsInferredValue(const QString &text)
{
    if (const auto boolean = defaultsBoolText(text, true))
        return *boolean;
    // Must come before the double, whose pattern also accepts whole numbers: "14" would turn into
    // 14.0.
    if (const auto integer = defaultsIntegerText(text))
        return *integer;
    if (const auto number = defaultsDoubleText(text))
        return *number;
    static const QRegularExpression date(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{1,3})?Z$"));
    if (date.match(text).hasMatch()) {
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        // Digits can fit the pattern without being a date, as with month 13; the text then stays a
        // text.
        if (parsed.isValid())
            return parsed;
    }
    if (text.startsWith(QLatin1Char('"')) || text.startsWith(QLatin1Char('[')) ||
        text.startsWith(QLatin1Char('{'))) {
        const QVariant parsed = defaultsParsedJSON(text);
        // A text that merely begins like JSON, such as "[draft", fails to parse and is kept as it
        // is.
        if (parsed.isValid())
            return parsed;
    }
    return text;
}

} // namespace

QString GMUserDefaultsTextFromValue(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Tested before GMIsNumberType, which accepts floating types too: toString() would write 14.0
    // as "14".
    if (type == QMetaType::Double || type == QMetaType::Float)
        return defaultsNumberText(value);
    if (GMIsNumberType(type))
        return value.toString();
    if (type == QMetaType::QDateTime)
        return defaultsDateText(value.toDateTime());
    if (type == QMetaType::QByteArray || type == QMetaType::QVariantList || type == QMetaType::QStringList ||
        type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        // Every one of these is a list or a map by then.
        return QString::fromUtf8(JSONData(defaultsJSONProxy(value)));
    }
    const QString text = value.toString();
    const QVariant readBack = defaultsInferredValue(text);
    // The text "42" is inferred as an integer and goes on to be quoted; "hello" comes back
    // unchanged and is written plain.
    if (readBack.typeId() == QMetaType::QString && readBack.toString() == text)
        return text;
    // Quoted, as JSON writes a string: the list's brackets taken away.
    const QByteArray quoted = JSONData(QVariantList{text});
    return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
}

QVariant GMUserDefaultsValueFromText(const QString &text, const QVariant &registered)
{
    const int type = registered.typeId();
    // Quotes are undone before the registered type is looked at, because the writer adds them
    // without knowing that type; a text default would otherwise keep them in its value.
    if (text.startsWith(QLatin1Char('"'))) {
        const QVariant quoted = defaultsParsedJSON(text);
        if (quoted.isValid())
            return quoted;
    }
    if (type == QMetaType::QString)
        return text;
    if (type == QMetaType::Bool) {
        if (const auto boolean = defaultsBoolText(text, false))
            return *boolean;
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        if (const auto number = defaultsDoubleText(text.trimmed()))
            return *number;
    } else if (GMIsNumberType(type)) {
        if (const auto integer = defaultsIntegerText(text.trimmed()))
            return *integer;
    }
    // The result need not have the registered type: with an integer default, "14.5" fails above
    // and comes back from here as the double 14.5.
    return defaultsInferredValue(text);
}

QString GMUserDefaultsFileKey(const QString &key)
{
    QString fileKey;
    fileKey.reserve(key.size());
    for (const QChar c : key) {
        // The percent sign is escaped too, so a key that itself holds "%2F" becomes "%252F" and is
        // not taken for an escaped slash.
        if (c == QLatin1Char('%'))
            fileKey += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            fileKey += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            fileKey += QStringLiteral("%5C");
        else
            fileKey += c;
    }
    return fileKey;
}

QString GMUserDefaultsKeyFromFileKey(const QString &fileKey)
{
    QString key;
    key.reserve(fileKey.size());
    for (qsizetype i = 0; i < fileKey.size(); ++i) {
        // Decoded characters are not looked at again, so "%252F" gives "%2F" and not "/". Adding 2
        // to the loop's own step passes the three characters; other sequences, lower-case "%2f"
        // among them, are copied unchanged.
        const QStringView rest = QStringView(fileKey).mid(i, 3);
        if (rest == QLatin1String("%25")) {
            key += QLatin1Char('%');
            i += 2;
        } else if (rest == QLatin1String("%2F")) {
            key += QLatin1Char('/');
            i += 2;
        } else if (rest == QLatin1String("%5C")) {
            key += QLatin1Char('\\');
            i += 2;
        } else {
            key += fileKey.at(i);
        }
    }
    return key;
}
