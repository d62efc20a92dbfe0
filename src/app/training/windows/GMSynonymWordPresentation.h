#pragma once

#include "text/WordMarkupFunctions.h"

#include <QColor>
#include <QString>
#include <optional>

class GMWordProtocol;

// The texts of a test entry as the panel shows them: the entry's own side, which for a synonym
// proxy is the single synonym, in the fonts and sizes of the proxied word. For a plain word
// they are the word's own texts.
class GMSynonymWordPresentation
{
public:
    explicit GMSynonymWordPresentation(const GMWordProtocol *entry) : m_entry(entry) {}

    GMAttributedString sourceAttributedStringWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString
    sourceAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString targetAttributedStringWithTextColor(const std::optional<QColor> &textColor) const;
    GMAttributedString
    targetAttributedStringForTestWithTextColor(const std::optional<QColor> &textColor) const;
    // Without colour, kept until the synonym changes.
    GMAttributedString sourceAttributedString();
    GMAttributedString targetAttributedString();

private:
    GMAttributedString text(qint64 part, bool forTest, const std::optional<QColor> &textColor) const;

    const GMWordProtocol *m_entry;
    GMAttributedString m_sourceCache;
    GMAttributedString m_targetCache;
    QString m_sourceCacheText;
    QString m_targetCacheText;
};
