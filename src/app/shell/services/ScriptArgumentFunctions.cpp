/*
 * Reads one yes-or-no value from a script's argument map by switching on the stored type, so an
 * unsupported type or an absent key gives the caller's default.
 */
#include "shell/services/ScriptArgumentFunctions.h"

#include <QDBusVariant>
#include <QRegularExpression>

bool GMBoolForArgument(const QVariantMap &arguments, const QString &key, bool defaultValue)
{
    QVariant value = arguments.value(key);
    // A D-Bus variant wrapper is opened first, else the switch would see the wrapper's type and
    // give the default.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toULongLong() != 0;
    // A number's integer value, as the scripting layer takes it.
    case QMetaType::Double:
    case QMetaType::Float:
        // The fraction is cut before the test, so 0.5 gives false and 1.5 gives true.
        return qint64(value.toDouble()) != 0;
    case QMetaType::QString: {
        // As a text's integer value: its leading number, 0 without one.
        static const QRegularExpression leadingInteger(QStringLiteral("^\\s*[+-]?(\\d+)"));
        const QRegularExpressionMatch match = leadingInteger.match(value.toString());
        if (!match.hasMatch())
            return false;
        // Looking for a nonzero digit avoids converting the number, so a long run of digits cannot
        // overflow: "-12 pages" gives true, "000" and "0.9" give false.
        return match.captured(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
    }
    default:
        return defaultValue;
    }
}
