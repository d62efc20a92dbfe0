/*
 * Gives an entry of the label list its picture and title: a negative index gets the flagged words'
 * pair, any other is looked up through a labels pointer that the entry does not own.
 */
#include "document/LernixLabel.h"

#include "document/GMDocumentLabels.h"

#include "foundation/text/GMLocalizedString.h"

QImage LernixLabel::image() const
{
    if (m_index < 0)
        return GMDocumentLabels::flaggedImage();
    return m_labels->imageForLabel(m_index);
}

QString LernixLabel::name() const
{
    if (m_index < 0)
        return GMLocalizedString(QStringLiteral("Flagged Words Title"));
    return m_labels->stringForLabel(m_index);
}
