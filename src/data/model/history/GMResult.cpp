/*
 * Turns a numeric category into a result with a localised title and a colour, and prints a result
 * for logs. The type alone decides the look; the value is carried along unchanged.
 */
#include "model/history/GMResult.h"
#include "foundation/text/GMLocalizedString.h"

#include "foundation/color/ColorExtensions.h"
#include "model/history/GMHistoryProtocol.h"

GMResult GMResult::resultWithType(qint32 type, qint64 value)
{
    GMResult result;
    result.setType(type);
    result.setValue(value);
    switch (type) {
    case -1:
        result.setTitle(GMLocalizedString("Result Ignored Title"));
        result.setColor(GMColor::calibratedRGB(0.85, 0.85, 0.85, 0.5));
        break;
    case 0:
        result.setTitle(GMLocalizedString("Result Correct Title"));
        result.setColor(gmSuccessColor());
        break;
    case 1:
        result.setTitle(GMLocalizedString("Result Wrong Title"));
        result.setColor(gmFailureColor());
        break;
    // From here the type is 10 plus the number of mistakes, and that number picks the colour: 12
    // takes the colour of repetition 2. 13 also covers higher counts, so it stays with repetition
    // 3.
    case 11:
        result.setTitle(GMLocalizedString("Result Wrong Once Title"));
        result.setColor(GMHistoryProtocol::colorForRepetition(1));
        break;
    case 12:
        result.setTitle(GMLocalizedString("Result Wrong Twice Title"));
        result.setColor(GMHistoryProtocol::colorForRepetition(2));
        break;
    case 13:
        result.setTitle(GMLocalizedString("Result Wrong 3+ Title"));
        result.setColor(GMHistoryProtocol::colorForRepetition(3));
        break;
    default:
        // Type and value are kept; the title stays null, which description() prints as "(null)".
        break;
    }
    return result;
}

QString GMResult::description() const
{
    return QStringLiteral("<GMResult ") + QString::number(quintptr(this), 16) + QStringLiteral(": type:") +
           QString::number(m_type) + QStringLiteral(", title:") +
           (m_title.isNull() ? QStringLiteral("(null)") : m_title) + QStringLiteral(", value:") +
           QString::number(m_value) + QStringLiteral(", color:") +
           (m_color.isValid() ? m_color.description() : QStringLiteral("(null)")) + QLatin1Char('>');
}
