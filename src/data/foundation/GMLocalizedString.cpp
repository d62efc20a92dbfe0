/*
 * Looks keys up in the "Localizable" translation context; GMLocalizedFormat translates the format
 * before filling it, so the translated text decides where each argument goes.
 */
#include "foundation/GMLocalizedString.h"

#include "foundation/GlobalFunctions.h"

#include <QCoreApplication>

QString GMLocalizedString(const char *key)
{
    return QCoreApplication::translate("Localizable", key);
}

QString GMLocalizedString(const QString &key)
{
    const QByteArray source = key.toUtf8();
    return QCoreApplication::translate("Localizable", source.constData());
}

QString GMLocalizedFormat(const char *format, const QVariantList &arguments)
{
    return GMStringWithFormat(GMLocalizedString(format), arguments);
}
