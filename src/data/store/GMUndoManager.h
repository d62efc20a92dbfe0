#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class GMUndoManager;

// Told whenever a group ends, so that whoever shows the undo state can refresh it.
class GMUndoManagerDelegate
{
public:
    virtual ~GMUndoManagerDelegate() = default;
    virtual void undoManagerDidUpdateUndos(GMUndoManager *undoManager) = 0;
};

// Undo and redo with the platform's rules: actions registered while undoing become redo
// steps (and the reverse), groups nest, by default one group per turn of the event loop,
// a number of levels (0: no limit), and registration can be switched off and on.
class GMUndoManager : public QObject
{
    Q_OBJECT

public:
    explicit GMUndoManager(QObject *parent = nullptr);
    ~GMUndoManager() override;

    void registerUndoWithTarget(const void *target, std::function<void()> action);
    void removeAllActions();
    void removeAllActionsWithTarget(const void *target);

    virtual void beginUndoGrouping();
    // Tells the delegate first; an end without an open group is then ignored.
    virtual void endUndoGrouping();
    int groupingLevel() const { return int(m_open.size()); }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }

    int levelsOfUndo() const { return m_levels; }
    void setLevelsOfUndo(int levels);

    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }
    // Closes every open group (without telling the delegate), then undoes the last group.
    virtual void undo();
    virtual void redo();
    void undoNestedGroup();

    // Every step carries the serial of the action it first recorded; undoing or redoing it
    // keeps that serial. 0 when there is no step (empty open groups are none).
    quint64 newestStepSerial() const;
    // Whether a step recorded at or before that serial can still be undone or redone.
    bool holdsStepsUpTo(quint64 serial) const;

    void setActionName(const QString &name);
    QString undoActionName() const;
    QString redoActionName() const;

    // Not owned; it must outlive the undo manager or be cleared first.
    GMUndoManagerDelegate *delegate() const { return m_delegate; }
    void setDelegate(GMUndoManagerDelegate *delegate) { m_delegate = delegate; }

signals:
    void didOpenUndoGroup();
    void didCloseUndoGroup();
    void willUndoChange();
    void didUndoChange();
    void willRedoChange();
    void didRedoChange();
    // Steps were thrown away (levels, a new change after undoing, removal): what only they
    // could have brought back is gone for good.
    void didDropSteps();

private:
    struct Action
    {
        const void *target;
        std::function<void()> run;
    };
    struct Group
    {
        std::vector<Action> actions;
        QString name;
        quint64 serial = 0;
    };
    using Stack = std::vector<std::unique_ptr<Group>>;

    Stack &targetStack() { return m_undoing ? m_redoStack : m_undoStack; }
    void trim();
    void scheduleEventGroupEnd();
    void runGroup(std::unique_ptr<Group> group, bool undoing);
    void closeGroup();
    template <typename Visit> void forEachStep(Visit visit) const;

    Stack m_undoStack;
    Stack m_redoStack;
    std::vector<std::unique_ptr<Group>> m_open;
    quint64 m_lastSerial = 0;
    int m_levels = 0;
    int m_disabled = 0;
    bool m_groupsByEvent = true;
    bool m_eventGroupOpen = false;
    bool m_undoing = false;
    bool m_redoing = false;
    std::shared_ptr<bool> m_alive;
    GMUndoManagerDelegate *m_delegate = nullptr;
};

// Registration switched off for a scope: what it changes is recorded by the store but is no
// step of the user's to take back.
class GMUndoRegistrationPause
{
public:
    explicit GMUndoRegistrationPause(GMUndoManager *manager) : m_manager(manager)
    {
        if (m_manager)
            m_manager->disableUndoRegistration();
    }
    ~GMUndoRegistrationPause()
    {
        if (m_manager)
            m_manager->enableUndoRegistration();
    }
    GMUndoRegistrationPause(const GMUndoRegistrationPause &) = delete;
    GMUndoRegistrationPause &operator=(const GMUndoRegistrationPause &) = delete;

private:
    QPointer<GMUndoManager> m_manager;
};
