/*
 * Implements a vocabulary record: its texts, answer counts, media links and the review schedule
 * worked out from them. Difficulty is computed from the right and wrong counts, a persistent
 * adjustment and a document setting, then cached; the review interval and next review follow from
 * it on each read. Code that changes a count recomputes difficulty between the will-change and
 * did-change calls, and the did-change hook also drops rendered texts that have gone stale.
 * Settings come from the document found by climbing from the word's page through its chapters.
 */
#include "model/GMWord.h"

#include "foundation/threads/GMClock.h"
#include "foundation/values/GMConstants.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/WordDifficultyFunctions.h"
#include "model/WordScheduleValues.h"
#include "model/media/GMAudioFile.h"
#include "model/media/GMImageFile.h"
#include "model/media/GMMovieFile.h"
#include "model/media/MediaImageFunctions.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"
#include "text/AnswerTextFunctions.h"
#include "text/WordMarkupFunctions.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTextDocument>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>

namespace {

const QString kSourceWord = QStringLiteral("sourceWord");
const QString kTargetWord = QStringLiteral("targetWord");
const QString kComment = QStringLiteral("comment");
const QString kDifficulty = QStringLiteral("difficulty");
const QString kReviewInterval = QStringLiteral("reviewInterval");
const QString kNextReview = QStringLiteral("nextReview");
const QString kNextReviewDate = QStringLiteral("nextReviewDate");
const QString kLastAnswered = QStringLiteral("lastAnswered");
const QString kLastAnsweredDate = QStringLiteral("lastAnsweredDate");
const QString kSortNumber = QStringLiteral("sortNumber");
const QString kHasImage = QStringLiteral("hasImage");
const QString kPageKey = QStringLiteral("page");
const QString kRightKey = QStringLiteral("right");
const QString kWrongKey = QStringLiteral("wrong");
const QString kPersistentDifficultyKey = QStringLiteral("persistentDifficulty");
const QString kImage = QStringLiteral("image");

// A chapter tree is a few levels deep; stored data with a loop in it must not hang us.
constexpr int kMaximumTreeDepth = 1000;

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

// Stops at 2147483647 instead of going on, because calculateDifficulty narrows the counts to 32
// bits. 2147483646 becomes 2147483647 and then stays there; one more would turn negative in that
// cast.
qint64 incremented32(qint64 value)
{
    return value >= std::numeric_limits<qint32>::max() ? value : value + 1;
}

} // namespace

GMWord::GMWord() = default;
GMWord::~GMWord() = default;

const QStringList &GMWord::keysToBeCopied()
{
    // This list decides what dictionaryRepresentation carries. Answer counts, media and schedule
    // values are not in it, so they do not travel with a copied word.
    static const QStringList keys = {
        QStringLiteral("objectID"), kSourceWord, kTargetWord, QStringLiteral("number"),
        QStringLiteral("label"),    kComment};
    return keys;
}

QList<GMWord *> GMWord::wordsInContext(GMManagedObjectContext *context, const QList<GMPage *> &pages,
                                       const QString &sortKey, bool ascending)
{
    if (!context)
        return {};
    // A fetch that yields no result becomes an empty list, so a caller cannot tell it from a
    // search that matched no words.
    return allObjectsInContext(context, GMPredicate::format(QStringLiteral("page IN %@"), {pages}), sortKey,
                               ascending)
        .value_or(QList<GMWord *>());
}

qint64 GMWord::countWordsInContext(GMManagedObjectContext *context, const QList<GMPage *> &pages)
{
    // No word can be on a page from an empty list, so the answer is 0 without asking the store.
    if (!context || pages.isEmpty())
        return 0;
    return countOfObjectsInContext(context, GMPredicate::format(QStringLiteral("page IN %@"), {pages}));
}

