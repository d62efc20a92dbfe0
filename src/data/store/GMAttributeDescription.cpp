/*
 * Decides which values an attribute accepts, and turns values into bytes for the store and back.
 * Coercion picks one in-memory type per storage kind and refuses what does not fit, while the byte
 * conversion is a separate step that coercion does not call. The two byte directions rely on the
 * same transformer name and the same stream version. The setters return the attribute itself, so a
 * model can chain them.
 */
#include "store/GMAttributeDescription.h"

#include "foundation/values/GlobalFunctions.h"

#include "foundation/values/GMValueTransformer.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <cmath>
#include <limits>

GMAttributeDescription::GMAttributeDescription(const QString &name, GMAttributeType type)
    : m_name(name), m_type(type)
{}

QString GMAttributeDescription::attributeTypeName() const
{
    switch (m_type) {
    case GMAttributeType::Integer16:
        return QStringLiteral("Integer 16");
    case GMAttributeType::Integer32:
        return QStringLiteral("Integer 32");
    case GMAttributeType::Integer64:
        return QStringLiteral("Integer 64");
    case GMAttributeType::Decimal:
        return QStringLiteral("Decimal");
    case GMAttributeType::Double:
        return QStringLiteral("Double");
    case GMAttributeType::Float:
        return QStringLiteral("Float");
    case GMAttributeType::String:
        return QStringLiteral("String");
    case GMAttributeType::Boolean:
        return QStringLiteral("Boolean");
    case GMAttributeType::Date:
        return QStringLiteral("Date");
    case GMAttributeType::Binary:
        return QStringLiteral("Binary");
    case GMAttributeType::Transformable:
        return QStringLiteral("Transformable");
    case GMAttributeType::ObjectID:
        return QStringLiteral("ObjectID");
    case GMAttributeType::Undefined:
        break;
    }
    return QStringLiteral("Undefined");
}

// Stored as given: coerce is not run on it here.
GMAttributeDescription &GMAttributeDescription::setDefaultValue(const QVariant &value)
{
    m_defaultValue = value;
    return *this;
}

GMAttributeDescription &GMAttributeDescription::setTransient(bool transient)
{
    m_transient = transient;
    return *this;
}

GMAttributeDescription &GMAttributeDescription::setOptional(bool optional)
{
    m_optional = optional;
    return *this;
}

GMAttributeDescription &GMAttributeDescription::setValueTransformerName(const QString &name)
{
    m_transformerName = name;
    return *this;
}

QByteArray GMAttributeDescription::transformedValue(const QVariant &value) const
{
    // The transformer is looked up on each call, so a change of its registration takes effect at
    // once.
    if (const auto transformer = GMValueTransformer::valueTransformerForName(m_transformerName))
        return transformer->transformedValue(value).toByteArray();
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // The byte layout of a streamed QVariant depends on the stream version. It is pinned here and
    // in reverseTransformedValue; changing one alone could make bytes already stored unreadable.
    stream.setVersion(QDataStream::Qt_6_4);
    stream << value;
    return data;
}

QVariant GMAttributeDescription::reverseTransformedValue(const QByteArray &data) const
{
    // Null bytes mean that no value was stored. Empty but non-null bytes go on, and without a
    // transformer they fail in the stream and also come back as an invalid QVariant.
    if (data.isNull())
        return {};
    if (const auto transformer = GMValueTransformer::valueTransformerForName(m_transformerName);
        transformer && transformer->allowsReverseTransformation())
        return transformer->reverseTransformedValue(data);
    QDataStream stream(data);
    stream.setVersion(QDataStream::Qt_6_4);
    QVariant value;
    stream >> value;
    // Bytes that end too early or are damaged give no value instead of a half-read one.
    return stream.status() == QDataStream::Ok ? value : QVariant();
}

bool GMAttributeDescription::isInteger() const
{
    return m_type == GMAttributeType::Integer16 || m_type == GMAttributeType::Integer32 ||
           m_type == GMAttributeType::Integer64;
}

// Boolean counts as numeric here but not in isInteger.
bool GMAttributeDescription::isNumeric() const
{
    return isInteger() || m_type == GMAttributeType::Decimal || m_type == GMAttributeType::Double ||
           m_type == GMAttributeType::Float || m_type == GMAttributeType::Boolean;
}

// Booleans count as numbers for numeric attributes, as the platform's numbers hold both.
static bool isNumberType(int id)
{
    return id == QMetaType::Bool || GMIsNumberType(id);
}

