/*
 * Keeps a process-wide table of store types and, for each coordinator, an ordered list of loaded
 * stores to which it routes calls. Adding a store looks up its factory by type name, builds and
 * loads it, and only then puts it in the list. Calls about one object go to the store whose
 * identifier the object ID carries; fetches and ID visits run over the stores in the order they
 * were added, and a save is split by store. The list is read and changed under one recursive lock,
 * so a method holding it can call another that takes it again. The type table has its own plain
 * mutex, which is released before any factory or metadata reader runs.
 */
#include "store/GMPersistentStoreCoordinator.h"

#include "store/GMAtomicStore.h"
#include "store/GMInMemoryStore.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMSQLiteStore.h"
#include "store/GMSortDescriptor.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <algorithm>

namespace {

// What one type name stands for. Looking up an unregistered name yields a default-made entry whose
// two functions are empty, and callers take an empty function to mean the type is unknown.
struct StoreType
{
    GMPersistentStoreCoordinator::StoreFactory factory;
    // May be empty for a registered type, as registerStoreClass defaults it. Stores of such a type
    // can be added, but asking for their metadata by type fails like an unknown type.
    GMPersistentStoreCoordinator::MetadataReader metadata;
};

struct Registry
{
    // Not recursive: code that holds it must not call back into the registration or lookup
    // methods, so functions taken from the table are copied out and run after it is released.
    QMutex mutex;
    QHash<QString, StoreType> types;
};

// Builds the table on first use with the built-in types already in it. Initialisation of a local
// static runs once even when several threads arrive together, so the inserts below need no lock;
// later access takes the mutex.
Registry &registry()
{
    // Allocated and never deleted, so the table stays usable for code that still runs while other
    // static objects are being destroyed at exit.
    static Registry *instance = [] {
        auto *r = new Registry;
        r->types.insert(GMSQLiteStoreType,
                        {[](GMPersistentStoreCoordinator *c, const QUrl &url, const QVariantMap &options) {
                             return std::unique_ptr<GMPersistentStore>(new GMSQLiteStore(c, url, options));
                         },
                         [](const QUrl &url, GMError *error) {
                             return GMSQLiteStore::metadataForPersistentStoreWithURL(url, error);
                         }});
        // For these two types the metadata reader ignores the URL and answers with the type name
        // alone, without opening anything; the SQLite reader above is given the URL to read from.
        for (const auto &[type, factory] :
             {std::pair{
                  GMAtomicStore::storeType(),
                  StoreType{[](GMPersistentStoreCoordinator *c, const QUrl &url, const QVariantMap &options) {
                                return std::unique_ptr<GMPersistentStore>(new GMAtomicStore(c, url, options));
                            },
                            [](const QUrl &, GMError *) {
                                return QVariantMap{{GMStoreKeys::StoreType, GMAtomicStore::storeType()}};
                            }}},
              std::pair{
                  GMInMemoryStore::storeType(),
                  StoreType{[](GMPersistentStoreCoordinator *c, const QUrl &url, const QVariantMap &options) {
                                return std::unique_ptr<GMPersistentStore>(
                                    new GMInMemoryStore(c, url, options));
                            },
                            [](const QUrl &, GMError *) {
                                return QVariantMap{{GMStoreKeys::StoreType, GMInMemoryStore::storeType()}};
                            }}}})
            r->types.insert(type, factory);
        return r;
    }();
    return *instance;
}

} // namespace

// Keeps only the pointer: the model is not owned and must outlive the coordinator.
GMPersistentStoreCoordinator::GMPersistentStoreCoordinator(const GMManagedObjectModel *model) : m_model(model)
{}

// Destroys the stores still in the list. Members go in reverse order of declaration, so the lock
// is gone before the stores are: a store's destructor must not call a coordinator method that
// locks.
GMPersistentStoreCoordinator::~GMPersistentStoreCoordinator() = default;

