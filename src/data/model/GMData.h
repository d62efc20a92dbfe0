#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMChapter;
class GMHistory;
class GMMagicPage;
class GMPreset;
class GMSettings;

class GMData : public GMEntity<GMData, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Document"); }

    QString title() const { return stringValue(QStringLiteral("title")); }
    void setTitle(const QString &value) { setValue(value, QStringLiteral("title")); }
    QString author() const { return stringValue(QStringLiteral("author")); }
    void setAuthor(const QString &value) { setValue(value, QStringLiteral("author")); }
    QString comments() const { return stringValue(QStringLiteral("comments")); }
    void setComments(const QString &value) { setValue(value, QStringLiteral("comments")); }
    QString url() const { return stringValue(QStringLiteral("url")); }
    void setUrl(const QString &value) { setValue(value, QStringLiteral("url")); }
    QDateTime date() const { return dateValue(QStringLiteral("date")); }
    void setDate(const QDateTime &value)
    {
        setValue(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("date"));
    }
    QString fileName() const { return stringValue(QStringLiteral("fileName")); }
    void setFileName(const QString &value) { setValue(value, QStringLiteral("fileName")); }
    qint64 rating() const { return integerValue(QStringLiteral("rating")); }
    void setRating(qint64 value) { setValue(qlonglong(value), QStringLiteral("rating")); }
    QString sourceLanguage() const { return stringValue(QStringLiteral("sourceLanguage")); }
    void setSourceLanguage(const QString &value) { setValue(value, QStringLiteral("sourceLanguage")); }
    QString targetLanguage() const { return stringValue(QStringLiteral("targetLanguage")); }
    void setTargetLanguage(const QString &value) { setValue(value, QStringLiteral("targetLanguage")); }
    QString sourceLanguageCode() const { return stringValue(QStringLiteral("sourceLanguageCode")); }
    void setSourceLanguageCode(const QString &value)
    {
        setValue(value, QStringLiteral("sourceLanguageCode"));
    }
    QString targetLanguageCode() const { return stringValue(QStringLiteral("targetLanguageCode")); }
    void setTargetLanguageCode(const QString &value)
    {
        setValue(value, QStringLiteral("targetLanguageCode"));
    }
    QString languages() const { return stringValue(QStringLiteral("languages")); }
    void setLanguages(const QString &value) { setValue(value, QStringLiteral("languages")); }
    qint64 words() const { return integerValue(QStringLiteral("words")); }
    void setWords(qint64 value) { setValue(qlonglong(value), QStringLiteral("words")); }
    qint64 images() const { return integerValue(QStringLiteral("images")); }
    void setImages(qint64 value) { setValue(qlonglong(value), QStringLiteral("images")); }
    qint64 audio() const { return integerValue(QStringLiteral("audio")); }
    void setAudio(qint64 value) { setValue(qlonglong(value), QStringLiteral("audio")); }
    qint64 movies() const { return integerValue(QStringLiteral("movies")); }
    void setMovies(qint64 value) { setValue(qlonglong(value), QStringLiteral("movies")); }
    QString shareServerURL() const { return stringValue(QStringLiteral("shareServerURL")); }
    void setShareServerURL(const QString &value) { setValue(value, QStringLiteral("shareServerURL")); }
    GMChapter *rootChapter() const;
    void setRootChapter(GMChapter *value);
    QList<GMPreset *> presets() const;
    void setPresets(const QList<GMPreset *> &value);
    void addPresetsObject(GMPreset *value);
    void removePresetsObject(GMPreset *value);
    GMPreset *selectedPreset() const;
    void setSelectedPreset(GMPreset *value);
    GMSettings *settings() const;
    void setSettings(GMSettings *value);
    QList<GMHistory *> histories() const;
    void setHistories(const QList<GMHistory *> &value);
    void addHistoriesObject(GMHistory *value);
    void removeHistoriesObject(GMHistory *value);
    QList<GMMagicPage *> magicPages() const;
    void setMagicPages(const QList<GMMagicPage *> &value);
    void addMagicPagesObject(GMMagicPage *value);
    void removeMagicPagesObject(GMMagicPage *value);
};
