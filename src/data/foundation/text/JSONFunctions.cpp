/*
 * Turns variant trees into compact JSON and back, and dates into ISO 8601 text and back. Writing
 * runs through appendJSON, which descends into maps and lists and hands a type it does not know to
 * jsonProxy for a replacement; JSONData, appendJSONData and JSONObjectWriter all rely on it. The
 * output is appended to one byte array, so a failure deep inside leaves a partial text that has to
 * be discarded. Parsing goes through parsed, which takes an object or an array at the top. Dates
 * are written by isoDateText and read by DateTextReader.
 */
#include "foundation/text/JSONFunctions.h"

#include "foundation/color/ColorExtensions.h"
#include "foundation/color/GMColor.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/ByteArrayAppending.h"
#include "foundation/values/DateFunctions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Reads one date text from front to back; the private readers take characters at m_position and
// move it past them. An empty optional means that the text does not have the expected form, an
// invalid QDate that the form fits but there is no such day. The text is held by reference and
// must outlive the reader, and the position is not reset, so an instance serves for one read().
class DateTextReader
{
public:
    explicit DateTextReader(const QString &text) : m_text(text) {}

    QDateTime read()
    {
        while (m_position < m_text.size() && m_text.at(m_position).isSpace())
            ++m_position;
        const std::optional<QDate> date = readDate();
        if (!date || !date->isValid())
            return {};
        // A date alone means midnight. A zone may follow it directly, as in "2024-05-01Z".
        QTime time(0, 0);
        if (peek(u'T') || peek(u't')) {
            ++m_position;
            const std::optional<QTime> read = readTime();
            if (!read)
                return {};
            time = *read;
        }
        // Without a zone the text means local time.
        if (m_position == m_text.size())
            return QDateTime(*date, time, Qt::LocalTime);
        const std::optional<int> offset = readZone();
        if (!offset || m_position != m_text.size())
            return {};
        // With a zone the instant is returned in UTC: "2024-03-01T10:00+01:00" gives 09:00 UTC.
        return QDateTime(*date, time, QTimeZone(*offset)).toUTC();
    }

private:
    bool peek(char16_t c) const { return m_position < m_text.size() && m_text.at(m_position) == c; }
    bool isDigitAt(qsizetype position) const
    {
        // ISO 8601 digits are the ASCII digits.
        return position < m_text.size() && m_text.at(position) >= u'0' && m_text.at(position) <= u'9';
    }
    qsizetype digitsAhead() const
    {
        qsizetype count = 0;
        while (isDigitAt(m_position + count))
            ++count;
        return count;
    }
    std::optional<int> number(qsizetype count)
    {
        // Either exactly this many digits are taken or nothing moves. A longer run is allowed,
        // since the compact forms write their parts without separators.
        if (digitsAhead() < count)
            return std::nullopt;
        // The callers ask for nine digits at most, which an int can hold.
        const int value = m_text.mid(m_position, count).toInt();
        m_position += count;
        return value;
    }

    std::optional<QDate> readDate()
    {
        // More than four year digits only in the extended form, where a "-" ends the year.
        const qsizetype yearDigits = digitsAhead();
        // "12024-01-05" has five digits before the "-", so its year is 12024. "20240105" has eight
        // digits and no "-" after them, so only the first four are the year.
        const bool longYear = yearDigits > 4 && yearDigits <= 9 && peekAfter(yearDigits, u'-');
        const std::optional<int> year = number(longYear ? yearDigits : 4);
        if (!year)
            return std::nullopt;
        const bool extended = peek(u'-');
        if (extended)
            ++m_position;
        if (peek(u'W')) {
            ++m_position;
            const std::optional<int> week = number(2);
            if (!week)
                return std::nullopt;
            // Without a day number the week stands for its Monday.
            int weekday = 1;
            if (extended && peek(u'-'))
                ++m_position;
            if (isDigitAt(m_position))
                weekday = *number(1);
            return weekDate(*year, *week, weekday);
        }
        const qsizetype digits = digitsAhead();
        // Three digits can only be a day of the year, as month and day make two digits before a
        // "-" or four in a row. "2024-060" is 1 January plus 59 days, 29 February.
        if (digits == 3) {
            const int ordinal = *number(3);
            const QDate first(*year, 1, 1);
            if (ordinal < 1 || ordinal > first.daysInYear())
                return QDate();
            return first.addDays(ordinal - 1);
        }
        const std::optional<int> month = number(2);
        if (!month)
            return std::nullopt;
        // The separators have to agree: a "-" after the year demands one after the month. A month
        // without a day is refused.
        if (extended) {
            if (!peek(u'-'))
                return std::nullopt;
            ++m_position;
        }
        const std::optional<int> day = number(2);
        if (!day)
            return std::nullopt;
        // A day such as 30 February makes an invalid QDate here, which read() turns down.
        return QDate(*year, *month, *day);
    }

