/*
 * Helpers around a borrowed managed object context: they build, run and count fetch requests,
 * insert and find objects, run blocks in a child context and copy object graphs. Fetches share one
 * path, in which a request is built by fetchRequestInContext or
 * fetchRequestForFetchingDictionaries, adjusted, then handed to the context, and a failure is
 * logged and turned into nothing or 0. Copying starts in copyToContext and recurses through
 * copyStep, with a table of finished copies that lives for one call.
 */
#include "model/ManagedObjectFunctions.h"

#include "foundation/log/GMLog.h"
#include "foundation/threads/KZOperation.h"
#include "model/KZNSKeyedUnarchiverCoreData.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectModel.h"
#include "store/GMPersistentStore.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/KZManagedObject.h"

#include <QUrl>

// Nothing without a context, without a model or for a name the model does not know, so callers
// test one pointer for all three cases.
const GMEntityDescription *entityDescriptionInContext(const QString &entityName,
                                                      const GMManagedObjectContext *context)
{
    const GMManagedObjectModel *model = context ? context->managedObjectModel() : nullptr;
    return model ? model->entityNamed(entityName) : nullptr;
}

KZManagedObject *insertNewObjectInContext(const QString &entityName, GMManagedObjectContext *context)
{
    return context ? context->insertNewObjectForEntityForName(entityName) : nullptr;
}

// The caller owns the result through the unique_ptr, unlike the plain pointer that
// insertNewObjectInContext hands back.
std::unique_ptr<KZManagedObject> temporaryObjectInContext(const QString &entityName,
                                                          const GMManagedObjectContext *context)
{
    return context ? context->temporaryObjectForEntityForName(entityName) : nullptr;
}

// The context is merely tested for null and leaves no trace in the request. An invalid predicate
// or an empty sort list is not set at all, which leaves the request at its defaults.
std::optional<GMFetchRequest> fetchRequestInContext(const QString &entityName,
                                                    const GMManagedObjectContext *context,
                                                    const GMPredicate &predicate,
                                                    const QList<GMSortDescriptor> &sortDescriptors)
{
    if (!context)
        return std::nullopt;
    GMFetchRequest request(entityName);
    if (predicate.isValid())
        request.setPredicate(predicate);
    if (!sortDescriptors.isEmpty())
        request.setSortDescriptors(sortDescriptors);
    return request;
}

// Turns the single key into a list of one descriptor, or an empty list for an empty key, and
// leaves the rest to the overload above.
std::optional<GMFetchRequest> fetchRequestInContext(const QString &entityName,
                                                    const GMManagedObjectContext *context,
                                                    const GMPredicate &predicate, const QString &sortKey,
                                                    bool ascending)
{
    QList<GMSortDescriptor> sort;
    if (!sortKey.isEmpty())
        sort.append(GMSortDescriptor(sortKey, ascending));
    return fetchRequestInContext(entityName, context, predicate, sort);
}

// Keeps the order of the names and drops those the entity lacks: where only "number" is a
// property, {"number", "absent"} becomes {"number"}. An unknown entity leaves an empty list.
static QStringList knownProperties(const QString &entityName, const GMManagedObjectContext *context,
                                   const QStringList &properties)
{
    const GMEntityDescription *entity = entityDescriptionInContext(entityName, context);
    QStringList result;
    for (const QString &name : properties) {
        if (entity && entity->propertyNamed(name))
            result.append(name);
    }
    return result;
}

// Needs a context, as the property names are checked against its model. Unknown names are dropped
// silently, so a row can hold fewer keys than the caller listed.
GMFetchRequest fetchRequestForFetchingDictionaries(const QString &entityName,
                                                   const GMManagedObjectContext *context,
                                                   const QStringList &properties,
                                                   const GMPredicate &predicate, const QString &sortKey,
                                                   bool ascending)
{
    Q_ASSERT(context);
    GMFetchRequest request(entityName);
    request.setResultType(GMFetchRequestResultType::Dictionary);
    request.setPropertiesToFetch(knownProperties(entityName, context, properties));
    if (predicate.isValid())
        request.setPredicate(predicate);
    if (!sortKey.isEmpty())
        request.setSortDescriptors({GMSortDescriptor(sortKey, ascending)});
    return request;
}