// Only the right count matters here: a word answered wrongly five times and never rightly is still
// returned.
QList<GMWord *> GMWord::wordsUnlearnedInContext(GMManagedObjectContext *context, const QList<GMPage *> &pages,
                                                const QString &sortKey, bool ascending)
{
    if (!context)
        return {};
    // A new word has no count at all until its first answer.
    return allObjectsInContext(
               context,
               GMPredicate::format(QStringLiteral("page IN %@ && (right <= 0 || right == nil)"), {pages}),
               sortKey, ascending)
        .value_or(QList<GMWord *>());
}

GMPage *GMWord::page() const
{
    // The cast is unchecked, here and in the media getters below. It relies on each relationship
    // holding objects of its own class only.
    return static_cast<GMPage *>(object(QStringLiteral("page")));
}

void GMWord::setPage(GMPage *value)
{
    setObject(value, QStringLiteral("page"));
}

GMImageFile *GMWord::imageFile() const
{
    return static_cast<GMImageFile *>(object(QStringLiteral("imageFile")));
}

void GMWord::setImageFile(GMImageFile *value)
{
    setObject(value, QStringLiteral("imageFile"));
}

GMMovieFile *GMWord::movieFile() const
{
    return static_cast<GMMovieFile *>(object(QStringLiteral("movieFile")));
}

void GMWord::setMovieFile(GMMovieFile *value)
{
    setObject(value, QStringLiteral("movieFile"));
}

GMAudioFile *GMWord::sourceAudioFile() const
{
    return static_cast<GMAudioFile *>(object(QStringLiteral("sourceAudioFile")));
}

void GMWord::setSourceAudioFile(GMAudioFile *value)
{
    setObject(value, QStringLiteral("sourceAudioFile"));
}

GMAudioFile *GMWord::targetAudioFile() const
{
    return static_cast<GMAudioFile *>(object(QStringLiteral("targetAudioFile")));
}

void GMWord::setTargetAudioFile(GMAudioFile *value)
{
    setObject(value, QStringLiteral("targetAudioFile"));
}

QString GMWord::description() const
{
    return QStringLiteral("<GMWord: 0x%1> (%2) %3")
        .arg(quintptr(this), 0, 16)
        .arg(objectID().URIString(), stringDescription());
}

// Document

GMData *GMWord::document() const
{
    // Only a document that was found is remembered. A null result is not, so a word asked before
    // it is placed on a page searches again at the next call.
    if (m_document)
        return m_document;
    m_document = GMWordDocumentOfPage(page());
    return m_document;
}

// Climbs from the page's parent chapter and returns the first document that a chapter gives. The
// result is null without a page, or when the climb ends with none found.
GMData *GMWordDocumentOfPage(const GMPage *wordPage)
{
    if (!wordPage)
        return nullptr;
    // Every word of a large library walks this on fetch: no allocation for ordinary depths.
    QVarLengthArray<const GMChapter *, 16> visited;
    for (const GMChapter *node = wordPage->parent(); node && visited.size() < kMaximumTreeDepth;
         node = node->parent()) {
        // Meeting a chapter twice means the parents form a loop, and the climb ends without a
        // document. The depth limit bounds both the climb and this linear search.
        if (std::find(visited.cbegin(), visited.cend(), node) != visited.cend())
            break;
        visited.append(node);
        if (GMData *found = node->document())
            return found;
    }
    return nullptr;
}

GMSettings *GMWord::settings() const
{
    const GMData *data = document();
    return data ? data->settings() : nullptr;
}

float GMWord::floatSetting(const QString &key) const
{
    GMSettings *documentSettings = settings();
    // Without a document or its settings the value is 0.0, so the difficulty and interval formulas
    // must cope with zero factors.
    return documentSettings ? documentSettings->floatForKey(key) : 0.0f;
}

// Key-value access and change notifications

QVariant GMWord::value(const QString &key) const
{
    // Computed keys are answered here before the base class is asked for stored ones. Except for
    // sortNumber, which is a plain member, setValue refuses every key answered here.
    if (key == kDifficulty)
        return difficulty();
    if (key == kReviewInterval)
        return reviewInterval();
    if (key == kNextReview)
        return nextReview();
    if (key == kNextReviewDate)
        return nextReviewDate();
    if (key == kLastAnsweredDate)
        return lastAnsweredDate();
    if (key == kSortNumber)
        return QVariant::fromValue(m_sortNumber);
    if (key == kHasImage)
        return hasImage();
    return KZManagedObject::value(key);
}

