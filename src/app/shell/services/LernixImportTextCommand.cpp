/*
 * Hands the text to the importer as a single GMText item, so texts and files share one import
 * route; without an importer nothing happens.
 */
#include "shell/services/LernixImportTextCommand.h"

#include "shell/services/ScriptArgumentFunctions.h"

void LernixImportTextCommand::performDefaultImplementation(const QString &text, const QVariantMap &arguments,
                                                           const GMWordImporter &importer)
{
    if (importer)
        importer({GMText{text}}, GMBoolForArgument(arguments, kGMNewDocumentArgument, false));
}