void GMPersistentStoreCoordinator::registerStoreClass(const QString &storeType, StoreFactory factory,
                                                      MetadataReader metadata)
{
    auto &r = registry();
    QMutexLocker locker(&r.mutex);
    // Affects later lookups only. Stores already made by a replaced factory stay as they are.
    r.types.insert(storeType, {std::move(factory), std::move(metadata)});
}

QStringList GMPersistentStoreCoordinator::registeredStoreTypes()
{
    auto &r = registry();
    QMutexLocker locker(&r.mutex);
    QStringList types = r.types.keys();
    // Hash order is not stable, so the names are sorted to give the same list each time.
    types.sort();
    return types;
}

QVariantMap GMPersistentStoreCoordinator::metadataForPersistentStoreOfType(const QString &storeType,
                                                                           const QUrl &url, GMError *error)
{
    auto &r = registry();
    MetadataReader reader;
    {
        QMutexLocker locker(&r.mutex);
        // Copies the function rather than pointing into the table, because another thread may
        // replace the entry once the lock is released.
        reader = r.types.value(storeType).metadata;
    }
    if (!reader) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 134000,
                     QStringLiteral("Unknown store type %1").arg(storeType));
        return {};
    }
    return reader(url, error);
}

// The second argument, the configuration name, is not used. The returned store belongs to the
// coordinator, and null means that it was not added.
GMPersistentStore *GMPersistentStoreCoordinator::addPersistentStore(const QString &storeType, const QString &,
                                                                    const QUrl &url,
                                                                    const QVariantMap &options,
                                                                    GMError *error)
{
    StoreFactory factory;
    {
        auto &r = registry();
        QMutexLocker locker(&r.mutex);
        factory = r.types.value(storeType).factory;
    }
    if (!factory) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 134000,
                     QStringLiteral("Unknown store type %1").arg(storeType));
        return nullptr;
    }
    // Taken after the registry mutex has been released, so the two are not held together here. It
    // stays held through the duplicate check, load and insertion, so two threads cannot both add
    // the same URL.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Stores without a URL skip the duplicate check, so several of them can be added side by side.
    if (!url.isEmpty() && persistentStoreForURL(url)) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 134080,
                     QStringLiteral("The store at %1 is already added").arg(url.toString()));
        return nullptr;
    }
    std::unique_ptr<GMPersistentStore> store = factory(this, url, options);
    // Loading comes before insertion: a store that fails to load is destroyed on return and no
    // lookup or fetch ever sees it.
    if (!store || !store->load(error))
        return nullptr;
    m_stores.push_back(std::move(store));
    // Growing the vector moves the owning pointers, not the stores, so this address stays valid
    // until the store is removed or the coordinator is destroyed.
    return m_stores.back().get();
}

// Matches by address, so null or a store of another coordinator ends in the error below.
bool GMPersistentStoreCoordinator::removePersistentStore(GMPersistentStore *store, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto it = m_stores.begin(); it != m_stores.end(); ++it) {
        if (it->get() == store) {
            // Destroys the store at once; pointers to it handed out earlier must not be used
            // afterwards. The remaining stores keep their order, which matters because the first
            // one receives new objects.
            m_stores.erase(it);
            return true;
        }
    }
    GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 134060,
                 QStringLiteral("The store is not added"));
    return false;
}

// A snapshot of unowned pointers: it does not follow later additions, and an entry dangles once
// its store is removed.
QList<GMPersistentStore *> GMPersistentStoreCoordinator::persistentStores() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QList<GMPersistentStore *> result;
    for (const auto &store : m_stores)
        result.append(store.get());
    return result;
}

GMPersistentStore *GMPersistentStoreCoordinator::persistentStoreForIdentifier(const QString &identifier) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto &store : m_stores) {
        if (store->identifier() == identifier)
            return store.get();
    }
    return nullptr;
}

GMPersistentStore *GMPersistentStoreCoordinator::persistentStoreForURL(const QUrl &url) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto &store : m_stores) {
        if (store->URL() == url)
            return store.get();
    }
    return nullptr;
}

