#pragma once

#include <QVariant>
#include <QVariantMap>

// Maps in which the null value (QVariant::fromValue(nullptr)) counts as absent.

QVariantMap dictionaryWithoutNullValues(const QVariantMap &dictionary);
// The value, or an invalid QVariant when there is none or it is the null value.
QVariant objectOrNilForKey(const QVariantMap &dictionary, const QString &key);
// Sets the value, or removes the key when the value is absent (an invalid QVariant).
void setObjectOrNil(QVariantMap &dictionary, const QVariant &value, const QString &key);