    bool peekAfter(qsizetype offset, char16_t c) const
    {
        return m_position + offset < m_text.size() && m_text.at(m_position + offset) == c;
    }

    static QDate weekDate(int year, int week, int weekday)
    {
        if (week < 1 || week > 53 || weekday < 1 || weekday > 7)
            return {};
        // Week 1 is the week that holds the year's first Thursday (its 4 January).
        const QDate fourth(year, 1, 4);
        // dayOfWeek() counts from 1 for Monday. 4 January 2025 is a Saturday, day 6, so week 1
        // starts 5 days earlier, on 30 December 2024.
        const QDate mondayOfWeekOne = fourth.addDays(1 - fourth.dayOfWeek());
        const QDate date = mondayOfWeekOne.addDays((week - 1) * 7 + (weekday - 1));
        // Not every year has a week 53. For 2021 it would start on 3 January 2022, which is in
        // week 1 of 2022, so the comparison refuses it.
        int isoYear = 0;
        if (date.weekNumber(&isoYear) != week || isoYear != year)
            return {};
        return date;
    }

    std::optional<QTime> readTime()
    {
        const std::optional<int> hours = number(2);
        if (!hours)
            return std::nullopt;
        int minutes = 0;
        int seconds = 0;
        int milliseconds = 0;
        // The first colon settles the form: after "10:30" the seconds need a colon too, after
        // "1030" they follow as bare digits. Hours alone, as in "T10", are enough.
        const bool extended = peek(u':');
        if (extended)
            ++m_position;
        if (isDigitAt(m_position)) {
            minutes = *number(2);
            if (extended ? peek(u':') : isDigitAt(m_position)) {
                if (extended)
                    ++m_position;
                const std::optional<int> read = number(2);
                if (!read)
                    return std::nullopt;
                seconds = *read;
                if ((peek(u'.') || peek(u',')) && isDigitAt(m_position + 1)) {
                    ++m_position;
                    const qsizetype count = digitsAhead();
                    // Three places are kept and the rest is cut off, not rounded: ".5" is padded
                    // to "500" and gives 500 ms, ".1239" gives 123 ms. The position still moves
                    // past all the digits, or read() would find text left over.
                    milliseconds =
                        int(m_text.mid(m_position, qMin<qsizetype>(count, 3)).leftJustified(3, u'0').toInt());
                    m_position += count;
                }
            }
        } else if (extended) {
            return std::nullopt;
        }
        // QTime refuses hour 24 and second 60, so those texts have no value here.
        const QTime time(*hours, minutes, seconds, milliseconds);
        if (!time.isValid())
            return std::nullopt;
        return time;
    }

    // Seconds east of UTC.
    std::optional<int> readZone()
    {
        if (peek(u'Z') || peek(u'z')) {
            ++m_position;
            return 0;
        }
        if (!peek(u'+') && !peek(u'-'))
            return std::nullopt;
        const int sign = peek(u'-') ? -1 : 1;
        ++m_position;
        const qsizetype hourDigits = qMin<qsizetype>(digitsAhead(), 2);
        if (hourDigits == 0)
            return std::nullopt;
        const bool colonAfter = peekAfter(hourDigits, u':');
        // "+0100": two hour digits then two minute digits; "+1" or "+01": hours alone.
        const int hours = *number(hourDigits);
        int minutes = 0;
        if (colonAfter)
            ++m_position;
        // Minutes may be missing, but not after a colon: "+01" is accepted, "+01:" is not.
        const qsizetype minuteDigits = qMin<qsizetype>(digitsAhead(), 2);
        if (minuteDigits > 0)
            minutes = *number(minuteDigits);
        else if (colonAfter)
            return std::nullopt;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // The sign applies to hours and minutes together: "-03:30" gives -(10800 + 1800) = -12600.
        return sign * (hours * 3600 + minutes * 60);
    }

