/*
 * Reads a float from a numeric or bool variant, or from the number a text starts with; other types
 * give nullopt, which keeps "no number" apart from 0.
 */
#include "kit/TransformerFunctions.h"

#include <QRegularExpression>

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
        // Leading space and trailing text are ignored: "12.5 kg" gives 12.5, ".5" gives 0.5 and
        // "kg" gives nullopt.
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
