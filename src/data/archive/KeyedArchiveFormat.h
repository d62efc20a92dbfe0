#pragma once

#include <QByteArray>
#include <QString>

// Names and numbers of the platform's keyed-archive layout, shared by the reader and the
// writer.
namespace GMKeyedArchiveFormat {

inline const char *const kArchiverKey = "$archiver";
inline const char *const kArchiverName = "NSKeyedArchiver";
inline const char *const kVersionKey = "$version";
inline constexpr quint64 kVersion = 100000;
inline const char *const kTopKey = "$top";
inline const char *const kObjectsKey = "$objects";
inline const char *const kNullObject = "$null";
inline const char *const kClassKey = "$class";
inline const char *const kClassNameKey = "$classname";
inline const char *const kClassesKey = "$classes";
// The XML form writes a reference as a dictionary with this one key.
inline const char *const kXMLUIDKey = "CF$UID";
inline const QString kRootKey = QStringLiteral("root");

// Seconds between 1970-01-01 and the platform's reference date 2001-01-01 (UTC).
inline constexpr qint64 kReferenceDateOffset = 978307200;

// NSColor's colour space numbers.
enum ColorSpaceCode {
    CalibratedRGBCode = 1,
    DeviceRGBCode = 2,
    CalibratedWhiteCode = 3,
    DeviceWhiteCode = 4,
    DeviceCMYKCode = 5,
    NamedCode = 6,
};

// Keys that begin with "$" are the archive's own; a coder's key of that form gets one
// more "$" in front.
inline QString escapedKey(const QString &key)
{
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
}

} // namespace GMKeyedArchiveFormat
