/*
 * A GMFile entity with a length and links to two words, kept under string keys in the managed
 * object, so the class has no data members of its own.
 */
#pragma once

#include "model/GMEntity.h"
#include "model/media/GMFile.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMWord;
class GMData;

class GMAudioFile : public GMEntity<GMAudioFile, GMFile>
{
public:
    static QString classEntityName() { return QStringLiteral("AudioFile"); }

    double length() const { return doubleValue(QStringLiteral("length")); }
    void setLength(double value) { setValue(value, QStringLiteral("length")); }
    GMWord *sourceWord() const;
    void setSourceWord(GMWord *value);
    GMWord *targetWord() const;
    void setTargetWord(GMWord *value);
    // The source word's document, else the target word's.
    GMData *document() const;
};