bool GMWord::setValue(const QVariant &value, const QString &key)
{
    // The sort number lives in a member and is not handed to the base class, so setting it through
    // this path does not reach the stored values.
    if (key == kSortNumber) {
        m_sortNumber = value.toULongLong();
        return true;
    }
    // These are results of other values; false tells the caller that nothing was set.
    if (key == kDifficulty || key == kReviewInterval || key == kNextReview || key == kNextReviewDate ||
        key == kLastAnsweredDate || key == kHasImage)
        return false;
    return KZManagedObject::setValue(value, key);
}

void GMWord::setNilValueForKey(const QString &key)
{
    // The three texts become an empty but non-null string, so a cleared text still counts as a
    // string value. Other keys get an invalid QVariant, meaning no value.
    if (key == kSourceWord || key == kTargetWord || key == kComment)
        setValue(QString(""), key);
    else
        setValue(QVariant(), key);
}

bool GMWord::contextShouldIgnoreChangesForKey(const QString &key) const
{
    if (key == kDifficulty)
        return contextShouldIgnoreChangesForDifficulty();
    return KZManagedObject::contextShouldIgnoreChangesForKey(key);
}

const QSet<QString> &GMWord::keyPathsForValuesAffectingReviewInterval()
{
    static const QSet<QString> keys = {kDifficulty};
    return keys;
}

const QSet<QString> &GMWord::keyPathsForValuesAffectingNextReview()
{
    // Difficulty is named although it already affects the review interval: the hooks below look up
    // only the key that changed and do not follow one dependency to the next.
    static const QSet<QString> keys = {kReviewInterval, kLastAnswered, kDifficulty};
    return keys;
}

void GMWord::willChangeValueForKey(const QString &key)
{
    // Most words have no observer (an import makes thousands): no key sets to look through.
    if (!hasKeyObservers())
        return;
    // Only the review interval is opened here as a dependent key. The two next-review keys are
    // opened and closed together inside didChangeValueForKey.
    KZManagedObject::willChangeValueForKey(key);
    if (keyPathsForValuesAffectingReviewInterval().contains(key))
        KZManagedObject::willChangeValueForKey(kReviewInterval);
}

void GMWord::didChangeValueForKey(const QString &key)
{
    // Rendered texts are dropped before observers are considered, since they go stale whether or
    // not anybody listens.
    if (key == kSourceWord)
        resetSourceAttributedStringsCache();
    else if (key == kTargetWord)
        resetTargetAttributedStringsCache();
    else if (key == kComment)
        resetCommentAttributedStringsCache();
    else if (key == kSortNumber)
        return;

    if (!hasKeyObservers()) {
        // Nobody to tell; the review date is worked out again when next asked for.
        m_nextReview.reset();
        return;
    }
    // The base class is called by name for dependent keys, so this override does not run again for
    // them. The cached date is cleared between the two halves, before observers are told that it
    // changed.
    if (keyPathsForValuesAffectingNextReview().contains(key)) {
        KZManagedObject::willChangeValueForKey(kNextReview);
        KZManagedObject::willChangeValueForKey(kNextReviewDate);
        m_nextReview.reset();
        KZManagedObject::didChangeValueForKey(kNextReview);
        KZManagedObject::didChangeValueForKey(kNextReviewDate);
    }
    KZManagedObject::didChangeValueForKey(key);
    if (keyPathsForValuesAffectingReviewInterval().contains(key))
        KZManagedObject::didChangeValueForKey(kReviewInterval);
}

