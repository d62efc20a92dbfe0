/*
 * Keeps a setting of varying type as two texts: a type name and a persisted form of the value.
 * Setting a value derives both from the variant, and reading rebuilds the variant from them on
 * each call. The two must change together, because the text is read by the rules of the type name.
 * Access by key treats "value" and "document" as computed and leaves other keys to the base class.
 */
#include "model/GMSetting.h"

#include "archive/GMIndexSet.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/GMData.h"
#include "model/GMSettings.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>

namespace {

const QString kNullType = QStringLiteral("NSNull");
const QString kNullText = QStringLiteral("<null>");
const QString kNumberClass = QStringLiteral("__NSCFNumber");
const QString kBooleanClass = QStringLiteral("__NSCFBoolean");

QByteArray leadingText(const QString &text)
{
    return text.trimmed().toLatin1();
}

double leadingDouble(const QString &text)
{
    // The local keeps the bytes alive while the pointer from constData is in use.
    const QByteArray bytes = leadingText(text);
    return GMLeadingDoubleValue(bytes.constData());
}

int leadingInt(const QString &text)
{
    const QByteArray bytes = leadingText(text);
    // Reads the digits in front: "12abc" gives 12, and text without leading digits gives 0.
    // strtoll itself stops at the 64-bit limits, and the checks below then clamp to int, so
    // 3000000000 becomes 2147483647.
    const long long number = std::strtoll(bytes.constData(), nullptr, 10);
    if (number > INT_MAX)
        return INT_MAX;
    if (number < INT_MIN)
        return INT_MIN;
    return int(number);
}

bool leadingBool(const QString &text)
{
    // The first character that is not a space decides: "yes" and "10" are true, while "01", "-1"
    // and blank text are false.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const char ch = c.toLatin1();
        return ch == 'Y' || ch == 'y' || ch == 'T' || ch == 't' || (ch >= '1' && ch <= '9');
    }
    return false;
}

// The shortest text that reads back as the same number of its own precision, as a number's
// plain text is ("0.1" for the single 0.1, not its nine digits).
template <typename Number> QString shortestText(Number number)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    if (result.ec != std::errc())
        return QString::number(double(number));
    // to_chars writes no closing zero, so the length has to come from result.ptr.
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace

GMSettings *GMSetting::settings() const
{
    return static_cast<GMSettings *>(object(QStringLiteral("settings")));
}

void GMSetting::setSettings(GMSettings *value)
{
    setObject(value, QStringLiteral("settings"));
}

GMData *GMSetting::document() const
{
    GMSettings *owner = settings();
    // A setting without an owning GMSettings has no document.
    return owner ? owner->document() : nullptr;
}

QVariant GMSetting::value() const
{
    return valueForType(type(), persistedValue());
}

void GMSetting::setValue(const QVariant &value)
{
    const QString key = QStringLiteral("value");
    // Both texts are written between these two calls, so the change of "value" is announced as
    // done only when type and text match again.
    willChangeValueForKey(key);
    setType(typeNameForValue(value));
    setPersistedValue(stringForValue(value));
    didChangeValueForKey(key);
}

QVariant GMSetting::value(const QString &key) const
{
    if (key == QLatin1String("value"))
        return value();
    if (key == QLatin1String("document")) {
        GMData *owner = document();
        // The variant holds a KZManagedObject pointer, not a GMData one, so a reader must ask for
        // the base type.
        return owner ? QVariant::fromValue(static_cast<KZManagedObject *>(owner)) : QVariant();
    }
    return KZManagedObject::value(key);
}

bool GMSetting::setValue(const QVariant &value, const QString &key)
{
    // Only "value" is diverted here; unlike in the getter, "document" goes to the base class.
    if (key != QLatin1String("value"))
        return KZManagedObject::setValue(value, key);
    setValue(value);
    return true;
}

