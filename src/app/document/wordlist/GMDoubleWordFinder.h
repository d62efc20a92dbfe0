#pragma once

#include "foundation/threads/GMCancellationFlag.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class GMData;

// Finds the words whose source or target text equals another's as a test would accept it. The
// word list holds no comparison of its own: the tester's comparator stands behind this, made
// on the main thread for one document, and then asked from the search's own thread.
class GMDoubleWordFinder
{
public:
    using Progress = std::function<void(float fraction)>;
    using Factory = std::function<std::unique_ptr<GMDoubleWordFinder>(GMData *data)>;

    virtual ~GMDoubleWordFinder() = default;

    // The positions of the texts, in either list, equal to another text of the same list; a
    // null or empty text equals none. Nothing when cancelled. Both lists have the same length.
    virtual std::optional<QSet<qsizetype>> doubleWordsIn(const QStringList &sourceTexts,
                                                         const QStringList &targetTexts,
                                                         const GMCancellationFlag &cancel,
                                                         const Progress &progress) const = 0;
};