    const QString &m_text;
    qsizetype m_position = 0;
};

// The shortest decimal of the single-precision value, not its widened binary digits.
double shortestWidened(float value)
{
    char digits[32];
    // The single-precision 0.1 is printed as "0.1" and read back as the double 0.1; a plain
    // conversion would give 0.10000000149011612. Infinities and NaN survive the round trip, and
    // appendDouble then writes them as null.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    double widened = 0; // from_chars, unlike strtod, ignores the C locale's decimal point
    std::from_chars(digits, result.ptr, widened);
    return widened;
}

char hexDigit(uint value)
{
    // The value must be below 16. Letters come out in lower case.
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

void put(QByteArray &out, QByteArrayView bytes)
{
    GMAppendInPlace(out, bytes);
}

void put(QByteArray &out, char c)
{
    GMAppendInPlace(out, c);
}

template <size_t N> void put(QByteArray &out, const char (&text)[N])
{
    // For string literals: N counts the terminating zero, which must not reach the output.
    put(out, QByteArrayView(text, qsizetype(N - 1)));
}

// A whole number's decimal digits, without a byte array made for them.
template <typename Integer> void putInteger(QByteArray &out, Integer number)
{
    // The longest 64-bit numbers take 20 characters, sign included.
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    put(out, QByteArrayView(digits, end - digits));
}

// The escape of an ASCII character JSON does not write as it is.
void appendEscapedASCII(QByteArray &out, char16_t unit)
{
    put(out, '\\');
    switch (unit) {
    case u'"':
        put(out, '"');
        break;
    case u'\\':
        put(out, '\\');
        break;
    case 0x08:
        put(out, 'b');
        break;
    case 0x0c:
        put(out, 'f');
        break;
    case 0x0a:
        put(out, 'n');
        break;
    case 0x0d:
        put(out, 'r');
        break;
    case 0x09:
        put(out, 't');
        break;
    default:
        put(out, "u00");
        put(out, hexDigit(unit >> 4));
        put(out, hexDigit(unit & 0xf));
    }
}

bool plainASCII(char16_t unit)
{
    return unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\';
}

void appendEscaped(QByteArray &out, const QString &text)
{
    put(out, '"');
    const char16_t *at = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = at + text.size();
    while (at < end) {
        const char16_t unit = *at;
        if (plainASCII(unit)) {
            // A run of plain characters at once: most texts are nothing else.
            const char16_t *runEnd = at + 1;
            while (runEnd < end && plainASCII(*runEnd))
                ++runEnd;
            // The array grows once for the whole run and is then filled in place. The loop also
            // brings the read pointer to the end of the run, where the outer loop goes on.
            const qsizetype start = out.size();
            out.resize(start + (runEnd - at));
            char *into = out.data() + start;
            for (; at < runEnd; ++at)
                *into++ = char(*at);
            continue;
        }
        if (unit < 0x80) {
            appendEscapedASCII(out, unit);
            ++at;
            continue;
        }
        char32_t code = unit;
        qsizetype units = 1;
        // The bound is checked before the next unit is looked at, so a high surrogate at the very
        // end counts as a lone one.
        if (QChar::isHighSurrogate(unit) && at + 1 < end && QChar::isLowSurrogate(at[1])) {
            code = QChar::surrogateToUcs4(unit, at[1]);
            units = 2;
        } else if (QChar::isSurrogate(unit)) {
            // A lone half of a pair has no UTF-8 form: it goes as its escape.
            put(out, "\\u");
            // Four hex digits from the top down, with shifts of 12, 8, 4 and 0.
            for (int shift = 12; shift >= 0; shift -= 4)
                put(out, hexDigit((unit >> shift) & 0xf));
            ++at;
            continue;
        }
        // The branches write all bytes but the last, which has the same form for every length and
        // follows below them. U+20AC gives e2 and 82 here and ac there.
        if (code < 0x800) {
            put(out, char(0xc0 | (code >> 6)));
        } else if (code < 0x10000) {
            put(out, char(0xe0 | (code >> 12)));
            put(out, char(0x80 | ((code >> 6) & 0x3f)));
        } else {
            put(out, char(0xf0 | (code >> 18)));
            put(out, char(0x80 | ((code >> 12) & 0x3f)));
            put(out, char(0x80 | ((code >> 6) & 0x3f)));
        }
        put(out, char(0x80 | (code & 0x3f)));
        at += units;
    }
    put(out, '"');
}

// The same for a text's UTF-8 bytes, which are written as they are but for the escapes.
void appendEscapedUTF8(QByteArray &out, QUtf8StringView text)
{
    put(out, '"');
    const char *at = text.data();
    const char *end = at + text.size();
    while (at < end) {
        const char *run = at;
        // The cast to uchar matters where char is signed, as bytes from 0x80 up would otherwise be
        // negative. Such bytes are passed on unchecked, so the text must already be valid UTF-8.
        while (run < end && (uchar(*run) >= 0x80 || plainASCII(char16_t(uchar(*run)))))
            ++run;
        put(out, QByteArrayView(at, run - at));
        // The escaped byte is stepped over here, so the next run starts after it.
        if (run < end)
            appendEscapedASCII(out, char16_t(uchar(*run++)));
        at = run;
    }
    put(out, '"');
}

void appendDouble(QByteArray &out, double number)
{
    // Qt's writer gives a whole number that a double holds exactly as an integer.
    constexpr double kExactWhole = 9007199254740992.0; // 2^53
    // JSON has no infinity and no NaN, so both become null. A whole number below the limit also
    // fits a qint64, which makes the cast below exact: 3.0 is written as 3, and 0.5 keeps its
    // point.
    if (!std::isfinite(number))
        put(out, "null");
    else if (std::trunc(number) == number && std::fabs(number) < kExactWhole)
        putInteger(out, qint64(number));
    else
        put(out, QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
}

// The writer's text of a value, as QJsonDocument writes it compactly; false when a value has no
// JSON form (nothing is then to be used of what was written).
bool appendJSON(QByteArray &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        put(out, "null");
        return true;
    case QMetaType::Bool:
        // The two literals differ in length, so the choice between them is a plain pointer, which
        // the overload for literals does not take. The view measures the length itself.
        put(out, QByteArrayView(value.toBool() ? "true" : "false"));
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        putInteger(out, value.toLongLong());
        return true;
    case QMetaType::UInt:
        putInteger(out, value.toUInt());
        return true;
    case QMetaType::ULongLong:
        // Past the signed range the reader's number is a double, as QJsonValue makes it.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            appendDouble(out, double(value.toULongLong()));
        else
            putInteger(out, value.toULongLong());
        return true;
    case QMetaType::Double:
        appendDouble(out, value.toDouble());
        return true;
    case QMetaType::Float:
        appendDouble(out, shortestWidened(value.toFloat()));
        return true;
    case QMetaType::QString:
        // The type has just been checked, so the string can be read in place without a copy. The
        // containers below do the same.
        appendEscaped(out, *static_cast<const QString *>(value.constData()));
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap &map = *static_cast<const QVariantMap *>(value.constData());
        put(out, '{');
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                put(out, ',');
            first = false;
            appendEscaped(out, it.key());
            put(out, ':');
            // A failure goes straight up through all levels, and what was written so far stays in
            // the output.
            if (!appendJSON(out, it.value()))
                return false;
        }
        put(out, '}');
        return true;
    }
    case QMetaType::QVariantHash: {
        // An object's keys in the order the map's would be.
        const QVariantHash &hash = *static_cast<const QVariantHash *>(value.constData());
        QVariantMap sorted;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            sorted.insert(it.key(), it.value());
        return appendJSON(out, sorted);
    }
    case QMetaType::QVariantList: {
        const QVariantList &list = *static_cast<const QVariantList *>(value.constData());
        put(out, '[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                put(out, ',');
            if (!appendJSON(out, list.at(i)))
                return false;
        }
        put(out, ']');
        return true;
    }
    case QMetaType::QStringList: {
        const QStringList &list = *static_cast<const QStringList *>(value.constData());
        put(out, '[');
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i > 0)
                put(out, ',');
            appendEscaped(out, list.at(i));
        }
        put(out, ']');
        return true;
    }
    default:
        break;
    }
    // jsonProxy hands back the same value for a type it has no replacement for. Comparing the
    // types ends the recursion there and reports failure; a date, by contrast, comes back as a
    // string and is written as one.
    const QVariant proxy = jsonProxy(value);
    return proxy.typeId() != value.typeId() && appendJSON(out, proxy);
}

