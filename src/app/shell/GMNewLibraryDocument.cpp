/*
 * Creates a library document in the given context, with its defaults and a permanent identifier.
 */
#include "shell/GMNewLibraryDocument.h"

#include "model/GMData.h"
#include "store/GMManagedObjectContext.h"

GMData *GMInsertNewLibraryDocument(GMManagedObjectContext *context, GMError *error)
{
    auto *data = GMData::insertNewObjectInContext(context);
    data->addDefaultData();
    if (!context->obtainPermanentIDsForObjects({data}, error)) {
        // Otherwise the half-made document would stay in the context and go along with a later
        // save.
        context->deleteObject(data);
        return nullptr;
    }
    return data;
}
