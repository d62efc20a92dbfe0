/*
 * Sorts file types that are not native documents: one test recognises them, a second tells which
 * can be opened through a registered store, and the opening function answers the rest with an
 * error naming the kind of file.
 */
#include "shell/ForeignDocumentFunctions.h"

#include "document/DocumentTypeFunctions.h"
#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "store/GMPersistentStoreCoordinator.h"

namespace {

enum GMForeignDocumentError { GMForeignDocumentNotSupported = 1 };

QString kindName(const QString &type)
{
    if (type == kLernixOlderPackageType || type == kLernixPredecessorType)
        return GMLocalizedString("Lernix vocabularies");
    if (type == kLernixXordaType)
        return GMLocalizedString("Xorda vocabularies");
    if (type == kGMLibraryExportType || type == kGMOlderLibraryExportType)
        return GMLocalizedString("library exports");
    // Any type not matched above ends here, so a new foreign type needs its own branch to be named
    // correctly.
    return GMLocalizedString("study archives");
}

} // namespace

bool GMIsForeignDocumentType(const QString &type)
{
    return type == kLernixOlderPackageType || type == kLernixPredecessorType || type == kLernixXordaType ||
           type == kGMLibraryExportType || type == kGMOlderLibraryExportType || type == kGMStudyArchiveType;
}

bool GMOpensAsFileDocument(const QString &type)
{
    // Library exports and study archives stop here, whatever stores are registered.
    if (type != kLernixOlderPackageType && type != kLernixPredecessorType && type != kLernixXordaType)
        return false;
    // Asked anew at each call, so the answer can change once a store is registered.
    return GMPersistentStoreCoordinator::registeredStoreTypes().contains(
        LernixDocument::persistentStoreTypeForFileType(type));
}

bool GMOpenForeignDocument(const QUrl &url, const QString &type, GMError *error)
{
    Q_UNUSED(url)
    GMError::set(error, kGMForeignDocumentErrorDomain, GMForeignDocumentNotSupported,
                 GMLocalizedFormat("Opening %@ is not supported yet.", {kindName(type)}));
    return false;
}
