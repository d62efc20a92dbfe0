/*
 * Converts between bytes and text in a fixed list of encodings, and guesses the encoding of bytes
 * that come without one. UTF-8 and UTF-16 go through Qt, ASCII and Latin-1 through a direct byte
 * mapping, and the rest through iconv with UTF-8 as the middle form. A failed conversion is an
 * empty optional, so a caller can tell it from a conversion that gives empty text. An encoding
 * added to the list needs a case of its own or an iconv name, or both directions give nothing for
 * it.
 */
#include "interchange/csv/StringEncodings.h"

#include "foundation/text/GMLocalizedString.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cerrno>
#include <iconv.h>

namespace {

// Null means iconv has no part in this number. The Unicode forms, ASCII and Latin-1 are handled
// before this is asked, so in practice null ends the conversion as failed.
const char *iconvName(quint64 encoding)
{
    switch (encoding) {
    case GMJapaneseEUCStringEncoding:
        return "EUC-JP";
    case GMShiftJISStringEncoding:
        return "SHIFT_JIS";
    case GMISOLatin2StringEncoding:
        return "ISO-8859-2";
    case GMWindowsCP1251StringEncoding:
        return "CP1251";
    case GMWindowsCP1252StringEncoding:
        return "CP1252";
    case GMWindowsCP1253StringEncoding:
        return "CP1253";
    case GMWindowsCP1254StringEncoding:
        return "CP1254";
    case GMWindowsCP1250StringEncoding:
        return "CP1250";
    case GMISO2022JPStringEncoding:
        return "ISO-2022-JP";
    case GMMacOSRomanStringEncoding:
        return "MACINTOSH";
    default:
        return nullptr;
    }
}

std::optional<QByteArray> convert(const QByteArray &bytes, const char *from, const char *to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out;
    // Four bytes for each input byte and 16 more, so 3 bytes of input get 28. The loop doubles the
    // buffer if that runs out.
    out.resize(bytes.size() * 4 + 16);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *dst = out.data();
    size_t outLeft = size_t(out.size());
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == size_t(-1)) {
            if (errno == E2BIG) {
                // Resizing may move the buffer, so the write position is kept as an offset and the
                // pointer is set anew. iconv has already moved the input pointer past what it
                // converted, so the next call goes on from there.
                const qsizetype used = dst - out.data();
                out.resize(out.size() * 2);
                dst = out.data() + used;
                outLeft = size_t(out.size() - used);
                continue;
            }
            // Any other error, such as an invalid sequence, fails the whole conversion; what was
            // written so far is not returned.
            ok = false;
            break;
        }
    }
    // Shift states (ISO-2022-JP) end with their reset sequence.
    if (ok && iconv(cd, nullptr, nullptr, &dst, &outLeft) == size_t(-1))
        ok = false;
    // Counted after the reset sequence, so that those bytes belong to the result too.
    const qsizetype used = dst - out.data();
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.truncate(used);
    return out;
}

