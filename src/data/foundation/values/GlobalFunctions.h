#pragma once

#include "foundation/log/GMError.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <memory>

class QTemporaryDir;

// Small helpers shared by every deliverable (the importer compiles its own copy).

// path/StoreContent.nosync/persistentStore as a file URL; an empty URL for an empty path.
QUrl StoreURLFromPath(const QString &path);
// "<milliseconds since 2001-01-01>.<extension>"; the same name twice within one millisecond.
QString GMTempFileNameWithExtension(const QString &extension);
// That name in this process's private temporary folder.
QUrl GMTempFileURLWithExtension(const QString &extension);
// The private temporary folder itself: made once, readable by this user only, removed at exit.
QString GMTemporaryDirectory();
// A new folder of one operation inside GMTemporaryDirectory(), mode 0700, named prefix and a
// random part, removed with the object; nothing (and the reason) when it cannot be made.
std::unique_ptr<QTemporaryDir> GMMakePrivateTemporaryFolder(const QString &prefix, GMError *error = nullptr);

// An absent value or the null value (QVariant::fromValue(nullptr)).
bool IsNull(const QVariant &value);
QVariant GMNullValue();
// A number of any width, integer or floating (not a boolean, not a text).
bool GMIsNumber(const QVariant &value);
bool GMIsNumberType(int typeId);
// The number at the start of the text as the C library reads it ("0.5 s" gives 0.5, "x" 0),
// always with a point as the decimal separator: stored numbers must not follow the user's
// locale, which the application sets for the whole process.
double GMLeadingDoubleValue(const char *text);

void GMLogCoreDataError(const QString &message, const GMError &error);

// The first format for 0, the second for 1, the third otherwise, filled with the value.
QString GMStringWithValueAndZeroOneManyFormats(qint32 value, const QString &zeroFormat,
                                               const QString &oneFormat, const QString &manyFormat);
// Fills every conversion of a printf-style format (those GMStringWithFormat knows) with the
// value; "%%" stands for "%".
QString GMFormatWithInteger(const QString &format, qint64 value);
// A printf-style format filled with the arguments in order, or by position ("%2$@"):
// integer conversions ("%d", "%ld", "%lu", "%qd", "%i", "%u"), "%@" (the value as text), and
// "%f" with an optional precision ("%.1f"). A conversion without an argument stays as it is.
QString GMStringWithFormat(const QString &format, const QVariantList &arguments);

// The machine's hardware model, as the device description shows it.
QString GMMachineName();