// An empty list means that nothing matched, while nullopt means no context or a failed fetch.
// Callers that treat both alike lose that difference. The property names go to the store as given,
// without the filter of knownProperties.
std::optional<QVariantList> allObjectsInContext(const QString &entityName, GMManagedObjectContext *context,
                                                GMFetchRequestResultType resultType,
                                                const QStringList &properties, const GMPredicate &predicate,
                                                const QList<GMSortDescriptor> &sortDescriptors)
{
    auto request = fetchRequestInContext(entityName, context, predicate, sortDescriptors);
    if (!request)
        return std::nullopt;
    request->setResultType(resultType);
    // The store answers "objectID" with each row's object ID.
    if (!properties.isEmpty())
        request->setPropertiesToFetch(properties);
    GMError error;
    QVariantList result = context->execute(*request, &error);
    if (error.isValid()) {
        GMLog::plain(QStringLiteral("Error fetching %1: %2").arg(entityName, error.description()));
        return std::nullopt;
    }
    return result;
}

std::optional<QList<QVariantMap>> distinctProperties(const QString &entityName, const QStringList &properties,
                                                     const GMPredicate &predicate,
                                                     GMManagedObjectContext *context)
{
    // Tested here because fetchRequestForFetchingDictionaries asserts on a null context instead of
    // answering nothing.
    if (!context)
        return std::nullopt;
    GMFetchRequest request =
        fetchRequestForFetchingDictionaries(entityName, context, properties, predicate, {}, true);
    // Rows are compared by the fetched properties, so two objects that agree in all of them give
    // one dictionary.
    request.setReturnsDistinctResults(true);
    GMError error;
    QList<QVariantMap> result = context->executeFetchRequestForDictionaries(request, &error);
    if (error.isValid()) {
        GMLog::plain(QStringLiteral("Error fetching distinct properties %1 from %2: %3")
                         .arg(QLatin1Char('(') + properties.join(QStringLiteral(", ")) + QLatin1Char(')'),
                              entityName, error.description()));
        return std::nullopt;
    }
    return result;
}

// A missing context and a failed count both give 0, so the result can be used as a number without
// a test, but 0 does not prove that no objects exist.
qint64 countOfObjectsInContext(const QString &entityName, GMManagedObjectContext *context,
                               const GMPredicate &predicate)
{
    auto request = fetchRequestInContext(entityName, context, predicate, QList<GMSortDescriptor>());
    if (!request)
        return 0;
    request->setIncludesSubentities(false);
    GMError error;
    const qint64 count = context->countForFetchRequest(*request, &error);
    // A negative count is the sign of failure; it is logged here and does not reach the caller.
    if (count < 0) {
        GMLog::plain(
            QStringLiteral("[error] there was an error in your request: %1").arg(error.description()));
        return 0;
    }
    return count;
}

// Despite the name, the call returns after the block has run and the save was tried. The result is
// true only if the block agreed and the save succeeded; a block that returns false leaves the
// child unsaved and logs nothing.
bool performAsynchronousBlock(const std::function<bool(GMManagedObjectContext *)> &block,
                              GMManagedObjectContext *parent)
{
    if (!parent || !block)
        return false;
    // The child lives on this stack frame, so the block must not keep the pointer, or objects of
    // the child, beyond its own run.
    GMManagedObjectContext child(GMManagedObjectContext::PrivateQueueConcurrencyType);
    child.setParentContext(parent);
    child.setUndoManager(nullptr);
    bool saved = false;
    // Waiting is essential: the lambda captures the child, the block and the result by reference,
    // and all would be gone if it ran after the return.
    child.performAndWait([&] {
        if (!block(&child))
            return;
        GMError error;
        saved = child.save(&error);
        if (!saved)
            GMLog::plain(QStringLiteral("!! could not save: %1").arg(error.description()));
    });
    return saved;
}

namespace {

// Wraps performAsynchronousBlock for a queue. The context is held as a plain pointer and used when
// the operation runs, so it must live until then; the block is owned by the operation.
class CoreDataBlockOperation : public KZOperation
{
public:
    CoreDataBlockOperation(GMManagedObjectContext *context,
                           std::function<bool(GMManagedObjectContext *)> block)
        : m_context(context), m_block(std::move(block))
    {}
    void main() override
    {
        performAsynchronousBlock(m_block, m_context);
        // Reached whether or not the block agreed or the save worked, since the result is dropped;
        // whoever waits for the operation learns that it ended, not that it saved.
        finish();
    }

private:
    GMManagedObjectContext *m_context;
    std::function<bool(GMManagedObjectContext *)> m_block;
};

} // namespace

