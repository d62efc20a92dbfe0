/*
 * Reads and stores the link to a word under "word"; the getter casts without a check.
 */
#include "GMMovieFile.h"

#include "GMFile.h"
#include "GMWord.h"

GMWord *GMMovieFile::word() const
{
    return static_cast<GMWord *>(object(QStringLiteral("word")));
}

void GMMovieFile::setWord(GMWord *value)
{
    setObject(value, QStringLiteral("word"));
}
