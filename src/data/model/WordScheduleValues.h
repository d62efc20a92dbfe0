#pragma once

#include <QDateTime>
#include <QString>

class GMData;
class GMPage;
class GMSettings;
struct GMWordTextMoment;

// A word's schedule from its stored values, for many words of one page read without making
// them objects: computed as a word object computes it, the document's factors read once.

// The document whose settings weigh the page's words (the first up its chain of parents).
GMData *GMWordDocumentOfPage(const GMPage *page);

struct GMWordScheduleFactors
{
    float rightRatio = 0.0f;
    float learningFactor = 0.0f;
    float trainingFactor = 0.0f;
};
// All 0 without settings, as a word without a document reads them.
GMWordScheduleFactors GMWordScheduleFactorsOf(GMSettings *settings);

// The word's "nextReviewDate" text.
QString GMWordNextReviewDateForValues(qint64 right, qint64 wrong, double persistentDifficulty,
                                      const QDateTime &lastAnswered, const GMWordScheduleFactors &factors);

// The same at a moment given: many words' texts without reading now for each.
QString GMWordNextReviewDateForValues(qint64 right, qint64 wrong, double persistentDifficulty,
                                      const QDateTime &lastAnswered, const GMWordScheduleFactors &factors,
                                      const GMWordTextMoment &moment);
