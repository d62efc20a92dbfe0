#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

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

// Now, once, for the texts of many words written at one moment (a page's words in one answer):
// the day boundaries around it in the user's time zone and each text made so far, so that no
// word reads the clock, the time zone or the string table again. The texts are those the
// functions above give at that instant. One thread's; not to be kept past the moment.
struct GMWordTextMoment
{
    explicit GMWordTextMoment(const QDateTime &now);

    QDateTime now;
    qint64 nowMSecs = 0;
    qint64 yesterday = 0;
    qint64 today = 0;
    qint64 tomorrow = 0;

    struct DayText
    {
        qint64 from;
        qint64 until;
        QString text;
    };
    // Texts by what they say (a kind and a count), and short dates by the local day's span.
    mutable std::vector<std::pair<qint64, QString>> texts;
    mutable std::vector<DayText> lastAnsweredDays;
    mutable std::vector<DayText> nextReviewDays;
};

QString GMWordNextReviewText(const QDateTime &lastAnswered, const QDateTime &nextReview,
                             const GMWordTextMoment &moment);
QString GMWordLastAnsweredText(const QDateTime &date, const GMWordTextMoment &moment);