std::shared_ptr<KZOperation> coreDataBlockOperation(GMManagedObjectContext *context,
                                                    std::function<bool(GMManagedObjectContext *)> block)
{
    return std::make_shared<CoreDataBlockOperation>(context, std::move(block));
}

// For decoders that run inside an unarchiver made with a context, as unarchiveObject does. Any
// other kind of coder trips the assertion in debug builds and gives nothing where assertions are
// compiled out.
KZManagedObject *insertNewObjectFromCoder(const QString &entityName, GMKeyedUnarchiver &coder)
{
    auto *unarchiver = dynamic_cast<KZNSKeyedUnarchiverCoreData *>(&coder);
    Q_ASSERT_X(unarchiver, "insertNewObjectFromCoder", "the decoder must carry a context");
    GMManagedObjectContext *context = unarchiver ? unarchiver->context() : nullptr;
    return context ? context->insertNewObjectForEntityForName(entityName) : nullptr;
}

namespace {

using LookupTable = QHash<GMManagedObjectID, KZManagedObject *>;

// Copies one object, then follows its relationships depth first. The parent entity name is that of
// the object from which the recursion came, and marks the relationships that lead back.
KZManagedObject *copyStep(const KZManagedObject *object, GMManagedObjectContext *context,
                          const QString &parentEntityName, const GMRelationshipFilter &filter,
                          LookupTable &table)
{
    const GMEntityDescription *entity = object->entity();
    KZManagedObject *copy = context->insertNewObjectForEntityForName(entity->name());
    if (!copy)
        return nullptr;
    // Entered before any relationship is followed, so that a cycle leading back here finds this
    // copy instead of recursing for ever.
    table.insert(object->objectID(), copy);
    for (const QString &name : entity->attributeNames())
        copy->setValue(object->value(name), name);

    // Related objects are shared within one run: if a word names the same audio file for source
    // and target, the second request finds the first copy, and both sides of the new word point to
    // one new file.
    auto copyOf = [&](KZManagedObject *related) -> KZManagedObject * {
        if (KZManagedObject *done = table.value(related->objectID()))
            return done;
        return copyStep(related, context, entity->name(), filter, table);
    };
    for (const GMRelationshipDescription *relationship : entity->relationships()) {
        const QString &name = relationship->name();
        // Tested before the filter, so the filter is not asked about relationships that lead back
        // to the parent's entity.
        if (relationship->destinationEntityName() == parentEntityName) {
            // The way back is set from the other side through the inverse; a link without
            // inverse (a node's document) would be lost, so it is set when its end is copied.
            if (relationship->inverseRelationship() || relationship->isToMany())
                continue;
            KZManagedObject *related = object->object(name);
            // An end that has not been copied in this run leaves the link empty; it is not copied
            // just for this link.
            if (KZManagedObject *done = related ? table.value(related->objectID()) : nullptr)
                copy->setObject(done, name);
            continue;
        }
        if (filter && !filter(object, relationship))
            continue;
        if (!relationship->isToMany()) {
            KZManagedObject *related = object->object(name);
            if (related)
                copy->setObject(copyOf(related), name);
            continue;
        }
        // The copies are collected first and set in one go, in the order in which the source
        // object lists them.
        QList<KZManagedObject *> copies;
        for (KZManagedObject *related : object->objects(name))
            copies.append(copyOf(related));
        copy->setObjects(copies, name);
    }
    return copy;
}

} // namespace

// The table starts empty at every call. Two words with the same image copied in two calls
// therefore get two image copies, while within a single call the image would be copied once.
KZManagedObject *copyToContext(const KZManagedObject *object, GMManagedObjectContext *context,
                               const QString &parentEntityName, const GMRelationshipFilter &filter)
{
    if (!object || !context || !object->entity())
        return nullptr;
    LookupTable table;
    return copyStep(object, context, parentEntityName, filter, table);
}

