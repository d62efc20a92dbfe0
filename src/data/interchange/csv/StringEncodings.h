#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Text encodings numbered as the designed platform numbers them; the numbers are stored in
// the user defaults, so they must not change.
enum : quint64 {
    GMASCIIStringEncoding = 1,
    GMJapaneseEUCStringEncoding = 3,
    GMUTF8StringEncoding = 4,
    GMISOLatin1StringEncoding = 5,
    GMShiftJISStringEncoding = 8,
    GMISOLatin2StringEncoding = 9,
    GMUnicodeStringEncoding = 10,
    GMWindowsCP1251StringEncoding = 11,
    GMWindowsCP1252StringEncoding = 12,
    GMWindowsCP1253StringEncoding = 13,
    GMWindowsCP1254StringEncoding = 14,
    GMWindowsCP1250StringEncoding = 15,
    GMISO2022JPStringEncoding = 21,
    GMMacOSRomanStringEncoding = 30,
};

// The platform's file-read errors that a reader reports.
inline const QString GMCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
enum {
    GMFileReadNoSuchFileError = 260,
    GMFileReadNoPermissionError = 257,
    GMFileReadUnknownError = 256,
    GMFileReadUnknownStringEncodingError = 264,
    GMFileReadInapplicableStringEncodingError = 261,
    GMFileReadTooLargeError = 263,
};

struct GMStringEncodingInfo
{
    quint64 number;
    const char *name; // English name, also the key of its localised text
};

// The encodings this program reads and writes, in the order the pop-ups show them.
const QList<GMStringEncodingInfo> &GMAvailableStringEncodings();
QString GMLocalizedNameOfStringEncoding(quint64 encoding);

// Strict: bytes that are not text in the encoding give nothing. A leading byte-order mark of
// UTF-8 or UTF-16 is not part of the text. ASCII reads bytes above 127 as Latin-1.
std::optional<QString> GMDecodeString(const QByteArray &bytes, quint64 encoding);
// Nothing when a character has no form in the encoding.
std::optional<QByteArray> GMEncodeString(const QString &text, quint64 encoding);
// Byte-order mark, else valid UTF-8; nothing when neither tells.
std::optional<quint64> GMDetectStringEncoding(const QByteArray &bytes);
