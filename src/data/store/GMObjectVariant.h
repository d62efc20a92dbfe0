#pragma once

#include "store/KZManagedObject.h"

#include <QVariant>

// A to-one's slot holds its target as a KZManagedObject pointer.
inline KZManagedObject *objectIn(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<KZManagedObject *>()
               ? *static_cast<KZManagedObject *const *>(value.constData())
               : nullptr;
}

inline KZManagedObject *objectIn(const GMValueSlot &value)
{
    KZManagedObject *const *object = value.inPlace<KZManagedObject *>();
    return object ? *object : nullptr;
}

// Copying a made variant costs a fraction of making one from its type: a fetch makes one for
// each to-one of each row.
inline QVariant variantOf(KZManagedObject *object)
{
    if (!object)
        return {};
    static const QVariant made = QVariant::fromValue(static_cast<KZManagedObject *>(nullptr));
    QVariant value(made);
    *static_cast<KZManagedObject **>(value.data()) = object;
    return value;
}
