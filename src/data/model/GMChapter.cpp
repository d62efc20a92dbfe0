/*
 * Keeps the outline below a chapter: its child nodes, their numbers, and the path, level and
 * document that follow from their place. The ways to add differ in numbering: addChild goes on
 * from the highest number, addOrderedChildren from the count of children, and insertChildren
 * numbers the whole list anew from 1. The last two write bare numbers and leave paths and levels
 * to updateHierarchyPath, which must therefore run after them. Walks down the tree carry a set of
 * visited nodes, so a circle in the data ends them, and the path walks also break it.
 */
#include "model/GMChapter.h"

#include "foundation/log/GMLog.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMSource.h"

#include <algorithm>

QList<GMSource *> GMChapter::children() const
{
    return objectsOfClass<GMSource>(QStringLiteral("children"));
}

void GMChapter::setChildren(const QList<GMSource *> &value)
{
    // The list is rebuilt with the base pointer type, as a QList of derived pointers does not
    // convert to one of base pointers.
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("children"));
}

void GMChapter::addChildrenObject(GMSource *value)
{
    addObject(value, QStringLiteral("children"));
}

void GMChapter::removeChildrenObject(GMSource *value)
{
    removeObject(value, QStringLiteral("children"));
}

QVariant GMChapter::value(const QString &key) const
{
    if (key == QLatin1String("selected"))
        return false;
    return KZManagedObject::value(key);
}

// A write to "selected" is dropped yet reported as taken, so a caller setting many keys sees no
// refusal; value() goes on answering false.
bool GMChapter::setValue(const QVariant &value, const QString &key)
{
    if (key == QLatin1String("selected"))
        return true;
    return KZManagedObject::setValue(value, key);
}

bool GMChapter::contextShouldIgnoreChangesForKey(const QString &key) const
{
    if (key == QLatin1String("selected"))
        return contextShouldIgnoreChangesForSelected();
    return GMSource::contextShouldIgnoreChangesForKey(key);
}

namespace {

GMChapter *asChapter(GMSource *node)
{
    return dynamic_cast<GMChapter *>(node);
}

// Moving a chapter into itself or below itself would make the outline a circle.
bool wouldMakeCycle(const GMChapter *chapter, const GMSource *node)
{
    // Equality is tested apart from ancestry, so that a chapter handed to itself is caught too.
    // The callers skip a refused node and change nothing on it.
    if (node == chapter || chapter->hasAncestor(dynamic_cast<const GMChapter *>(node))) {
        GMLog::plain(QStringLiteral("[error] refused to move \"%1\" below itself").arg(node->title()));
        return true;
    }
    return false;
}

} // namespace

void GMChapter::addChild(GMSource *node)
{
    if (!node || wouldMakeCycle(this, node))
        return;
    // Called for its effect on the cached maximum, not its result: the cache has to be filled
    // before the child list changes, so that tookNumber can carry it across the move.
    highestChildNumber();
    // The counted changes of the move: the child lists of this chapter and of the one it leaves.
    const GMChapter *previous = node->parent();
    const quint64 expected = previous == this ? 0 : previous ? 2 : 1;
    quint64 before = m_highestChildNumber.changeCount(this);
    addChildrenObject(node);
    if (node->document() != document())
        node->setDocumentRecursive(document());
    // The node's own number takes part as a child's.
    m_highestChildNumber.tookNumber(this, node->number(), before, expected);
    // With children numbered 1 and 2, a node arriving with number 7 gets 8, not 3, because its old
    // number already counts among the children here.
    const qint64 number = highestChildNumber() + 1;
    before = m_highestChildNumber.changeCount(this);
    node->setNumber(number);
    m_highestChildNumber.tookNumber(this, number, before, 1);
    // A chapter's subtree moves with it, so its levels follow too.
    node->updateHierarchyLevelWithParentLevel(hierarchyLevel());
    node->setHierarchyPath(hierarchyPath() + pathSegment(number));
}

// The scan is handed over as a function for the cache to use. Without children it gives 0, and
// numbers below 0 never show, as the maximum starts there.
qint64 GMChapter::highestChildNumber() const
{
    return m_highestChildNumber.value(this, [this] {
        qint64 highest = 0;
        for (const GMSource *child : children())
            highest = std::max(highest, child->number());
        return highest;
    });
}

void GMChapter::addOrderedChildren(const QList<GMSource *> &nodes)
{
    QList<GMSource *> all = children();
    qint64 number = all.size();
    for (GMSource *node : nodes) {
        // A skipped node uses up no number, since the counter only moves on for accepted ones.
        if (!node || wouldMakeCycle(this, node))
            continue;
        // A child of this chapter listed again moves behind the others.
        node->setValue(qlonglong(++number), QStringLiteral("number"));
        if (!all.contains(node))
            all.append(node);
    }
    setChildren(all);
    updateHierarchyPath();
}

