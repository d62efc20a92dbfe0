/*
 * Holds the settings of a test as keyed values, converts them to and from a parameter map, and
 * caches values derived from them. A change of a setting schedules a delayed reset on the
 * notifier's timer. The reset clears the caches, announces the cached keys as changed and, for a
 * main-context preset, has the description rebuilt on the context. Waking from insert or fetch
 * also subscribes the notifier to page selections and finished tests, which lead to the same
 * delayed reset.
 */
#include "model/preset/GMPreset.h"

#include "foundation/events/GMNotificationCenter.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/values/GMConstants.h"
#include "foundation/values/GMUserDefaults.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/GMData.h"
#include "model/preset/GMPresetCacheNotifier.h"
#include "store/GMManagedObjectContext.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

namespace {

const QString kLabelsToTest = QStringLiteral("labelsToTest");
const QString kTestMCQ = QStringLiteral("testMCQ");
const QString kTestLearningCards = QStringLiteral("testLearningCards");
constexpr int kResetDelayMilliseconds = 500;
// Length of the text form of labelsToTest, and the bound for labels given as numbers: 0 to 10 are
// accepted, 11 is not.
constexpr int kLabelPositions = 11;

// Keys of the derived values, as opposed to the settings they are derived from. resetCache
// announces them, and didChangeValueForKey must recognise them.
const QStringList &cacheKeys()
{
    static const QStringList keys = {QStringLiteral("descriptionAttributedString"),
                                     QStringLiteral("pageSelectionString"), QStringLiteral("canStartTest")};
    return keys;
}

// Switches that a parameter dictionary without them turns off.
const QSet<QString> &switchesOffWhenMissing()
{
    // A key listed here has an effect only if parameterKeys holds it too, because setParameters
    // walks that list.
    static const QSet<QString> keys = {
        QStringLiteral("displayLabels"),    QStringLiteral("colorWindowWithLabel"),
        QStringLiteral("displayLabelText"), QStringLiteral("testOldWords"),
        QStringLiteral("testLimit"),        QStringLiteral("testWordsToReview"),
        QStringLiteral("dontShuffleWords")};
    return keys;
}

} // namespace

// Off the main thread the deletion is left to the notifier's own event loop, since cacheNotifier
// creates notifiers on the main thread only.
void GMPreset::NotifierDeleter::operator()(GMPresetCacheNotifier *notifier) const
{
    notifier->forgetPreset();
    if (GMIsMainThread())
        delete notifier;
    else
        notifier->deleteLater();
}

GMPreset::GMPreset() = default;

GMPreset::~GMPreset()
{
    // The observer is taken out while the notifier still exists; the member's deleter runs after
    // this body.
    if (m_notifier)
        GMNotificationCenter::defaultCenter().removeObserver(m_notifier.get());
}

// The keys that parameters reads and setParameters applies, in this order. The order matters:
// trainingType follows testMCQ and testLearningCards, so when a map holds all three, trainingType
// is written last and decides.
const QStringList &GMPreset::parameterKeys()
{
    static const QStringList keys = {
        QStringLiteral("presetName"),
        QStringLiteral("numberOfRetries"),
        QStringLiteral("testDirection"),
        QStringLiteral("testDirectionProbability"),
        QStringLiteral("testKind"),
        QStringLiteral("testMarked"),
        QStringLiteral("testWordsToReview"),
        kLabelsToTest,
        QStringLiteral("lateComments"),
        kTestMCQ,
        QStringLiteral("testMCQNumber"),
        QStringLiteral("delayedMCQ"),
        QStringLiteral("testDifficulty"),
        kTestLearningCards,
        QStringLiteral("showBacktranslation"),
        QStringLiteral("displayLabels"),
        QStringLiteral("colorWindowWithLabel"),
        QStringLiteral("displayLabelText"),
        QStringLiteral("autoPlayMedia"),
        QStringLiteral("imageMCQ"),
        QStringLiteral("mediaHideQuestion"),
        QStringLiteral("initialSlideshow"),
        QStringLiteral("timer"),
        QStringLiteral("timerDuration"),
        QStringLiteral("useSpeechSynthesizer"),
        QStringLiteral("useSpeechSynthesizerTarget"),
        QStringLiteral("voiceIdentifier"),
        QStringLiteral("voiceIdentifierTarget"),
        QStringLiteral("testOldWords"),
        QStringLiteral("testOldNumber"),
        QStringLiteral("testOldUnit"),
        QStringLiteral("testLimit"),
        QStringLiteral("testLimitNumber"),
        QStringLiteral("testLimitWhat"),
        QStringLiteral("dontShuffleWords"),
        QStringLiteral("trainingType"),
        QStringLiteral("multChoiceVerifyWithFirstTap"),
    };
    return keys;
}

