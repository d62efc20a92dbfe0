/*
 * Keeps a movie's link to its word under one key and derives the document from that word's page,
 * null when either is missing.
 */
#include "model/media/GMMovieFile.h"

#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMFile.h"

GMWord *GMMovieFile::word() const
{
    return static_cast<GMWord *>(object(QStringLiteral("word")));
}

void GMMovieFile::setWord(GMWord *value)
{
    setObject(value, QStringLiteral("word"));
}

GMData *GMMovieFile::document() const
{
    const GMWord *owner = word();
    return owner && owner->page() ? owner->page()->document() : nullptr;
}
