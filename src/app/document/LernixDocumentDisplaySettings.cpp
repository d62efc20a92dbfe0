/*
 * Keeps the display settings of a document's three parts (source, target and comment): font
 * family, font size, test font size and writing direction. Getters and setters go through per-part
 * keys into the settings object of m_gmData, so the values live with the document's data, not in
 * members. Only the built fonts are cached, one for each part, and a setter that changes a font's
 * family or size drops that part's cached font before it announces the new one. Without a settings
 * object, reads give defaults and writes are lost, though the change signals still go out.
 */
#include "document/LernixDocument.h"

#include "kit/drawing/GMTextMeasurer.h"
#include "model/GMData.h"
#include "model/GMSettings.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <cmath>
#include <functional>

namespace {

// Asked of Qt on each call, so the defaults follow a changed system font, while a font already
// cached by font() stays as it was until a setter resets it.
QFont displaySystemFont()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

float displaySystemFontSize()
{
    // Qt gives -1 here when the system font is set in pixels. The code that applies a size to a
    // font therefore takes it only when it is above zero.
    return float(displaySystemFont().pointSizeF());
}

} // namespace

// The settings keys of one part. These strings are the stored names, so changing one cuts off the
// values saved under the old key. takeFontPreference() spells the same names again and has to
// match them.
struct LernixDocument::PartKeys
{
    QString family;
    QString size;
    QString testSize;
    QString direction;
};

const LernixDocument::PartKeys &LernixDocument::keysOf(Part part)
{
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // returned reference.
    static const PartKeys source{QStringLiteral("sourceFontFamilyName"), QStringLiteral("sourceFontSize"),
                                 QStringLiteral("sourceTestFontSize"),
                                 QStringLiteral("sourceWritingDirection")};
    static const PartKeys target{QStringLiteral("targetFontFamilyName"), QStringLiteral("targetFontSize"),
                                 QStringLiteral("targetTestFontSize"),
                                 QStringLiteral("targetWritingDirection")};
    static const PartKeys comment{QStringLiteral("commentFontFamilyName"), QStringLiteral("commentFontSize"),
                                  QStringLiteral("commentTestFontSize"),
                                  QStringLiteral("commentWritingDirection")};
    switch (part) {
    case Part::Source:
        return source;
    case Part::Target:
        return target;
    case Part::Comment:
        // Comment leaves the switch and is returned below it, so that every path returns a value.
        break;
    }
    return comment;
}

// Gives an invalid QVariant when there is no data or no settings object; fontFamilyName() then
// falls back as it does for any value that is not text.
QVariant LernixDocument::setting(const QString &key) const
{
    GMSettings *settings = m_gmData ? m_gmData->settings() : nullptr;
    return settings ? settings->objectForKey(key) : QVariant();
}

// Without a settings object the value is dropped silently. The setters do not learn of it and emit
// their signals all the same.
void LernixDocument::storeSetting(const QVariant &value, const QString &key)
{
    if (GMSettings *settings = m_gmData ? m_gmData->settings() : nullptr)
        settings->setObjectForKey(value, key);
}

QString LernixDocument::fontFamilyName(Part part) const
{
    const QVariant value = setting(keysOf(part).family);
    // Only a text names a family; anything else stored there reads as the default.
    if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
        return value.toString();
    return displaySystemFont().family();
}

float LernixDocument::floatSetting(const QString &key) const
{
    GMSettings *settings = m_gmData ? m_gmData->settings() : nullptr;
    // A size that was never stored reads as the system size, for the test sizes too. A stored zero
    // or negative number counts as set and is returned unchanged.
    if (!settings || !settings->objectForKey(key).isValid())
        return displaySystemFontSize();
    return settings->floatForKey(key);
}

QString LernixDocument::sourceFontFamilyName() const
{
    return fontFamilyName(Part::Source);
}
QString LernixDocument::targetFontFamilyName() const
{
    return fontFamilyName(Part::Target);
}
QString LernixDocument::commentFontFamilyName() const
{
    return fontFamilyName(Part::Comment);
}
float LernixDocument::sourceFontSize() const
{
    return floatSetting(keysOf(Part::Source).size);
}
float LernixDocument::targetFontSize() const
{
    return floatSetting(keysOf(Part::Target).size);
}
float LernixDocument::commentFontSize() const
{
    return floatSetting(keysOf(Part::Comment).size);
}
float LernixDocument::sourceTestFontSize() const
{
    return floatSetting(keysOf(Part::Source).testSize);
}
float LernixDocument::targetTestFontSize() const
{
    return floatSetting(keysOf(Part::Target).testSize);
}
float LernixDocument::commentTestFontSize() const
{
    return floatSetting(keysOf(Part::Comment).testSize);
}

