#pragma once

// Shared by the context's own source files (its life cycle, its fetching, its saving); not for
// use outside the context.

#include "store/KZManagedObject.h"

#include <QSet>
#include <QString>

namespace GMManagedObjectContextPrivate {

inline const QString kCocoaDomain = QStringLiteral("NSCocoaErrorDomain");

// Empties a set of changed objects keeping room for as many (up to a bound): a document saved
// again and again after similar edits need not grow its sets from nothing each time.
inline void clearKeepingRoom(QSet<KZManagedObject *> &set)
{
    const qsizetype size = set.size();
    if (size == 0)
        return;
    set.clear();
    if (size <= 4096)
        set.reserve(size);
}

} // namespace GMManagedObjectContextPrivate