// The index counts places among the children that stay, after the moved ones are taken out. With
// A, B, C, D, moving A to index 2 first leaves B, C, D and then gives B, C, A, D. Nulls, repeats
// and nodes that would close a circle are dropped, and an index out of range goes to the nearest
// end.
void GMChapter::insertChildren(const QList<GMSource *> &nodes, qsizetype index)
{
    QList<GMSource *> ordered = orderedChildren();
    QList<GMSource *> placed;
    for (GMSource *node : nodes) {
        if (!node || placed.contains(node) || wouldMakeCycle(this, node))
            continue;
        placed.append(node);
    }
    for (GMSource *node : placed)
        ordered.removeOne(node);
    index = std::clamp<qsizetype>(index, 0, ordered.size());
    for (qsizetype i = 0; i < placed.size(); ++i) {
        GMSource *node = placed.at(i);
        // A node that is already a child keeps its link and only changes its place in the list.
        if (node->parent() != this) {
            node->removeFromParent();
            addChildrenObject(node);
        }
        if (node->document() != document())
            node->setDocumentRecursive(document());
        ordered.insert(index + i, node);
    }
    renumberChildren(ordered);
}

// The list must hold all children: one left out would keep its old number and could share it with
// another. Numbers already right are not written again.
void GMChapter::renumberChildren(const QList<GMSource *> &ordered)
{
    qint64 number = 0;
    for (GMSource *node : ordered) {
        ++number;
        if (node->number() != number)
            node->setValue(qlonglong(number), QStringLiteral("number"));
    }
    updateHierarchyPath();
}

QList<GMSource *> GMChapter::orderedChildren() const
{
    QList<GMSource *> result = children();
    // Stable, so children sharing a number keep the order children() gave them.
    std::stable_sort(result.begin(), result.end(),
                     [](const GMSource *a, const GMSource *b) { return a->number() < b->number(); });
    return result;
}

QList<GMSource *> GMChapter::hierarchicallyOrderedChildren() const
{
    QList<std::pair<QString, GMSource *>> keyed;
    // Paths are read once per child up front, so the comparisons need not fetch them again.
    for (GMSource *child : children())
        keyed.append({child->hierarchyPath(), child});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return hierarchyPathLess(a.first, b.first); });
    QList<GMSource *> result;
    result.reserve(keyed.size());
    for (const auto &entry : keyed)
        result.append(entry.second);
    return result;
}

// Goes depth first in number order, a chapter before what it holds. For page P, a chapter with
// page Q, then page R, the pages come out as P, Q, R. Either list may be null when the caller does
// not want it.
void GMChapter::collectBelow(QSet<const GMSource *> &visited, QList<GMSource *> *nodes,
                             QList<GMPage *> *pages) const
{
    for (GMSource *child : orderedChildren()) {
        if (!visitOnce(visited, child))
            continue;
        if (nodes)
            nodes->append(child);
        if (auto *page = dynamic_cast<GMPage *>(child)) {
            if (pages)
                pages->append(page);
        } else if (const GMChapter *chapter = asChapter(child)) {
            chapter->collectBelow(visited, nodes, pages);
        }
    }
}

QList<GMPage *> GMChapter::allPages() const
{
    QList<GMPage *> pages;
    // Starting with this chapter in the set keeps a circle from listing it below itself.
    QSet<const GMSource *> visited{this};
    collectBelow(visited, nullptr, &pages);
    return pages;
}

QList<GMSource *> GMChapter::allDescendants() const
{
    QList<GMSource *> nodes;
    QSet<const GMSource *> visited{this};
    collectBelow(visited, &nodes, nullptr);
    return nodes;
}

GMPage *GMChapter::firstPage() const
{
    const QList<GMPage *> pages = allPages();
    return pages.isEmpty() ? nullptr : pages.first();
}

bool GMChapter::isAncestorOf(const GMSource *node) const
{
    if (!node)
        return false;
    // Searches down the child lists, not up the parent links. The chapter itself is only found
    // when the outline circles back to it.
    QSet<const GMSource *> visited{this};
    QList<const GMChapter *> pending{this};
    while (!pending.isEmpty()) {
        const GMChapter *chapter = pending.takeLast();
        for (GMSource *child : chapter->children()) {
            if (child == node)
                return true;
            if (const GMChapter *below = asChapter(child); below && visitOnce(visited, below))
                pending.append(below);
        }
    }
    return false;
}

QString GMChapter::hierarchyPath() const
{
    const QString stored = stringValue(QStringLiteral("hierarchyPath"));
    if (!stored.isEmpty())
        return stored;
    // Chapters of older data without a path, from this one up to the first one that has one.
    QList<const GMChapter *> chain;
    QSet<const GMSource *> visited;
    QString base;
    for (const GMChapter *current = this; current; current = current->parent()) {
        if (!visitOnce(visited, current))
            break;
        const QString path = current->stringValue(QStringLiteral("hierarchyPath"));
        if (!path.isEmpty()) {
            base = path;
            break;
        }
        chain.append(current);
    }
    QString path = base;
    // Runs from the topmost chapter down, as each path builds on the one above. If none has a
    // path, the topmost gets "0" and the others add the segment of their number. Each result is
    // stored on its chapter, so this getter writes too.
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        path = path.isEmpty() ? QStringLiteral("0") : path + pathSegment((*it)->number());
        const_cast<GMChapter *>(*it)->setPrimitiveValue(path, QStringLiteral("hierarchyPath"));
    }
    return path;
}

