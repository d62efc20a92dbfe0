/*
 * Converts a duration in seconds to "minutes:seconds" text and such text back to seconds. Both
 * directions first bring a number, boolean or text to a 32-bit integer, clamped at its limits, and
 * then split it: by 60 when showing, by 100 when reading typed digits. Input of another type gives
 * an invalid value when showing, but 0 when reading back.
 */
#include "foundation/values/TimerDurationTransformer.h"

#include "foundation/values/GlobalFunctions.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

const QString TimerDurationTransformer::Name = QStringLiteral("TimerDurationTransformer");

namespace {

bool isDurationText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool answersNumber(const QVariant &value)
{
    return GMIsNumber(value) || value.metaType().id() == QMetaType::Bool || isDurationText(value);
}

qint32 truncatedToInt32(double value)
{
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so both are
    // dealt with before the cast, which drops the fraction: 90.7 becomes 90.
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(value);
}

// Leading blanks, a sign and the digits up to the first other character, as a text's
// integer value is read everywhere in the stored formats; no digits read as 0.
qint32 leadingIntegerValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Checked after each digit, so value stays far below the 64-bit limit however long the
        // text is; "-2147483648" leaves here too, with the exact minimum.
        if (value > std::numeric_limits<qint32>::max())
            return negative ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max();
        ++i;
    }
    return qint32(negative ? -value : value);
}

// The number at the start of a text ("90s" is 90), as a text's float value is read.
double leadingFloatValue(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

} // namespace

QVariant TimerDurationTransformer::transformedValue(const QVariant &value) const
{
    if (!answersNumber(value))
        return {};
    const qint32 seconds =
        truncatedToInt32(isDurationText(value) ? leadingFloatValue(value.toString()) : value.toDouble());
    // 65 splits into 1 minute and 5 seconds, padded to "1:05"; there is no hour part, so 3600
    // shows as "60:00".
    const qint32 minutes = seconds / 60;
    // "%i:%02i"
    return QString::number(minutes) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds - minutes * 60, 2, 10, QLatin1Char('0'));
}

QVariant TimerDurationTransformer::reverseTransformedValue(const QVariant &value) const
{
    qint32 number = 0;
    if (isDurationText(value))
        number = leadingIntegerValue(value.toString().remove(QLatin1Char(':')));
    else if (GMIsNumber(value) || value.metaType().id() == QMetaType::Bool)
        number = truncatedToInt32(value.toDouble());
    const qint32 minutes = number / 100;
    // 199 splits into 1 minute and 99 seconds, cut to 60, which makes 120 seconds.
    const qint32 seconds = qMin(number - minutes * 100, 60);
    return float(minutes) * 60.0f + float(seconds);
}
