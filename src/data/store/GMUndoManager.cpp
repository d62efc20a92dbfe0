/*
 * Keeps undo and redo steps as groups of callbacks on two stacks. A registered action goes into
 * the innermost open group; closing a nested group hands its actions to the one around it, and
 * closing the outermost makes it a step. Undo and redo run a step while a fresh group is open, so
 * whatever the callbacks register becomes the inverse step for the other stack. Serial numbers
 * identify the states that steps lead through, and didDropSteps tells listeners when steps are
 * lost.
 */
#include "store/GMUndoManager.h"

#include "foundation/log/GMLog.h"

#include <QCoreApplication>
#include <algorithm>

GMUndoManager::GMUndoManager(QObject *parent) : QObject(parent), m_alive(std::make_shared<bool>(true)) {}

GMUndoManager::~GMUndoManager()
{
    *m_alive = false;
}

void GMUndoManager::setLevelsOfUndo(int levels)
{
    m_levels = qMax(0, levels);
    trim();
}

void GMUndoManager::enableUndoRegistration()
{
    if (m_disabled > 0)
        --m_disabled;
}

// A limit of 0 means no limit. Otherwise the oldest steps go first: with a limit of 2 and three
// steps, the one at the front is erased.
void GMUndoManager::trim()
{
    if (m_levels <= 0)
        return;
    bool dropped = false;
    for (Stack *stack : {&m_undoStack, &m_redoStack}) {
        while (int(stack->size()) > m_levels) {
            stack->erase(stack->begin());
            dropped = true;
        }
    }
    if (dropped)
        emit didDropSteps();
}

void GMUndoManager::scheduleEventGroupEnd()
{
    // Without an application object no event loop will deliver the call, so the group stays open
    // until something else closes it.
    if (!QCoreApplication::instance())
        return;
    std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            // The group may have been closed since the call was queued, by undo() for instance,
            // which clears the flag.
            if (alive.expired() || !m_eventGroupOpen)
                return;
            m_eventGroupOpen = false;
            while (!m_open.empty())
                endUndoGrouping();
        },
        Qt::QueuedConnection);
}

void GMUndoManager::registerUndoWithTarget(const void *target, std::function<void()> action)
{
    if (!action || m_disabled > 0)
        return;
    if (m_open.empty()) {
        if (!m_groupsByEvent) {
            GMDataLogError(QStringLiteral("!! undo registered outside a group"));
            return;
        }
        // The implicit group of this event loop turn.
        beginUndoGrouping();
        m_eventGroupOpen = true;
        scheduleEventGroupEnd();
    }
    m_open.back()->actions.push_back({target, std::move(action)});
    // A new change makes the redo steps invalid, as they start from a state that no longer comes
    // about. Actions registered during an undo or redo are part of the inverse and must leave the
    // remaining redo steps alone.
    if (!m_undoing && !m_redoing && !m_redoStack.empty()) {
        m_redoStack.clear();
        emit didDropSteps();
    }
}

void GMUndoManager::beginUndoGrouping()
{
    m_open.push_back(std::make_unique<Group>());
    m_open.back()->serial = ++m_lastSerial;
    emit didOpenUndoGroup();
}

void GMUndoManager::endUndoGrouping()
{
    if (m_delegate)
        m_delegate->undoManagerDidUpdateUndos(this);
    if (m_open.empty())
        return;
    closeGroup();
}

// Needs an open group; callers check first. A group without actions makes no step.
void GMUndoManager::closeGroup()
{
    std::unique_ptr<Group> group = std::move(m_open.back());
    m_open.pop_back();
    if (m_open.empty())
        m_eventGroupOpen = false;
    if (!m_open.empty()) {
        // A nested group is undone with the group around it.
        auto &outer = m_open.back()->actions;
        // Appending keeps the order of registration, which runGroup needs to run the actions
        // backwards.
        for (auto &action : group->actions)
            outer.push_back(std::move(action));
        if (m_open.back()->name.isEmpty())
            m_open.back()->name = group->name;
    } else if (!group->actions.empty()) {
        targetStack().push_back(std::move(group));
        trim();
    }
    emit didCloseUndoGroup();
}

bool GMUndoManager::canUndo() const
{
    if (!m_undoStack.empty())
        return true;
    // An open group with actions counts because undo() closes it before undoing.
    return !m_open.empty() && !m_open.front()->actions.empty();
}