// Called when child is both below this chapter and above it. The root is freed first if it is part
// of the circle, because appending to a root that still hangs below the child would be refused by
// addChild.
void GMChapter::breakCycleAtChild(GMSource *child)
{
    GMData *owner = document() ? document() : child->document();
    GMChapter *root = owner ? owner->rootChapter() : nullptr;
    if (root && (root == child || root->hasAncestor(asChapter(child)))) {
        // The root itself hangs in the circle: its parent link is the one that is wrong.
        GMLog::plain(QStringLiteral("Cleared infinite loop by removing the parent of the root chapter"));
        root->setObject(nullptr, QStringLiteral("parent"));
        root->setHierarchyPath(QStringLiteral("0"));
        root->setHierarchyLevel(0);
        if (root == child)
            return;
        // With the root freed, a child directly below it is in place and keeps its number; any
        // other goes on to be appended to the root.
        if (child->parent() == root) {
            child->setParent(root);
            return;
        }
    }
    if (root) {
        // Appended as the root's last child, so that its number and path are its own.
        GMLog::plain(QStringLiteral("Cleared infinite loop by setting parent to root"));
        root->addChild(child);
        return;
    }
    GMLog::plain(QStringLiteral("Cleared infinite loop by removing the parent"));
    child->setObject(nullptr, QStringLiteral("parent"));
    // Without a root the child stands alone, with path and level worked out as if its parent had
    // path "0" and level 0.
    child->updateHieararchyPathWithParentPath(QStringLiteral("0"));
    child->updateHierarchyLevelWithParentLevel(0);
}

void GMChapter::updateHieararchyPathWithParentPath(const QString &parentPath)
{
    GMSource::updateHieararchyPathWithParentPath(parentPath);
    QSet<const GMSource *> visited{this};
    updatePathsBelow(visited);
}

void GMChapter::updatePathsBelow(QSet<const GMSource *> &visited)
{
    // Walks a copy, since breaking a circle can change the child list during the loop.
    const QList<GMSource *> snapshot = children();
    for (GMSource *child : snapshot) {
        GMChapter *chapter = asChapter(child);
        if (chapter && (chapter == this || hasAncestor(chapter))) {
            breakCycleAtChild(child);
            continue;
        }
        if (!visitOnce(visited, child))
            continue;
        // The qualified call sets this one node only. The chapter's override would start a walk of
        // its own with a fresh visited set, losing the guard against circles.
        child->GMSource::updateHieararchyPathWithParentPath(hierarchyPath());
        if (chapter)
            chapter->updatePathsBelow(visited);
    }
}

void GMChapter::updateHierarchyLevelWithParentLevel(qint64 parentLevel)
{
    GMSource::updateHierarchyLevelWithParentLevel(parentLevel);
    QSet<const GMSource *> visited{this};
    updateLevelsBelow(visited);
}

void GMChapter::updateLevelsBelow(QSet<const GMSource *> &visited)
{
    for (GMSource *child : children()) {
        if (!visitOnce(visited, child))
            continue;
        child->GMSource::updateHierarchyLevelWithParentLevel(hierarchyLevel());
        if (GMChapter *chapter = asChapter(child))
            chapter->updateLevelsBelow(visited);
    }
}

// allDescendants already reaches the whole subtree, so plain setDocument is enough for each node.
void GMChapter::setDocumentRecursive(GMData *document)
{
    setDocument(document);
    for (GMSource *node : allDescendants())
        node->setDocument(document);
}

// Takes this chapter's own path and level as right and brings everything below in line with them.
void GMChapter::updateHierarchyPath()
{
    QSet<const GMSource *> visited{this};
    repairBelow(visited);
}

void GMChapter::repairBelow(QSet<const GMSource *> &visited)
{
    const QString path = hierarchyPath();
    const qint64 level = hierarchyLevel() + 1;
    QList<GMChapter *> below;
    for (GMSource *child : orderedChildren()) {
        GMChapter *chapter = asChapter(child);
        if (chapter && (chapter == this || hasAncestor(chapter))) {
            breakCycleAtChild(child);
            continue;
        }
        if (!visitOnce(visited, child))
            continue;
        const QString expected = path + pathSegment(child->number());
        // Compares the stored text, because hierarchyPath() would fill in a chapter's missing path
        // while reading it. Only differing values are written, so a sound outline stays unchanged.
        if (child->stringValue(QStringLiteral("hierarchyPath")) != expected)
            child->setHierarchyPath(expected);
        if (child->hierarchyLevel() != level)
            child->setHierarchyLevel(level);
        // Fills in a missing document only; a node that names another one keeps it.
        if (!child->document())
            child->setDocument(document());
        if (chapter)
            below.append(chapter);
    }
    // Descends only after all children here have their paths and levels, which the next round
    // builds on.
    for (GMChapter *chapter : below)
        chapter->repairBelow(visited);
}

void GMChapter::debugPrintHierarchy() const
{
    for (GMSource *node : allDescendants())
        GMLog::plain(QStringLiteral("[debug] %1 %2").arg(node->hierarchyPath(), node->title()));
}