// On a page the full calculation runs. Otherwise the ratio passed is 0, which is also what
// floatSetting returns when there is no document, so both paths agree for a word without one.
void GMWord::awakeFromInsert()
{
    // A new word is on no page yet, so no document's settings weigh its counts: the counts are
    // read where they are kept, not through the computed keys (an import makes thousands).
    if (primitiveValue(kPageKey).isValid())
        calculateDifficulty();
    else
        m_difficulty = GMWordDifficulty(qint32(primitiveValue(kRightKey).toLongLong()),
                                        qint32(primitiveValue(kWrongKey).toLongLong()),
                                        float(primitiveValue(kPersistentDifficultyKey).toDouble()), 0.0f);
    KZManagedObject::awakeFromInsert();
}

void GMWord::awakeFromFetch()
{
    // Fills the difficulty cache before the base class finishes waking the object. The getter
    // counts on this when it wakes a word.
    calculateDifficulty();
    KZManagedObject::awakeFromFetch();
}

void GMWord::willTurnIntoFault()
{
    // The rendered texts derive from the word's values, so they are released before the base class
    // turns the object into a fault.
    resetAttributedStringsCache();
    KZManagedObject::willTurnIntoFault();
}

// Counters and difficulty

void GMWord::incrementRight()
{
    // The count is stored first because calculateDifficulty reads it back. The recalculation has
    // to stand between the two change calls, or difficulty and review interval would be announced
    // at the wrong moment.
    setRight(incremented32(right()));
    willChangeValueForKey(kDifficulty);
    calculateDifficulty();
    didChangeValueForKey(kDifficulty);
    setLastAnswered(GMClock::now());
}

void GMWord::incrementWrong()
{
    // Unlike a right answer, a wrong one leaves lastAnswered alone here, so the next review is
    // still measured from the date already stored.
    setWrong(incremented32(wrong()));
    willChangeValueForKey(kDifficulty);
    calculateDifficulty();
    didChangeValueForKey(kDifficulty);
}

void GMWord::increaseDifficulty()
{
    // The step is made in float and widened for storage: 2.5 becomes 3.5. At 16777216 a float can
    // no longer hold the next whole number, so adding 1 gives the same value again.
    setPersistentDifficulty(double(float(persistentDifficulty()) + 1.0f));
    willChangeValueForKey(kDifficulty);
    calculateDifficulty();
    didChangeValueForKey(kDifficulty);
}

void GMWord::decreaseDifficulty()
{
    // No lower bound is applied at this point: 0 becomes -1, and GMWordDifficulty receives the
    // negative value.
    setPersistentDifficulty(double(float(persistentDifficulty()) - 1.0f));
    willChangeValueForKey(kDifficulty);
    calculateDifficulty();
    didChangeValueForKey(kDifficulty);
}

void GMWord::resetDifficulty()
{
    // All three inputs are cleared before a single recalculation, so difficulty is announced here
    // once, with its final value.
    setRight(0);
    setWrong(0);
    setPersistentDifficulty(0.0);
    willChangeValueForKey(kDifficulty);
    calculateDifficulty();
    didChangeValueForKey(kDifficulty);
}

void GMWord::resetLastAnswered()
{
    // An invalid date is how a word says it was never answered; nextReview and valueForIdentifier
    // both test for it.
    setLastAnswered(QDateTime());
}

void GMWord::reset()
{
    resetDifficulty();
    resetLastAnswered();
}

// Refreshes the cache only and tells nobody. Code that changes a count must wrap the call in the
// change notifications, as the methods above do.
void GMWord::calculateDifficulty()
{
    m_difficulty = GMWordDifficulty(qint32(right()), qint32(wrong()), float(persistentDifficulty()),
                                    floatSetting(kLXPrefsRightRatio));
}

float GMWord::difficulty() const
{
    // Waking computes it: once, not again here.
    if (!m_difficulty)
        willAccessValues();
    // Waking a fault normally fills the cache through awakeFromFetch. An object that is already
    // awake with an empty cache gets here instead, and the cast lets a const getter fill it.
    if (!m_difficulty)
        const_cast<GMWord *>(this)->calculateDifficulty();
    return *m_difficulty;
}

// Review

float GMWord::reviewInterval() const
{
    // Nothing is cached here, so a changed learning or training factor takes effect at the next
    // read.
    return GMWordReviewInterval(difficulty(), floatSetting(kGMReviewLearningFactor),
                                floatSetting(kGMReviewTrainingFactor));
}