// The switch has no default, so compilers can warn about an unhandled type; a stored number
// outside the enum ends at the last return.
QString GMPreset::nameForTrainingType(GMTrainingType trainingType)
{
    switch (trainingType) {
    case GMTrainingType::Slideshow:
        return QStringLiteral("Slideshow");
    case GMTrainingType::WrittenTest:
        return QStringLiteral("Written");
    case GMTrainingType::MultipleChoice:
        return QStringLiteral("MCQ");
    case GMTrainingType::LearningCards:
        return QStringLiteral("LearnCards");
    }
    return QStringLiteral("Unknown");
}

// One above the highest number in use, so gaps are not filled: presets 1, 2 and 5 give 6. Without
// a document or presets the numbering starts at 1.
qint64 GMPreset::numberForNewPresetIn(const GMData *document)
{
    if (!document)
        return 1;
    const QList<GMPreset *> presets = document->presets();
    if (presets.isEmpty())
        return 1;
    qint64 highest = presets.first()->number();
    for (const GMPreset *preset : presets)
        highest = qMax(highest, preset->number());
    return highest + 1;
}

const QSet<QString> &GMPreset::keyPathsForValuesAffectingTestQuestionDescription()
{
    static const QSet<QString> keys = {QStringLiteral("testDirection"),
                                       QStringLiteral("testDirectionProbability")};
    return keys;
}

const QSet<QString> &GMPreset::keyPathsForValuesAffectingIcon()
{
    static const QSet<QString> keys = {QStringLiteral("trainingType"), QStringLiteral("testDirection"),
                                       kTestMCQ, kTestLearningCards, QStringLiteral("testKind")};
    return keys;
}

const QSet<QString> &GMPreset::keyPathsForValuesAffectingLongDescription()
{
    static const QSet<QString> keys = {QStringLiteral("trainingType"),  QStringLiteral("testDirection"),
                                       QStringLiteral("imageMCQ"),      QStringLiteral("delayedMCQ"),
                                       QStringLiteral("testKind"),      QStringLiteral("numberOfRetries"),
                                       QStringLiteral("lateComments"),  QStringLiteral("initialSlideshow"),
                                       QStringLiteral("timer"),         QStringLiteral("testWordsToReview"),
                                       QStringLiteral("testMarked"),    QStringLiteral("testOldWords"),
                                       QStringLiteral("testLimit"),     QStringLiteral("testLimitNumber"),
                                       QStringLiteral("testLimitWhat"), QStringLiteral("testOldNumber"),
                                       QStringLiteral("testOldUnit")};
    return keys;
}

// testMCQ and testLearningCards are computed from trainingType instead of being read under their
// own keys. With MultipleChoice stored, testMCQ gives true and testLearningCards false.
QVariant GMPreset::value(const QString &key) const
{
    if (key == kTestMCQ || key == kTestLearningCards) {
        const QVariant type = KZManagedObject::value(QStringLiteral("trainingType"));
        // Without a training type both switches are null rather than false, so parameters leaves
        // them out.
        if (IsNull(type))
            return {};
        const auto wanted = key == kTestMCQ ? GMTrainingType::MultipleChoice : GMTrainingType::LearningCards;
        return GMTrainingType(type.toLongLong()) == wanted;
    }
    return KZManagedObject::value(key);
}

// Routes the two computed switches to their setters. It returns true for them even when the value
// was false and nothing changed.
bool GMPreset::setValue(const QVariant &value, const QString &key)
{
    if (key == kTestMCQ) {
        setTestMCQ(value.toBool());
        return true;
    }
    if (key == kTestLearningCards) {
        setTestLearningCards(value.toBool());
        return true;
    }
    return KZManagedObject::setValue(value, key);
}

void GMPreset::didChangeValueForKey(const QString &key)
{
    // The derived keys are excepted because announceCacheChange reports them through this method;
    // otherwise every reset would schedule the next one.
    if (!cacheKeys().contains(key))
        invokeResetCache();
    KZManagedObject::didChangeValueForKey(key);
}

// False is ignored, as it does not say which type to use instead: false on a MultipleChoice preset
// leaves it MultipleChoice.
void GMPreset::setTestMCQ(bool value)
{
    if (value)
        setTrainingType(GMTrainingType::MultipleChoice);
}

// Follows the same rule as setTestMCQ: only true changes the training type.
void GMPreset::setTestLearningCards(bool value)
{
    if (value)
        setTrainingType(GMTrainingType::LearningCards);
}

void GMPreset::setupDefaultValues()
{
    setupDefaultValues(GMUserDefaults::standardUserDefaults());
}

