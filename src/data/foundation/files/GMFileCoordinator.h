#pragma once

#include "foundation/log/GMError.h"

#include <QByteArray>
#include <QUrl>
#include <functional>

// Serialises access to files within the process: readers of a path share it, a writer has it
// alone, and an accessor that coordinates again on a path it already holds is let through.
// Writers put new content in place by atomic rename, so a reader never sees half a file.
class GMFileCoordinator
{
public:
    enum ReadingOption { ReadingWithoutChanges = 1 };
    enum WritingOption {
        WritingForDeleting = 1,
        WritingForMoving = 2,
        WritingForMerging = 4,
        WritingForReplacing = 8
    };

    using Accessor = std::function<void(const QUrl &url)>;

    // Runs the accessor with the path locked; false (and an error) only when the URL names no local file.
    bool coordinateReadingItemAtURL(const QUrl &url, int options, GMError *error, const Accessor &reader);
    bool coordinateWritingItemAtURL(const QUrl &url, int options, GMError *error, const Accessor &writer);
    bool coordinateReadingAndWriting(
        const QUrl &readingURL, int readingOptions, const QUrl &writingURL, int writingOptions,
        GMError *error, const std::function<void(const QUrl &readingURL, const QUrl &writingURL)> &accessor);

    // New content in place at once: written beside the target, then renamed over it.
    static bool writeDataAtomically(const QByteArray &data, const QString &path, GMError *error = nullptr);
    // Moves an item, replacing what is at the destination, by one rename where the file system allows.
    static bool moveItem(const QString &from, const QString &to, GMError *error = nullptr);
};
