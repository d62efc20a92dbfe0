#pragma once

#include "document/wordlist/GMDoubleWordFinder.h"
#include "training/LernixSilentTester.h"

class GMData;

// The double-word search over the tester's comparison: pass 1 compares source texts under the
// source language, pass 2 target texts under the target language, every pair once a pass.
// Made on the main thread (the languages are read from the library); searched on any thread.
class GMDoubleWordSearch : public GMDoubleWordFinder
{
public:
    explicit GMDoubleWordSearch(GMData *data);
    GMDoubleWordSearch(LernixSilentTester sourceComparator, LernixSilentTester targetComparator);

    std::optional<QSet<qsizetype>> doubleWordsIn(const QStringList &sourceTexts,
                                                 const QStringList &targetTexts,
                                                 const GMCancellationFlag &cancel,
                                                 const Progress &progress) const override;

private:
    LernixSilentTester m_comparators[2];
};
