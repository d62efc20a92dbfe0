#pragma once

#include "foundation/files/GMFileCoordinator.h"
#include "foundation/log/GMError.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

class GMManagedObjectContext;
class GMUndoManager;
struct GMNotification;

// The one way the outside media files of a folder go. A file goes only when nothing can bring
// back an object naming it: a save let go of its name (deleted the last File naming it, or
// stored the bytes of a released file), no object of the store or of the owner names it, and
// every undo step the owner had at that save is gone, since undoing a saved deletion brings
// its File back. When the owner closes, its steps go with it. Made with std::make_shared.
class GMExternalFileRemoval : public std::enable_shared_from_this<GMExternalFileRemoval>
{
public:
    // Without a coordinator a private one serialises with every other (locks are per path).
    GMExternalFileRemoval(const QUrl &folderURL, GMFileCoordinator *coordinator);
    ~GMExternalFileRemoval();
    GMExternalFileRemoval(const GMExternalFileRemoval &) = delete;
    GMExternalFileRemoval &operator=(const GMExternalFileRemoval &) = delete;

    QUrl folderURL() const { return m_folderURL; }
    GMFileCoordinator *fileCoordinator() const { return m_coordinator; }

    // The root context on the main thread whose unsaved objects and undo steps keep files;
    // without one, only the saving context's objects count. Cleared before the context goes.
    void setOwnerContext(GMManagedObjectContext *context);
    // The file's bytes were moved into the store: it may go after a save. Any thread.
    void releaseName(const QString &name);
    // Names waiting for a save or for the undo steps that could still bring them back.
    QSet<QString> pendingRemovals() const;
    // A root context over the folder's store saved; called on that context's thread. Another
    // context than the owner is settled later on the owner's thread.
    void contextDidSave(const GMNotification &didSave);
    // The owner's undo steps go: what no object names any more goes now.
    void ownerWillClose();

    // Removes the file if it is there; true when nothing is left. 402 when the removal failed.
    static bool removeFile(const QUrl &url, GMFileCoordinator *coordinator, GMError *error = nullptr);
    // The names the objects of the context (saved, or changed and not yet saved) hold among
    // the given ones; nothing when that cannot be known (logged).
    static std::optional<QSet<QString>> namesStillNamed(const QSet<QString> &names,
                                                        GMManagedObjectContext *context);

private:
    void settle(QSet<QString> names, GMManagedObjectContext *context, GMUndoManager *undoManager);
    void scheduleHeldCheck();
    void checkHeld();
    void removeNames(const QSet<QString> &names);

    QUrl m_folderURL;
    GMFileCoordinator m_ownCoordinator;
    GMFileCoordinator *m_coordinator;
    mutable std::mutex m_mutex;
    QSet<QString> m_released;
    // Unnamed after a save, kept while an undo step up to this serial could bring one back.
    QHash<QString, quint64> m_held;
    QPointer<GMManagedObjectContext> m_owner;
    QPointer<GMUndoManager> m_undoManager;
    QMetaObject::Connection m_dropConnection;
    bool m_checkScheduled = false;
};