QVariant parsed(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Both failures are logged and give an invalid variant. An empty object or array gives a valid
    // variant with an empty container, so the two cases can be told apart.
    if (error.error != QJsonParseError::NoError) {
        GMLog::plain(QStringLiteral("!! JSON parsing faled: %1 at offset %2")
                         .arg(error.errorString())
                         .arg(error.offset));
        return {};
    }
    if (document.isObject())
        return document.object().toVariantMap();
    if (document.isArray())
        return document.array().toVariantList();
    GMLog::plain(QStringLiteral("!! JSON parsing faled: the text holds neither an object nor an array"));
    return {};
}

} // namespace

// Fills the caller's buffer and returns the number of characters, 0 for an invalid date. No
// terminating zero is written, so the caller has to use the count. With an offset of 3600,
// 09:05:07 UTC on 1 March 2024 becomes 2024-03-01T10:05:07+0100; fractions of a second are
// dropped.
qsizetype isoDateText(const QDateTime &date, int offsetFromUtc, char *text)
{
    if (!date.isValid())
        return 0;
    int offset = offsetFromUtc;
    // Local mean time of old dates is offset by seconds, which hours and minutes cannot spell:
    // the instant goes as UTC so that it reads back exactly.
    if (offset % 60 != 0)
        offset = 0;
    // The wall time there, read off the instant moved by the offset, without a conversion into
    // the zone.
    const QDateTime shown =
        QDateTime::fromMSecsSinceEpoch(date.toMSecsSinceEpoch() + qint64(offset) * 1000, Qt::UTC);
    // Written digit by digit: the date text of every answered word of a page is in its answer.
    char *at = text;
    const auto two = [&at](int number) {
        *at++ = char('0' + number / 10 % 10);
        *at++ = char('0' + number % 10);
    };
    // Years past 9999 take as many digits as they need; the reader takes them in this form.
    const QDate day = shown.date();
    const int year = day.year();
    // The pairs of digits work only in this range: 2024 is written as 20 and 24, 987 as 09 and 87.
    if (year >= 0 && year <= 9999) {
        two(year / 100);
        two(year % 100);
    } else {
        at = std::to_chars(at, text + 16, year).ptr;
    }
    const QTime time = shown.time();
    *at++ = '-';
    two(day.month());
    *at++ = '-';
    two(day.day());
    *at++ = 'T';
    two(time.hour());
    *at++ = ':';
    two(time.minute());
    *at++ = ':';
    two(time.second());
    if (offset == 0) {
        *at++ = 'Z';
    } else {
        // The sign is written apart, so the division works on the absolute value: -12600 seconds
        // are 210 minutes and give -0330.
        const int minutes = qAbs(offset) / 60;
        *at++ = offset < 0 ? '-' : '+';
        two(minutes / 60);
        two(minutes % 60);
    }
    return at - text;
}

