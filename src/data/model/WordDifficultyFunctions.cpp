#include "model/WordDifficultyFunctions.h"
#include "foundation/text/GMLocalizedString.h"

#include "foundation/values/DateFunctions.h"
#include "foundation/values/GlobalFunctions.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

QString shortDateText(const QDateTime &date, const QLocale &locale)
{
    // A page's words were answered on a few days: each day's text is made once per thread.
    struct Texts
    {
        QLocale locale;
        QHash<QDate, QString> byDay;
    };
    thread_local Texts texts;
    if (texts.locale != locale || texts.byDay.size() > 256) {
        texts.locale = locale;
        texts.byDay.clear();
    }
    const QDate day = GMLocalDate(date);
    const auto found = texts.byDay.constFind(day);
    if (found != texts.byDay.constEnd())
        return *found;
    const QString text = locale.toString(day, QLocale::ShortFormat);
    texts.byDay.insert(day, text);
    return text;
}

} // namespace

float GMWordDifficulty(qint32 right, qint32 wrong, float persistentDifficulty, float rightRatio)
{
    const float wrongWeight = rightRatio != 0.0f ? 1.0f / rightRatio : 0.0f;
    return (float(wrong) * wrongWeight + persistentDifficulty) - float(right);
}

float GMRelativeDifficulty(float difficulty, float minimum, float maximum)
{
    const float range = maximum - minimum;
    // Limits not computed yet (or all alike) would divide by zero.
    if (range == 0.0f)
        return 0.0f;
    return (difficulty - minimum) / range;
}

float GMWordReviewInterval(float difficulty, float learningFactor, float trainingFactor)
{
    const float known = -difficulty > 0.0f ? -difficulty : 0.0f;
    const float x = learningFactor / 50.0f - 1.0f;
    const float e = float(std::exp(1.09 * double(x)));
    const float v = float(double(e * known) + 1.3);
    const double g = std::tanh(double(0.8361f * (v - 9.5751f)));
    const float days = float(double(2.1031f * v) + (double(36.9532f) * g + double(34.244f)));
    float seconds = trainingFactor / 50.0f;
    seconds = seconds * days;
    seconds = seconds * 24.0f;
    seconds = seconds * 60.0f;
    seconds = seconds * 60.0f;
    return seconds;
}

QDateTime GMWordNextReview(const QDateTime &lastAnswered, float reviewInterval, const QDateTime &now)
{
    if (!lastAnswered.isValid())
        return beginningOfDay(now);
    // A non-finite or vast interval (from a non-finite difficulty) must not overflow the date:
    // no interval means review now, an endless one a review a thousand years on.
    constexpr double kLongestInterval = 1000.0 * 365.25 * 86400.0;
    const double seconds = std::isnan(reviewInterval)
                               ? 0.0
                               : std::clamp(double(reviewInterval), -kLongestInterval, kLongestInterval);
    return lastAnswered.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QString GMWordNextReviewText(const QDateTime &lastAnswered, const QDateTime &nextReview, const QDateTime &now)
{
    const double t = nextReview.isValid() ? double(now.msecsTo(nextReview)) / 1000.0 : 0.0;
    if (!lastAnswered.isValid() || t <= 0.0)
        return GMLocalizedString("Now");

    const qint64 minutes = std::max<qint64>(1, qint64(std::floor(t / 60.0)));
    if (minutes == 1)
        return GMLocalizedString("In one min.");
    if (minutes <= 10)
        return GMFormatWithInteger(GMLocalizedString("In %i min."), minutes);
    const qint64 fiveMinutes = 5 * qint64(std::round(float(minutes) / 5.0f));
    if (fiveMinutes <= 59)
        return GMFormatWithInteger(GMLocalizedString("In %i min."), fiveMinutes);

    // 58 to 59 minutes round up to the hour.
    const qint64 hours = std::max<qint64>(1, qint64(std::floor(t / 3600.0)));
    if (hours == 1)
        return GMLocalizedString("In one hour");
    if (hours <= 23)
        return GMFormatWithInteger(GMLocalizedString("In %i hours"), hours);

    const qint64 days = qint64(std::floor(t / 86400.0));
    if (days == 1)
        return GMLocalizedString("In one day");
    if (days <= 6)
        return GMFormatWithInteger(GMLocalizedString("In %i days"), days);

    const qint64 weeks = qint64(std::floor(t / 604800.0));
    if (weeks == 1)
        return GMLocalizedString("In one week");
    if (weeks <= 3)
        return GMFormatWithInteger(GMLocalizedString("In %i weeks"), weeks);

    return shortDateText(nextReview, QLocale());
}

QString GMWordLastAnsweredText(const QDateTime &date)
{
    if (!date.isValid())
        return GMLocalizedString("Never");
    if (isToday(date))
        return GMLocalizedString("Today");
    if (isYersterday(date))
        return GMLocalizedString("Yesterday");
    // One formatter for every call: the word list asks this for each visible row.
    static const QLocale formatter;
    return shortDateText(date, formatter);
}
