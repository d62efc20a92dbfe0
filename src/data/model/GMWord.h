#pragma once

#include "GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMAudioFile;
class GMImageFile;
class GMMovieFile;
class GMPage;

class GMWord : public GMEntity<GMWord, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Word"); }

    QString sourceWord() const { return stringValue(QStringLiteral("sourceWord")); }
    void setSourceWord(const QString &value) { setValue(value, QStringLiteral("sourceWord")); }
    QString targetWord() const { return stringValue(QStringLiteral("targetWord")); }
    void setTargetWord(const QString &value) { setValue(value, QStringLiteral("targetWord")); }
    QString comment() const { return stringValue(QStringLiteral("comment")); }
    void setComment(const QString &value) { setValue(value, QStringLiteral("comment")); }
    qint64 number() const { return integerValue(QStringLiteral("number")); }
    void setNumber(qint64 value) { setValue(qlonglong(value), QStringLiteral("number")); }
    qint64 indexInFile() const { return integerValue(QStringLiteral("indexInFile")); }
    void setIndexInFile(qint64 value) { setValue(qlonglong(value), QStringLiteral("indexInFile")); }
    qint64 right() const { return integerValue(QStringLiteral("right")); }
    void setRight(qint64 value) { setValue(qlonglong(value), QStringLiteral("right")); }
    qint64 wrong() const { return integerValue(QStringLiteral("wrong")); }
    void setWrong(qint64 value) { setValue(qlonglong(value), QStringLiteral("wrong")); }
    double persistentDifficulty() const { return doubleValue(QStringLiteral("persistentDifficulty")); }
    void setPersistentDifficulty(double value) { setValue(value, QStringLiteral("persistentDifficulty")); }
    qint64 mark() const { return integerValue(QStringLiteral("mark")); }
    void setMark(qint64 value) { setValue(qlonglong(value), QStringLiteral("mark")); }
    qint64 label() const { return integerValue(QStringLiteral("label")); }
    void setLabel(qint64 value) { setValue(qlonglong(value), QStringLiteral("label")); }
    bool isDouble() const { return boolValue(QStringLiteral("isDouble")); }
    void setIsDouble(bool value) { setValue(value, QStringLiteral("isDouble")); }
    QDateTime lastAnswered() const { return dateValue(QStringLiteral("lastAnswered")); }
    void setLastAnswered(const QDateTime &value)
    {
        setValue(value.isValid() ? QVariant(value) : QVariant(), QStringLiteral("lastAnswered"));
    }
    double lexicalCategory() const { return doubleValue(QStringLiteral("lexicalCategory")); }
    void setLexicalCategory(double value) { setValue(value, QStringLiteral("lexicalCategory")); }
    double irregularVerb() const { return doubleValue(QStringLiteral("irregularVerb")); }
    void setIrregularVerb(double value) { setValue(value, QStringLiteral("irregularVerb")); }
    QString declension() const { return stringValue(QStringLiteral("declension")); }
    void setDeclension(const QString &value) { setValue(value, QStringLiteral("declension")); }
    GMPage *page() const;
    void setPage(GMPage *value);
    GMImageFile *imageFile() const;
    void setImageFile(GMImageFile *value);
    GMMovieFile *movieFile() const;
    void setMovieFile(GMMovieFile *value);
    GMAudioFile *sourceAudioFile() const;
    void setSourceAudioFile(GMAudioFile *value);
    GMAudioFile *targetAudioFile() const;
    void setTargetAudioFile(GMAudioFile *value);
};
