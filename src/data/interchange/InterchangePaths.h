#pragma once

#include "foundation/log/GMError.h"

#include <QString>

// The one way to turn a file name read from an outside file into a path: the name must stay
// inside folder (no absolute name, no "..", no way out through a symbolic link). Empty when
// it does not, or when the name is empty.
QString safeJoin(const QString &folder, const QString &name);

// Puts the file or folder at replacement in target's place. An existing target is exchanged
// in one step where the file system can, else moved aside until the replacement stands; the
// old item is removed only then. On failure target is as it was.
bool GMReplaceItemAtPath(const QString &target, const QString &replacement, GMError *error = nullptr);
// Removes a file, a link or a whole folder.
bool GMRemoveItemAtPath(const QString &path);

extern const QString GMReplaceItemErrorDomain; // "GMReplaceItemErrorDomain"
