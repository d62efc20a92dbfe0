#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// One entry of the download service's list of shared files, read from its JSON reply
// ({"data": [entry, ...]}). Every key is optional, a null counts as absent; counts may come
// as numbers or as numeric texts.
class VocabularyFileInfo
{
public:
    VocabularyFileInfo() = default;
    explicit VocabularyFileInfo(const QVariantMap &entry);

    // One entry per object of the array under "data", in its order; none without one.
    static QList<VocabularyFileInfo> filesFromJSON(const QVariantMap &reply);
    static QSet<QString> keyPathsForValuesAffectingLanguages()
    {
        return {QStringLiteral("sourceLanguage"), QStringLiteral("targetLanguage")};
    }

    // The list format's keys: the texts and "date" only when set, the counts always.
    QVariantMap asDictionary() const;
    // "<source> - <target>".
    QString languages() const;
    QString description() const;

    QVariant url, sourceLanguage, targetLanguage, date, title, author, comments;
    qint32 words = 0, audio = 0, images = 0, movies = 0, filesize = 0, rating = 0;
};