bool GMUndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void GMUndoManager::runGroup(std::unique_ptr<Group> group, bool undoing)
{
    (undoing ? m_undoing : m_redoing) = true;
    const QString name = group->name;
    // The callbacks register their opposites into this group. It is taken out by hand below, since
    // closeGroup would merge it into a group that is still open around it.
    beginUndoGrouping();
    // Later changes first, so each step sees the state it was registered in.
    for (auto it = group->actions.rbegin(); it != group->actions.rend(); ++it)
        it->run();
    m_open.back()->name = name;
    std::unique_ptr<Group> inverse = std::move(m_open.back());
    m_open.pop_back();
    // The inverse leads through the same states as the step it undoes.
    inverse->serial = group->serial;
    // If the callbacks registered nothing, there is no way back, and the step counts as lost.
    const bool dropped = inverse->actions.empty();
    if (!dropped) {
        (undoing ? m_redoStack : m_undoStack).push_back(std::move(inverse));
        trim();
    }
    (undoing ? m_undoing : m_redoing) = false;
    if (dropped)
        emit didDropSteps();
}

void GMUndoManager::undo()
{
    m_eventGroupOpen = false;
    while (!m_open.empty())
        closeGroup();
    undoNestedGroup();
}

void GMUndoManager::undoNestedGroup()
{
    // A callback that asks for another undo while one is running is ignored.
    if (m_undoStack.empty() || m_undoing || m_redoing)
        return;
    emit willUndoChange();
    std::unique_ptr<Group> group = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    runGroup(std::move(group), true);
    emit didUndoChange();
}

void GMUndoManager::redo()
{
    // Unlike undo(), this closes no open group but refuses to run while there is one.
    if (m_redoStack.empty() || m_undoing || m_redoing || !m_open.empty())
        return;
    emit willRedoChange();
    std::unique_ptr<Group> group = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    runGroup(std::move(group), false);
    emit didRedoChange();
}

void GMUndoManager::removeAllActions()
{
    // A serial of 0 means that no step is held, so clearing an empty manager sends no signal.
    const bool dropped = newestStepSerial() != 0;
    m_undoStack.clear();
    m_redoStack.clear();
    m_open.clear();
    m_eventGroupOpen = false;
    if (dropped)
        emit didDropSteps();
}

// The target is only compared as an address, so it may already be destroyed.
void GMUndoManager::removeAllActionsWithTarget(const void *target)
{
    // A step that loses actions can no longer bring back what they would have.
    bool dropped = false;
    const auto stripActions = [target, &dropped](std::vector<Action> &actions) {
        const auto kept = std::remove_if(actions.begin(), actions.end(),
                                         [target](const Action &a) { return a.target == target; });
        dropped = dropped || kept != actions.end();
        actions.erase(kept, actions.end());
    };
    for (Stack *stack : {&m_undoStack, &m_redoStack}) {
        for (auto &group : *stack)
            stripActions(group->actions);
        stack->erase(std::remove_if(stack->begin(), stack->end(),
                                    [](const std::unique_ptr<Group> &g) { return g->actions.empty(); }),
                     stack->end());
    }
    // Open groups stay open even when emptied, because their closing call is still to come.
    for (auto &group : m_open)
        stripActions(group->actions);
    if (dropped)
        emit didDropSteps();
}

template <typename Visit> void GMUndoManager::forEachStep(Visit visit) const
{
    for (const Stack *stack : {&m_undoStack, &m_redoStack})
        for (const auto &group : *stack)
            visit(*group);
    for (const auto &group : m_open)
        if (!group->actions.empty())
            visit(*group);
}

quint64 GMUndoManager::newestStepSerial() const
{
    quint64 newest = 0;
    forEachStep([&newest](const Group &group) { newest = std::max(newest, group.serial); });
    return newest;
}

// With steps numbered 4 and 7, the answer is true for 4 and false for 3.
bool GMUndoManager::holdsStepsUpTo(quint64 serial) const
{
    bool holds = false;
    forEachStep([&](const Group &group) { holds = holds || group.serial <= serial; });
    return holds;
}

// Inside a group this names the innermost one, otherwise the latest finished step.
void GMUndoManager::setActionName(const QString &name)
{
    if (!m_open.empty())
        m_open.back()->name = name;
    else if (!m_undoStack.empty())
        m_undoStack.back()->name = name;
}

QString GMUndoManager::undoActionName() const
{
    return m_undoStack.empty() ? QString() : m_undoStack.back()->name;
}

QString GMUndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back()->name;
}
