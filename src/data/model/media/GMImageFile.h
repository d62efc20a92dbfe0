/*
 * Adds a width, a height and a word to the stored file object; the accessors read and write the
 * object's values by key and hold no state in C++ members.
 */
#pragma once

#include "model/GMEntity.h"
#include "model/media/GMFile.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QString>

class GMWord;
class GMData;

class GMImageFile : public GMEntity<GMImageFile, GMFile>
{
public:
    static QString classEntityName() { return QStringLiteral("ImageFile"); }

    qint64 width() const { return integerValue(QStringLiteral("width")); }
    void setWidth(qint64 value) { setValue(qlonglong(value), QStringLiteral("width")); }
    qint64 height() const { return integerValue(QStringLiteral("height")); }
    void setHeight(qint64 value) { setValue(qlonglong(value), QStringLiteral("height")); }
    GMWord *word() const;
    void setWord(GMWord *value);
    // Reached through the word and its page; null when either is missing.
    GMData *document() const;
    // Absent width or height count as 0.
    QSizeF imageSize() const;
};