// Tries the two common cases first, then null, then converts by storage kind. The result is
// written only on success, so a caller that gets false still has its old value there.
bool GMAttributeDescription::coerce(const QVariant &value, QVariant *result) const
{
    // Whole numbers and texts are most of what is set (counts, labels, a word's texts): taken as
    // they are, without the conversions below.
    const QMetaType type = value.metaType();
    // The exact type check is what makes reading constData() as an int valid. An int fits
    // Integer32 by its size, so only Integer16 needs a range check: 40000 is kept for the first
    // and refused for the second.
    if (type == QMetaType::fromType<int>() &&
        (m_type == GMAttributeType::Integer32 || m_type == GMAttributeType::Integer16)) {
        const int number = *static_cast<const int *>(value.constData());
        if (m_type == GMAttributeType::Integer16 && (number < -32768 || number > 32767))
            return false;
        *result = value;
        return true;
    }
    if (type == QMetaType::fromType<QString>() && m_type == GMAttributeType::String &&
        !static_cast<const QString *>(value.constData())->isNull()) {
        *result = value;
        return true;
    }
    // Null is accepted for every kind and becomes an invalid QVariant. Whether the attribute is
    // optional plays no part here.
    if (!value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr) {
        *result = QVariant();
        return true;
    }
    const int id = value.metaType().id();
    switch (m_type) {
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64: {
        // Texts are refused, not parsed: "12" is no value for an integer attribute.
        if (!isNumberType(id))
            return false;
        qint64 number = 0;
        // The range is checked before the cast, as converting a double outside the 64-bit range is
        // undefined in C++. The cast then drops the fraction: 2.7 gives 2 and -2.7 gives -2.
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // The largest 64-bit integer is no double: 2^63 itself is already out of range.
            if (!std::isfinite(d) || d < double(std::numeric_limits<qint64>::min()) ||
                d >= 9223372036854775808.0)
                return false;
            number = qint64(d);
        } else if (id == QMetaType::ULongLong) {
            // Unsigned values above the signed maximum would turn negative in the cast below.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return false;
            number = qint64(value.toULongLong());
        } else {
            number = value.toLongLong();
        }
        // All sources meet here as a 64-bit number, so the narrower limits hold for each of them:
        // 40000.0 is refused for Integer16 just as 40000 is. What passes leaves as int, or as
        // qlonglong for Integer64, whatever number type came in.
        if (m_type == GMAttributeType::Integer16 && (number < -32768 || number > 32767))
            return false;
        if (m_type == GMAttributeType::Integer32 &&
            (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max()))
            return false;
        *result = m_type == GMAttributeType::Integer64 ? QVariant(qlonglong(number)) : QVariant(int(number));
        return true;
    }
    // Decimal is held as a double too, so it has binary precision and 0.1 is not exact.
    case GMAttributeType::Decimal:
    case GMAttributeType::Double:
        // Not a number and infinity are no amounts: SQLite stores the one as NULL, and either
        // turns every sum, limit and date computed from it into nonsense.
        if (!isNumberType(id) || !std::isfinite(value.toDouble()))
            return false;
        *result = QVariant(value.toDouble());
        return true;
    case GMAttributeType::Float: {
        if (!isNumberType(id))
            return false;
        // A finite number beyond the float range would be stored as infinity.
        const double d = value.toDouble();
        // Numbers within the range are still rounded to the nearest float: 0.1 comes out as about
        // 0.1000000015.
        if (!std::isfinite(d) || std::abs(d) > double(std::numeric_limits<float>::max()))
            return false;
        *result = QVariant(value.toFloat());
        return true;
    }
    case GMAttributeType::Boolean:
        // Any number but zero is true, so 0.5 gives true as well.
        if (!isNumberType(id))
            return false;
        *result = QVariant(value.toDouble() != 0.0);
        return true;
    case GMAttributeType::String:
        if (id != QMetaType::QString)
            return false;
        *result = value;
        return true;
    case GMAttributeType::Date:
        // Only a valid QDateTime will do, not a bare QDate. It is moved to UTC and stays the same
        // instant: 12:00 at two hours ahead of UTC is kept as 10:00.
        if (id != QMetaType::QDateTime || !value.toDateTime().isValid())
            return false;
        *result = QVariant(value.toDateTime().toUTC());
        return true;
    case GMAttributeType::Binary:
        if (id != QMetaType::QByteArray)
            return false;
        *result = value;
        return true;
    // These kinds take any value unchanged; for a transformable one, transformedValue makes the
    // bytes later.
    case GMAttributeType::Transformable:
    case GMAttributeType::Undefined:
    case GMAttributeType::ObjectID:
        *result = value;
        return true;
    }
    // Reached only when the type is a number outside the enumerators.
    return false;
}
