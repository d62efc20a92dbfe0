/*
 * Reads a change file's JSON in one pass, without building a document tree. The parser checks the
 * whole syntax while it fills the GMSyncChangeFile: texts without escapes and raw values become
 * views into m_bytes, and texts with escapes become views into m_decoded. Those views therefore
 * hold only until the next read. Values in records stay raw JSON, which toText and toJson convert
 * when asked, and isWritersForm recognises a few plain shapes by their bytes alone.
 */
#include "sync/GMSyncChangeFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace {

// Deeper than any file of ours, shallow enough for the stack.
constexpr int kDeepest = 256;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code must be no surrogate and at most 0x10ffff, which unescape sees to. For example U+20AC
// takes the third branch and gives e2 82 ac.
void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

// The length of the well-formed UTF-8 sequence at p, or 0.
int utf8Length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = *p;
    int length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // c0 and c1 could only begin overlong forms, and f5 and above only codes past 0x10ffff, so
    // neither is accepted as a lead byte.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1f;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0f;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, which reads all the continuation bytes.
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3f);
    }
    // Refuses overlong forms and surrogates: e0 80 80 decodes to 0, below the least 0x800 of three
    // bytes, and ed a0 80 decodes to 0xd800.
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

} // namespace

// A recursive-descent parser. m_at is the next unread byte; each reader starts there and on
// success leaves it just after what it read. After a false the position means nothing, and every
// caller passes the false up to readDocument.
class ChangeFileParser
{
public:
    ChangeFileParser(GMSyncChangeFile &file, const QByteArray &bytes)
        : m_file(file), m_at(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {}

    bool readDocument()
    {
        skipSpace();
        if (!peek('{'))
            return fail("the file is not an object");
        // Depth 0 is the file's own object; the constants passed further down (1 to 5) follow the
        // nesting of the format and must change with it.
        if (!members(0, [this](QByteArrayView key) { return topMember(key); }))
            return false;
        skipSpace();
        return m_at == m_end || fail("bytes follow the object");
    }

    QString problem;

private:
    bool fail(const char *what)
    {
        if (problem.isEmpty())
            problem = QString::fromLatin1(what);
        return false;
    }

    void skipSpace()
    {
        while (m_at < m_end && isSpace(*m_at))
            ++m_at;
    }

    bool peek(char c) const { return m_at < m_end && *m_at == c; }

    // A string's contents; with escapes, decoded into a text the file keeps.
    bool string(QByteArrayView *out)
    {
        if (!peek('"'))
            return fail("a text was expected");
        const char *start = ++m_at;
        bool escaped = false;
        while (m_at < m_end && *m_at != '"') {
            const auto c = static_cast<unsigned char>(*m_at);
            if (c < 0x20)
                return fail("a text holds a control character");
            if (c == '\\') {
                escaped = true;
                // Both bytes of the escape are skipped together, so the quote in \" does not end
                // the text. unescape relies on this check when it reads the byte after a
                // backslash.
                if (m_end - m_at < 2)
                    return fail("a text ends within an escape");
                // What the escape stands for is checked as the text is decoded.
                m_at += 2;
                continue;
            }
            if (c >= 0x80) {
                const int length = utf8Length(reinterpret_cast<const unsigned char *>(m_at),
                                              reinterpret_cast<const unsigned char *>(m_end));
                if (!length)
                    return fail("a text is not UTF-8");
                m_at += length;
                continue;
            }
            ++m_at;
        }
        if (m_at >= m_end)
            return fail("a text is not closed");
        const QByteArrayView contents(start, m_at - start);
        ++m_at;
        // Without escapes the view points straight into the file's bytes and nothing is copied.
        if (!escaped) {
            *out = contents;
            return true;
        }
        QByteArray decoded;
        if (!unescape(contents, &decoded))
            return false;
        m_file.m_decoded.push_back(std::move(decoded));
        *out = QByteArrayView(m_file.m_decoded.back());
        return true;
    }

    // Reads four bytes without a bounds check; the caller has made sure they are there.
    bool hex4(const char *p, char32_t *out)
    {
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(p[i]);
            if (digit < 0)
                return fail("an escape is not hexadecimal");
            code = (code << 4) | char32_t(digit);
        }
        *out = code;
        return true;
    }

