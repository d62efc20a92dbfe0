/*
 * Gathers helpers for store and temporary paths, null and number tests on QVariants, formatting,
 * error logging and the machine's name. Temporary file URLs and private folders build on
 * GMTemporaryDirectory, which makes its folder at the first request and keeps it for the run. The
 * integer formatters end in GMStringWithFormat, which takes its arguments as a list and checks
 * each index against it.
 */
#include "foundation/values/GlobalFunctions.h"

#include "foundation/log/GMLog.h"
#include "foundation/text/GMCNumericLocale.h"
#include "foundation/threads/GMClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sys/utsname.h>

QUrl StoreURLFromPath(const QString &path)
{
    // Without this an empty path would give a URL relative to the working folder.
    if (path.isEmpty())
        return {};
    return QUrl::fromLocalFile(QDir(path).filePath(QStringLiteral("StoreContent.nosync/persistentStore")));
}

QString GMTempFileNameWithExtension(const QString &extension)
{
    // The extension comes without its dot: 12.3456 seconds and "txt" give "12346.txt".
    const double milliseconds = std::round(GMClock::timeIntervalSinceReferenceDate() * 1000.0);
    return QString::asprintf("%.0f.", milliseconds) + extension;
}

QString GMTemporaryDirectory()
{
    // Predictable names are only safe inside a folder that nobody else can write to.
    static std::once_flag once;
    // Held until the program ends, when QTemporaryDir deletes the folder with its contents;
    // nothing that must outlive the run belongs there.
    static std::unique_ptr<QTemporaryDir> directory;
    std::call_once(once, [] {
        directory =
            std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("Glossmere-XXXXXX")));
        if (directory->isValid())
            QFile::setPermissions(directory->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    return directory->isValid() ? directory->path() : QDir::tempPath();
}

std::unique_ptr<QTemporaryDir> GMMakePrivateTemporaryFolder(const QString &prefix, GMError *error)
{
    // The caller owns the result, and the folder is deleted with it, so keep the pointer for as
    // long as the files are needed.
    auto folder = std::make_unique<QTemporaryDir>(
        QDir(GMTemporaryDirectory()).filePath(prefix + QStringLiteral("-XXXXXX")));
    if (!folder->isValid()) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 513, folder->errorString());
        return nullptr;
    }
    // mkdtemp makes it 0700 already; a umask or an older Qt must not widen it.
    QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QUrl GMTempFileURLWithExtension(const QString &extension)
{
    return QUrl::fromLocalFile(QDir(GMTemporaryDirectory()).filePath(GMTempFileNameWithExtension(extension)));
}

bool IsNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

QVariant GMNullValue()
{
    return QVariant::fromValue(nullptr);
}

bool GMIsNumber(const QVariant &value)
{
    return GMIsNumberType(value.typeId());
}

double GMLeadingDoubleValue(const char *text)
{
    // Reads by the locale passed in and not the process's own; a text that starts with no number
    // gives 0.
    return text ? strtod_l(text, nullptr, GMCNumericLocale::locale()) : 0.0;
}

bool GMIsNumberType(int typeId)
{
    // Bool is left out on purpose of the callers' order: the coercions in GMUserDefaults handle it
    // separately.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

void GMLogCoreDataError(const QString &message, const GMError &error)
{
    // The two-text form of arg() fills both places at once, so a "%2" inside the message stays as
    // it is.
    GMLog::plain(QStringLiteral("CoreData Error: %1 (%2, ").arg(message, error.description()));
    for (const GMError &detail : error.detailedErrors())
        GMLog::plain(QStringLiteral(" - %1").arg(detail.description()));
    GMLog::plain(QStringLiteral(")"));
}

QString GMStringWithFormat(const QString &format, const QVariantList &arguments)
{
    QString result;
    result.reserve(format.size() + 16);
    // Counts the arguments taken by conversions without a position. With the arguments 5 and
    // "Ann", "%2$@ has %d" gives "Ann has 5": the first names its own argument and the second
    // still takes index 0.
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result.append(c);
            continue;
        }
        qsizetype j = i + 1;
        if (format.at(j) == QLatin1Char('%')) {
            result.append(QLatin1Char('%'));
            i = j;
            continue;
        }
        qsizetype position = -1;
        qsizetype k = j;
        while (k < format.size() && format.at(k).isDigit())
            ++k;
        // Digits count as a position only before "$". In "%5d" they are left unread, so the text
        // is copied out unchanged.
        if (k > j && k < format.size() && format.at(k) == QLatin1Char('$')) {
            position = format.mid(j, k - j).toLongLong() - 1;
            j = k + 1;
        }
        int precision = -1;
        if (j < format.size() && format.at(j) == QLatin1Char('.')) {
            k = j + 1;
            while (k < format.size() && format.at(k).isDigit())
                ++k;
            // "%.2f" turns 3.14159 into "3.14"; a point without digits means no decimals.
            precision = format.mid(j + 1, k - j - 1).toInt();
            j = k;
        }
        // Length marks are skipped, since each integer is converted as 64 bits anyway.
        while (j < format.size() && (format.at(j) == QLatin1Char('l') || format.at(j) == QLatin1Char('q')))
            ++j;
        const qsizetype index = position >= 0 ? position : next;
        // For an unknown conversion or a missing argument only the "%" is copied and i stays put,
        // so the characters after it follow as plain text.
        if (j >= format.size() || !QStringLiteral("diu@f").contains(format.at(j)) || index < 0 ||
            index >= arguments.size()) {
            result.append(c);
            continue;
        }
        const QVariant &argument = arguments.at(index);
        const QChar conversion = format.at(j);
        if (conversion == QLatin1Char('@'))
            result.append(argument.toString());
        else if (conversion == QLatin1Char('f'))
            result.append(QString::number(argument.toDouble(), 'f', precision < 0 ? 6 : precision));
        else
            result.append(QString::number(argument.toLongLong()));
        if (position < 0)
            ++next;
        i = j;
    }
    return result;
}

// Counting the "%" signs gives at least one copy for each unnumbered conversion: "%d of %d%%"
// makes four copies and uses two.
QString GMFormatWithInteger(const QString &format, qint64 value)
{
    // Every conversion takes the one value.
    return GMStringWithFormat(format, QVariantList(format.count(QLatin1Char('%')), qlonglong(value)));
}

QString GMStringWithValueAndZeroOneManyFormats(qint32 value, const QString &zeroFormat,
                                               const QString &oneFormat, const QString &manyFormat)
{
    // Negative values take manyFormat too.
    const QString &format = value == 0 ? zeroFormat : (value == 1 ? oneFormat : manyFormat);
    return GMFormatWithInteger(format, value);
}

QString GMMachineName()
{
    // The firmware's product name is the closest Linux has to a hardware model.
    QFile product(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (product.open(QIODevice::ReadOnly)) {
        // The trim removes the line end; a blank name falls through to the processor type from
        // uname, such as "x86_64".
        const QString name = QString::fromUtf8(product.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    utsname system{};
    if (uname(&system) == 0)
        return QString::fromUtf8(system.machine);
    return {};
}
