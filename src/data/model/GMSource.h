#pragma once

#include "model/GMEntity.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

class GMChapter;
class GMData;

// A node of a document's outline: chapters inside, pages at the leaves. The path ("0",
// "0.01", "0.01.07") gives the reading order; the level is the depth below the root.
class GMSource : public GMEntity<GMSource, KZManagedObject>
{
public:
    static QString classEntityName() { return QStringLiteral("Source"); }

    // The node kinds the companion's document tree writes: 1 chapter, 2 page.
    virtual int type() const { return 0; }
    virtual bool isLeaf() const { return false; }

    qint64 number() const { return integerValue(QStringLiteral("number")); }
    // Stores the number and derives the path (for a chapter its subtree's too).
    void setNumber(qint64 value);
    QString title() const { return stringValue(QStringLiteral("title")); }
    void setTitle(const QString &value) { setValue(value, QStringLiteral("title")); }
    qint64 hierarchyLevel() const { return integerValue(QStringLiteral("hierarchyLevel")); }
    void setHierarchyLevel(qint64 value) { setValue(qlonglong(value), QStringLiteral("hierarchyLevel")); }
    // A chapter computes a missing path on demand; a page answers what is stored.
    virtual QString hierarchyPath() const { return stringValue(QStringLiteral("hierarchyPath")); }
    void setHierarchyPath(const QString &value) { setValue(value, QStringLiteral("hierarchyPath")); }
    GMChapter *parent() const;
    // Stores the parent, takes over its document and derives path and level from it.
    void setParent(GMChapter *value);
    GMData *document() const;
    void setDocument(GMData *value);
    // Only a page keeps a selection.
    virtual bool isSelected() const { return false; }
    virtual void setSelected(bool) {}

    // Number, path and level stay as they were.
    void removeFromParent();
    // Takes the node out of its parent and deletes it with everything below it, words
    // included, so that no count, selection or statistic of the document still finds it.
    // Undo brings the whole subtree back.
    void deleteWithDescendants();
    virtual void setDocumentRecursive(GMData *document);
    // The design's own spelling of the operation, which callers use by name.
    virtual void updateHieararchyPathWithParentPath(const QString &parentPath);
    virtual void updateHierarchyLevelWithParentLevel(qint64 parentLevel);

    // The parents from the node's own up to the top, nearest first. A parent chain that
    // runs in a circle ends where it would repeat, with a logged error.
    QList<GMChapter *> ancestors() const;
    // Whether the chapter lies on the parent chain above the node.
    bool hasAncestor(const GMChapter *chapter) const;

    // ".%02d" of the number, so 7 gives ".07" and 123 ".123".
    static QString pathSegment(qint64 number);
    // Reading order of two paths, segment by segment as numbers: as text "0.100" would come
    // before "0.11".
    static bool hierarchyPathLess(const QString &left, const QString &right);

protected:
    // Marks a node as seen by one walk of the tree; a node seen twice means the stored tree
    // has a cycle, which is logged and answered false so that the walk goes no further.
    static bool visitOnce(QSet<const GMSource *> &visited, const GMSource *node);
};
