/*
 * Converts between the service's loosely typed list entries and a plain record of texts and 32-bit
 * counts. Reading tolerates missing, null and wrongly typed values: a missing text stays a null
 * string and a missing count becomes 0. Writing back leaves out null texts and an invalid date but
 * puts in the counts even when they are 0.
 */
#include "interchange/shared/VocabularyFileInfo.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {

// A JSON null arrives as a valid variant that is null, so both tests are needed to treat it like a
// missing key.
bool present(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

QString textOf(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    return present(value) ? value.toString() : QString();
}

} // namespace

// Brings any value into the qint32 range without failing: out-of-range numbers stop at the nearest
// limit, and values without a number give 0.
qint32 VocabularyFileInfo::integerValue(const QVariant &value)
{
    if (!present(value))
        return 0;
    if (value.typeId() == QMetaType::QString) {
        // Leading blanks and a sign are allowed and whatever follows the digits is ignored: " -5x"
        // gives -5, "12.7 MB" gives 12, and "about 3" gives 0.
        static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
        const QRegularExpressionMatch match = leading.match(value.toString());
        if (!match.hasMatch())
            return 0;
        bool ok = false;
        const qlonglong number = match.captured(1).toLongLong(&ok);
        // The pattern has already matched digits, so a failed conversion means a number too long
        // for 64 bits. The sign then decides which limit is returned.
        if (!ok)
            return match.captured(1).startsWith(u'-') ? std::numeric_limits<qint32>::min()
                                                      : std::numeric_limits<qint32>::max();
        return qint32(std::clamp<qlonglong>(number, std::numeric_limits<qint32>::min(),
                                            std::numeric_limits<qint32>::max()));
    }
    const double number = value.toDouble();
    // Infinity and NaN have no integer part, and converting them to an integer would be undefined.
    if (!std::isfinite(number))
        return 0;
    // Truncation goes towards zero (3.9 gives 3, -3.9 gives -3). Clamping must come before the
    // cast, since casting a double outside the range of qint32 is undefined.
    return qint32(std::clamp(std::trunc(number), double(std::numeric_limits<qint32>::min()),
                             double(std::numeric_limits<qint32>::max())));
}

VocabularyFileInfo::VocabularyFileInfo(const QVariantMap &entry)
{
    title = textOf(entry, QStringLiteral("title"));
    author = textOf(entry, QStringLiteral("author"));
    sourceLanguage = textOf(entry, QStringLiteral("sourceLanguage"));
    targetLanguage = textOf(entry, QStringLiteral("targetLanguage"));
    comments = textOf(entry, QStringLiteral("comments"));
    url = textOf(entry, QStringLiteral("url"));
    // The date keeps the type it came with; no parsing is done, so users of the field must be
    // ready for a text.
    if (present(entry.value(QStringLiteral("date"))))
        date = entry.value(QStringLiteral("date"));
    words = integerValue(entry.value(QStringLiteral("words")));
    audio = integerValue(entry.value(QStringLiteral("audio")));
    images = integerValue(entry.value(QStringLiteral("images")));
    movies = integerValue(entry.value(QStringLiteral("movies")));
    filesize = integerValue(entry.value(QStringLiteral("filesize")));
    rating = integerValue(entry.value(QStringLiteral("rating")));
}

QList<VocabularyFileInfo> VocabularyFileInfo::filesFromJSON(const QVariantMap &reply)
{
    QList<VocabularyFileInfo> files;
    const QVariant data = reply.value(QStringLiteral("data"));
    // A missing "data" key gives an invalid variant and ends here too, so an unexpected reply
    // looks the same as an empty list.
    if (data.typeId() != QMetaType::QVariantList)
        return files;
    for (const QVariant &entry : data.toList())
        if (entry.typeId() == QMetaType::QVariantMap)
            files.append(VocabularyFileInfo(entry.toMap()));
    return files;
}

QVariantMap VocabularyFileInfo::asDictionary() const
{
    QVariantMap map;
    const auto put = [&](const char *key, const QString &value) {
        // The test is for null, not empty: a text that was absent stays absent, while one received
        // as empty is written back.
        if (!value.isNull())
            map.insert(QString::fromLatin1(key), value);
    };
    put("title", title);
    put("author", author);
    put("sourceLanguage", sourceLanguage);
    put("targetLanguage", targetLanguage);
    put("comments", comments);
    put("url", url);
    if (date.isValid())
        map.insert(QStringLiteral("date"), date);
    map.insert(QStringLiteral("words"), words);
    map.insert(QStringLiteral("audio"), audio);
    map.insert(QStringLiteral("images"), images);
    map.insert(QStringLiteral("movies"), movies);
    map.insert(QStringLiteral("filesize"), filesize);
    map.insert(QStringLiteral("rating"), rating);
    return map;
}

QString VocabularyFileInfo::description() const
{
    // The first call fills %1 to %7. Each later one takes the lowest marker left, from %8 for
    // words to %13 for rating, so the order of the calls must match the numbering.
    return QStringLiteral(
               "<VocabularyFileInfo url:%1, source:%2, target:%3, date:%4, title:%5, author:%6, comments:%7, "
               "words:%8, audio:%9, images:%10, movies:%11, filesize:%12, rating:%13>")
        .arg(url, sourceLanguage, targetLanguage, date.toString(), title, author, comments)
        .arg(words)
        .arg(audio)
        .arg(images)
        .arg(movies)
        .arg(filesize)
        .arg(rating);
}