QDateTime GMWord::nextReview() const
{
    // The date is worked out on every call because it also takes the current time. A word never
    // answered passes an interval of 0 and does not touch its difficulty.
    const QDateTime last = lastAnswered();
    m_nextReview = GMWordNextReview(last, last.isValid() ? reviewInterval() : 0.0f, GMClock::now());
    return *m_nextReview;
}

QString GMWord::lastAnsweredStringForDate(const QDateTime &date)
{
    return GMWordLastAnsweredText(date);
}

QString GMWord::lastAnsweredDate() const
{
    return lastAnsweredStringForDate(lastAnswered());
}

QString GMWord::nextReviewDate() const
{
    return GMWordNextReviewText(lastAnswered(), nextReview(), GMClock::now());
}

// Collects the three settings the schedule needs, so one lookup can serve many words. Null
// settings give the struct's default values.
GMWordScheduleFactors GMWordScheduleFactorsOf(GMSettings *settings)
{
    if (!settings)
        return {};
    return {settings->floatForKey(kLXPrefsRightRatio), settings->floatForKey(kGMReviewLearningFactor),
            settings->floatForKey(kGMReviewTrainingFactor)};
}

// Gives the review text from bare values, with no GMWord object. It must stay in step with the
// member functions, or the same word would show two different dates.
QString GMWordNextReviewDateForValues(qint64 right, qint64 wrong, double persistentDifficulty,
                                      const QDateTime &lastAnswered, const GMWordScheduleFactors &factors)
{
    // As calculateDifficulty, reviewInterval, nextReview and nextReviewDate compute it.
    const float difficulty =
        GMWordDifficulty(qint32(right), qint32(wrong), float(persistentDifficulty), factors.rightRatio);
    const float interval = lastAnswered.isValid() ? GMWordReviewInterval(difficulty, factors.learningFactor,
                                                                         factors.trainingFactor)
                                                  : 0.0f;
    const QDateTime next = GMWordNextReview(lastAnswered, interval, GMClock::now());
    return GMWordNextReviewText(lastAnswered, next, GMClock::now());
}

// Measures both the date and its text against the given moment, where the overload above reads the
// clock twice. Calls that share a moment therefore agree on what now is.
QString GMWordNextReviewDateForValues(qint64 right, qint64 wrong, double persistentDifficulty,
                                      const QDateTime &lastAnswered, const GMWordScheduleFactors &factors,
                                      const GMWordTextMoment &moment)
{
    // Never answered: due now, whatever the review's date.
    if (!lastAnswered.isValid())
        return GMWordNextReviewText(lastAnswered, QDateTime(), moment);
    const float difficulty =
        GMWordDifficulty(qint32(right), qint32(wrong), float(persistentDifficulty), factors.rightRatio);
    const float interval = GMWordReviewInterval(difficulty, factors.learningFactor, factors.trainingFactor);
    return GMWordNextReviewText(lastAnswered, GMWordNextReview(lastAnswered, interval, moment.now), moment);
}

// Texts

void GMWord::resetAttributedStringsCache()
{
    resetSourceAttributedStringsCache();
    resetTargetAttributedStringsCache();
    resetCommentAttributedStringsCache();
}

void GMWord::resetSourceAttributedStringsCache()
{
    // Without the holder no text has been rendered yet, so there is nothing to clear and no reason
    // to allocate it.
    if (m_attributedStrings)
        m_attributedStrings->source.reset();
}

void GMWord::resetTargetAttributedStringsCache()
{
    if (m_attributedStrings)
        m_attributedStrings->target.reset();
}

void GMWord::resetCommentAttributedStringsCache()
{
    if (m_attributedStrings)
        m_attributedStrings->comment.reset();
}

