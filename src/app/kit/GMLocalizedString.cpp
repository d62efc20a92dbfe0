/*
 * Looks keys up in the "Localizable" context of Qt's installed translators.
 */
#include "GMLocalizedString.h"

#include <QCoreApplication>

QString GMLocalizedString(const char *key)
{
    return QCoreApplication::translate("Localizable", key);
}
