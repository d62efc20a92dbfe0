/*
 * Turns bound values into plain flags: the first answers 1 or 0 from a state number, the second
 * true or false from a container's content.
 */
#include "kit/transformers/ContainerTransformers.h"

#include <QSequentialIterable>

namespace {

constexpr int kSyncStateRunning = 5;

} // namespace

QVariant GMSyncProgressStateToHiddenValueTransformer::transformedValue(const QVariant &value) const
{
    // A value that cannot be read as a number gives 0, which is not 5, so the view stays hidden.
    return QVariant(qint32(value.toLongLong()) != kSyncStateRunning ? 1 : 0);
}

QVariant GMIsNotEmpty::transformedValue(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.canConvert<QVariantMap>() && value.typeId() == QMetaType::QVariantMap)
        return !value.toMap().isEmpty();
    if (value.canConvert<QSequentialIterable>() && value.typeId() != QMetaType::QString &&
        value.typeId() != QMetaType::QByteArray) {
        const QSequentialIterable iterable = value.value<QSequentialIterable>();
        // Comparing the two ends answers without counting the elements.
        return iterable.begin() != iterable.end();
    }
    return false;
}
