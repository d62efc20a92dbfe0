/*
 * Walks a variant tree depth first, to list its distinct texts or to print it.
 */
#include "training/LernixVariantTree.h"

namespace {

void collectTexts(const LernixVariantTree &tree, QStringList &texts)
{
    if (!texts.contains(tree.text))
        texts.append(tree.text);
    for (const LernixVariantTree &variant : tree.variants)
        collectTexts(variant, texts);
}

} // namespace

QStringList LernixVariantTree::texts() const
{
    QStringList result;
    // A null root gives an empty list; an empty but non-null text still counts as one.
    if (!isNull())
        collectTexts(*this, result);
    return result;
}

QString LernixVariantTree::debugDump() const
{
    const QString quoted = QLatin1Char('"') + text + QLatin1Char('"');
    if (isLeaf())
        return quoted;
    // A root a with leaves b and c prints as ["a", "b", "c"].
    QStringList parts{quoted};
    for (const LernixVariantTree &variant : variants)
        parts.append(variant.debugDump());
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
