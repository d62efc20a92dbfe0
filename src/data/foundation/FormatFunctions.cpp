/*
 * Expands a format in one pass from left to right. Plain characters are copied; a conversion is
 * read in the order position, flags, width, precision, length letters and conversion letter. Its
 * argument is then turned into text as the letter demands and filled up to the width by padded.
 */
#include "FormatFunctions.h"

namespace {

QString textOf(const QVariant &value)
{
    // QVariant itself would write a bool as "true" or "false".
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Up to fifteen significant digits, without trailing zeros: 0.1 gives "0.1" and 2.0 gives "2".
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QString padded(QString text, int width, bool zeroPad, bool leftAlign)
{
    // The width is a minimum; longer text is not cut.
    if (text.size() >= width)
        return text;
    if (leftAlign)
        return text.leftJustified(width, QLatin1Char(' '));
    if (!zeroPad)
        return text.rightJustified(width, QLatin1Char(' '));
    // Zeros go between the sign and the digits: "-5" at width 4 becomes "5", then "005", then
    // "-005".
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    text = text.rightJustified(width - (negative ? 1 : 0), QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace

QString GMStringWithFormat(const QString &format, const QVariantList &arguments)
{
    QString result;
    result.reserve(format.size() + 16);
    qsizetype next = 0;
    const qsizetype size = format.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= size) {
            result.append(c);
            continue;
        }
        qsizetype j = i + 1;
        if (format.at(j) == QLatin1Char('%')) {
            result.append(QLatin1Char('%'));
            i = j;
            continue;
        }
        // Position "n$".
        qsizetype position = -1;
        // The digits are a position only if "$" follows. Otherwise j stays where it is and they
        // are read again as flags and width, as in "%02i".
        qsizetype k = j;
        while (k < size && format.at(k).isDigit())
            ++k;
        if (k > j && k < size && format.at(k) == QLatin1Char('$')) {
            // Positions count from 1, the list from 0: "%2$@" takes the argument at index 1.
            position = format.mid(j, k - j).toLongLong() - 1;
            j = k + 1;
        }
        bool zeroPad = false;
        bool leftAlign = false;
        while (j < size && (format.at(j) == QLatin1Char('0') || format.at(j) == QLatin1Char('-'))) {
            zeroPad = zeroPad || format.at(j) == QLatin1Char('0');
            leftAlign = leftAlign || format.at(j) == QLatin1Char('-');
            ++j;
        }
        int width = 0;
        while (j < size && format.at(j).isDigit() && width < 1000)
            width = width * 10 + format.at(j++).digitValue();
        // -1 marks a missing precision, which gives "f" six decimals; a bare "." means 0.
        int precision = -1;
        if (j < size && format.at(j) == QLatin1Char('.')) {
            precision = 0;
            ++j;
            while (j < size && format.at(j).isDigit() && precision < 100)
                precision = precision * 10 + format.at(j++).digitValue();
        }
        while (j < size && QStringLiteral("lqhzt").contains(format.at(j)))
            ++j;
        // Not a conversion: only the "%" is copied and i stays on it, so what follows is read as
        // ordinary text. "100% sure" comes out unchanged.
        if (j >= size || !QStringLiteral("@diuxXf").contains(format.at(j))) {
            result.append(c);
            continue;
        }
        const QChar conversion = format.at(j);
        // A position does not advance next, so conversions without one go on counting where they
        // were.
        const qsizetype index = position >= 0 ? position : next++;
        // Set before the check below, so a conversion without an argument is skipped whole.
        i = j;
        if (index < 0 || index >= arguments.size())
            continue;
        const QVariant &argument = arguments.at(index);
        QString text;
        if (conversion == QLatin1Char('@'))
            text = textOf(argument);
        else if (conversion == QLatin1Char('u'))
            text = QString::number(argument.toULongLong());
        else if (conversion == QLatin1Char('x') || conversion == QLatin1Char('X'))
            text = QString::number(argument.toULongLong(), 16);
        else if (conversion == QLatin1Char('f'))
            text = QString::number(argument.toDouble(), 'f', precision < 0 ? 6 : precision);
        else
            text = QString::number(argument.toLongLong());
        if (conversion == QLatin1Char('X'))
            text = text.toUpper();
        // Text from "%@" is filled with spaces even when the format has a "0" flag.
        result.append(padded(text, width, zeroPad && conversion != QLatin1Char('@'), leftAlign));
    }
    return result;
}
