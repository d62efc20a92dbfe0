#pragma once

#include <QList>
#include <QString>

// A normalised answer with the variants the comparison passes make of it: one subtree for
// the first pass, then one for the second, each only when that pass changed the text. A leaf
// is a text no pass changes. Built once, it is compared against many stored texts.
struct LernixVariantTree
{
    // Null for no tree at all, which equals nothing.
    QString text;
    QList<LernixVariantTree> variants;

    LernixVariantTree() = default;
    explicit LernixVariantTree(const QString &normalisedText) : text(normalisedText) {}

    bool isNull() const { return text.isNull(); }
    bool isLeaf() const { return variants.isEmpty(); }
    // Every text of the tree, each once, the root first.
    QStringList texts() const;
    // "text" for a leaf, "[text, subtree, ...]" otherwise; what a failing test shows.
    QString debugDump() const;
};