QString isoStringRepresentation(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    char text[kGMISODateTextSize];
    return QString::fromLatin1(text, isoDateText(date, GMLocalOffsetFromUtc(date), text));
}

QDateTime isoDateValue(const QString &text)
{
    // An empty text and one that cannot be read both give an invalid date.
    if (text.isEmpty())
        return {};
    return DateTextReader(text).read();
}

QVariant jsonProxy(const QVariant &value)
{
    // An invalid date becomes a null string here, which the writer puts out as "".
    if (value.typeId() == QMetaType::QDateTime)
        return isoStringRepresentation(value.toDateTime());
    if (value.typeId() == qMetaTypeId<GMColor>())
        return proxyForJson(value.value<GMColor>());
    return value;
}

QByteArray JSONData(const QVariant &value)
{
    const int type = value.typeId();
    QByteArray out;
    // Only containers are accepted at the top. A number or string alone is logged as an error, as
    // is a container with a member that cannot be written; either way the partial text is dropped
    // and the result is a null array.
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList ||
        type == QMetaType::QVariantHash || type == QMetaType::QStringList) {
        out.reserve(4096);
        if (appendJSON(out, value))
            return out;
    }
    GMLog::plain(QStringLiteral("!! JSON writing faled: %1 is not a JSON object or array of JSON values")
                     .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "nothing")));
    return {};
}

