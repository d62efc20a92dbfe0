/*
 * Reads loosely typed values for the transformers, one function finding a number and the other
 * counting elements. Both answer nothing instead of 0 when they cannot tell, so callers can treat
 * that case apart.
 */
#include "kit/transformers/TransformerFunctions.h"

#include <QAssociativeIterable>
#include <QRegularExpression>
#include <QSequentialIterable>

std::optional<float> GMFloatValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return value.toFloat();
    case QMetaType::QString: {
        // The exponent needs digits, so "2em" reads as 2 and "1e3" as 1000. A comma ends the
        // number: "1,5" is 1.
        static const QRegularExpression leading(
            QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
        const QRegularExpressionMatch match = leading.match(value.toString());
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1).toFloat();
    }
    default:
        return std::nullopt;
    }
}

std::optional<qsizetype> GMCollectionCount(const QVariant &value)
{
    const int type = value.metaType().id();
    if (type == QMetaType::QString || type == QMetaType::QByteArray || !value.isValid())
        return std::nullopt;
    // Maps are counted by their entries here, before the sequential branch is tried; lists are
    // kept out by type.
    if (value.canConvert<QVariantMap>() && type != QMetaType::QVariantList &&
        type != QMetaType::QStringList && value.canConvert<QAssociativeIterable>())
        return value.value<QAssociativeIterable>().size();
    if (value.canConvert<QSequentialIterable>())
        return value.value<QSequentialIterable>().size();
    return std::nullopt;
}
