#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// One entry of the download service's list of shared vocabulary files.
class VocabularyFileInfo
{
public:
    VocabularyFileInfo() = default;
    explicit VocabularyFileInfo(const QVariantMap &entry);

    // One entry per element of the reply's "data" array that is an object, in order.
    static QList<VocabularyFileInfo> filesFromJSON(const QVariantMap &reply);
    QVariantMap asDictionary() const;
    QString description() const;

    QString url;
    QString sourceLanguage;
    QString targetLanguage;
    QVariant date;
    QString title;
    QString author;
    QString comments;
    qint32 words = 0;
    qint32 audio = 0;
    qint32 images = 0;
    qint32 movies = 0;
    qint32 filesize = 0;
    qint32 rating = 0;

    QString languages() const { return QStringLiteral("%1 - %2").arg(sourceLanguage, targetLanguage); }
    // The integer a list value stands for: a number's integer part, a text's leading digits.
    static qint32 integerValue(const QVariant &value);
};