std::optional<QString> decodeWith(QStringConverter::Encoding encoding, const QByteArray &bytes)
{
    // The decoder puts replacement characters where the bytes are invalid, so the error flag has
    // to be asked after decoding; the text alone does not show the failure.
    QStringDecoder decoder(encoding);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

const QList<GMStringEncodingInfo> &GMAvailableStringEncodings()
{
    static const QList<GMStringEncodingInfo> list = {
        {GMASCIIStringEncoding, GMLocalizedKey("Western (ASCII)")},
        {GMJapaneseEUCStringEncoding, GMLocalizedKey("Japanese (EUC)")},
        {GMUTF8StringEncoding, GMLocalizedKey("Unicode (UTF-8)")},
        {GMISOLatin1StringEncoding, GMLocalizedKey("Western (ISO Latin 1)")},
        {GMShiftJISStringEncoding, GMLocalizedKey("Japanese (Shift JIS)")},
        {GMISOLatin2StringEncoding, GMLocalizedKey("Central European (ISO Latin 2)")},
        {GMUnicodeStringEncoding, GMLocalizedKey("Unicode (UTF-16)")},
        {GMWindowsCP1251StringEncoding, GMLocalizedKey("Cyrillic (Windows)")},
        {GMWindowsCP1252StringEncoding, GMLocalizedKey("Western (Windows Latin 1)")},
        {GMWindowsCP1253StringEncoding, GMLocalizedKey("Greek (Windows)")},
        {GMWindowsCP1254StringEncoding, GMLocalizedKey("Turkish (Windows)")},
        {GMWindowsCP1250StringEncoding, GMLocalizedKey("Central European (Windows Latin 2)")},
        {GMISO2022JPStringEncoding, GMLocalizedKey("Japanese (ISO 2022-JP)")},
        {GMMacOSRomanStringEncoding, GMLocalizedKey("Western (Mac OS Roman)")},
    };
    return list;
}

QString GMLocalizedNameOfStringEncoding(quint64 encoding)
{
    // A number outside the list gives a null string.
    for (const GMStringEncodingInfo &info : GMAvailableStringEncodings()) {
        if (info.number == encoding)
            return GMLocalizedString(info.name);
    }
    return {};
}

std::optional<QString> GMDecodeString(const QByteArray &bytes, quint64 encoding)
{
    switch (encoding) {
    case GMUTF8StringEncoding:
        return decodeWith(QStringConverter::Utf8, bytes);
    case GMISOLatin1StringEncoding:
        return QString::fromLatin1(bytes);
    case GMASCIIStringEncoding:
        return QString::fromLatin1(bytes);
    case GMUnicodeStringEncoding: {
        // UTF-16 units are two bytes each, so an odd count cannot be whole text.
        if (bytes.size() % 2 != 0)
            return std::nullopt;
        // Without a mark the bytes are read as big-endian. FF FE 41 00 is little-endian, loses its
        // first two bytes and gives "A"; 00 41 has no mark and gives "A" as well.
        const bool little = bytes.startsWith("\xff\xfe");
        const bool bom = little || bytes.startsWith("\xfe\xff");
        return decodeWith(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                          bom ? bytes.mid(2) : bytes);
    }
    default:
        break;
    }
    const char *name = iconvName(encoding);
    if (!name)
        return std::nullopt;
    const auto utf8 = convert(bytes, name, "UTF-8");
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

// A surrogate without its partner is no character: no encoding has a form for it (the
// converters would write a replacement or the half as it is).
static bool hasUnpairedSurrogate(const QString &text)
{
    // A proper pair is stepped over as one: D83D DE00 moves the index by two, while D83D at the
    // end of the text or before a letter is reported.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

std::optional<QByteArray> GMEncodeString(const QString &text, quint64 encoding)
{
    // Tested before the switch, so that the rule holds for every encoding alike.
    if (hasUnpairedSurrogate(text))
        return std::nullopt;
    switch (encoding) {
    case GMUTF8StringEncoding:
        return text.toUtf8();
    case GMASCIIStringEncoding:
    case GMISOLatin1StringEncoding: {
        // "é" is 0xE9, above 0x7F but not above 0xFF: it fails as ASCII and passes as Latin-1. The
        // test must come first, since toLatin1 does not report characters it cannot map.
        const char16_t limit = encoding == GMASCIIStringEncoding ? 0x7f : 0xff;
        for (const QChar c : text) {
            if (c.unicode() > limit)
                return std::nullopt;
        }
        return text.toLatin1();
    }
    case GMUnicodeStringEncoding: {
        // Big-endian with a mark, so "A" becomes FE FF 00 41, which GMDecodeString reads back.
        QStringEncoder encoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }
    default:
        break;
    }
    const char *name = iconvName(encoding);
    if (!name)
        return std::nullopt;
    return convert(text.toUtf8(), "UTF-8", name);
}

std::optional<quint64> GMDetectStringEncoding(const QByteArray &bytes)
{
    if (bytes.startsWith("\xef\xbb\xbf"))
        return GMUTF8StringEncoding;
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return GMUnicodeStringEncoding;
    // Empty input is valid UTF-8 and is reported as such.
    if (decodeWith(QStringConverter::Utf8, bytes))
        return GMUTF8StringEncoding;
    return std::nullopt;
}