bool appendJSONData(QByteArray &out, const QVariant &value)
{
    // Unlike JSONData, this takes single values too and logs nothing. After false the array can
    // end in a partial text, so a caller that goes on using it has to cut it back to its earlier
    // size.
    return appendJSON(out, value);
}

// A key's position in the list is its index in all the parallel vectors. m_order holds the keys in
// sorted order, already escaped and with their colon, so append() neither sorts nor escapes keys
// for each object.
JSONObjectWriter::JSONObjectWriter(const QStringList &keys)
    : m_keys(keys), m_kinds(size_t(keys.size()), Kind::None), m_values(size_t(keys.size())),
      m_integers(size_t(keys.size())), m_strings(size_t(keys.size())), m_json(size_t(keys.size())),
      m_texts(size_t(keys.size()))
{
    // A map's order of keys.
    QMap<QString, qsizetype> sorted;
    // Counting down lets the first of equal keys win, as a later insert replaces an earlier one:
    // for a, b, a the index kept for a is 0.
    for (qsizetype i = keys.size() - 1; i >= 0; --i)
        sorted.insert(keys.at(i), i);
    for (auto it = sorted.cbegin(); it != sorted.cend(); ++it) {
        QByteArray key;
        appendEscaped(key, it.key());
        key += ':';
        m_order.emplace_back(std::move(key), it.value());
    }
}

void JSONObjectWriter::clear()
{
    std::fill(m_kinds.begin(), m_kinds.end(), Kind::None);
    // Ready-made JSON is looked at before the kind, so it has to be made null as well, or it would
    // turn up in the next object. Old values and strings can stay, since nothing reads them while
    // the kind is None.
    for (QByteArray &json : m_json)
        if (!json.isNull())
            json = QByteArray();
}

bool JSONObjectWriter::append(QByteArray &out) const
{
    put(out, '{');
    bool first = true;
    for (const auto &[key, index] : m_order) {
        const size_t at = size_t(index);
        const QByteArray &json = m_json[at];
        const Kind kind = m_kinds[at];
        // Left out are keys without a value, with an invalid variant or with a null UTF-8 text. A
        // null QString is still written, as "". This comes before the comma so that a key left out
        // leaves no stray one.
        if (json.isNull()) {
            if (kind == Kind::None || (kind == Kind::Value && !m_values[at].isValid()) ||
                (kind == Kind::UTF8 && m_texts[at].isNull()))
                continue;
        }
        if (!first)
            put(out, ',');
        first = false;
        put(out, key);
        // Ready-made JSON takes precedence over a value of any kind and is copied in unchecked.
        if (!json.isNull()) {
            put(out, json);
            continue;
        }
        switch (kind) {
        case Kind::None:
            break;
        case Kind::Value:
            if (!appendJSON(out, m_values[at]))
                return false;
            break;
        case Kind::Integer:
            putInteger(out, m_integers[at]);
            break;
        case Kind::Boolean:
            // Booleans share the vector of the integers, where anything but zero is true.
            put(out, QByteArrayView(m_integers[at] ? "true" : "false"));
            break;
        case Kind::String:
            appendEscaped(out, m_strings[at]);
            break;
        case Kind::UTF8:
            appendEscapedUTF8(out, m_texts[at]);
            break;
        }
    }
    put(out, '}');
    return true;
}

QString JSONRepresentation(const QVariant &value)
{
    const QByteArray data = JSONData(value);
    // A null array marks a failed write and is passed on as a null string.
    return data.isNull() ? QString() : QString::fromUtf8(data);
}

QVariant JSONValue(const QString &text)
{
    // The parser takes UTF-8, so an offset in the logged error counts bytes, not characters of the
    // string.
    return parsed(text.toUtf8());
}

QVariant JSONValue(const QByteArray &bytes)
{
    return parsed(bytes);
}
