/*
 * Builds the styled source and target texts of a test entry, taking the words from the entry and
 * the fonts and sizes from the word behind it. The public getters all end in text(), which picks
 * the side, the normal or test size and the colour. Only the two getters without colour keep their
 * result. The entry is held as a plain pointer and must outlive this object.
 */
#include "training/windows/GMSynonymWordPresentation.h"

#include "document/GMWordPresentation.h"
#include "model/GMWord.h"
#include "model/GMWordProtocol.h"

// Part 1 is the source side; any other value gives the target side. A null entry gives an empty
// result.
GMAttributedString GMSynonymWordPresentation::text(qint64 part, bool forTest,
                                                   const std::optional<QColor> &textColor) const
{
    if (!m_entry)
        return {};
    const GMWordPresentation word(m_entry->gmWord());
    const QString side = part == 1 ? m_entry->sourceWord() : m_entry->targetWord();
    const float size = forTest ? word.fontSizeForTestForPart(part) : word.fontSizeForPart(part);
    return GMWordPresentation::attributedStringWithText(side, word.fontFamilyNameForPart(part), size,
                                                        textColor);
}

GMAttributedString
GMSynonymWordPresentation::sourceAttributedStringWithTextColor(const std::optional<QColor> &textColor) const
{
    return text(1, false, textColor);
}

GMAttributedString GMSynonymWordPresentation::sourceAttributedStringForTestWithTextColor(
    const std::optional<QColor> &textColor) const
{
    return text(1, true, textColor);
}

GMAttributedString
GMSynonymWordPresentation::targetAttributedStringWithTextColor(const std::optional<QColor> &textColor) const
{
    return text(2, false, textColor);
}

GMAttributedString GMSynonymWordPresentation::targetAttributedStringForTestWithTextColor(
    const std::optional<QColor> &textColor) const
{
    return text(2, true, textColor);
}

GMAttributedString GMSynonymWordPresentation::sourceAttributedString()
{
    const QString side = m_entry ? m_entry->sourceWord() : QString();
    // The first test matters for an empty word: its text equals the initial empty cache text, so
    // the comparison alone would return a string that was never built.
    if (!m_sourceCache || side != m_sourceCacheText) {
        m_sourceCache = text(1, false, std::nullopt);
        m_sourceCacheText = side;
    }
    return m_sourceCache;
}

GMAttributedString GMSynonymWordPresentation::targetAttributedString()
{
    const QString side = m_entry ? m_entry->targetWord() : QString();
    if (!m_targetCache || side != m_targetCacheText) {
        m_targetCache = text(2, false, std::nullopt);
        m_targetCacheText = side;
    }
    return m_targetCache;
}