// Sets only the values named here; others, such as trainingType, testDirection and labelsToTest,
// are not assigned.
void GMPreset::setupDefaultValues(const GMUserDefaults &defaults)
{
    const qint64 retries = defaults.integerForKey(QStringLiteral("LXPrefNumberOfRetry"));
    // A count below 1 is replaced: 0 gives 3, while 1 stays 1.
    setNumberOfRetries(retries >= 1 ? retries : 3);
    setTestDirectionProbability(0.5);
    setTestMCQNumber(4);
    setTestDifficulty(0.5);
    setShowBacktranslation(true);
    setAutoPlayMedia(true);
    setImageMCQ(false);
    setMediaHideQuestion(0);
    setInitialSlideshow(true);
    setTimer(GMTimerMode::Off);
    setTimerDuration(300);
    setUseSpeechSynthesizer(false);
    setUseSpeechSynthesizerTarget(false);
    setTestOldWords(false);
    setTestOldNumber(10);
    setTestOldUnit(GMTestOldUnit::Days);
    setTestLimit(false);
    setTestLimitNumber(20);
    setTestLimitWhat(GMTestLimitWhat::RandomWords);
}

// Null values are left out. When such a map goes back through setParameters, a missing key turns a
// switch from switchesOffWhenMissing off and leaves any other value as it is.
QVariantMap GMPreset::parameters() const
{
    QVariantMap result;
    for (const QString &key : parameterKeys()) {
        const QVariant found = value(key);
        if (!IsNull(found))
            result.insert(key, found);
    }
    return result;
}

QVariantMap GMPreset::parametersForJSON() const
{
    QVariantMap result = parameters();
    // Replaces the index set, which JSON cannot hold, by its text form. The key is present even
    // for an empty set, then as eleven zeros.
    result.insert(kLabelsToTest, labelsToTestAsString());
    return result;
}

void GMPreset::setParameters(const QVariantMap &parameters)
{
    for (const QString &key : parameterKeys()) {
        const QVariant found = parameters.value(key);
        if (IsNull(found)) {
            // Other missing keys keep their present value, so a partial map changes what it names
            // and turns off the listed switches it lacks.
            if (switchesOffWhenMissing().contains(key))
                setValue(false, key);
            continue;
        }
        if (key == kLabelsToTest)
            setLabelsToTest(labelsToTestFromValue(found));
        else
            setValue(found, key);
    }
}

GMIndexSet GMPreset::labelsToTestFromValue(const QVariant &value)
{
    // Only an index set can be stored: the text form, a list of indexes (as JSON gives them) and a
    // single index become one, so that they are not merely kept in memory until the next launch.
    if (value.canConvert<GMIndexSet>() && value.metaType() == QMetaType::fromType<GMIndexSet>())
        return value.value<GMIndexSet>();
    GMIndexSet labels;
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        // The position of a character is the label's index: 01100000000 gives the labels 1 and 2.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('1'))
                labels.addIndex(i);
        }
        return labels;
    }
    const QVariantList indexes =
        value.metaType().id() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    // A list and a single value share this loop. Entries that are no number or lie outside 0 to 10
    // are dropped, so the list 2, 11, -1 gives only label 2.
    for (const QVariant &index : indexes) {
        bool ok = false;
        const qint64 number = index.toLongLong(&ok);
        if (ok && number >= 0 && number < kLabelPositions)
            labels.addIndex(number);
    }
    return labels;
}

// Writes one digit for each position from 0 to 10: the labels 0 and 3 give 10010000000, which
// labelsToTestFromValue reads back as the same set.
QString GMPreset::labelsToTestAsString() const
{
    const GMIndexSet labels = labelsToTest();
    QString text(kLabelPositions, QLatin1Char('0'));
    for (int i = 0; i < kLabelPositions; ++i) {
        if (labels.contains(i))
            text[i] = QLatin1Char('1');
    }
    return text;
}

void GMPreset::setLabelsToTestFromString(const QString &text)
{
    setLabelsToTest(labelsToTestFromValue(text));
}

// The call that fills the cache decides the colour. Later calls get the same text whatever colour
// they pass, until clearCaches or the rebuild in resetCache drops it.
QTextDocumentFragment GMPreset::descriptionAttributedStringWithTextColor(const QColor &textColor)
{
    if (!m_descriptionCache)
        m_descriptionCache =
            descriptionAttributedStringWithFontName(QStringLiteral("HelveticaNeue"), 10, textColor);
    return *m_descriptionCache;
}

// Creates the notifier on first use, on the main thread only. Elsewhere the result is the existing
// notifier or null, so callers have to test it.
GMPresetCacheNotifier *GMPreset::cacheNotifier()
{
    if (!m_notifier && GMIsMainThread())
        m_notifier.reset(new GMPresetCacheNotifier(this));
    return m_notifier.get();
}

