/*
 * Deletes media files from a folder after saves, once neither an object nor an undo step can bring
 * their names back. A save yields candidate names; settle() drops those still in use and either
 * removes the rest at once or parks them with the serial of the newest undo step. Parked names are
 * looked at again when the undo manager drops steps, and when the owner closes. The name sets are
 * guarded by m_mutex, which is let go before a fetch or a file removal.
 */
#include "model/media/GMExternalFileRemoval.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/threads/GMMainThread.h"
#include "model/media/GMFile.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"
#include "store/GMUndoManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

QString committedGhostName(const KZManagedObject *file)
{
    // Asks for the value as last saved, not the current one, so a name changed in memory is still
    // seen as the store had it. A missing value becomes an empty string.
    return file->committedValuesForKeys({QStringLiteral("ghostData")})
        .value(QStringLiteral("ghostData"))
        .toString();
}

QSet<QString> namesOfDeletedFiles(const GMNotification &didSave)
{
    QSet<QString> names;
    const auto deleted = didSave.userInfo.value(GMDeletedObjectsKey).value<QList<KZManagedObject *>>();
    for (const KZManagedObject *object : deleted) {
        if (const auto *file = dynamic_cast<const GMFile *>(object)) {
            const QString committed = committedGhostName(file);
            if (!committed.isEmpty())
                names.insert(committed);
            // The current name can differ from the committed one when the file was renamed before
            // its deletion, so both are candidates; equal names fall together in the set.
            if (file->isStoredExternal())
                names.insert(file->ghostData());
        }
    }
    return names;
}

bool savedFiles(const GMNotification &didSave)
{
    // One updated file is enough, whichever it is. Whether a released name is really free is found
    // out later by namesStillNamed().
    const auto updated = didSave.userInfo.value(GMUpdatedObjectsKey).value<QList<KZManagedObject *>>();
    return std::any_of(updated.cbegin(), updated.cend(),
                       [](const KZManagedObject *object) { return dynamic_cast<const GMFile *>(object); });
}

} // namespace

GMExternalFileRemoval::GMExternalFileRemoval(const QUrl &folderURL, GMFileCoordinator *coordinator)
    : m_folderURL(folderURL), m_coordinator(coordinator ? coordinator : &m_ownCoordinator)
{}

GMExternalFileRemoval::~GMExternalFileRemoval()
{
    // The connection was made without a receiver object, so Qt would not end it when this object
    // goes.
    QObject::disconnect(m_dropConnection);
}

void GMExternalFileRemoval::setOwnerContext(GMManagedObjectContext *context)
{
    // The old undo manager is cut off first, so that its dropped steps cannot start a check
    // against the new owner.
    QObject::disconnect(m_dropConnection);
    std::lock_guard lock(m_mutex);
    m_owner = context;
    m_undoManager = context ? context->undoManager() : nullptr;
    // The serials held belong to the undo manager they were read from.
    m_held.clear();
    if (!m_undoManager)
        return;
    // The slot holds a weak pointer: the connection neither keeps this object alive nor calls into
    // one that is gone.
    std::weak_ptr<GMExternalFileRemoval> weak = weak_from_this();
    m_dropConnection = QObject::connect(m_undoManager, &GMUndoManager::didDropSteps, [weak] {
        if (const auto self = weak.lock())
            self->scheduleHeldCheck();
    });
}

void GMExternalFileRemoval::releaseName(const QString &name)
{
    // A name that could lead out of the folder is not even queued.
    if (!GMFile::isPlainFileName(name))
        return;
    std::lock_guard lock(m_mutex);
    m_released.insert(name);
}

QSet<QString> GMExternalFileRemoval::pendingRemovals() const
{
    std::lock_guard lock(m_mutex);
    QSet<QString> names = m_released;
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
        names.insert(it.key());
    return names;
}

