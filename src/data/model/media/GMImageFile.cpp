/*
 * Stores the link from a picture to its word and finds the owning document by walking from that
 * word through its page.
 */
#include "model/media/GMImageFile.h"

#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/media/GMFile.h"

GMWord *GMImageFile::word() const
{
    return static_cast<GMWord *>(object(QStringLiteral("word")));
}

void GMImageFile::setWord(GMWord *value)
{
    setObject(value, QStringLiteral("word"));
}

GMData *GMImageFile::document() const
{
    const GMWord *owner = word();
    return owner && owner->page() ? owner->page()->document() : nullptr;
}

QSizeF GMImageFile::imageSize() const
{
    // Both values pass through float, so a whole number above 16777216 may come out rounded.
    return QSizeF(value(QStringLiteral("width")).toFloat(), value(QStringLiteral("height")).toFloat());
}
