#pragma once

#include <QPointer>
#include <QString>

class GMManagedObjectContext;
class GMUndoManager;

// One user action, one undo step: every change made while the guard lives goes into one
// undo group, named by the action. A guard inside another folds into the outer step. Without
// an undo manager it does nothing.
class GMUndoGroup
{
public:
    explicit GMUndoGroup(GMUndoManager *undoManager, const QString &actionName = {});
    explicit GMUndoGroup(GMManagedObjectContext *context, const QString &actionName = {});
    ~GMUndoGroup();
    GMUndoGroup(const GMUndoGroup &) = delete;
    GMUndoGroup &operator=(const GMUndoGroup &) = delete;

private:
    QPointer<GMUndoManager> m_undoManager;
    QString m_actionName;
    int m_level = 0;
};
