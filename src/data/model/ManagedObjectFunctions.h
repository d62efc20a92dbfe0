#pragma once

#include "foundation/log/GMError.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class GMEntityDescription;
class GMRelationshipDescription;
struct GMPropertyDescription;
class KZManagedObject;
class KZOperation;
class GMKeyedUnarchiver;

// The class operations of the entity classes, by entity name. GMEntity<> binds them to each
// class; these are what it forwards to. A null context answers nothing (std::nullopt, 0).

inline const QString KZManagedObjectDomain = QStringLiteral("KZManagedObjectDomain");
inline const QString kGMObjectIDPropertyName = QStringLiteral("objectID");

const GMEntityDescription *entityDescriptionInContext(const QString &entityName,
                                                      const GMManagedObjectContext *context);
KZManagedObject *insertNewObjectInContext(const QString &entityName, GMManagedObjectContext *context);
std::unique_ptr<KZManagedObject> temporaryObjectInContext(const QString &entityName,
                                                          const GMManagedObjectContext *context);

std::optional<GMFetchRequest> fetchRequestInContext(const QString &entityName,
                                                    const GMManagedObjectContext *context,
                                                    const GMPredicate &predicate,
                                                    const QList<GMSortDescriptor> &sortDescriptors);
std::optional<GMFetchRequest> fetchRequestInContext(const QString &entityName,
                                                    const GMManagedObjectContext *context,
                                                    const GMPredicate &predicate, const QString &sortKey,
                                                    bool ascending);
// Dictionary results of the named properties, in order; names the entity lacks are dropped.
// The context must be given.
GMFetchRequest fetchRequestForFetchingDictionaries(const QString &entityName,
                                                   const GMManagedObjectContext *context,
                                                   const QStringList &properties,
                                                   const GMPredicate &predicate, const QString &sortKey,
                                                   bool ascending);

// Executes a request of the result type; "objectID" among the properties gives each
// dictionary row its object ID. A failure is logged and answers nothing.
std::optional<QVariantList> allObjectsInContext(const QString &entityName, GMManagedObjectContext *context,
                                                GMFetchRequestResultType resultType,
                                                const QStringList &properties, const GMPredicate &predicate,
                                                const QList<GMSortDescriptor> &sortDescriptors);
std::optional<QList<QVariantMap>> distinctProperties(const QString &entityName, const QStringList &properties,
                                                     const GMPredicate &predicate,
                                                     GMManagedObjectContext *context);
// Objects of exactly this entity, sub-entities not counted; 0 (logged) when the count fails.
qint64 countOfObjectsInContext(const QString &entityName, GMManagedObjectContext *context,
                               const GMPredicate &predicate = {});

// Runs the block in a private child context of the parent with no undo manager and waits;
// when the block answers true the child is saved into the parent.
bool performAsynchronousBlock(const std::function<bool(GMManagedObjectContext *)> &block,
                              GMManagedObjectContext *parent);

// An operation whose body runs the block through performAsynchronousBlock over the context.
std::shared_ptr<KZOperation> coreDataBlockOperation(GMManagedObjectContext *context,
                                                    std::function<bool(GMManagedObjectContext *)> block);

// Follows a relationship of an object during a deep copy when it answers true.
using GMRelationshipFilter =
    std::function<bool(const KZManagedObject *object, const GMRelationshipDescription *relationship)>;
// The object and everything reachable from it copied into the context; the copies keep the
// originals' syncGlobalID. Answers the copy of the object.
KZManagedObject *copyToContext(const KZManagedObject *object, GMManagedObjectContext *context,
                               const QString &parentEntityName = {}, const GMRelationshipFilter &filter = {});
// The word copy of a paste or a drop: its media follow it, its page stays behind.
bool wordCopyRelationshipFilter(const KZManagedObject *object, const GMRelationshipDescription *relationship);

// The object named by a short identifier ("42", "p42", "t<key>"); nothing without an error for
// a null identifier, error 405 for one that names no object ID of the context's stores.
KZManagedObject *findObjectOfType(const QString &entityName, const QVariant &identifier,
                                  GMManagedObjectContext *context, GMError *error = nullptr);

// A new object of the entity inserted into the context of the decoder, which must be a
// KZNSKeyedUnarchiverCoreData; no values are decoded here.
KZManagedObject *insertNewObjectFromCoder(const QString &entityName, GMKeyedUnarchiver &coder);

// Permanent IDs for every inserted object of the object's context, when it has a store.
void obtainPermanentIDsForInsertedObjects(const KZManagedObject *object);

// The properties of the request's entity for the names, in order; every name must name one.
QList<const GMPropertyDescription *>
propertyDescriptionsForPropertyNames(const GMFetchRequest &request, const QStringList &names,
                                     const GMManagedObjectContext *context);
void setPropertyNamesToFetch(GMFetchRequest &request, const QStringList &names,
                             const GMManagedObjectContext *context);
