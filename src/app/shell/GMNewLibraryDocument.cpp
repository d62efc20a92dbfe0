#include "GMNewLibraryDocument.h"

#include "GMChapter.h"
#include "GMClock.h"
#include "GMData.h"
#include "GMLocalizedString.h"
#include "GMManagedObjectContext.h"
#include "GMSettings.h"

GMData *GMInsertNewLibraryDocument(GMManagedObjectContext *context, GMError *error)
{
    auto *data = GMData::insertNewObjectInContext(context);
    auto *settings = GMSettings::insertNewObjectInContext(context);
    settings->setSettingsFromUserDefaults();
    data->setSettings(settings);
    data->setTitle(GMLocalizedString("Untitled"));
    data->setSourceLanguage(QStringLiteral("English"));
    data->setTargetLanguage(GMLocalizedString("French"));
    data->setDate(GMClock::now());
    auto *root = GMChapter::insertNewObjectInContext(context);
    root->setDocument(data);
    data->setRootChapter(root);
    if (!context->obtainPermanentIDsForObjects({data}, error)) {
        context->deleteObject(data);
        return nullptr;
    }
    return data;
}
