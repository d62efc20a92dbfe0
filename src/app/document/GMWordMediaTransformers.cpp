#include "document/GMWordMediaTransformers.h"

#include "model/GMWord.h"
#include "model/media/GMMovieFile.h"

namespace {

// The one word of a selection, as the list hands it over: a list of objects or of values.
GMWord *singleWord(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QList<KZManagedObject *>>()) {
        const auto objects = value.value<QList<KZManagedObject *>>();
        return objects.size() == 1 ? dynamic_cast<GMWord *>(objects.first()) : nullptr;
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList list = value.toList();
        if (list.size() != 1)
            return nullptr;
        return dynamic_cast<GMWord *>(list.first().value<KZManagedObject *>());
    }
    return nullptr;
}

bool givesMovie(const GMWord &word)
{
    // Without a player to ask, a movie file with bytes is taken to give a movie.
    const GMMovieFile *file = word.movieFile();
    return file && !file->data().isEmpty();
}

} // namespace

QVariant GMWordMediaTransformer::transformedValue(const QVariant &value) const
{
    const GMWord *word = singleWord(value);
    return word ? answerForWord(*word) : false;
}

bool GMWordCanPlaySourceAudio::answerForWord(const GMWord &word) const
{
    return word.hasSourceAudio();
}

bool GMWordCanPlayTargetAudio::answerForWord(const GMWord &word) const
{
    return word.hasTargetAudio();
}

bool GMWordCanShowImage::answerForWord(const GMWord &word) const
{
    return !word.image().isNull();
}

bool GMWordCanNotShowImage::answerForWord(const GMWord &word) const
{
    return word.image().isNull();
}

bool GMWordCanPlayVideo::answerForWord(const GMWord &word) const
{
    return givesMovie(word);
}

bool GMWordCanNotPlayVideo::answerForWord(const GMWord &word) const
{
    return !givesMovie(word);
}