    bool unescape(QByteArrayView text, QByteArray *out)
    {
        out->reserve(text.size());
        const char *p = text.data();
        const char *end = p + text.size();
        while (p < end) {
            if (*p != '\\') {
                *out += *p++;
                continue;
            }
            ++p;
            switch (*p++) {
            case '"':
                *out += '"';
                break;
            case '\\':
                *out += '\\';
                break;
            case '/':
                *out += '/';
                break;
            case 'b':
                *out += '\b';
                break;
            case 'f':
                *out += '\f';
                break;
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case 't':
                *out += '\t';
                break;
            case 'u': {
                char32_t code = 0;
                if (end - p < 4 || !hex4(p, &code))
                    return fail("an escape is cut short");
                p += 4;
                if (code >= 0xd800 && code <= 0xdbff && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    char32_t low = 0;
                    if (!hex4(p + 2, &low))
                        return false;
                    if (low >= 0xdc00 && low <= 0xdfff) {
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                        p += 6;
                    }
                }
                // A half of a pair alone stands for nothing: the replacement character.
                if (code >= 0xd800 && code <= 0xdfff)
                    code = 0xfffd;
                appendUtf8(*out, code);
                break;
            }
            default:
                return fail("a text holds an unknown escape");
            }
        }
        return true;
    }