void GMWord::swapSourceAndTarget(qint64 tag)
{
    // Tag 0 swaps source with target, 1 source with comment and 2 target with comment; other tags
    // change nothing. The first text is saved before it is overwritten: "Haus" and "house" with
    // tag 0 become "house" and "Haus". Only tag 0 moves the recordings too.
    switch (tag) {
    case 0: {
        const QString source = sourceWord();
        setSourceWord(targetWord());
        setTargetWord(source);
        swapSourceAndTargetMedia();
        break;
    }
    case 1: {
        const QString source = sourceWord();
        // A null comment is turned into an empty, non-null string before it becomes the source
        // text.
        setSourceWord(comment().isEmpty() ? QString("") : comment());
        setComment(source);
        break;
    }
    case 2: {
        const QString target = targetWord();
        setTargetWord(comment().isEmpty() ? QString("") : comment());
        setComment(target);
        break;
    }
    default:
        break;
    }
}

void GMWord::swapSourceAndTargetMedia()
{
    // Both links are read before either is written; otherwise the second setter would receive the
    // file just stored by the first.
    GMAudioFile *source = sourceAudioFile();
    GMAudioFile *target = targetAudioFile();
    setSourceAudioFile(target);
    setTargetAudioFile(source);
}

void GMWord::removeAccents()
{
    // Only the two word texts are changed; the comment keeps its accents.
    setSourceWord(stringByRemovingAccents(sourceWord()));
    setTargetWord(stringByRemovingAccents(targetWord()));
}

void GMWord::resetIndexInFile()
{
    setIndexInFile(0);
}

void GMWord::removeFromParent()
{
    // The page is asked to take the word out of its own collection. A word on no page is left as
    // it is.
    if (GMPage *wordPage = page())
        wordPage->removeWordsObject(this);
}

// Column identifiers

QVariant GMWord::objectForIdentifier(const QString &identifier) const
{
    // These are the values to show: dates come as text, and Mark is a picture, or nothing when the
    // word is not flagged. valueForIdentifier gives raw values for those columns.
    if (identifier == QLatin1String("Source"))
        return sourceWord();
    if (identifier == QLatin1String("Target"))
        return targetWord();
    if (identifier == QLatin1String("Comment"))
        return comment();
    if (identifier == QLatin1String("Difficulty"))
        return difficulty();
    if (identifier == QLatin1String("Number"))
        return qlonglong(number());
    if (identifier == QLatin1String("Mark"))
        return isFlagged() ? QVariant(GMImageNamed(QStringLiteral("flagged"))) : QVariant();
    // Packs two values into one number, with the mark counted in steps of 512. Label 3 with mark 1
    // gives 515. They can be told apart again only while the label stays between 0 and 511.
    if (identifier == QLatin1String("MarkAndLabel"))
        return qlonglong(label() + mark() * 512);
    if (identifier == QLatin1String("LastAnswered"))
        return lastAnsweredDate();
    if (identifier == QLatin1String("NextReview"))
        return nextReviewDate();
    return {};
}

QVariant GMWord::valueForIdentifier(const QString &identifier) const
{
    if (identifier == QLatin1String("Mark"))
        return qlonglong(mark());
    // A word never answered gets a date in the year 1, so the caller has a valid date that comes
    // before real answers.
    if (identifier == QLatin1String("LastAnswered")) {
        const QDateTime last = lastAnswered();
        return last.isValid() ? last : distantPast();
    }
    if (identifier == QLatin1String("NextReview"))
        return nextReview();
    return objectForIdentifier(identifier);
}

void GMWord::setObjectForIdentifier(const QVariant &object, const QString &identifier)
{
    // Only the three texts can be edited through a column. Other identifiers are ignored without
    // any sign to the caller.
    if (identifier == QLatin1String("Source"))
        setValue(object, kSourceWord);
    else if (identifier == QLatin1String("Target"))
        setValue(object, kTargetWord);
    else if (identifier == QLatin1String("Comment"))
        setValue(object, kComment);
}

