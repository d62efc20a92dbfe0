/*
 * Adds a length and a word to the stored file object, both kept as keyed values of the object
 * rather than as C++ members.
 */
#pragma once

#include "model/GMEntity.h"
#include "model/media/GMFile.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMWord;
class GMData;

class GMMovieFile : public GMEntity<GMMovieFile, GMFile>
{
public:
    static QString classEntityName() { return QStringLiteral("MovieFile"); }

    double length() const { return doubleValue(QStringLiteral("length")); }
    void setLength(double value) { setValue(value, QStringLiteral("length")); }
    GMWord *word() const;
    void setWord(GMWord *value);
    GMData *document() const;
};
