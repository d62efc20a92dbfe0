/*
 * Counts the objects of one entity without its subentities, narrowed by the predicate if that is
 * valid; the context is used unchecked and must not be null.
 */
#include "model/KZManagedObjectNoSync.h"

qint64 KZManagedObjectNoSync::countOfObjectsInContext(const QString &entityName,
                                                      GMManagedObjectContext *context,
                                                      const GMPredicate &predicate)
{
    GMFetchRequest request(entityName);
    if (predicate.isValid())
        request.setPredicate(predicate);
    request.setIncludesSubentities(false);
    return context->countForFetchRequest(request);
}
