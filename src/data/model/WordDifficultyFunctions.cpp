/*
 * Turns a word's answer counts into a difficulty, the difficulty into an interval in seconds, the
 * interval into a due date, and dates into short texts for display. The text functions come in two
 * forms: one works from the dates alone, the other takes a GMWordTextMoment that holds the day
 * boundaries and collects texts already made. Both forms of the review text share reviewStep for
 * the choice of wording and madeWordText for the words, so a changed threshold reaches both.
 */
#include "model/WordDifficultyFunctions.h"
#include "foundation/text/GMLocalizedString.h"

#include "foundation/values/DateFunctions.h"
#include "foundation/values/GlobalFunctions.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <optional>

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
    // A text holds only for the locale that made it, so another locale empties the cache. The size
    // check comes before the insert: the cache can reach 257 days and is emptied on the next call.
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

// One formatter for every call: the word list asks for a last answer's text for each visible row.
const QLocale &lastAnsweredFormatter()
{
    // Takes the default locale at the first call and keeps it, while the review texts build a new
    // QLocale each time.
    static const QLocale formatter;
    return formatter;
}

enum class WordText {
    Now,
    OneMinute,
    Minutes,
    OneHour,
    Hours,
    OneDay,
    Days,
    OneWeek,
    Weeks,
    Never,
    Today,
    Yesterday
};

// What to say, before it is put into words. The count matters only for Minutes, Hours, Days and
// Weeks and stays 0 for the other kinds.
struct WordTextStep
{
    WordText kind;
    qint64 count = 0;
};

QString madeWordText(WordText kind, qint64 count)
{
    switch (kind) {
    case WordText::Now:
        return GMLocalizedString("Now");
    case WordText::OneMinute:
        return GMLocalizedString("In one min.");
    case WordText::Minutes:
        return GMFormatWithInteger(GMLocalizedString("In %i min."), count);
    case WordText::OneHour:
        return GMLocalizedString("In one hour");
    case WordText::Hours:
        return GMFormatWithInteger(GMLocalizedString("In %i hours"), count);
    case WordText::OneDay:
        return GMLocalizedString("In one day");
    case WordText::Days:
        return GMFormatWithInteger(GMLocalizedString("In %i days"), count);
    case WordText::OneWeek:
        return GMLocalizedString("In one week");
    case WordText::Weeks:
        return GMFormatWithInteger(GMLocalizedString("In %i weeks"), count);
    case WordText::Never:
        return GMLocalizedString("Never");
    case WordText::Today:
        return GMLocalizedString("Today");
    case WordText::Yesterday:
        return GMLocalizedString("Yesterday");
    }
    return {};
}

// The step of a review t seconds ahead; none for four weeks and more, which show the date.
std::optional<WordTextStep> reviewStep(bool answered, double t)
{
    // A word without a valid last answer is due now, whatever t says.
    if (!answered || t <= 0.0)
        return WordTextStep{WordText::Now};

    // Anything under two minutes reads as one minute: 30 s floors to 0 and is raised to 1, 119 s
    // floors to 1.
    const qint64 minutes = std::max<qint64>(1, qint64(std::floor(t / 60.0)));
    if (minutes == 1)
        return WordTextStep{WordText::OneMinute};
    if (minutes <= 10)
        return WordTextStep{WordText::Minutes, minutes};
    // Above ten minutes the text moves in steps of five: 12 becomes 10, 13 becomes 15, 57 becomes
    // 55. 58 gives 60, fails the test below and goes on to the hours.
    const qint64 fiveMinutes = 5 * qint64(std::round(float(minutes) / 5.0f));
    if (fiveMinutes <= 59)
        return WordTextStep{WordText::Minutes, fiveMinutes};

    // 58 to 59 minutes round up to the hour.
    const qint64 hours = std::max<qint64>(1, qint64(std::floor(t / 3600.0)));
    if (hours == 1)
        return WordTextStep{WordText::OneHour};
    // Hours are floored, so 119 minutes still read as one hour and 23 h 59 min as 23 hours.
    if (hours <= 23)
        return WordTextStep{WordText::Hours, hours};

    // At least 24 hours remain here, so days is 1 or more; 47 hours give one day.
    const qint64 days = qint64(std::floor(t / 86400.0));
    if (days == 1)
        return WordTextStep{WordText::OneDay};
    if (days <= 6)
        return WordTextStep{WordText::Days, days};

    // Seven days or more remain, so weeks is at least 1: 13 days read as one week, 27 days as
    // three, and 28 days give 4 and no step.
    const qint64 weeks = qint64(std::floor(t / 604800.0));
    if (weeks == 1)
        return WordTextStep{WordText::OneWeek};
    if (weeks <= 3)
        return WordTextStep{WordText::Weeks, weeks};
    return std::nullopt;
}

// As now.msecsTo(nextReview) counts them.
double secondsAhead(const QDateTime &nextReview, qint64 nowMSecs)
{
    // An invalid review date counts as 0 seconds ahead, which reviewStep answers with Now.
    return nextReview.isValid() ? double(nextReview.toMSecsSinceEpoch() - nowMSecs) / 1000.0 : 0.0;
}