QVariantMap GMPersistentStoreCoordinator::metadataForPersistentStore(GMPersistentStore *store) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return store ? store->metadata() : QVariantMap();
}

// A null store is ignored. The metadata is only handed to the store here; nothing is saved by this
// call.
void GMPersistentStoreCoordinator::setMetadata(const QVariantMap &metadata, GMPersistentStore *store)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (store)
        store->setMetadata(metadata);
}

GMManagedObjectID GMPersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QUrl &uri) const
{
    if (!uri.isValid() || uri.scheme() != QLatin1String("x-coredata"))
        return {};
    // Skipping empty parts drops the one before the leading slash, so a well-formed path gives
    // exactly two.
    const QStringList parts = uri.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return {};
    const GMEntityDescription *entity = m_model->entityNamed(parts.at(0));
    const QString reference = parts.at(1);
    // A reference needs its letter and at least one character after it, so a bare "p" or "t" is
    // refused.
    if (!entity || reference.size() < 2)
        return {};
    // Temporary IDs are answered before the store search, so the host plays no part in them.
    if (reference.startsWith(QLatin1Char('t')))
        return GMManagedObjectID::temporary(entity, reference.mid(1));
    if (!reference.startsWith(QLatin1Char('p')))
        return {};
    bool ok = false;
    const qint64 row = reference.mid(1).toLongLong(&ok);
    // Refuses text that is not a number, numbers too large for 64 bits, and rows below 1: p0 and
    // p-3 both give an empty ID.
    if (!ok || row <= 0)
        return {};
    GMPersistentStore *store = persistentStoreForIdentifier(uri.host(QUrl::FullyDecoded));
    if (!store) {
        // Hosts are case-folded by QUrl; store UUIDs are upper case.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Runs only when the exact comparison found nothing. There is no early exit, so among
        // several matches the store added last is taken.
        for (const auto &s : m_stores) {
            if (s->identifier().compare(uri.host(QUrl::FullyDecoded), Qt::CaseInsensitive) == 0)
                store = s.get();
        }
    }
    if (!store)
        return {};
    // Uses the store's own spelling of its identifier, not the host's. storeForObjectID compares
    // exactly, so an ID carrying the case-folded host would not find its store again.
    return GMManagedObjectID::permanent(entity, store->identifier(), row);
}

// The routing step behind the calls about single objects. Null means that no store here has the
// ID's identifier, and each caller decides what that amounts to.
GMPersistentStore *GMPersistentStoreCoordinator::storeForObjectID(const GMManagedObjectID &objectID) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto &store : m_stores) {
        if (store->identifier() == objectID.storeIdentifier())
            return store.get();
    }
    return nullptr;
}

bool GMPersistentStoreCoordinator::canEvaluateRequest(const GMFetchRequest &request,
                                                      const GMEntityDescription *entity) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // With no stores the answer is true, as there are no rows left to filter. With two or more it
    // is false, because each store could order and limit only its own rows and the joined result
    // would be wrong.
    if (m_stores.size() != 1)
        return m_stores.empty();
    return m_stores.front()->canEvaluateRequest(request, entity);
}

bool GMPersistentStoreCoordinator::executeFetch(const GMFetchRequest &request,
                                                const GMEntityDescription *entity, GMStoreFetchResult *result,
                                                GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The caller's result goes straight to the store, so its row visitors can be used on this
    // path.
    if (m_stores.size() == 1)
        return m_stores.front()->executeFetch(request, entity, result, error);
    // Several stores: the context orders and limits the joined rows (it was told the
    // predicate cannot be evaluated here unless there is none).
    for (const auto &store : m_stores) {
        // Each store fills its own part, so it cannot disturb rows already joined. The visitors
        // are not passed on: with several stores dictionary rows arrive in the dictionaries list,
        // and a caller that set a visitor must be ready for both.
        GMStoreFetchResult part;
        part.deferValues = result->deferValues;
        // A failure leaves the earlier stores' rows in the result, so its content counts only when
        // true is returned.
        if (!store->executeFetch(request, entity, &part, error))
            return false;
        for (auto &row : part.rows)
            result->rows.push_back(std::move(row));
        result->dictionaries += part.dictionaries;
        // Counts add up: stores answering 3 and 4 give 7. The sum starts from what the caller left
        // in the result, normally 0.
        result->count += part.count;
    }
    return true;
}