qint64 LernixDocument::sourceWritingDirection() const
{
    GMSettings *settings = m_gmData ? m_gmData->settings() : nullptr;
    return settings ? settings->intForKey(keysOf(Part::Source).direction) : 0;
}

qint64 LernixDocument::targetWritingDirection() const
{
    GMSettings *settings = m_gmData ? m_gmData->settings() : nullptr;
    return settings ? settings->intForKey(keysOf(Part::Target).direction) : 0;
}

qint64 LernixDocument::commentWritingDirection() const
{
    GMSettings *settings = m_gmData ? m_gmData->settings() : nullptr;
    return settings ? settings->intForKey(keysOf(Part::Comment).direction) : 0;
}

// The cached font goes first, because a directly connected slot may ask for the font during the
// signal and would otherwise get the old one. Row height depends on the family and size of all
// three parts, so a change in one announces it too.
void LernixDocument::emitFontChanged(Part part)
{
    switch (part) {
    case Part::Source:
        m_sourceFont.reset();
        emit sourceFontChanged();
        break;
    case Part::Target:
        m_targetFont.reset();
        emit targetFontChanged();
        break;
    case Part::Comment:
        m_commentFont.reset();
        emit commentFontChanged();
        break;
    }
    emit rowHeightChanged();
}

void LernixDocument::setSourceFontFamilyName(const QString &name)
{
    // Without a name nothing changes, though observers still hear of it.
    if (!name.isNull()) {
        // Only a null name is skipped. An empty name that is not null is stored, and
        // fontFamilyName() then reads it as the system family.
        storeSetting(name, keysOf(Part::Source).family);
        m_sourceFont.reset();
    }
    emit sourceFontFamilyNameChanged();
    emit sourceFontChanged();
    emit rowHeightChanged();
}

void LernixDocument::setTargetFontFamilyName(const QString &name)
{
    if (!name.isNull()) {
        storeSetting(name, keysOf(Part::Target).family);
        m_targetFont.reset();
    }
    emit targetFontFamilyNameChanged();
    emit targetFontChanged();
    emit rowHeightChanged();
}

void LernixDocument::setCommentFontFamilyName(const QString &name)
{
    if (!name.isNull()) {
        storeSetting(name, keysOf(Part::Comment).family);
        m_commentFont.reset();
    }
    emit commentFontFamilyNameChanged();
    emit commentFontChanged();
    emit rowHeightChanged();
}

void LernixDocument::setSourceFontSize(float size)
{
    storeSetting(size, keysOf(Part::Source).size);
    emit sourceFontSizeChanged();
    emitFontChanged(Part::Source);
}

void LernixDocument::setTargetFontSize(float size)
{
    storeSetting(size, keysOf(Part::Target).size);
    emit targetFontSizeChanged();
    emitFontChanged(Part::Target);
}

void LernixDocument::setCommentFontSize(float size)
{
    storeSetting(size, keysOf(Part::Comment).size);
    emit commentFontSizeChanged();
    emitFontChanged(Part::Comment);
}

// Neither font() nor rowHeight() reads a test size, so the cached font stays and no font or row
// height signal is sent. The same holds for the other two parts.
void LernixDocument::setSourceTestFontSize(float size)
{
    storeSetting(size, keysOf(Part::Source).testSize);
    emit sourceTestFontSizeChanged();
}

void LernixDocument::setTargetTestFontSize(float size)
{
    storeSetting(size, keysOf(Part::Target).testSize);
    emit targetTestFontSizeChanged();
}

void LernixDocument::setCommentTestFontSize(float size)
{
    storeSetting(size, keysOf(Part::Comment).testSize);
    emit commentTestFontSizeChanged();
}

void LernixDocument::setSourceWritingDirection(qint64 direction)
{
    // Narrowed to 32 bits before it is stored, so only directions within that range keep their
    // value.
    storeSetting(qint32(direction), keysOf(Part::Source).direction);
    emit sourceWritingDirectionChanged();
}

void LernixDocument::setTargetWritingDirection(qint64 direction)
{
    storeSetting(qint32(direction), keysOf(Part::Target).direction);
    emit targetWritingDirectionChanged();
}

void LernixDocument::setCommentWritingDirection(qint64 direction)
{
    storeSetting(qint32(direction), keysOf(Part::Comment).direction);
    emit commentWritingDirectionChanged();
}

QFont LernixDocument::font(Part part)
{
    // A reference to the part's member, so that the assignment at the end fills the cache itself.
    std::optional<QFont> &cached =
        part == Part::Source ? m_sourceFont : (part == Part::Target ? m_targetFont : m_commentFont);
    if (cached)
        return *cached;
    const QString family = fontFamilyName(part);
    const float size = floatSetting(keysOf(part).size);
    QFont font = displaySystemFont();
    // A family the system does not know gives the system font of that size.
    if (QFontDatabase::hasFamily(family))
        font = QFont(family);
    // Qt refuses point sizes of zero or less; with such a setting the font keeps its default size.
    if (size > 0)
        font.setPointSizeF(size);
    cached = font;
    return font;
}

