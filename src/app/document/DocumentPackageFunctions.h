#pragma once

#include "foundation/log/GMError.h"
#include "foundation/values/GMConstants.h"

#include <QString>
#include <QUrl>
#include <functional>

// The native package: a folder holding the store folder with the store file, an optional
// metadata file that is only read, and the outside media beside the store. The store folder
// and file names are the data library's (GMConstants.h).
inline const QString kGMDocumentPackageExtension = QStringLiteral("glosm");
inline const QString kGMDocumentOlderStoreFolderName = QStringLiteral("StoreContent");
inline const QString kGMDocumentMetadataFileName = QStringLiteral("DocumentMetadata.plist");
inline const QString kGMDocumentMediaFolderName = QStringLiteral("_gm_externalData");
inline const QString kGMUbiquitousContentNameKey =
    QStringLiteral("NSPersistentStoreUbiquitousContentNameKey");
inline const QString kGMUbiquitousContentURLKey = QStringLiteral("NSPersistentStoreUbiquitousContentURLKey");

QString GMDocumentStoreFolderPath(const QString &packagePath);
QString GMDocumentStorePath(const QString &packagePath);
QString GMDocumentMediaFolderPath(const QString &packagePath);

// The first part of the package that is a link (the metadata file, the store folder, the
// store and its side files, the media folder and each file in it), or nothing. A package comes from anywhere:
// through a link, opening or saving it would read or change a file elsewhere.
QString GMDocumentPackageLink(const QString &packagePath);

// The content name of a package's metadata, when it is a plain folder name: a name read from
// a file never leads out of the transaction-log folder.
QString GMDocumentContentName(const QVariantMap &metadata);

// Writes a whole new package beside the destination and only then puts it in the
// destination's place, so a failure at any step leaves whatever was there before untouched.
// fill gets the path of the new, empty package folder.
bool GMWriteDocumentPackageSafely(const QString &destinationPath,
                                  const std::function<bool(const QString &packagePath, GMError *error)> &fill,
                                  GMError *error = nullptr);