QString GMSetting::typeNameForValue(const QVariant &value)
{
    // A variant holding a null QString is still valid, so it is typed as a string and not as null.
    if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
        return kNullType;
    switch (value.metaType().id()) {
    // The suffix is a type code: true becomes "__NSCFBoolean_c" with text "1", and the int 42
    // becomes "__NSCFNumber_i" with text "42".
    case QMetaType::Bool:
        return kBooleanClass + QStringLiteral("_c");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UShort:
        return kNumberClass + QStringLiteral("_i");
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return kNumberClass + QStringLiteral("_q");
    case QMetaType::Float:
        return kNumberClass + QStringLiteral("_f");
    case QMetaType::Double:
        return kNumberClass + QStringLiteral("_d");
    case QMetaType::QString:
        return QStringLiteral("NSString");
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("NSArray");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return QStringLiteral("NSDictionary");
    case QMetaType::QDateTime:
        return QStringLiteral("NSDate");
    default:
        break;
    }
    // The id of a custom type is assigned at run time, so it cannot be a case label above.
    if (value.metaType() == QMetaType::fromType<GMIndexSet>())
        return QStringLiteral("NSIndexSet");
    // Other types go by their Qt name; stringForValue then logs an error and gives no text for
    // them.
    return QString::fromLatin1(value.metaType().name());
}

QString GMSetting::stringForValue(const QVariant &value)
{
    const QString type = typeNameForValue(value);
    // The text is only a marker: valueForType decides on the type name before looking at it.
    if (type == kNullType)
        return kNullText;
    // Compared by prefix because the names carry a type code at the end.
    if (type.startsWith(kBooleanClass))
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (type.startsWith(kNumberClass)) {
        if (value.metaType().id() == QMetaType::Float)
            return shortestText(value.toFloat());
        if (value.metaType().id() == QMetaType::Double)
            return shortestText(value.toDouble());
        return value.toString();
    }
    if (type == QLatin1String("NSString"))
        return value.toString();
    if (type == QLatin1String("NSIndexSet")) {
        // The indexes 1, 3 and 5 become "1,3,5"; an empty set becomes an empty text.
        QStringList parts;
        for (qint64 index : value.value<GMIndexSet>().indexes())
            parts.append(QString::number(index));
        return parts.join(QLatin1Char(','));
    }
    if (type == QLatin1String("NSArray") || type == QLatin1String("NSDictionary"))
        return JSONRepresentation(value.metaType().id() == QMetaType::QStringList ? QVariant(value.toList())
                                  : value.metaType().id() == QMetaType::QVariantHash ? QVariant(value.toMap())
                                                                                     : value);
    if (type == QLatin1String("NSDate"))
        return isoStringRepresentation(value.toDateTime());
    GMDataLogError(QStringLiteral("Unknown setting type: %1").arg(type));
    return QString();
}

QVariant GMSetting::valueForType(const QString &type, const QString &persistedValue)
{
    if (type == kNullType)
        return {};
    const int number = type.indexOf(QLatin1String("Number"));
    if (number >= 0) {
        // The type code follows the "_" after "Number".
        const int codeAt = number + 7;
        const QChar code = codeAt < type.size() ? type.at(codeAt) : QChar();
        // Singles and doubles both come back as double.
        if (code == QLatin1Char('d') || code == QLatin1Char('f'))
            return leadingDouble(persistedValue);
        return leadingInt(persistedValue);
    }
    if (type.contains(QLatin1String("NSCFBoolean")))
        return leadingBool(persistedValue);
    // typeNameForValue writes only "NSString"; the other string names are accepted on reading.
    if (type.contains(QLatin1String("NSString")) || type.contains(QLatin1String("NSMutableString")) ||
        type.contains(QLatin1String("NSCFString")) || type.contains(QLatin1String("NSCFConstantString")))
        return persistedValue;
    if (type == QLatin1String("NSIndexSet") || type == QLatin1String("NSMutableIndexSet")) {
        GMIndexSet set;
        // Splitting an empty text gives one empty piece, which leadingInt reads as 0, so without
        // this check an empty set would come back holding index 0.
        if (!persistedValue.isEmpty()) {
            for (const QString &piece : persistedValue.split(QLatin1Char(',')))
                set.addIndex(leadingInt(piece));
        }
        return QVariant::fromValue(set);
    }
    if (type == QLatin1String("NSArray") || type == QLatin1String("NSMutableArray") ||
        type == QLatin1String("NSDictionary") || type == QLatin1String("NSMutableDictionary")) {
        const QVariant parsed = JSONValue(persistedValue);
        return parsed.isValid() ? parsed : QVariant();
    }
    if (type == QLatin1String("NSDate")) {
        const QDateTime date = isoDateValue(persistedValue);
        // A variant wrapping an invalid date would itself count as valid, so a date that cannot be
        // read is replaced by an empty variant.
        return date.isValid() ? QVariant(date) : QVariant();
    }
    // An unknown type name reads as an invalid variant, just as a null setting does.
    return {};
}
