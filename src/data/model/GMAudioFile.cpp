/*
 * Gives typed access to the two word relationships of an audio file; the getters cast without a
 * check, so both keys must hold a GMWord.
 */
#include "GMAudioFile.h"

#include "GMFile.h"
#include "GMWord.h"

GMWord *GMAudioFile::sourceWord() const
{
    return static_cast<GMWord *>(object(QStringLiteral("sourceWord")));
}

void GMAudioFile::setSourceWord(GMWord *value)
{
    setObject(value, QStringLiteral("sourceWord"));
}

GMWord *GMAudioFile::targetWord() const
{
    return static_cast<GMWord *>(object(QStringLiteral("targetWord")));
}

void GMAudioFile::setTargetWord(GMWord *value)
{
    setObject(value, QStringLiteral("targetWord"));
}
