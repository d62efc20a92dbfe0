#pragma once

#include "foundation/threads/GMCancellationFlag.h"

#include <QString>
#include <QStringList>
#include <optional>

// The user's folders searched for vocabulary files: Documents, Desktop and Downloads, those
// that exist, each once.
QStringList GMVocabularyFileSearchRoots();

// How far below a root the search looks, and how many entries it looks at in all: a home
// with a million files must not hold the caller.
constexpr int kGMVocabularyFileSearchDepth = 8;
constexpr qsizetype kGMVocabularyFileSearchMaximumEntries = 200000;

// Older vocabulary packages (folders named "*.lrnx") below the roots, not through links or
// hidden folders, and the packages among `candidates` (the recent lists), each once. With a
// text, only those with a word whose source or target text contains it, compared by case- and
// accent-blind folding (the text is never a pattern); a package that cannot be read is left
// out. Newest first (by when their words were last written), then by path. Nothing when the
// flag was set before the end. Any thread.
std::optional<QStringList> GMFindVocabularyFiles(const QStringList &roots, const QStringList &candidates,
                                                 const QString &text,
                                                 const GMCancellationFlag &cancel = GMCancellationFlag());
