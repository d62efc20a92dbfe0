/*
 * Converts index sets to keyed-archive bytes and back, choosing the path by the exact metatype of
 * the incoming value. The forward path hands the set to GMKeyedArchiver; the reverse path hands
 * the bytes to GMKeyedUnarchiver and tests what comes out.
 */
#include "archive/LernixNSIndexValueTransformer.h"

#include "archive/GMKeyedArchiver.h"
#include "archive/GMKeyedUnarchiver.h"
#include "foundation/log/GMLog.h"

namespace {

QString className(const QVariant &value)
{
    return QString::fromLatin1(value.metaType().name());
}

} // namespace

QVariant LernixNSIndexValueTransformer::transformedValue(const QVariant &value) const
{
    // An invalid variant leaves before the type tests, so it produces no log line.
    if (!value.isValid())
        return {};
    if (value.metaType() == QMetaType::fromType<GMIndexSet>())
        return encodeIndexSetToData(value.value<GMIndexSet>());
    GMLog::plain(QStringLiteral("[error] index value transformer can not transform back: class is %1")
                     .arg(className(value)));
    return {};
}

QVariant LernixNSIndexValueTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (!value.isValid())
        return {};
    if (value.metaType() == QMetaType::fromType<QByteArray>())
        return decodeDataToIndexSet(value.toByteArray());
    if (value.metaType() == QMetaType::fromType<GMIndexSet>())
        return value;
    GMLog::plain(QStringLiteral("[error] index value transformer can not transform: class is %1")
                     .arg(className(value)));
    return {};
}

QByteArray LernixNSIndexValueTransformer::encodeIndexSetToData(const GMIndexSet &indexSet)
{
    return GMKeyedArchiver::archivedData(QVariant::fromValue(indexSet));
}

QVariant LernixNSIndexValueTransformer::decodeDataToIndexSet(const QByteArray &data)
{
    const QVariant object = GMKeyedUnarchiver::unarchiveObject(data);
    // The root's metatype is compared, not converted: an archive whose root is a list gives an
    // invalid variant, without a log line.
    if (object.metaType() != QMetaType::fromType<GMIndexSet>())
        return {};
    return object;
}
