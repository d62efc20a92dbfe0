/*
 * Gives an entity class typed insertion, fetching, counting and copying without repeating the
 * code. Except for findObjectOfType(), the static methods reach free functions, directly or
 * through an overload, with Derived::classEntityName() as the entity name, and object results are
 * cast back to Derived. The casts are unchecked, so the model must map that entity name to Derived
 * or a subclass of it. Where a free function answers an optional, an empty one is passed on to the
 * caller.
 */
#pragma once

#include "model/ManagedObjectFunctions.h"
#include "store/KZManagedObject.h"

#include <type_traits>

class KZManagedObjectNoSync;

// Binds the class operations to an entity class: Derived::insertNewObjectInContext(context)
// and the like act on Derived::classEntityName(), and sub-classes shadow their parent's.
template <typename Derived, typename Base = KZManagedObject> class GMEntity : public Base
{
public:
    // The leading :: is needed in these methods: without it the name would find the member itself
    // and not the free function. Derived is still incomplete when this base is instantiated, but
    // the bodies are compiled only on use, when classEntityName() is known.
    static const GMEntityDescription *entityDescriptionInContext(const GMManagedObjectContext *context)
    {
        return ::entityDescriptionInContext(Derived::classEntityName(), context);
    }
    static Derived *insertNewObjectInContext(GMManagedObjectContext *context)
    {
        return static_cast<Derived *>(::insertNewObjectInContext(Derived::classEntityName(), context));
    }
    static std::unique_ptr<Derived> temporaryObjectInContext(const GMManagedObjectContext *context)
    {
        // The object belongs to the caller. Ownership moves by release() because a unique_ptr to
        // the base class does not convert to one of the derived class.
        auto object = ::temporaryObjectInContext(Derived::classEntityName(), context);
        return std::unique_ptr<Derived>(static_cast<Derived *>(object.release()));
    }

    // The object a keyed archive names, inserted into the unarchiver's context; the caller's
    // decoder reads its values.
    static Derived *initWithCoder(GMKeyedUnarchiver &coder)
    {
        return static_cast<Derived *>(::insertNewObjectFromCoder(Derived::classEntityName(), coder));
    }

    // The optional comes straight from the free function, so a caller must test it before using
    // the request.
    static std::optional<GMFetchRequest> fetchRequestInContext(const GMManagedObjectContext *context,
                                                               const GMPredicate &predicate,
                                                               const QList<GMSortDescriptor> &sortDescriptors)
    {
        return ::fetchRequestInContext(Derived::classEntityName(), context, predicate, sortDescriptors);
    }
    static std::optional<GMFetchRequest> fetchRequestInContext(const GMManagedObjectContext *context,
                                                               const GMPredicate &predicate,
                                                               const QString &sortKey, bool ascending)
    {
        return ::fetchRequestInContext(Derived::classEntityName(), context, predicate, sortKey, ascending);
    }
    static std::optional<GMFetchRequest> fetchRequestInContext(const GMManagedObjectContext *context,
                                                               const QString &sortKey, bool ascending)
    {
        return ::fetchRequestInContext(Derived::classEntityName(), context, {}, sortKey, ascending);
    }
    static GMFetchRequest fetchRequestForFetchingDictionariesInContext(const GMManagedObjectContext *context,
                                                                       const QStringList &properties,
                                                                       const GMPredicate &predicate = {},
                                                                       const QString &sortKey = {},
                                                                       bool ascending = true)
    {
        return ::fetchRequestForFetchingDictionaries(Derived::classEntityName(), context, properties,
                                                     predicate, sortKey, ascending);
    }

    // Results stay as QVariants because their content depends on resultType; the typed overloads
    // below fix it to managed objects.
    static std::optional<QVariantList>
    allObjectsInContext(GMManagedObjectContext *context, GMFetchRequestResultType resultType,
                        const QStringList &properties, const GMPredicate &predicate = {},
                        const QList<GMSortDescriptor> &sortDescriptors = {})
    {
        return ::allObjectsInContext(Derived::classEntityName(), context, resultType, properties, predicate,
                                     sortDescriptors);
    }
    static std::optional<QVariantList> allObjectsInContext(GMManagedObjectContext *context,
                                                           GMFetchRequestResultType resultType,
                                                           const GMPredicate &predicate,
                                                           const QList<GMSortDescriptor> &sortDescriptors)
    {
        return ::allObjectsInContext(Derived::classEntityName(), context, resultType, {}, predicate,
                                     sortDescriptors);
    }
    // Managed-object results; nothing for a null context or a failed fetch.
    static std::optional<QList<Derived *>> allObjectsInContext(GMManagedObjectContext *context,
                                                               const GMPredicate &predicate,
                                                               const QList<GMSortDescriptor> &sortDescriptors)
    {
        // The result type is fixed so that each variant holds a KZManagedObject pointer, which the
        // loop below relies on.
        const auto found =
            ::allObjectsInContext(Derived::classEntityName(), context,
                                  GMFetchRequestResultType::ManagedObject, {}, predicate, sortDescriptors);
        // A failed fetch stays distinct from an empty list; callers that do not care, such as
        // GMLanguage::languagesInContext(), merge the two with value_or().
        if (!found)
            return std::nullopt;
        QList<Derived *> result;
        result.reserve(found->size());
        // Order is kept, so the result follows sortDescriptors. A variant is read as the base
        // pointer first, then cast down without a check.
        for (const QVariant &value : *found)
            result.append(static_cast<Derived *>(value.value<KZManagedObject *>()));
        return result;
    }
    static std::optional<QList<Derived *>> allObjectsInContext(GMManagedObjectContext *context,
                                                               const GMPredicate &predicate,
                                                               const QString &sortKey, bool ascending)
    {
        QList<GMSortDescriptor> sort;
        // An empty key adds no descriptor, which leaves the order to the store; "name" with
        // ascending true gives a list of one descriptor.
        if (!sortKey.isEmpty())
            sort.append(GMSortDescriptor(sortKey, ascending));
        return allObjectsInContext(context, predicate, sort);
    }
    static std::optional<QList<Derived *>> allObjectsInContext(GMManagedObjectContext *context)
    {
        return allObjectsInContext(context, GMPredicate(), QList<GMSortDescriptor>());
    }

    // The context comes last here, unlike in the fetches above.
    static std::optional<QList<QVariantMap>> distinctProperties(const QStringList &properties,
                                                                const GMPredicate &predicate,
                                                                GMManagedObjectContext *context)
    {
        return ::distinctProperties(Derived::classEntityName(), properties, predicate, context);
    }
    static std::optional<QList<QVariantMap>> distinctProperties(const QStringList &properties,
                                                                GMManagedObjectContext *context)
    {
        return ::distinctProperties(Derived::classEntityName(), properties, {}, context);
    }

    static qint64 countOfObjectsInContext(GMManagedObjectContext *context, const GMPredicate &predicate = {})
    {
        return ::countOfObjectsInContext(Derived::classEntityName(), context, predicate);
    }

    // The entity is the one named by the argument, not Derived, so the result stays a base pointer
    // and a caller must know its class before casting.
    static KZManagedObject *findObjectOfType(const QString &entityName, const QVariant &identifier,
                                             GMManagedObjectContext *context, GMError *error = nullptr)
    {
        return ::findObjectOfType(entityName, identifier, context, error);
    }

    // The copy is cast to Derived, so it must have the source's class.
    // GMLanguage::mergeLanguagesIntoContext() calls this with the default parent and filter.
    Derived *copyToContext(GMManagedObjectContext *context, const QString &parentEntityName = {},
                           const GMRelationshipFilter &filter = {}) const
    {
        return static_cast<Derived *>(::copyToContext(this, context, parentEntityName, filter));
    }
    void obtainPermanentIDsForInsertedObjects() const { ::obtainPermanentIDsForInsertedObjects(this); }

protected:
    // T comes from the caller and is not checked against the stored objects, so it must fit the
    // relationship's destination class. The cast also needs T to be complete, which is why callers
    // include its header. The `this->` is required because objects() lives in a base class that
    // depends on a template parameter.
    template <typename T> QList<T *> objectsOfClass(const QString &key) const
    {
        const QList<KZManagedObject *> found = this->objects(key);
        QList<T *> result;
        result.reserve(found.size());
        for (KZManagedObject *object : found)
            result.append(static_cast<T *>(object));
        return result;
    }
};