void GMWord::clearValueForIdentifier(const QString &identifier)
{
    // Clearing can reach further than the named column: Difficulty also wipes both answer counts,
    // and Mark takes the label with it. Identifiers with no branch here, such as Number and
    // NextReview, change nothing.
    if (identifier == QLatin1String("Source")) {
        setSourceWord(QString(""));
    } else if (identifier == QLatin1String("Target")) {
        setTargetWord(QString(""));
    } else if (identifier == QLatin1String("Comment")) {
        setComment(QString(""));
    } else if (identifier == QLatin1String("Difficulty")) {
        resetDifficulty();
    } else if (identifier == QLatin1String("Mark")) {
        setMark(0);
        setLabel(0);
    } else if (identifier == QLatin1String("LastAnswered")) {
        resetLastAnswered();
    }
}

// Media

bool GMWord::hasImage() const
{
    return imageFile() != nullptr;
}

bool GMWord::hasMovie() const
{
    return movieFile() != nullptr;
}

bool GMWord::hasSourceAudio() const
{
    return sourceAudioFile() != nullptr;
}

bool GMWord::hasTargetAudio() const
{
    return targetAudioFile() != nullptr;
}

bool GMWord::hasAudioForKey(qint64 key) const
{
    // Key 1 is the source side and 2 the target side, the same numbering as in audioFileForKey,
    // setAudioFile and setAudio.
    if (key == 1)
        return hasSourceAudio();
    if (key == 2)
        return hasTargetAudio();
    return false;
}

GMAudioFile *GMWord::audioFileForKey(qint64 key) const
{
    if (key == 1)
        return sourceAudioFile();
    if (key == 2)
        return targetAudioFile();
    return nullptr;
}

void GMWord::setAudioFile(GMAudioFile *file, qint64 key)
{
    if (key == 1)
        setSourceAudioFile(file);
    else if (key == 2)
        setTargetAudioFile(file);
}

void GMWord::setAudioOfRelationship(const QByteArray &data, const QString &relationship)
{
    GMManagedObjectContext *context = managedObjectContext();
    // Null, not empty, is what asks for removal: QByteArray("") still creates a file object, while
    // a default QByteArray() drops the recording. New data without a context is ignored, as there
    // is nowhere to insert the file.
    if (!data.isNull()) {
        if (!context)
            return;
        GMAudioFile *file = GMAudioFile::insertNewObjectInContext(context);
        file->setData(data);
        setObject(file, relationship);
        return;
    }
    // The old file is fetched before the link is cleared, since afterwards it could no longer be
    // reached from here. Without a context it is not deleted, but the link is still cut.
    if (KZManagedObject *old = object(relationship); old && context)
        context->deleteObject(old);
    setObject(nullptr, relationship);
}

void GMWord::setSourceAudio(const QByteArray &data)
{
    setAudioOfRelationship(data, QStringLiteral("sourceAudioFile"));
}

void GMWord::setTargetAudio(const QByteArray &data)
{
    setAudioOfRelationship(data, QStringLiteral("targetAudioFile"));
}

GMAudioFile *GMWord::setAudio(const QByteArray &data, qint64 key)
{
    if (key == 1)
        setSourceAudio(data);
    else if (key == 2)
        setTargetAudio(data);
    else
        return nullptr;
    // Reads the link back instead of assuming success. After a removal this is null; if new data
    // could not be stored for want of a context, it is whatever file was linked before.
    return audioFileForKey(key);
}

void GMWord::removeImage()
{
    // The key image names the computed picture, not the imageFile link being set, so its change is
    // announced by hand around the setter.
    willChangeValueForKey(kImage);
    setImageFile(nullptr);
    didChangeValueForKey(kImage);
}

QImage GMWord::image() const
{
    const GMImageFile *file = imageFile();
    if (!file)
        return {};
    // Pictures kept inside the store are decoded from their own data; only external ones go on to
    // the ownership check.
    if (!file->isStoredExternal())
        return GMImageCreateWithData(file->data());
    // The library's folder holds the library's media only; a file document's outside picture
    // of the same name is another picture.
    const QByteArray data = file->belongsToLibrary() ? file->dataFromExternalFile() : QByteArray();
    return GMImageCreateWithData(data);
}

// Copy representation

