/*
 * Keeps the nodes of a document's outline consistent while they are moved, renumbered or deleted,
 * and defines their reading order. A move stores the parent first, then hands on the document,
 * then derives path and level from the parent; a new number derives only the path. The derived
 * values are set through virtual methods, which here treat a single node. Walks up the parent
 * chain share visitOnce, so a circle in the stored tree ends them.
 */
#include "model/GMSource.h"

#include "foundation/log/GMLog.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "store/GMManagedObjectContext.h"

GMChapter *GMSource::parent() const
{
    return static_cast<GMChapter *>(object(QStringLiteral("parent")));
}

void GMSource::setParent(GMChapter *value)
{
    // Only a chapter can have nodes below it, so for other nodes the cast gives null and the check
    // is skipped. The chapter itself is tested separately, because hasAncestor starts at the
    // parent. A refused move leaves the node unchanged.
    const auto *self = dynamic_cast<const GMChapter *>(this);
    if (value && self && (value == self || value->hasAncestor(self))) {
        GMLog::plain(QStringLiteral("[error] refused to move \"%1\" below itself").arg(title()));
        return;
    }
    setObject(value, QStringLiteral("parent"));
    // Without a parent this is null, so detaching a node also takes it out of its document.
    GMData *parentDocument = value ? value->document() : nullptr;
    // A chapter's subtree moves with it, to another document too.
    if (document() != parentDocument)
        setDocumentRecursive(parentDocument);
    if (value) {
        updateHieararchyPathWithParentPath(value->hierarchyPath());
        updateHierarchyLevelWithParentLevel(value->hierarchyLevel());
    } else {
        // A node without a parent is placed directly below the root: number 3 gets the path "0.03"
        // and level 1.
        updateHieararchyPathWithParentPath(QStringLiteral("0"));
        updateHierarchyLevelWithParentLevel(0);
    }
}

GMData *GMSource::document() const
{
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMSource::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}

// The level is left alone, as it depends on the parent and not on the number.
void GMSource::setNumber(qint64 value)
{
    setValue(qlonglong(value), QStringLiteral("number"));
    const GMChapter *chapter = parent();
    updateHieararchyPathWithParentPath(chapter ? chapter->hierarchyPath() : QStringLiteral("0"));
}

void GMSource::removeFromParent()
{
    if (GMChapter *chapter = parent())
        chapter->removeChildrenObject(this);
}

void GMSource::deleteWithDescendants()
{
    GMManagedObjectContext *context = managedObjectContext();
    // Read before the node is taken out and deleted, while its relations are still in place. The
    // counts are updated last, so that they are taken without the node.
    GMData *owner = document();
    removeFromParent();
    // The children and the words go by the cascade of the delete.
    if (context)
        context->deleteObject(this);
    if (owner)
        owner->updateCounts();
}

void GMSource::setDocumentRecursive(GMData *document)
{
    setDocument(document);
}

void GMSource::updateHieararchyPathWithParentPath(const QString &parentPath)
{
    setHierarchyPath(parentPath + pathSegment(number()));
}

void GMSource::updateHierarchyLevelWithParentLevel(qint64 parentLevel)
{
    setHierarchyLevel(parentLevel + 1);
}

QList<GMChapter *> GMSource::ancestors() const
{
    QList<GMChapter *> result;
    // The node itself counts as visited from the start, so a chain that leads back to it stops
    // there and it is not listed as its own ancestor.
    QSet<const GMSource *> visited{this};
    for (GMChapter *chapter = parent(); chapter; chapter = chapter->parent()) {
        if (!visitOnce(visited, chapter))
            break;
        result.append(chapter);
    }
    return result;
}

bool GMSource::hasAncestor(const GMChapter *chapter) const
{
    if (!chapter)
        return false;
    QSet<const GMSource *> visited{this};
    for (const GMChapter *current = parent(); current; current = current->parent()) {
        // Compared before visitOnce, so a chapter that closes a circle is still found.
        if (current == chapter)
            return true;
        if (!visitOnce(visited, current))
            break;
    }
    return false;
}

QString GMSource::pathSegment(qint64 number)
{
    return QStringLiteral(".%1").arg(number, 2, 10, QLatin1Char('0'));
}

bool GMSource::visitOnce(QSet<const GMSource *> &visited, const GMSource *node)
{
    if (!visited.contains(node)) {
        visited.insert(node);
        return true;
    }
    // Uses the stored path, because hierarchyPath() is virtual and a chapter may compute a missing
    // one, which is not wanted inside a broken tree.
    GMLog::plain(QStringLiteral("[error] the outline runs in a circle at %1 \"%2\"")
                     .arg(node->stringValue(QStringLiteral("hierarchyPath")), node->title()));
    return false;
}

namespace {

// The segment of the path from position at up to the next dot; at moves behind that dot, or
// past the end after the last segment.
QStringView nextPathSegment(QStringView path, qsizetype &at)
{
    const qsizetype dot = path.indexOf(u'.', at);
    const qsizetype end = dot < 0 ? path.size() : dot;
    const QStringView segment = path.mid(at, end - at);
    // One past the end means finished, while a position equal to the size still yields an empty
    // last segment, as after the dot in "0.".
    at = dot < 0 ? path.size() + 1 : dot + 1;
    return segment;
}

} // namespace

// Equal paths give false in both directions, as a sort comparison requires.
bool GMSource::hierarchyPathLess(const QString &left, const QString &right)
{
    // Walked in place: sorting a few thousand pages compares each path many times.
    qsizetype i = 0;
    qsizetype j = 0;
    // Ends when either path runs out. For "0.01" and "0.01.07" two rounds are equal; the left
    // position is then 5, beyond its size of 4, while the right one still has "07", so the left
    // path comes first.
    while (i <= left.size() && j <= right.size()) {
        const QStringView a = nextPathSegment(left, i);
        const QStringView b = nextPathSegment(right, j);
        bool numberA = false;
        bool numberB = false;
        const qulonglong valueA = a.toULongLong(&numberA);
        const qulonglong valueB = b.toULongLong(&numberB);
        // Equal values go on to the next segment even if spelled differently, so "1" and "01" do
        // not decide the order.
        if (numberA && numberB && valueA != valueB)
            return valueA < valueB;
        // A segment that is no number is compared as text, after the numbers.
        if (numberA != numberB)
            return numberA;
        if (!numberA && a != b)
            return a < b;
    }
    // The path with fewer segments first.
    return i > left.size() && j <= right.size();
}