void GMPreset::invokeResetCache()
{
    GMPresetCacheNotifier *notifier = cacheNotifier();
    if (!notifier)
        return;
    // The callback holds a weak pointer to the notifier instead of the preset, which may be
    // destroyed before the 500 milliseconds are over.
    QPointer<GMPresetCacheNotifier> guard(notifier);
    notifier->resetTimer().schedule(kResetDelayMilliseconds, [guard] {
        if (guard && guard->preset())
            guard->preset()->resetCache();
    });
}

// Drops the cached values without telling observers. resetCache therefore puts its announcements
// around this call.
void GMPreset::clearCaches()
{
    m_descriptionCache.reset();
    m_pageSelectionCache.clear();
    m_canStartTestCache.reset();
}

// Called in pairs, with false before the cached values change and with true afterwards, so that
// each willChange is matched by a didChange for the same key.
void GMPreset::announceCacheChange(bool done)
{
    for (const QString &key : cacheKeys()) {
        if (done)
            didChangeValueForKey(key);
        else
            willChangeValueForKey(key);
    }
}

void GMPreset::resetCache()
{
    // A fault is skipped; awakeFromFetch clears the caches itself when the object is fetched
    // again.
    if (isFault())
        return;
    announceCacheChange(false);
    clearCaches();
    announceCacheChange(true);

    GMManagedObjectContext *context = managedObjectContext();
    GMPresetCacheNotifier *notifier = cacheNotifier();
    // The description is rebuilt for the interface, which shows main-context presets only.
    if (!context || !notifier ||
        context->concurrencyType() != GMManagedObjectContext::MainQueueConcurrencyType)
        return;
    // The preset may be gone by then: it is reached through its notifier only.
    QPointer<GMPresetCacheNotifier> guard(notifier);
    context->perform([guard] {
        GMPreset *preset = guard ? guard->preset() : nullptr;
        // Checked when the block runs, because the preset may have been deleted or taken out of
        // its document since it was handed over.
        if (!preset || preset->isDeleted() || !preset->document())
            return;
        preset->announceCacheChange(false);
        // Emptied again, since a description cached after the clearing above would be returned
        // unchanged, in the colour of its first caller.
        preset->m_descriptionCache.reset();
        // The system's label colour, where there is a GUI application to have one.
        const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        // Called only to fill the cache; the returned text is not needed here.
        preset->descriptionAttributedStringWithTextColor(
            gui ? QGuiApplication::palette().color(QPalette::WindowText) : QColor(Qt::black));
        preset->announceCacheChange(true);
    });
}

void GMPreset::registerForCacheNotifications()
{
    GMPresetCacheNotifier *notifier = cacheNotifier();
    if (!notifier)
        return;
    GMNotificationCenter &center = GMNotificationCenter::defaultCenter();
    // Removing the notifier first keeps a preset that wakes more than once from being registered
    // twice for the same notification.
    center.removeObserver(notifier);
    QPointer<GMPresetCacheNotifier> guard(notifier);
    const auto reset = [guard](const GMNotification &) {
        // Delivered on the posting thread; the reset is scheduled where the preset lives.
        const auto invoke = [guard] {
            if (guard && guard->preset())
                guard->preset()->invokeResetCache();
        };
        if (GMIsMainThread())
            invoke();
        else
            GMPerformOnMainThread(invoke);
    };
    center.addObserver(notifier, kGMNotificationDidChangeSelectedPages, nullptr, reset);
    center.addObserver(notifier, kGMNotificationTestDidEnd, nullptr, reset);
}

void GMPreset::awakeFromInsert()
{
    KZManagedObject::awakeFromInsert();
    // Also a preset made in this run hears of page selections and finished tests.
    registerForCacheNotifications();
}

void GMPreset::awakeFromFetch()
{
    KZManagedObject::awakeFromFetch();
    // The object may still hold values derived from what it contained before this fetch.
    clearCaches();
    registerForCacheNotifications();
}

void GMPreset::willTurnIntoFault()
{
    // A reset still waiting on the timer has no use once the object is a fault, so it is cancelled
    // before the base class goes on.
    if (m_notifier)
        m_notifier->resetTimer().cancel();
    KZManagedObject::willTurnIntoFault();
    // Only the subscription ends here. The notifier is kept, and awakeFromFetch registers it
    // again.
    if (m_notifier)
        GMNotificationCenter::defaultCenter().removeObserver(m_notifier.get());
}

GMData *GMPreset::document() const
{
    // The cast is not checked at run time, so this relation must hold nothing but a GMData object.
    return static_cast<GMData *>(object(QStringLiteral("document")));
}

void GMPreset::setDocument(GMData *value)
{
    setObject(value, QStringLiteral("document"));
}