// Lets a copied word take its media and tags along, but not its page. As other entities are
// refused, the filter lets no relationship of a file or tag be followed, and the copying ends one
// level below the word.
bool wordCopyRelationshipFilter(const KZManagedObject *object, const GMRelationshipDescription *relationship)
{
    static const QStringList followed = {QStringLiteral("imageFile"), QStringLiteral("movieFile"),
                                         QStringLiteral("sourceAudioFile"), QStringLiteral("targetAudioFile"),
                                         QStringLiteral("tags")};
    return object->entityName() == QLatin1String("Word") && followed.contains(relationship->name());
}

KZManagedObject *findObjectOfType(const QString &entityName, const QVariant &identifier,
                                  GMManagedObjectContext *context, GMError *error)
{
    if (!identifier.isValid() || identifier.isNull() || !context)
        return nullptr;
    GMPersistentStoreCoordinator *coordinator = context->persistentStoreCoordinator();
    const QList<GMPersistentStore *> stores =
        coordinator ? coordinator->persistentStores() : QList<GMPersistentStore *>();
    QString reference = identifier.toString();
    // A reference that already starts with "p" or "t" is kept as it is; a bare row number gets the
    // "p".
    if (!reference.startsWith(QLatin1Char('p')) && !reference.startsWith(QLatin1Char('t')))
        reference.prepend(QLatin1Char('p'));
    GMManagedObjectID objectID;
    // The address names the first store, so objects of further stores are not looked for.
    if (!stores.isEmpty()) {
        const QUrl uri(
            QStringLiteral("x-coredata://%1/%2/%3").arg(stores.first()->identifier(), entityName, reference));
        if (uri.isValid())
            objectID = coordinator->managedObjectIDForURIRepresentation(uri);
    }
    // Reached with an invalid ID when there is no coordinator or store, or when the address could
    // not be resolved; past this point the coordinator is known to exist.
    if (!objectID.isValid()) {
        GMError::set(error, KZManagedObjectDomain, 405);
        return nullptr;
    }
    KZManagedObject *object = context->existingObjectWithID(objectID, error);
    // Entities of one table share row numbers: the row may hold an object of another entity.
    const GMEntityDescription *entity = coordinator->managedObjectModel()->entityNamed(entityName);
    // Subentities of the requested entity pass. A mismatch returns nothing without setting an
    // error here, so callers must test the pointer and not the error alone.
    if (object && (!entity || !object->entity() || !object->entity()->isKindOfEntity(entity)))
        return nullptr;
    return object;
}

// The object serves just to find the context; the IDs are then requested for everything inserted
// there, not for this object alone. A failure is logged and not reported to the caller.
void obtainPermanentIDsForInsertedObjects(const KZManagedObject *object)
{
    GMManagedObjectContext *context = object ? object->managedObjectContext() : nullptr;
    if (!context)
        return;
    const QList<KZManagedObject *> inserted = context->insertedObjects();
    GMPersistentStoreCoordinator *coordinator = context->persistentStoreCoordinator();
    if (inserted.isEmpty() || !coordinator || coordinator->persistentStores().isEmpty())
        return;
    GMError error;
    if (!context->obtainPermanentIDsForObjects(inserted, &error))
        GMLog::plain(QStringLiteral("BAM! %1").arg(error.description()));
}

// The request's own entity takes precedence over a lookup by name in the context. An unknown name
// stops a debug build; with assertions compiled out it is skipped, so the result can be shorter
// than the names.
QList<const GMPropertyDescription *>
propertyDescriptionsForPropertyNames(const GMFetchRequest &request, const QStringList &names,
                                     const GMManagedObjectContext *context)
{
    const GMEntityDescription *entity =
        request.entity() ? request.entity() : entityDescriptionInContext(request.entityName(), context);
    QList<const GMPropertyDescription *> result;
    for (const QString &name : names) {
        const GMPropertyDescription *property = entity ? entity->propertyNamed(name) : nullptr;
        Q_ASSERT_X(property, "propertyDescriptionsForPropertyNames", qPrintable(name));
        if (property)
            result.append(property);
    }
    return result;
}

// Passes the names through their descriptions, so that those the entity does not know never reach
// the request. The new list takes the place of the one set before.
void setPropertyNamesToFetch(GMFetchRequest &request, const QStringList &names,
                             const GMManagedObjectContext *context)
{
    QStringList known;
    for (const GMPropertyDescription *property :
         propertyDescriptionsForPropertyNames(request, names, context))
        known.append(property->name());
    request.setPropertiesToFetch(known);
}
