#pragma once

#include "model/GMEntity.h"
#include "model/GMHighestMemberNumber.h"
#include "model/GMSource.h"

#include <QDateTime>
#include <QList>
#include <QString>

class GMPage;

// An inner node of the outline. Every walk below a chapter visits a node at most once, so a
// stored tree with a cycle (a chapter below itself) is logged and cut short, never followed.
class GMChapter : public GMEntity<GMChapter, GMSource>
{
public:
    static QString classEntityName() { return QStringLiteral("Chapter"); }

    int type() const override { return 1; }

    bool isOpened() const { return boolValue(QStringLiteral("opened")); }
    void setOpened(bool value) { setValue(value, QStringLiteral("opened")); }
    QList<GMSource *> children() const;
    void setChildren(const QList<GMSource *> &value);
    void addChildrenObject(GMSource *value);
    void removeChildrenObject(GMSource *value);
    // A chapter answers "selected" as no and ignores setting it.
    QVariant value(const QString &key) const override;
    bool setValue(const QVariant &value, const QString &key) override;
    bool contextShouldIgnoreChangesForKey(const QString &key) const override;
    static bool contextShouldIgnoreChangesForSelected() { return true; }

    // Appends the node as last child: the highest number among the children, its own
    // included, plus one.
    void addChild(GMSource *node);
    // Numbers the nodes on from the count of children, in list order, then repairs the subtree.
    void addOrderedChildren(const QList<GMSource *> &nodes);
    // Places the nodes as children at that position of orderedChildren (the end when it is
    // beyond), in their order; nodes of other parents or documents leave those. Every child is
    // then numbered 1, 2, 3, ... in that order, writing only the numbers that change.
    void insertChildren(const QList<GMSource *> &nodes, qsizetype index);
    // Numbers the list 1, 2, 3, ... where a number differs, and repairs the subtree.
    void renumberChildren(const QList<GMSource *> &ordered);
    QList<GMSource *> orderedChildren() const;
    QList<GMSource *> hierarchicallyOrderedChildren() const;
    // Every page below, depth first, siblings by number.
    QList<GMPage *> allPages() const;
    GMPage *firstPage() const;
    // Whether the node lies anywhere below; a chapter is not its own ancestor.
    bool isAncestorOf(const GMSource *node) const;
    // Every node below, depth first, siblings by number.
    QList<GMSource *> allDescendants() const;

    // The stored path, else one computed from the parents and stored without a change
    // announcement.
    QString hierarchyPath() const override;
    // Repairs paths, levels and documents of the whole subtree, storing only what differs.
    void updateHierarchyPath();
    void debugPrintHierarchy() const;

    void setDocumentRecursive(GMData *document) override;
    void updateHieararchyPathWithParentPath(const QString &parentPath) override;
    void updateHierarchyLevelWithParentLevel(qint64 parentLevel) override;

private:
    void updatePathsBelow(QSet<const GMSource *> &visited);
    void updateLevelsBelow(QSet<const GMSource *> &visited);
    void repairBelow(QSet<const GMSource *> &visited);
    void collectBelow(QSet<const GMSource *> &visited, QList<GMSource *> *nodes,
                      QList<GMPage *> *pages) const;
    // Cuts the stored cycle through the child, which lies above this chapter.
    void breakCycleAtChild(GMSource *child);
    qint64 highestChildNumber() const;

    GMHighestMemberNumber m_highestChildNumber{QStringLiteral("children")};
};