    bool number()
    {
        const char *start = m_at;
        if (peek('-'))
            ++m_at;
        // JSON allows no leading zeros. Of 01 just the 0 is read, and the caller then fails on the
        // 1 where it expects a comma or a closing bracket.
        if (peek('0')) {
            ++m_at;
        } else if (m_at < m_end && *m_at >= '1' && *m_at <= '9') {
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
        } else {
            return fail("a number has no digits");
        }
        if (peek('.')) {
            ++m_at;
            if (!(m_at < m_end && *m_at >= '0' && *m_at <= '9'))
                return fail("a number has no digits after its point");
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
        }
        if (peek('e') || peek('E')) {
            ++m_at;
            if (peek('+') || peek('-'))
                ++m_at;
            if (!(m_at < m_end && *m_at >= '0' && *m_at <= '9'))
                return fail("a number has no digits in its exponent");
            while (m_at < m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
        }
        // As the JSON reader, a number no double holds is not a number: only an exponent or
        // some 300 digits can make one.
        const QByteArrayView text(start, m_at - start);
        // The conversion is made only where the range is in doubt: 12.5 skips it, 1e400 is refused
        // by it.
        if (text.size() > 300 || text.contains('e') || text.contains('E')) {
            bool ok = false;
            const double value = text.toDouble(&ok);
            if (!ok || !std::isfinite(value))
                return fail("a number is out of range");
        }
        return true;
    }

    // Compares byte by byte up to the word's end. Letters that follow, as in nullx, are caught by
    // the caller, which expects a comma or a closing bracket.
    bool word(const char *expected)
    {
        for (const char *c = expected; *c; ++c, ++m_at)
            if (m_at >= m_end || *m_at != *c)
                return fail("an unknown word");
        return true;
    }

    // Any value, checked; raw is its bytes.
    bool value(int depth, QByteArrayView *raw = nullptr)
    {
        skipSpace();
        if (m_at >= m_end)
            return fail("a value is missing");
        // The raw bytes begin after the white space and end with the value, so a text keeps its
        // quotes and an object the spacing inside it. raw is set only on success.
        const char *start = m_at;
        bool ok = false;
        switch (*m_at) {
        case '{':
            ok = members(depth, [this, depth](QByteArrayView) { return value(depth + 1); });
            break;
        case '[':
            ok = elements(depth, [this, depth](int) { return value(depth + 1); });
            break;
        case '"': {
            QByteArrayView ignored;
            ok = string(&ignored);
            break;
        }
        case 't':
            ok = word("true");
            break;
        case 'f':
            ok = word("false");
            break;
        case 'n':
            ok = word("null");
            break;
        // Whatever begins no other value is tried as a number, so a stray character is reported as
        // a number without digits.
        default:
            ok = number();
            break;
        }
        if (ok && raw)
            *raw = QByteArrayView(start, m_at - start);
        return ok;
    }

    // An object at m_at; each member's value is read by the call, which leaves m_at after it.
    template <typename Member> bool members(int depth, Member member)
    {
        // Bounds the recursion, as each level of nesting takes stack. Counting from 0, the 256th
        // level is still read and the next one fails.
        if (depth >= kDeepest)
            return fail("values are nested too deeply");
        // Skips the opening brace without a test; the callers have seen it with peek or in a
        // switch.
        ++m_at;
        skipSpace();
        if (peek('}')) {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            QByteArrayView key;
            if (!string(&key))
                return false;
            skipSpace();
            if (!peek(':'))
                return fail("a member has no colon");
            ++m_at;
            skipSpace();
            if (!member(key))
                return false;
            skipSpace();
            // A comma goes back to reading a key, so {"a":1,} fails at the brace with "a text was
            // expected".
            if (peek(',')) {
                ++m_at;
                continue;
            }
            if (peek('}')) {
                ++m_at;
                return true;
            }
            return fail("an object is not closed");
        }
    }

    // The array counterpart of members. The element call gets the index from 0, by which versioned
    // tells its three parts apart. A comma before the closing bracket fails, since a value must
    // follow it.
    template <typename Element> bool elements(int depth, Element element)
    {
        if (depth >= kDeepest)
            return fail("values are nested too deeply");
        ++m_at;
        skipSpace();
        if (peek(']')) {
            ++m_at;
            return true;
        }
        for (int index = 0;; ++index) {
            skipSpace();
            if (!element(index))
                return false;
            skipSpace();
            if (peek(',')) {
                ++m_at;
                continue;
            }
            if (peek(']')) {
                ++m_at;
                return true;
            }
            return fail("an array is not closed");
        }
    }

    // A text member, or nothing for a value of another kind.
    bool textOrNothing(int depth, QByteArrayView *out)
    {
        // The two outcomes differ in the view's pointer: an empty text "" has a size of 0 but a
        // pointer that is not null, while another kind of value leaves it null. The callers that
        // must know test data(), not the size.
        if (peek('"'))
            return string(out);
        *out = {};
        return value(depth);
    }

    // Called with m_at on the value's first byte, since members has skipped the white space; the
    // peek tests depend on that. A repeated key replaces what the earlier one gave, and an unknown
    // key has its value checked and passed over.
    bool topMember(QByteArrayView key)
    {
        if (key == "format") {
            QByteArrayView raw;
            if (!value(1, &raw))
                return false;
            // 0 stays for anything that is not a whole number in the range of int: 2 and 2.0 give
            // 2, while 2.5 and "2" give 0.
            m_file.m_format = 0;
            if (!raw.isEmpty() && (raw.front() == '-' || (raw.front() >= '0' && raw.front() <= '9'))) {
                bool ok = false;
                const double number = raw.toDouble(&ok);
                // The range is tested before the cast, because converting a double that int cannot
                // hold is undefined.
                if (ok && std::floor(number) == number && number >= std::numeric_limits<int>::min() &&
                    number <= std::numeric_limits<int>::max())
                    m_file.m_format = int(number);
            }
            return true;
        }
        if (key == "device" || key == "generation") {
            QByteArrayView text;
            if (!textOrNothing(1, &text))
                return false;
            (key == "device" ? m_file.m_device : m_file.m_generation) = QString::fromUtf8(text);
            return true;
        }
        if (key == "covers") {
            // Cleared first, so that a value that is no array leaves the list empty without
            // failing the file.
            m_file.m_covers.clear();
            if (!peek('['))
                return value(1);
            return elements(1, [this](int) {
                QByteArrayView text;
                if (!textOrNothing(2, &text))
                    return false;
                // Elements of another kind are left out; an empty text is kept.
                if (text.data())
                    m_file.m_covers.append(QString::fromUtf8(text));
                return true;
            });
        }
        if (key == "records") {
            m_file.m_records.clear();
            if (!peek('['))
                return value(1);
            return elements(1, [this](int) { return record(); });
        }
        return value(1);
    }

    bool record()
    {
        // An element that is no object is still checked as JSON but adds no record.
        if (!peek('{'))
            return value(2);
        GMSyncChangeFile::Record record;
        const bool ok = members(2, [this, &record](QByteArrayView key) {
            // Must come before the switch: an empty key has no front() to read.
            if (key.size() != 1)
                return value(3);
            switch (key.front()) {
            case 'g':
                return textOrNothing(3, &record.gid);
            case 'e':
                return textOrNothing(3, &record.entity);
            case 'd':
                return textOrNothing(3, &record.device);
            case 't':
                return textOrNothing(3, &record.clock);
            case 'x':
                // Looked at before value moves on. Only the word true can begin with t, and value
                // then checks all of it, so false, 1 or a text leave the record not deleted.
                record.deleted = peek('t');
                return value(3);
            case 'v':
                // A second v starts afresh. Within one v a repeated name is not merged: both
                // entries are kept, in the file's order.
                record.values.clear();
                if (!peek('{'))
                    return value(3);
                return members(3, [this, &record](QByteArrayView name) {
                    QByteArrayView raw;
                    if (!value(4, &raw))
                        return false;
                    record.values.push_back({name, raw});
                    return true;
                });
            case 'p':
                record.versioned.clear();
                if (!peek('{'))
                    return value(3);
                return members(3, [this, &record](QByteArrayView name) { return versioned(name, &record); });
            default:
                return value(3);
            }
        });
        // Added only once its closing brace is read, so a broken record never gets into the list.
        if (ok)
            m_file.m_records.push_back(std::move(record));
        return ok;
    }

    // [value, "clock", "device"]; anything else is left out.
    bool versioned(QByteArrayView name, GMSyncChangeFile::Record *record)
    {
        if (!peek('['))
            return value(4);
        GMSyncChangeFile::VersionedValue entry{name, {}, {}, {}};
        // The elements are counted while they are read, so a wrong shape is known only at the end.
        // Every element is still parsed, which leaves m_at in the right place for the next member.
        int count = 0;
        bool texts = true;
        const bool ok = elements(4, [&](int index) {
            ++count;
            if (index == 0)
                return value(5, &entry.raw);
            if (index <= 2) {
                QByteArrayView text;
                if (!textOrNothing(5, &text))
                    return false;
                texts = texts && text.data();
                (index == 1 ? entry.clock : entry.device) = text;
                return true;
            }
            return value(5);
        });
        // ["a","7","d1"] is kept. ["a","7"] has two elements and ["a",7,"d1"] has a clock that is
        // no text; both are left out and the reading goes on.
        if (ok && count == 3 && texts)
            record->versioned.push_back(entry);
        return ok;
    }

    GMSyncChangeFile &m_file;
    const char *m_at;
    const char *m_end;
};

// Starts from an empty state, so an object can be read into again. On failure the records are
// dropped, but format, device, generation and covers may hold what came before the error, so a
// caller must go by the return value.
bool GMSyncChangeFile::read(const QByteArray &bytes, QString *problem)
{
    // Keeps the bytes alive for the views. The parser is given this member, not the argument, so
    // the caller may change or drop its own array afterwards.
    m_bytes = bytes;
    m_decoded.clear();
    m_format = 0;
    m_device.clear();
    m_generation.clear();
    m_covers.clear();
    m_records.clear();
    ChangeFileParser parser(*this, m_bytes);
    if (parser.readDocument())
        return true;
    if (problem)
        *problem = parser.problem;
    m_records.clear();
    return false;
}

// Takes raw bytes as value cuts them out, quotes included: "abc" in quotes gives abc. A value that
// is no text gives an empty string; only a text with a backslash needs the JSON reader.
QString GMSyncChangeFile::toText(QByteArrayView raw)
{
    if (raw.size() < 2 || raw.front() != '"')
        return {};
    const QByteArrayView inner = raw.sliced(1, raw.size() - 2);
    if (!inner.contains('\\'))
        return QString::fromUtf8(inner);
    return toJson(raw).toString();
}

QJsonValue GMSyncChangeFile::toJson(QByteArrayView raw)
{
    if (raw == "null")
        return QJsonValue::Null;
    if (raw == "true")
        return true;
    if (raw == "false")
        return false;
    if (raw.size() >= 2 && raw.front() == '"' && !raw.contains('\\'))
        return QString::fromUtf8(raw.sliced(1, raw.size() - 2));
    // Qt's reader is given an array because a bare value is not a document to every Qt version: 42
    // is read as [42] and its first element taken.
    QByteArray wrapped;
    wrapped.reserve(raw.size() + 2);
    wrapped += '[';
    wrapped += raw;
    wrapped += ']';
    const QJsonDocument document = QJsonDocument::fromJson(wrapped);
    // Bytes that cannot be read give a null value, so the result cannot be told from a real null.
    return document.isArray() && document.array().size() == 1 ? document.array().at(0) : QJsonValue();
}

namespace {

// "…" of printable ASCII other than quote and backslash, at p; the place after it, or null.
const char *writersText(const char *p, const char *end)
{
    // Needs the opening quote at p. A byte from 0x80 up fails one of the two bounds below whether
    // char is signed or not, and an unclosed text gives null.
    if (p >= end || *p != '"')
        return nullptr;
    for (++p; p < end && *p != '"'; ++p)
        if (*p < 0x20 || *p > 0x7e || *p == '\\')
            return nullptr;
    return p < end ? p + 1 : nullptr;
}

} // namespace

// A test of spelling, not of validity: false means only that the bytes have none of these shapes.
// ["a","b"] passes, ["a", "b"] fails by its space, and plain numbers and {"a":1} fail too.
bool GMSyncChangeFile::isWritersForm(QByteArrayView raw)
{
    if (raw == "null" || raw == "true" || raw == "false")
        return true;
    const char *p = raw.data();
    const char *end = p + raw.size();
    if (raw.isEmpty())
        return false;
    switch (*p) {
    case '"':
        // The closing quote must be the last byte, so anything after it fails.
        return writersText(p, end) == end;
    case '[':
        if (raw == "[]")
            return true;
        ++p;
        for (;;) {
            // Each turn takes one text and then a bracket, which must end the bytes, or a comma.
            // After a comma at the very end p equals end, and writersText answers null.
            p = writersText(p, end);
            if (!p || p >= end)
                return false;
            if (*p == ']')
                return p + 1 == end;
            if (*p++ != ',')
                return false;
        }
    case '{':
        // One member with a text: the form of the encoded numbers, dates and files.
        p = writersText(p + 1, end);
        if (!p || p >= end || *p != ':')
            return false;
        p = writersText(p + 1, end);
        // The brace must be the last byte, so a second member fails here. An empty object has
        // failed already, as its brace is no opening quote.
        return p && p + 1 == end && *p == '}';
    default:
        return false;
    }
}