void GMExternalFileRemoval::contextDidSave(const GMNotification &didSave)
{
    auto *saving = qobject_cast<GMManagedObjectContext *>(didSave.object);
    if (!saving)
        return;
    QSet<QString> names = namesOfDeletedFiles(didSave);
    GMManagedObjectContext *owner = nullptr;
    {
        std::lock_guard lock(m_mutex);
        // Released names wait for the save that stores their Files' bytes.
        if (!m_released.isEmpty() && savedFiles(didSave))
            names.unite(m_released);
        owner = m_owner.data();
    }
    if (names.isEmpty())
        return;
    // Without an owner the saving context answers for the names, and no undo steps are waited for.
    if (!owner) {
        settle(names, saving, nullptr);
        return;
    }
    if (saving == owner) {
        settle(names, owner, m_undoManager);
        return;
    }
    // Another root context (sync, an import) saved: what the owner has not saved yet and its
    // undo steps decide, on the owner's thread.
    std::weak_ptr<GMExternalFileRemoval> weak = weak_from_this();
    GMPerformOnMainThread([weak, names] {
        const auto self = weak.lock();
        // The owner may have been cleared before this runs; then nothing is settled and released
        // names stay queued.
        if (self && self->m_owner)
            self->settle(names, self->m_owner, self->m_undoManager);
    });
}

void GMExternalFileRemoval::settle(QSet<QString> names, GMManagedObjectContext *context,
                                   GMUndoManager *undoManager)
{
    const auto named = namesStillNamed(names, context);
    // The lookup failed, so nothing is removed. Released names are still in m_released and get
    // another chance with a later save.
    if (!named)
        return;
    names.subtract(*named);
    if (names.isEmpty())
        return;
    // A serial of 0 stands for no undo steps, with or without an undo manager.
    const quint64 newestStep = undoManager ? undoManager->newestStepSerial() : 0;
    {
        std::lock_guard lock(m_mutex);
        for (const QString &name : std::as_const(names)) {
            m_released.remove(name);
            // The wait can grow but not shrink: a name held up to step 7 and let go of again at
            // step 9 waits for 9. A name not held yet counts as 0.
            if (newestStep != 0)
                m_held[name] = std::max(m_held.value(name), newestStep);
            else
                m_held.remove(name);
        }
    }
    // Done after the lock is released, as removing files can take long.
    if (newestStep == 0)
        removeNames(names);
}

void GMExternalFileRemoval::scheduleHeldCheck()
{
    // A burst of dropped steps leads to one check. The flag is not covered by m_mutex; it relies
    // on being used on the main thread.
    if (m_checkScheduled)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_held.isEmpty())
            return;
    }
    // Steps are dropped in the middle of undoing and of tearing down a context: the objects
    // are looked at once that has finished.
    m_checkScheduled = true;
    std::weak_ptr<GMExternalFileRemoval> weak = weak_from_this();
    GMPerformOnMainThread([weak] {
        if (const auto self = weak.lock())
            self->checkHeld();
    });
}

void GMExternalFileRemoval::checkHeld()
{
    // Cleared before the work, so that steps dropped from now on can schedule another check.
    m_checkScheduled = false;
    QSet<QString> expired;
    {
        std::lock_guard lock(m_mutex);
        // With names held up to 7 and 9 and only steps from 8 on left, the first expires and the
        // second stays. Without an undo manager they all expire.
        for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
            if (!m_undoManager || !m_undoManager->holdsStepsUpTo(it.value()))
                expired.insert(it.key());
    }
    if (expired.isEmpty() || !m_owner)
        return;
    const auto named = namesStillNamed(expired, m_owner);
    // After a failed lookup the names stay in m_held, and the next dropped step tries again.
    if (!named)
        return;
    {
        std::lock_guard lock(m_mutex);
        for (const QString &name : std::as_const(expired))
            m_held.remove(name);
    }
    // A name still named is let go of again by the save that drops it.
    expired.subtract(*named);
    removeNames(expired);
}

void GMExternalFileRemoval::ownerWillClose()
{
    QObject::disconnect(m_dropConnection);
    QPointer<GMManagedObjectContext> owner;
    QSet<QString> names;
    {
        // The owner is copied before it is cleared, because the lookup below still needs the
        // context; so this has to be called while the context is alive.
        std::lock_guard lock(m_mutex);
        owner = m_owner;
        for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
            names.insert(it.key());
        m_held.clear();
        m_owner = nullptr;
        m_undoManager = nullptr;
    }
    if (names.isEmpty() || !owner)
        return;
    if (const auto named = namesStillNamed(names, owner)) {
        names.subtract(*named);
        removeNames(names);
    }
}

