#pragma once

#include "model/ManagedObjectFunctions.h"
#include "store/KZManagedObject.h"

// The twin base for objects that are not synchronised: no syncGlobalID on insert, and a count
// that hands back the store's answer unchanged (-1 when it fails). No entity class of the
// vocabulary model derives from it.
class KZManagedObjectNoSync : public KZManagedObject
{
public:
    void awakeFromInsert() override {}

    static qint64 countOfObjectsInContext(const QString &entityName, GMManagedObjectContext *context,
                                          const GMPredicate &predicate = {});
};
