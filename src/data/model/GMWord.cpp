#include "GMWord.h"

#include "GMAudioFile.h"
#include "GMImageFile.h"
#include "GMMovieFile.h"
#include "GMPage.h"

GMPage *GMWord::page() const
{
    return static_cast<GMPage *>(object(QStringLiteral("page")));
}

void GMWord::setPage(GMPage *value)
{
    setObject(value, QStringLiteral("page"));
}

GMImageFile *GMWord::imageFile() const
{
    return static_cast<GMImageFile *>(object(QStringLiteral("imageFile")));
}

void GMWord::setImageFile(GMImageFile *value)
{
    setObject(value, QStringLiteral("imageFile"));
}

GMMovieFile *GMWord::movieFile() const
{
    return static_cast<GMMovieFile *>(object(QStringLiteral("movieFile")));
}

void GMWord::setMovieFile(GMMovieFile *value)
{
    setObject(value, QStringLiteral("movieFile"));
}

GMAudioFile *GMWord::sourceAudioFile() const
{
    return static_cast<GMAudioFile *>(object(QStringLiteral("sourceAudioFile")));
}

void GMWord::setSourceAudioFile(GMAudioFile *value)
{
    setObject(value, QStringLiteral("sourceAudioFile"));
}

GMAudioFile *GMWord::targetAudioFile() const
{
    return static_cast<GMAudioFile *>(object(QStringLiteral("targetAudioFile")));
}

void GMWord::setTargetAudioFile(GMAudioFile *value)
{
    setObject(value, QStringLiteral("targetAudioFile"));
}
