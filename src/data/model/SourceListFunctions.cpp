/*
 * Filters and searches lists of outline nodes by ancestry, comparing pointers and leaving the
 * nodes themselves unchanged.
 */
#include "model/SourceListFunctions.h"

#include "model/GMChapter.h"

#include <algorithm>

QList<GMSource *> commonAncestors(const QList<GMSource *> &nodes)
{
    QList<GMSource *> result;
    for (GMSource *node : nodes) {
        // Only a kept chapter can rule a node out; a kept node of another type fails the cast.
        const bool below = std::any_of(result.cbegin(), result.cend(), [node](const GMSource *kept) {
            const auto *chapter = dynamic_cast<const GMChapter *>(kept);
            return chapter && chapter->isAncestorOf(node);
        });
        if (!below)
            result.append(node);
    }
    return result;
}

bool containsDescendant(const QList<GMSource *> &nodes, const GMSource *node)
{
    if (!node)
        return false;
    // The list holds non-const pointers; the cast serves the comparison alone.
    if (nodes.contains(const_cast<GMSource *>(node)))
        return true;
    for (GMChapter *chapter : node->ancestors()) {
        if (nodes.contains(chapter))
            return true;
    }
    return false;
}