bool GMPersistentStoreCoordinator::visitObjectIDs(const GMFetchRequest &request,
                                                  const GMEntityDescription *entity,
                                                  const GMPersistentStore::ObjectIDVisitor &visit,
                                                  GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto &store : m_stores) {
        // Runs already visited cannot be taken back, so after a false return the visitor may have
        // seen part of the IDs.
        if (!store->visitObjectIDs(request, entity, visit, error))
            return false;
    }
    return true;
}

bool GMPersistentStoreCoordinator::rowForObjectID(const GMManagedObjectID &objectID, GMStoreRow *row,
                                                  GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    GMPersistentStore *store = storeForObjectID(objectID);
    // An unknown store answers false without setting an error, just as a missing row does. Callers
    // tell this from a failed read by the error, which should be clear before the call.
    return store && store->rowForObjectID(objectID, row, error);
}

bool GMPersistentStoreCoordinator::relatedObjectIDs(const GMManagedObjectID &objectID,
                                                    const GMRelationshipDescription *relationship,
                                                    QList<GMManagedObjectID> *result, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    GMPersistentStore *store = storeForObjectID(objectID);
    // An object of a store that is not here has no related objects: the result is emptied of
    // earlier content and the call succeeds.
    if (!store) {
        result->clear();
        return true;
    }
    return store->relatedObjectIDs(objectID, relationship, result, error);
}

bool GMPersistentStoreCoordinator::relatedObjectIDsOfObjects(
    const QList<GMManagedObjectID> &objectIDs, const GMRelationshipDescription *relationship,
    QHash<GMManagedObjectID, QList<GMManagedObjectID>> *result, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    result->clear();
    // The first ID picks the store for the whole batch. If its store is not here, the answer is
    // empty and successful, whichever stores the later IDs name.
    GMPersistentStore *store = objectIDs.isEmpty() ? nullptr : storeForObjectID(objectIDs.first());
    if (!store)
        return true;
    QList<GMManagedObjectID> ids;
    ids.reserve(objectIDs.size());
    for (const GMManagedObjectID &id : objectIDs) {
        // With IDs from stores A, B and A, only the two of A are passed on, so a store is never
        // asked about rows that are not its own.
        if (storeForObjectID(id) == store)
            ids.append(id);
    }
    return store->relatedObjectIDsOfObjects(ids, relationship, result, error);
}

QVariant GMPersistentStoreCoordinator::bytesValue(const GMManagedObjectID &objectID,
                                                  const GMAttributeDescription *attribute, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    GMPersistentStore *store = storeForObjectID(objectID);
    // An invalid value with no error set when the store is not here.
    return store ? store->bytesValue(objectID, attribute, error) : QVariant();
}

// The visitor runs with the coordinator's lock held. It may call the coordinator again from the
// same thread, but other threads wait until the whole read is over.
bool GMPersistentStoreCoordinator::readTexts(const QString &storeIdentifier,
                                             const GMEntityDescription *entity,
                                             const std::vector<qint64> &rows,
                                             const QList<const GMPropertyDescription *> &attributes,
                                             const GMPersistentStore::TextRowVisitor &visit, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    GMPersistentStore *store = persistentStoreForIdentifier(storeIdentifier);
    return !store || store->readTexts(entity, rows, attributes, visit, error);
}