// Looks the text up by kind and count, making it at the first request. The result refers into
// moment.texts, and a later call may grow that vector and move its elements, so copy the text
// before calling again.
const QString &momentText(const GMWordTextMoment &moment, WordTextStep step)
{
    // Counts stay below an hour's minutes.
    const qint64 key = (qint64(step.kind) << 32) | step.count;
    for (const auto &[made, text] : moment.texts)
        if (made == key)
            return text;
    moment.texts.emplace_back(key, madeWordText(step.kind, step.count));
    return moment.texts.back().second;
}

// A date's short text, kept with its local day's span: the words of a page were answered and
// are due on a few days.
QString momentDayText(std::vector<GMWordTextMoment::DayText> &days, const QDateTime &date,
                      const QLocale &locale)
{
    const qint64 at = date.toMSecsSinceEpoch();
    // A hit needs only the instant, with no conversion to a local date.
    for (const GMWordTextMoment::DayText &day : days)
        if (day.from <= at && at < day.until)
            return day.text;
    QString text = shortDateText(date, locale);
    // The list stops growing at 64 days; further dates still get their text from shortDateText.
    if (days.size() < 64) {
        const QDate day = GMLocalDate(date);
        // The span runs from one local midnight to the next instead of adding 24 hours, as a day
        // with a clock change is shorter or longer.
        const qint64 from = GMStartOfLocalDay(day).toMSecsSinceEpoch();
        const qint64 until = GMStartOfLocalDay(day.addDays(1)).toMSecsSinceEpoch();
        // Only a day of one offset throughout is surely that day at each of its instants.
        if (from <= at && at < until &&
            GMLocalOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(from, Qt::UTC)) ==
                GMLocalOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(until - 1, Qt::UTC)))
            days.push_back({from, until, text});
    }
    return text;
}

} // namespace

// With 3 right, 2 wrong, a persistent part of 1 and a ratio of 0.5 the result is 2 * 2 + 1 - 3 =
// 2. Well-known words go below 0, which is the side GMWordReviewInterval reads.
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

// A difficulty of 0 or more counts as nothing known. With both factors at 50, difficulty 0 gives v
// = 1.3 and about 0.025 days, or 36 minutes; difficulty -8 gives v = 9.3 and about 45 days. The
// learning factor scales the known part exponentially, the training factor scales the whole
// interval linearly.
float GMWordReviewInterval(float difficulty, float learningFactor, float trainingFactor)
{
    const float known = -difficulty > 0.0f ? -difficulty : 0.0f;
    const float x = learningFactor / 50.0f - 1.0f;
    const float e = float(std::exp(1.09 * double(x)));
    const float v = float(double(e * known) + 1.3);
    const double g = std::tanh(double(0.8361f * (v - 9.5751f)));
    // The mix of float and double, and the separate multiplications below, fix where rounding
    // happens; merging them could shift the result.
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
    // NaN has to be caught before the clamp, which would pass it on to llround; infinities are cut
    // to the limit.
    const double seconds = std::isnan(reviewInterval)
                               ? 0.0
                               : std::clamp(double(reviewInterval), -kLongestInterval, kLongestInterval);
    return lastAnswered.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QString GMWordNextReviewText(const QDateTime &lastAnswered, const QDateTime &nextReview, const QDateTime &now)
{
    const double t = nextReview.isValid() ? double(now.msecsTo(nextReview)) / 1000.0 : 0.0;
    const std::optional<WordTextStep> step = reviewStep(lastAnswered.isValid(), t);
    // The date text is reached only with t above 0, so nextReview is valid there.
    return step ? madeWordText(step->kind, step->count) : shortDateText(nextReview, QLocale());
}

QString GMWordLastAnsweredText(const QDateTime &date)
{
    if (!date.isValid())
        return madeWordText(WordText::Never, 0);
    if (isToday(date))
        return madeWordText(WordText::Today, 0);
    if (isYersterday(date))
        return madeWordText(WordText::Yesterday, 0);
    return shortDateText(date, lastAnsweredFormatter());
}

// Reads the day boundaries once, as milliseconds since the epoch, so that later checks are plain
// integer comparisons.
GMWordTextMoment::GMWordTextMoment(const QDateTime &instant)
    : now(instant), nowMSecs(instant.toMSecsSinceEpoch())
{
    const GMLocalDays days = GMLocalDaysAround(now);
    yesterday = days.yesterday;
    today = days.today;
    tomorrow = days.tomorrow;
}

QString GMWordNextReviewText(const QDateTime &lastAnswered, const QDateTime &nextReview,
                             const GMWordTextMoment &moment)
{
    const std::optional<WordTextStep> step =
        reviewStep(lastAnswered.isValid(), secondsAhead(nextReview, moment.nowMSecs));
    // Review days and answer days have separate lists because their locales can differ, and with
    // them the text of the same day.
    return step ? momentText(moment, *step) : momentDayText(moment.nextReviewDays, nextReview, QLocale());
}

QString GMWordLastAnsweredText(const QDateTime &date, const GMWordTextMoment &moment)
{
    if (!date.isValid())
        return momentText(moment, {WordText::Never});
    const qint64 at = date.toMSecsSinceEpoch();
    // The spans are half-open: midnight belongs to the day it begins. Dates from tomorrow on fall
    // through to the short date, like those before yesterday.
    if (moment.today <= at && at < moment.tomorrow)
        return momentText(moment, {WordText::Today});
    if (moment.yesterday <= at && at < moment.today)
        return momentText(moment, {WordText::Yesterday});
    return momentDayText(moment.lastAnsweredDays, date, lastAnsweredFormatter());
}
