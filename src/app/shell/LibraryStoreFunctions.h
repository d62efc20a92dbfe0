#pragma once

#include "foundation/log/GMError.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

class GMManagedObjectModel;

// Whether the library's store file opens with the model, tried on a coordinator of its own
// before the library's stack is built (a store that does not open ends that stack's owner).
// A missing file opens: the library is then made new. An empty file is damaged, and so is one
// where any page of a table's rows cannot be read.
bool GMLibraryStoreOpens(const QUrl &storeURL, const GMManagedObjectModel *model, const QVariantMap &options,
                         GMError *error = nullptr);

// Whether a store that did not open is damaged, rather than only kept from us for now: in use
// by another program, not readable or writable here, or on a full disk. Only a damaged store
// may be moved aside for a new library.
bool GMLibraryStoreIsDamaged(const GMError &openError);

// Renames the store and its journal files beside it, as "<name> (damaged <date and time>)",
// so the next start makes a new library and the damaged one is kept as it was. The new path
// of the store file.
QString GMMoveLibraryStoreAside(const QString &storePath, GMError *error = nullptr);

// The lock file beside the library that keeps a second copy of the program out.
QString GMLibraryLockPath(const QString &storePath);