// The calling thread holds the lock for the whole read. A visitor running on another thread must
// not call this coordinator: it would wait for that lock while the read waits for the visitor.
bool GMPersistentStoreCoordinator::readTextsInParts(const QString &storeIdentifier,
                                                    const GMEntityDescription *entity,
                                                    const std::vector<std::vector<qint64>> &parts,
                                                    const QList<const GMPropertyDescription *> &attributes,
                                                    const GMPersistentStore::PartTextRowVisitor &visit,
                                                    GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    GMPersistentStore *store = persistentStoreForIdentifier(storeIdentifier);
    return !store || store->readTextsInParts(entity, parts, attributes, visit, error);
}

bool GMPersistentStoreCoordinator::obtainPermanentIDs(const QList<const GMEntityDescription *> &entities,
                                                      QList<GMManagedObjectID> *result, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stores.empty()) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 134060,
                     QStringLiteral("This coordinator has no persistent stores"));
        return false;
    }
    // New objects go to the store at the front of the list, the earliest added of those still
    // present, whatever their entity.
    return m_stores.front()->obtainPermanentIDs(entities, result, error);
}

// Checks that every changed row has a store here before anything is written, then passes the
// changes on whole or divided by store.
bool GMPersistentStoreCoordinator::save(GMSaveChanges &changes, GMError *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stores.empty()) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 134060,
                     QStringLiteral("This coordinator has no persistent stores"));
        return false;
    }
    // A row of a store removed since its object was read or inserted has nowhere to go:
    // writing it to another store, or dropping it, would still report success.
    QSet<QString> identifiers;
    for (const auto &store : m_stores)
        identifiers.insert(store->identifier());
    // With one store (the usual case) a comparison answers without hashing every row's identifier.
    const QString only = m_stores.size() == 1 ? m_stores.front()->identifier() : QString();
    const auto known = [&identifiers, &only](const GMManagedObjectID &id) {
        return only.isNull() ? identifiers.contains(id.storeIdentifier()) : id.storeIdentifier() == only;
    };
    const bool allKnown = std::all_of(changes.inserted.begin(), changes.inserted.end(),
                                      [&](const auto &row) { return known(row.objectID); }) &&
                          std::all_of(changes.updated.begin(), changes.updated.end(),
                                      [&](const auto &update) { return known(update.row.objectID); }) &&
                          std::all_of(changes.deleted.begin(), changes.deleted.end(), known);
    if (!allKnown) {
        GMError::set(error, QStringLiteral("NSCocoaErrorDomain"), 134030,
                     QStringLiteral("An object being saved belongs to a persistent store that was removed"));
        return false;
    }
    // The store gets the caller's changes themselves, with no rows copied, and fills in versions
    // and conflicts directly. It is called even when the changes are empty.
    if (m_stores.size() == 1)
        return m_stores.front()->save(changes, error);
    for (const auto &store : m_stores) {
        // Holds copies of the rows that belong to this store. The caller's lists stay whole for
        // the next round, and copying a row also makes any values it still held as cells.
        GMSaveChanges part;
        part.mergePolicy = changes.mergePolicy;
        const QString id = store->identifier();
        for (const auto &row : changes.inserted) {
            if (row.objectID.storeIdentifier() == id)
                part.inserted.push_back(row);
        }
        for (const auto &update : changes.updated) {
            if (update.row.objectID.storeIdentifier() == id)
                part.updated.push_back(update);
        }
        for (const auto &deleted : changes.deleted) {
            if (deleted.storeIdentifier() == id)
                part.deleted.push_back(deleted);
        }
        // A store with no rows in this save is not called at all.
        if (part.inserted.empty() && part.updated.empty() && part.deleted.empty())
            continue;
        // Stores are saved one after the other and the first failure ends the loop. By then the
        // versions and conflicts of the stores saved before it are already in the caller's
        // changes.
        if (!store->save(part, error))
            return false;
        // Brings the store's answers back to the caller, who sees one combined set as if a single
        // store had saved.
        changes.versions.insert(part.versions);
        changes.conflicts += part.conflicts;
    }
    return true;
}
