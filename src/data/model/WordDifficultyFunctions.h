#pragma once

#include <QDateTime>
#include <QString>

// Word scheduling in the single precision the stored schedules were made with: changing the
// precision moves due dates of existing libraries.

inline const QString kLXPrefsRightRatio = QStringLiteral("LXPrefsRightRatio");
inline const QString kGMReviewLearningFactor = QStringLiteral("reviewLearningFactor");
inline const QString kGMReviewTrainingFactor = QStringLiteral("reviewTrainingFactor");

// Persistent part plus wrong answers weighted 1/rightRatio, minus right answers. A right ratio
// of 0 (also a document that lacks the key) leaves wrong answers out instead of dividing by 0.
float GMWordDifficulty(qint32 right, qint32 wrong, float persistentDifficulty, float rightRatio);

// Where a difficulty lies between two limits: 0 at the minimum, 1 at the maximum, beyond them
// outside; 0 when the limits are equal. The one scale of the word list's gauge and the
// tester's weights.
float GMRelativeDifficulty(float difficulty, float minimum, float maximum);

// Seconds from the last right answer to the next review; factors of 50 are neutral.
float GMWordReviewInterval(float difficulty, float learningFactor, float trainingFactor);

// The start of the day of now for a word never answered right, else lastAnswered plus the
// interval.
QDateTime GMWordNextReview(const QDateTime &lastAnswered, float reviewInterval, const QDateTime &now);

// "Now", "In one min.", "In %i hours", ..., or the short date four weeks and more ahead.
QString GMWordNextReviewText(const QDateTime &lastAnswered, const QDateTime &nextReview,
                             const QDateTime &now);

// "Never", "Today", "Yesterday" or the short date without time.
QString GMWordLastAnsweredText(const QDateTime &date);
