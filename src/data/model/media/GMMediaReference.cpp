/*
 * Compares, hashes and describes a pair of media pointers. Equality and hash both go by object
 * address, not by content, so equal references hash alike, as QSet and QHash require.
 */
#include "model/media/GMMediaReference.h"

#include "model/media/GMImageFile.h"
#include "model/media/GMMovieFile.h"

namespace {

QString mediaDescription(const KZManagedObject *media)
{
    return media ? media->objectID().URIString() : QStringLiteral("(null)");
}

} // namespace

GMMediaReference::GMMediaReference(GMImageFile *imageMedia, GMMovieFile *movieMedia)
    : m_imageMedia(imageMedia), m_movieMedia(movieMedia)
{}

bool GMMediaReference::isMedia(const void *media, const void *otherMedia)
{
    if (!media)
        return !otherMedia;
    return media == otherMedia;
}

bool GMMediaReference::operator==(const GMMediaReference &other) const
{
    return isMedia(m_imageMedia, other.m_imageMedia) && isMedia(m_movieMedia, other.m_movieMedia);
}

QString GMMediaReference::description() const
{
    return QStringLiteral("<GMMediaReference image:%1 movie:%2>")
        .arg(mediaDescription(m_imageMedia), mediaDescription(m_movieMedia));
}

size_t qHash(const GMMediaReference &reference, size_t seed)
{
    // The casts make the addresses the hashed values. Changing a medium of a reference after it
    // went into a set would therefore break its lookup.
    return qHashMulti(seed, static_cast<const void *>(reference.imageMedia()),
                      static_cast<const void *>(reference.movieMedia()));
}
