/*
 * Converts shared-file entries from the service's variant maps and back. filesFromJSON picks the
 * maps out of the reply, and the constructor reads each one, passing texts and date through a
 * helper that makes null invalid and counts through one that forces them into 32 bits.
 * asDictionary relies on the first helper's rule, since it leaves out whatever is invalid.
 */
#include "interchange/VocabularyFileInfo.h"

#include <cmath>
#include <limits>

namespace {

// A number cut to its integer part; a text by its leading digits after blanks and a sign.
qint32 vocabularyFileCount(const QVariant &value)
{
    // An absent key arrives as an invalid variant; it and a null both count as 0.
    if (!value.isValid() || value.isNull())
        return 0;
    // A double gathers the digits, so a very long number grows large and is limited below, where
    // an integer would overflow.
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        qsizetype at = 0;
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        bool negative = false;
        if (at < text.size() && (text.at(at) == u'-' || text.at(at) == u'+'))
            negative = text.at(at++) == u'-';
        // The first character that is no digit ends the number: " -12abc" gives -12, "1.9" gives 1
        // and "abc" gives 0.
        for (; at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9'; ++at)
            number = number * 10 + (text.at(at).unicode() - u'0');
        number = negative ? -number : number;
    } else {
        bool ok = false;
        number = value.toDouble(&ok);
        if (!ok)
            return 0;
    }
    number = std::trunc(number);
    // The test is negated so that NaN, for which every comparison is false, enters here too; it is
    // the one value unequal to itself and becomes 0. Both limits must be checked before the cast,
    // since casting a double outside the range is undefined: 3e9 gives 2147483647.
    if (!(number >= std::numeric_limits<qint32>::min()))
        return number != number ? 0 : std::numeric_limits<qint32>::min();
    if (number > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return qint32(number);
}

// With null turned into an invalid variant, isValid() alone tells whether a field is set.
QVariant vocabularyFileValue(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    return value.isNull() ? QVariant() : value;
}

} // namespace

// The date keeps the type the map gives it, while LernixFilesListXMLReader stores a QDate, so code
// using it must cope with both.
VocabularyFileInfo::VocabularyFileInfo(const QVariantMap &entry)
    : url(vocabularyFileValue(entry, QStringLiteral("url"))),
      sourceLanguage(vocabularyFileValue(entry, QStringLiteral("sourceLanguage"))),
      targetLanguage(vocabularyFileValue(entry, QStringLiteral("targetLanguage"))),
      date(vocabularyFileValue(entry, QStringLiteral("date"))),
      title(vocabularyFileValue(entry, QStringLiteral("title"))),
      author(vocabularyFileValue(entry, QStringLiteral("author"))),
      comments(vocabularyFileValue(entry, QStringLiteral("comments"))),
      words(vocabularyFileCount(entry.value(QStringLiteral("words")))),
      audio(vocabularyFileCount(entry.value(QStringLiteral("audio")))),
      images(vocabularyFileCount(entry.value(QStringLiteral("images")))),
      movies(vocabularyFileCount(entry.value(QStringLiteral("movies")))),
      filesize(vocabularyFileCount(entry.value(QStringLiteral("filesize")))),
      rating(vocabularyFileCount(entry.value(QStringLiteral("rating"))))
{}

QList<VocabularyFileInfo> VocabularyFileInfo::filesFromJSON(const QVariantMap &reply)
{
    QList<VocabularyFileInfo> files;
    const QVariant data = reply.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantList)
        return files;
    // Elements that are not maps are passed over, so positions can differ from the reply's: a map,
    // a 5 and a map give two files.
    for (const QVariant &entry : data.toList())
        if (entry.typeId() == QMetaType::QVariantMap)
            files.append(VocabularyFileInfo(entry.toMap()));
    return files;
}

QVariantMap VocabularyFileInfo::asDictionary() const
{
    QVariantMap dictionary;
    // The pointers refer to this object's own members and are used only within this call.
    const QList<QPair<QString, const QVariant *>> objects{{QStringLiteral("title"), &title},
                                                          {QStringLiteral("author"), &author},
                                                          {QStringLiteral("sourceLanguage"), &sourceLanguage},
                                                          {QStringLiteral("targetLanguage"), &targetLanguage},
                                                          {QStringLiteral("comments"), &comments},
                                                          {QStringLiteral("url"), &url},
                                                          {QStringLiteral("date"), &date}};
    for (const auto &object : objects)
        if (object.second->isValid())
            dictionary.insert(object.first, *object.second);
    // A count has no unset state, so one the entry never named is written as 0.
    dictionary.insert(QStringLiteral("words"), words);
    dictionary.insert(QStringLiteral("audio"), audio);
    dictionary.insert(QStringLiteral("images"), images);
    dictionary.insert(QStringLiteral("movies"), movies);
    dictionary.insert(QStringLiteral("filesize"), filesize);
    dictionary.insert(QStringLiteral("rating"), rating);
    return dictionary;
}

QString VocabularyFileInfo::languages() const
{
    // An invalid variant reads as empty text: with only the source "en" set the result is "en - ".
    return QStringLiteral("%1 - %2").arg(sourceLanguage.toString(), targetLanguage.toString());
}

QString VocabularyFileInfo::description() const
{
    // The first arg call fills %1 to %7 at once, and each later one fills the lowest marker left,
    // so the counts must follow in the order of %8 to %13.
    return QStringLiteral(
               "<VocabularyFileInfo url:%1, source:%2, target:%3, date:%4, title:%5, author:%6, "
               "comments:%7, words:%8, audio:%9, images:%10, movies:%11, filesize:%12, rating:%13>")
        .arg(url.toString(), sourceLanguage.toString(), targetLanguage.toString(), date.toString(),
             title.toString(), author.toString(), comments.toString())
        .arg(words)
        .arg(audio)
        .arg(images)
        .arg(movies)
        .arg(filesize)
        .arg(rating);
}
