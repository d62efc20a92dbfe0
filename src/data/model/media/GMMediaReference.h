#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

class GMImageFile;
class GMMovieFile;

// A picture or a movie shown as one choice of a multiple-choice question. Equal when both
// media are the same objects, so that a set of choices shows each picture once.
class GMMediaReference
{
public:
    GMMediaReference() = default;
    GMMediaReference(GMImageFile *imageMedia, GMMovieFile *movieMedia);

    GMImageFile *imageMedia() const { return m_imageMedia; }
    void setImageMedia(GMImageFile *media) { m_imageMedia = media; }
    GMMovieFile *movieMedia() const { return m_movieMedia; }
    void setMovieMedia(GMMovieFile *media) { m_movieMedia = media; }

    // Both absent, or the first present and the same as the second.
    static bool isMedia(const void *media, const void *equalToMedia);
    bool operator==(const GMMediaReference &other) const;
    bool operator!=(const GMMediaReference &other) const { return !(*this == other); }
    QString description() const;

private:
    GMImageFile *m_imageMedia = nullptr;
    GMMovieFile *m_movieMedia = nullptr;
};

size_t qHash(const GMMediaReference &reference, size_t seed = 0);

Q_DECLARE_METATYPE(GMMediaReference)
