/*
 * Maps four exact, case-sensitive column identifiers to the row's virtual getters, so a subclass
 * changes a cell's value by overriding the getter.
 */
#include "kit/LernixWordRow.h"

QVariant LernixWordRow::objectForIdentifier(const QString &identifier) const
{
    if (identifier == QLatin1String("Source"))
        return sourceWord();
    if (identifier == QLatin1String("Target"))
        return targetWord();
    if (identifier == QLatin1String("Comment"))
        return comment();
    if (identifier == QLatin1String("Difficulty"))
        return relativeDifficulty();
    return {};
}
