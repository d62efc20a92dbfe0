/*
 * Follows and sets an image file's "word" relationship, typed as GMWord.
 */
#include "GMImageFile.h"

#include "GMFile.h"
#include "GMWord.h"

GMWord *GMImageFile::word() const
{
    return static_cast<GMWord *>(object(QStringLiteral("word")));
}

void GMImageFile::setWord(GMWord *value)
{
    setObject(value, QStringLiteral("word"));
}
