/*
 * Opens an undo group on construction and closes it on destruction, using the nesting level noted
 * in between to see whether the group is still open.
 */
#include "store/GMUndoGroup.h"

#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"

GMUndoGroup::GMUndoGroup(GMUndoManager *undoManager, const QString &actionName)
    : m_undoManager(undoManager), m_actionName(actionName)
{
    if (!m_undoManager)
        return;
    m_undoManager->beginUndoGrouping();
    m_level = m_undoManager->groupingLevel();
}

GMUndoGroup::GMUndoGroup(GMManagedObjectContext *context, const QString &actionName)
    : GMUndoGroup(context ? context->undoManager() : nullptr, actionName)
{}

GMUndoGroup::~GMUndoGroup()
{
    // An undo inside the action has already closed the group; never close one around it.
    if (!m_undoManager || m_undoManager->groupingLevel() < m_level)
        return;
    // The name must be set before the group closes; afterwards it would go to the surrounding
    // group.
    if (!m_actionName.isEmpty())
        m_undoManager->setActionName(m_actionName);
    m_undoManager->endUndoGrouping();
}
