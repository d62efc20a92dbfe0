/*
 * Links a recording to its source and target word by key, and finds its document through the page
 * of one of them.
 */
#include "model/media/GMAudioFile.h"

#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMFile.h"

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

GMData *GMAudioFile::document() const
{
    const GMWord *word = sourceWord() ? sourceWord() : targetWord();
    // The target word is not tried when a source word without a page exists: the result is then
    // null.
    return word && word->page() ? word->page()->document() : nullptr;
}
