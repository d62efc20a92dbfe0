#pragma once

#include <QVariant>
#include <optional>

// The number a bound value stands for, as the interface's transformers read it: a number, or a
// text read as its leading decimal number ("72 pt" is 72). Nothing for any other value and for a
// text that does not begin with a number.
std::optional<float> GMFloatValue(const QVariant &value);
// The number of elements of a collection (a list, set or map); nothing for any other value.
// Texts are no collections.
std::optional<qsizetype> GMCollectionCount(const QVariant &value);