QVariantMap GMWord::dictionaryRepresentation() const
{
    QVariantMap result;
    for (const QString &key : keysToBeCopied()) {
        // The identity is wrapped directly from objectID(); the remaining keys go through value().
        if (key == QLatin1String("objectID"))
            result.insert(key, QVariant::fromValue(objectID()));
        else
            result.insert(key, value(key));
    }
    return result;
}

QString GMWord::stringDescription() const
{
    return QStringLiteral("%1 - %2").arg(sourceWord(), targetWord());
}

// Attributed texts

QFont GMWord::fontForPart(qint64 part) const
{
    // Part 1 is the source and 10 the comment. Everything else, including 2, gets the target's
    // font.
    const QString prefix = part == 1    ? QStringLiteral("source")
                           : part == 10 ? QStringLiteral("comment")
                                        : QStringLiteral("target");
    GMSettings *documentSettings = settings();
    // Without a stored size the system font's, as the document's own fonts and its row height
    // take it; the font database exists only in a GUI application.
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    // A size of 0 marks the absence of a GUI. QFont also reports -1 when a font is sized in
    // pixels, so the system size is not certain to be usable.
    const double systemSize = gui ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF() : 0;
    const QString sizeKey = prefix + QStringLiteral("FontSize");
    double size = documentSettings && documentSettings->objectForKey(sizeKey).isValid()
                      ? double(documentSettings->floatForKey(sizeKey))
                      : systemSize;
    // Written as a negated test so that NaN is caught along with zero and negative sizes. With a
    // stored size of 0 and a system size of 13 the result is 13; with no usable system size it is
    // kGMFontSizeDefault.
    if (!(size > 0))
        size = systemSize > 0 ? systemSize : kGMFontSizeDefault;
    if (documentSettings) {
        // Settings may have no font for this side; the code then goes on to the system family at
        // the size just found.
        if (const std::optional<QFont> font = documentSettings->fontForPrefix(prefix, size))
            return *font;
    }
    QFont font(GMSystemFontFamily());
    font.setPointSizeF(size);
    return font;
}

GMWord::AttributedStrings &GMWord::attributedStrings()
{
    // The holder is made on first request, so words whose texts are never rendered do not carry
    // one.
    if (!m_attributedStrings)
        m_attributedStrings = std::make_unique<AttributedStrings>();
    return *m_attributedStrings;
}

GMAttributedString GMWord::sourceAttributedString()
{
    // A reference into the holder, so the assignment below fills the cache itself and later calls
    // return the same document.
    GMAttributedString &cached = attributedStrings().source;
    if (!cached)
        cached = GMAttributedStringFromWordMarkup(sourceWord(), fontForPart(1), GMLabelTextColor());
    return cached;
}

GMAttributedString GMWord::targetAttributedString()
{
    GMAttributedString &cached = attributedStrings().target;
    if (!cached)
        cached = GMAttributedStringFromWordMarkup(targetWord(), fontForPart(2), GMLabelTextColor());
    return cached;
}

GMAttributedString GMWord::commentAttributedString()
{
    GMAttributedString &cached = attributedStrings().comment;
    // The comment is rendered without a text colour, unlike source and target, which pass the
    // label colour.
    if (!cached)
        cached = GMAttributedStringFromWordMarkup(comment(), fontForPart(10), std::nullopt);
    return cached;
}

void GMWord::setSourceAttributedString(const QTextDocument &text)
{
    // The passed document is not kept as the cache. It is turned into markup and stored, and the
    // next request renders that markup again with the word's font.
    resetSourceAttributedStringsCache();
    setValue(GMWordMarkupFromAttributedString(text), kSourceWord);
}

void GMWord::setTargetAttributedString(const QTextDocument &text)
{
    resetTargetAttributedStringsCache();
    setValue(GMWordMarkupFromAttributedString(text), kTargetWord);
}

void GMWord::setCommentAttributedString(const QTextDocument &text)
{
    resetCommentAttributedStringsCache();
    setValue(GMWordMarkupFromAttributedString(text), kComment);
}
