#pragma once

#include <QList>

class GMSource;

// Lists of outline nodes, as the sidebar hands them around.

// The nodes in list order without those below a node kept before them: a child listed
// before its chapter stays.
QList<GMSource *> commonAncestors(const QList<GMSource *> &nodes);
// Whether the node or one of its parents is in the list; the sidebar refuses to drop nodes
// into their own subtree with it.
bool containsDescendant(const QList<GMSource *> &nodes, const GMSource *node);