void GMExternalFileRemoval::removeNames(const QSet<QString> &names)
{
    for (const QString &name : names) {
        // An unsuitable name or a folder that is not local gives an empty URL, which removeFile()
        // reports as an error. A failure is logged and the loop goes on with the next name.
        const bool formable = GMFile::isPlainFileName(name) && m_folderURL.isLocalFile();
        const QUrl url =
            formable ? QUrl::fromLocalFile(QDir(m_folderURL.toLocalFile()).filePath(name)) : QUrl();
        GMError error;
        if (!removeFile(url, m_coordinator, &error))
            GMLog::plain(
                QStringLiteral("[error] failed to delete external file: %1").arg(error.description()));
    }
}

bool GMExternalFileRemoval::removeFile(const QUrl &url, GMFileCoordinator *coordinator, GMError *error)
{
    if (url.isEmpty()) {
        GMError::set(error, GMError(GMFileErrorDomain, GMFileErrorNoExternalURL, {},
                                    {{GMError::FailureReasonKey,
                                      QStringLiteral("File has no external URL externaly")}}));
        return false;
    }
    static GMFileCoordinator fallback;
    // The coordinator's return value covers the coordination alone, so the outcome of the removal
    // itself leaves the callback through these variables.
    bool removed = true;
    QString removalFailure;
    QString removalPath;
    GMError coordinationError;
    const bool coordinated = (coordinator ? coordinator : &fallback)
                                 ->coordinateWritingItemAtURL(url, GMFileCoordinator::WritingForDeleting,
                                                              &coordinationError, [&](const QUrl &writeURL) {
                                                                  QFile file(writeURL.toLocalFile());
                                                                  const QFileInfo info(file.fileName());
                                                                  // exists() follows links, so a link whose target is
                                                                  // gone looks absent; the second test lets it be
                                                                  // removed as well. If nothing is there, the call
                                                                  // still succeeds.
                                                                  if (!info.exists() && !info.isSymLink())
                                                                      return;
                                                                  if (!file.remove()) {
                                                                      removed = false;
                                                                      removalFailure = file.errorString();
                                                                      removalPath = file.fileName();
                                                                  }
                                                              });
    if (!coordinated) {
        GMError::set(error, coordinationError);
        return false;
    }
    if (!removed) {
        // The system's reason and the path travel as the underlying error inside the document
        // error.
        const GMError removalError(QStringLiteral("NSCocoaErrorDomain"), 512, removalFailure,
                                   {{QStringLiteral("NSFilePath"), removalPath}});
        GMError::set(error, GMError(GMDataDomain, GMDataErrorDeletingExternalFile, {},
                                    {{GMError::UnderlyingErrorKey, QVariant::fromValue(removalError)}}));
        return false;
    }
    return true;
}

std::optional<QSet<QString>> GMExternalFileRemoval::namesStillNamed(const QSet<QString> &names,
                                                                    GMManagedObjectContext *context)
{
    QSet<QString> named;
    // An empty set means "none in use" and lets the caller remove files, unlike the missing value
    // returned after a failed fetch.
    if (names.isEmpty() || !context)
        return named;
    // One query for all names: a large deletion must not scan the media once per file.
    GMFetchRequest request(GMFile::classEntityName());
    request.setPredicate(
        GMPredicate::format(QStringLiteral("ghostData IN %@"), {QStringList(names.cbegin(), names.cend())}));
    // Distinct dictionaries of one property bring back the names without building the file objects
    // and their media.
    request.setResultType(GMFetchRequestResultType::Dictionary);
    request.setPropertiesToFetch({QStringLiteral("ghostData")});
    request.setReturnsDistinctResults(true);
    GMError fetchError;
    const QList<QVariantMap> rows = context->executeFetchRequestForDictionaries(request, &fetchError);
    if (fetchError.isValid()) {
        // Unsure what is still named: every file stays.
        GMLog::plain(
            QStringLiteral("[error] failed to delete external file: %1").arg(fetchError.description()));
        return std::nullopt;
    }
    for (const QVariantMap &row : rows)
        named.insert(row.value(QStringLiteral("ghostData")).toString());
    // Changes not saved yet: the store still names what they hold in it.
    const QList<KZManagedObject *> changed = context->updatedObjects() + context->deletedObjects();
    for (const KZManagedObject *object : changed) {
        if (!dynamic_cast<const GMFile *>(object))
            continue;
        // Example: a file saved with "a.mp3" whose name was just cleared in memory still keeps
        // "a.mp3" in use, as giving up the change would bring the name back.
        const QString committed = committedGhostName(object);
        if (names.contains(committed))
            named.insert(committed);
    }
    return named;
}