QFont LernixDocument::sourceFont()
{
    return font(Part::Source);
}
QFont LernixDocument::targetFont()
{
    return font(Part::Target);
}
QFont LernixDocument::commentFont()
{
    return font(Part::Comment);
}

// Builds the font by the same rules as font(), but from the values given and without the cache, so
// it can measure a font that no part uses.
float LernixDocument::rowHeightForFontFamilyName(const QString &family, float size)
{
    QFont font = QFontDatabase::hasFamily(family) ? QFont(family) : displaySystemFont();
    if (size > 0)
        font.setPointSizeF(size);
    QTextCharFormat attributes;
    attributes.setFont(font);
    // The sample has capitals and letters that reach below the baseline. Rounding up keeps the row
    // from cutting the text: a measured height of 16.2 gives 17.
    return float(
        std::ceil(GMTextMeasurer::sizeWithAttributes(QStringLiteral("WQpgjhl"), attributes).height()));
}

float LernixDocument::rowHeight() const
{
    // The tallest of the three parts decides, and 8 is the least height. Parts measuring 15, 18
    // and 14 give 18.
    float height = 8.0f;
    for (Part part : {Part::Source, Part::Target, Part::Comment})
        height = std::max(height,
                          rowHeightForFontFamilyName(fontFamilyName(part), floatSetting(keysOf(part).size)));
    return height;
}

// Tells which part a settings key belongs to: 1 for source, 2 for target, 10 for comment and 0 for
// a key of none of them. Test size and direction keys count as well, so "targetWritingDirection"
// gives 2.
int LernixDocument::partForFontKey(const QString &key)
{
    for (Part part : {Part::Source, Part::Target, Part::Comment}) {
        const PartKeys &keys = keysOf(part);
        if (key == keys.family || key == keys.size || key == keys.testSize || key == keys.direction)
            return part == Part::Source ? 1 : (part == Part::Target ? 2 : 10);
    }
    return 0;
}

// Applies one preference by its key through the public setter, so that storing, cache reset and
// signals happen as for a direct call. True means that a setter ran, not that the value was
// stored.
bool LernixDocument::takeFontPreference(const QString &key, const QVariant &value)
{
    // The setters take the document as an argument and capture nothing, so one table serves all
    // documents.
    static const QHash<QString, std::function<void(LernixDocument *, const QVariant &)>> setters = {
        {QStringLiteral("sourceFontFamilyName"),
         [](LernixDocument *d, const QVariant &v) { d->setSourceFontFamilyName(v.toString()); }},
        {QStringLiteral("targetFontFamilyName"),
         [](LernixDocument *d, const QVariant &v) { d->setTargetFontFamilyName(v.toString()); }},
        {QStringLiteral("commentFontFamilyName"),
         [](LernixDocument *d, const QVariant &v) { d->setCommentFontFamilyName(v.toString()); }},
        {QStringLiteral("sourceFontSize"),
         [](LernixDocument *d, const QVariant &v) { d->setSourceFontSize(v.toFloat()); }},
        {QStringLiteral("targetFontSize"),
         [](LernixDocument *d, const QVariant &v) { d->setTargetFontSize(v.toFloat()); }},
        {QStringLiteral("commentFontSize"),
         [](LernixDocument *d, const QVariant &v) { d->setCommentFontSize(v.toFloat()); }},
        {QStringLiteral("sourceTestFontSize"),
         [](LernixDocument *d, const QVariant &v) { d->setSourceTestFontSize(v.toFloat()); }},
        {QStringLiteral("targetTestFontSize"),
         [](LernixDocument *d, const QVariant &v) { d->setTargetTestFontSize(v.toFloat()); }},
        {QStringLiteral("commentTestFontSize"),
         [](LernixDocument *d, const QVariant &v) { d->setCommentTestFontSize(v.toFloat()); }},
        {QStringLiteral("sourceWritingDirection"),
         [](LernixDocument *d, const QVariant &v) { d->setSourceWritingDirection(v.toLongLong()); }},
        {QStringLiteral("targetWritingDirection"),
         [](LernixDocument *d, const QVariant &v) { d->setTargetWritingDirection(v.toLongLong()); }},
        {QStringLiteral("commentWritingDirection"),
         [](LernixDocument *d, const QVariant &v) { d->setCommentWritingDirection(v.toLongLong()); }},
    };
    const auto setter = setters.constFind(key);
    // An unknown key or an invalid value changes nothing and sends no signal. A valid value of the
    // wrong kind still goes through: the text "abc" as a font size converts to 0, which is stored,
    // and font() then leaves the default size in place.
    if (setter == setters.cend() || !value.isValid())
        return false;
    (*setter)(this, value);
    return true;
}
