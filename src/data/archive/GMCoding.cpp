/*
 * Lets a record that names just its class be archived as a direct child of NSObject.
 */
#include "archive/GMCoding.h"

QStringList GMCoding::archiveClassChain() const
{
    return {archiveClassName(), QStringLiteral("NSObject")};
}
