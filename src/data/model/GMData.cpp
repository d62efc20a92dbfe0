/*
 * Runs the document record of a managed object context: its texts, languages, counts, presets,
 * label swatches and the links to outline, settings and histories. Stored values go through
 * setValue and setObject, while the cached language objects, the difficulty limits and the
 * swatches live only in memory. Setting a language name also derives its code and the combined
 * text, and leaves a mark on which willSave later adds the language. The difficulty limits come
 * from a full read published on the main thread, or are widened by changed words, and
 * difficultyOfWord scales against whatever they currently are.
 */
#include "model/GMData.h"
#include "foundation/text/GMLocalizedString.h"

#include "foundation/log/GMLog.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/threads/GMClock.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/values/GlobalFunctions.h"
#include "languages/GMLanguagesManager.h"
#include "languages/LanguageFunctions.h"
#include "model/GMChapter.h"
#include "model/GMLanguage.h"
#include "model/GMMagicPage.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/WordDifficultyFunctions.h"
#include "model/history/GMHistory.h"
#include "model/preset/GMPreset.h"
#include "resources/GMBundle.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMPredicate.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Tests the exact type, not whether a conversion would work: a number is refused even though
// QVariant could turn it into text.
bool isText(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

// A value the document takes from outside: absent and null values are skipped, a value of
// another kind is refused so that nothing of the wrong kind is ever stored.
bool acceptable(const QVariantMap &info, const QString &key, bool (*isKind)(const QVariant &))
{
    const QVariant value = info.value(key);
    if (IsNull(value))
        return false;
    if (isKind(value))
        return true;
    // The log names the key and the type that came, not the value itself.
    GMLog::plain(
        QStringLiteral("!! document information \"%1\" refused: %2 where %3 belongs")
            .arg(key, QString::fromLatin1(value.typeName()),
                 key == QLatin1String("date") ? QStringLiteral("a date") : QStringLiteral("a text")));
    return false;
}

// Only a valid QDateTime counts; a date written as text, such as the ISO form fileInfo gives out,
// does not.
bool isDate(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QDateTime && value.toDateTime().isValid();
}

// Moves each channel, alpha included, the given fraction of the way to the other colour. A red of
// 0.2 blended half way to white becomes 0.2 + 0.8 * 0.5 = 0.6; fraction 0 keeps the colour and 1
// gives the other one.
QColor blended(const QColor &color, const QColor &with, double fraction)
{
    return QColor::fromRgbF(float(color.redF() + (with.redF() - color.redF()) * fraction),
                            float(color.greenF() + (with.greenF() - color.greenF()) * fraction),
                            float(color.blueF() + (with.blueF() - color.blueF()) * fraction),
                            float(color.alphaF() + (with.alphaF() - color.alphaF()) * fraction));
}

} // namespace

// The character is never read. Only the lifetime of the shared pointer counts, since queued blocks
// hold a weak pointer to it.
GMData::GMData() : m_alive(std::make_shared<char>(0)) {}

// Destroying the members releases m_alive, and with that the weak pointer held by a waiting block
// of calculateDifficultyLimits expires.
GMData::~GMData() = default;

// Meant for a new document that already sits in a context, as the objects created here are
// inserted into that context. A repeated call keeps the settings but overwrites title, languages
// and date and installs another root chapter.
void GMData::addDefaultDataWithSamplePage(bool samplePage)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!settings()) {
        GMSettings *fresh = GMSettings::insertNewObjectInContext(context);
        fresh->setSettingsFromUserDefaults();
        setSettings(fresh);
    }
    setTitle(GMLocalizedString(QStringLiteral("Untitled")));
    // Both languages go through the full setters, so codes and the combined text are filled in
    // too, and the next save adds both languages if they are missing.
    setSourceLanguage(QStringLiteral("English"));
    setTargetLanguage(GMLocalizedString(QStringLiteral("Default Target Language")));
    setDate(GMClock::now());
    addDefaultPresetIfNecessary();
    GMChapter *root = GMChapter::insertNewObjectInContext(context);
    root->setDocument(this);
    setRootChapter(root);
    if (!samplePage)
        return;
    GMPage *page = GMPage::insertNewObjectInContext(context);
    page->setSelected(true);
    page->setDocument(this);
    page->setTitle(GMLocalizedString(QStringLiteral("New Page")));
    GMWord *word = GMWord::insertNewObjectInContext(context);
    word->setSourceWord(GMLocalizedString(QStringLiteral("Example Source")));
    word->setTargetWord(GMLocalizedString(QStringLiteral("Example Target")));
    page->addWord(word);
    // addChild gives the page its number among the root's children, so it has to come in this way
    // rather than through the plain relation.
    root->addChild(page);
}

// The language object is not a stored value, so its change is announced by hand around the whole
// update; observers are told once name, code and cache agree.
void GMData::setSourceLanguage(const QString &value)
{
    willChangeValueForKey(QStringLiteral("sourceLanguageObject"));
    setLanguage(value, QStringLiteral("sourceLanguage"), QStringLiteral("sourceLanguageCode"),
                m_sourceLanguageObject);
    // Only marks the language for willSave. The lookup in setLanguage may have left the cache
    // null, and nothing is added to the library before the save.
    m_sourceLanguageSet = true;
    didChangeValueForKey(QStringLiteral("sourceLanguageObject"));
}

void GMData::setTargetLanguage(const QString &value)
{
    willChangeValueForKey(QStringLiteral("targetLanguageObject"));
    setLanguage(value, QStringLiteral("targetLanguage"), QStringLiteral("targetLanguageCode"),
                m_targetLanguageObject);
    m_targetLanguageSet = true;
    didChangeValueForKey(QStringLiteral("targetLanguageObject"));
}

// Replaces the cached object alone: name, code and the mark for the next save stay as they are,
// and the next setSourceLanguage overwrites the cache again.
void GMData::setSourceLanguageObject(GMLanguage *language)
{
    willChangeValueForKey(QStringLiteral("sourceLanguageObject"));
    m_sourceLanguageObject = language;
    didChangeValueForKey(QStringLiteral("sourceLanguageObject"));
}

void GMData::setTargetLanguageObject(GMLanguage *language)
{
    willChangeValueForKey(QStringLiteral("targetLanguageObject"));
    m_targetLanguageObject = language;
    didChangeValueForKey(QStringLiteral("targetLanguageObject"));
}

// Changes the member directly instead of going through setValue, hence the announcement by hand.
void GMData::setMinDifficulty(float value)
{
    willChangeValueForKey(QStringLiteral("minDifficulty"));
    m_minDifficulty = value;
    didChangeValueForKey(QStringLiteral("minDifficulty"));
}

void GMData::setMaxDifficulty(float value)
{
    willChangeValueForKey(QStringLiteral("maxDifficulty"));
    m_maxDifficulty = value;
    didChangeValueForKey(QStringLiteral("maxDifficulty"));
}

// Shared by both languages; the cache comes in by reference so that the right member is updated.
// The name is stored first because updateLanguages reads it back at the end.
void GMData::setLanguage(const QString &value, const QString &nameKey, const QString &codeKey,
                         GMLanguage *&cache)
{
    setValue(value, nameKey);
    // Only finds, never adds. Null is a normal result here, and languageObject fills the gap when
    // the object is asked for.
    cache = GMLanguage::findLanguageWithName(value, managedObjectContext());
    // The code is looked for in three places, the first non-empty answer winning: the languages
    // manager by name, the language object just found, then the manager's own entry for the name.
    QString code = GMLanguagesManager::sharedInstance().languageCodeForName(value);
    if (code.isEmpty() && cache)
        code = cache->languageCode();
    if (code.isEmpty()) {
        if (const GMLanguageDataPtr entry = GMLanguagesManager::sharedInstance().findLanguageWithName(value))
            code = entry->languageCode();
    }
    const QString stored = stringValue(codeKey);
    // An unchanged code is not written again. If no code was found, null is stored in every case,
    // so a code left from the previous language cannot survive: going from "de" to an unknown name
    // clears it.
    if (stored.isEmpty() || stored != code)
        setValue(code.isEmpty() ? QVariant() : QVariant(code), codeKey);
    updateLanguages();
}

// Both names are put in by a single arg call, so a name that happens to contain "%2" is not itself
// replaced.
void GMData::updateLanguages()
{
    setValue(QStringLiteral("%1 - %2").arg(sourceLanguage(), targetLanguage()), QStringLiteral("languages"));
}

// Goes from the cheapest source to the costliest: the cache, a search by name, then adding a new
// language. A mere read can therefore insert an object into the context.
GMLanguage *GMData::languageObject(GMLanguage *&cache, const QString &name)
{
    // A language deleted since it was cached is looked up afresh.
    if (cache && cache->isDeleted())
        cache = nullptr;
    if (!cache)
        cache = GMLanguage::findLanguageWithName(name, managedObjectContext());
    if (!cache)
        cache = GMLanguage::eventuallyAddLanguage(name, managedObjectContext());
    return cache;
}

GMLanguage *GMData::sourceLanguageObject()
{
    return languageObject(m_sourceLanguageObject, sourceLanguage());
}

GMLanguage *GMData::targetLanguageObject()
{
    return languageObject(m_targetLanguageObject, targetLanguage());
}

// A deleted document adds no languages. Otherwise each mark is cleared before its lookup, so a
// further call without a newly set language adds nothing.
void GMData::willSave()
{
    KZManagedObject::willSave();
    if (isDeleted())
        return;
    // Looked up when asked for, so a bare open leaves nothing to save; a language set since
    // the last save is in the library once the document is saved.
    if (std::exchange(m_sourceLanguageSet, false))
        sourceLanguageObject();
    if (std::exchange(m_targetLanguageSet, false))
        targetLanguageObject();
}

QString GMData::sourceLanguageCaption() const
{
    return GMStringWithFormat(QStringLiteral("%@:"), {sourceLanguage()});
}

QString GMData::targetLanguageCaption() const
{
    return GMStringWithFormat(QStringLiteral("%@:"), {targetLanguage()});
}

QString GMData::displayWithSource() const
{
    return GMLocalizedFormat("Display with %@", {sourceLanguage()});
}

QString GMData::displayWithTarget() const
{
    return GMLocalizedFormat("Display with %@", {targetLanguage()});
}

// Hands out the counts as last stored, without recounting; updateCounts has to run first if words
// have changed.
QVariantMap GMData::fileInfo() const
{
    QVariantMap info{
        {QStringLiteral("title"), title()},
        {QStringLiteral("author"), author()},
        {QStringLiteral("source"), sourceLanguage()},
        {QStringLiteral("target"), targetLanguage()},
        {QStringLiteral("comments"), comments()},
        {QStringLiteral("url"), url()},
        {QStringLiteral("words"), QString::number(words())},
        {QStringLiteral("images"), QString::number(images())},
        {QStringLiteral("audio"), QString::number(audio())},
    };
    if (date().isValid())
        info.insert(QStringLiteral("date"), isoStringRepresentation(date()));
    return info;
}

// Each key is judged on its own, so a refused value does not hold back the others. The languages
// take the full setters, which also renew the codes and the combined text.
void GMData::setFileInfo(const QVariantMap &info)
{
    if (acceptable(info, QStringLiteral("title"), isText))
        setTitle(info.value(QStringLiteral("title")).toString());
    if (acceptable(info, QStringLiteral("author"), isText))
        setAuthor(info.value(QStringLiteral("author")).toString());
    if (acceptable(info, QStringLiteral("sourceLanguage"), isText))
        setSourceLanguage(info.value(QStringLiteral("sourceLanguage")).toString());
    if (acceptable(info, QStringLiteral("targetLanguage"), isText))
        setTargetLanguage(info.value(QStringLiteral("targetLanguage")).toString());
    if (acceptable(info, QStringLiteral("comments"), isText))
        setComments(info.value(QStringLiteral("comments")).toString());
    if (acceptable(info, QStringLiteral("url"), isText))
        setUrl(info.value(QStringLiteral("url")).toString());
    if (acceptable(info, QStringLiteral("date"), isDate))
        setDate(info.value(QStringLiteral("date")).toDateTime());
}

QVariantMap GMData::submissionInfo() const
{
    return {{QStringLiteral("Title"), title()},
            {QStringLiteral("Author"), author()},
            {QStringLiteral("Comments"), comments()}};
}

void GMData::setSubmissionInfo(const QVariantMap &info)
{
    if (acceptable(info, QStringLiteral("Title"), isText))
        setTitle(info.value(QStringLiteral("Title")).toString());
    if (acceptable(info, QStringLiteral("Author"), isText))
        setAuthor(info.value(QStringLiteral("Author")).toString());
    if (acceptable(info, QStringLiteral("Comments"), isText))
        setComments(info.value(QStringLiteral("Comments")).toString());
}

// Counts words through their page, so a word without a page in this document is not included. Does
// nothing outside a context.
void GMData::updateCounts()
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // A negative count is taken as 0, so nothing below 0 is ever stored.
    const auto count = [&](const QString &format) {
        return std::max<qint64>(
            0, GMWord::countOfObjectsInContext(context, GMPredicate::format(format, {this})));
    };
    const qint64 wordCount = count(QStringLiteral("page.document == %@"));
    // Compared first, because writing an equal number could still make the document count as
    // changed.
    if (words() != wordCount)
        setWords(wordCount);
    const qint64 imageCount = count(QStringLiteral("page.document == %@ AND imageFile != nil"));
    if (images() != imageCount)
        setImages(imageCount);
    // A word with both a source and a target sound counts once.
    const qint64 audioCount =
        count(QStringLiteral("page.document == %@ AND (sourceAudioFile != nil OR targetAudioFile != nil)"));
    if (audio() != audioCount)
        setAudio(audioCount);
}

// Reads on the child context's queue but changes the members only on the main thread. With a
// current maximum of 3 and stored difficulties 0.5 and 4, the pair starts as -3 and 3 and ends as
// -3 and 4.
void GMData::calculateDifficultyLimits()
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // Taken before the block starts: the child context has to look up its own instance of the
    // document, as managed objects belong to one context.
    const GMManagedObjectID documentID = objectID();
    // One pair per computation, handed from the child context's block to the publishing step.
    auto limits = std::make_shared<std::pair<float, float>>(-m_maxDifficulty, 3.0f);
    // Read in a child context, which only reads: nothing to save back.
    GMManagedObjectContext child(GMManagedObjectContext::PrivateQueueConcurrencyType);
    child.setParentContext(context);
    // The block captures locals by reference, which holds only because this call waits for it to
    // finish.
    child.performAndWait([&] {
        KZManagedObject *document = child.objectWithID(documentID);
        if (!document)
            return;
        const auto rows = GMWord::distinctProperties(
            {QStringLiteral("persistentDifficulty")},
            GMPredicate::format(QStringLiteral("page.document == %@"), {document}), &child);
        // A failed fetch is treated like an empty one, and the starting limits are then published
        // unchanged.
        for (const QVariantMap &row : rows.value_or(QList<QVariantMap>())) {
            const QVariant value = row.value(QStringLiteral("persistentDifficulty"));
            if (IsNull(value))
                continue;
            const float difficulty = value.toFloat();
            // One infinite word (stored by an older version) would stretch every scale.
            if (!std::isfinite(difficulty))
                continue;
            limits->first = std::min(limits->first, difficulty);
            limits->second = std::max(limits->second, difficulty);
        }
    });
    // May run after the document is gone, so it checks the weak pointer before touching any
    // member. The limits are captured as a shared pointer and outlive this method.
    GMPerformOnMainThread([this, alive = std::weak_ptr<char>(m_alive), limits] {
        if (alive.expired())
            return;
        // A fault takes the new limits without an announcement.
        const bool announce = !isFault();
        if (announce) {
            willChangeValueForKey(QStringLiteral("minDifficulty"));
            willChangeValueForKey(QStringLiteral("maxDifficulty"));
        }
        // Both announcements are open before either member changes, so an observer told about one
        // limit already finds the other one updated.
        m_maxDifficulty = limits->second;
        m_minDifficulty = limits->first;
        if (announce) {
            didChangeValueForKey(QStringLiteral("minDifficulty"));
            didChangeValueForKey(QStringLiteral("maxDifficulty"));
        }
    });
}

// Only ever widens: with limits -3 and 3, a difficulty of 4.5 gives -3 and 4.5, and a later drop
// of that word to 1 changes nothing. Narrowing takes calculateDifficultyLimits. The list must not
// hold null pointers, and the change is announced even if no limit moved.
void GMData::calculateDifficultyLimitsWithChangedWords(const QList<GMWord *> &words)
{
    willChangeValueForKey(QStringLiteral("minDifficulty"));
    willChangeValueForKey(QStringLiteral("maxDifficulty"));
    for (const GMWord *word : words) {
        const float difficulty = word->difficulty();
        // An infinite or undefined difficulty would spoil the scale for every other word.
        if (!std::isfinite(difficulty))
            continue;
        m_minDifficulty = std::min(m_minDifficulty, difficulty);
        m_maxDifficulty = std::max(m_maxDifficulty, difficulty);
    }
    didChangeValueForKey(QStringLiteral("minDifficulty"));
    didChangeValueForKey(QStringLiteral("maxDifficulty"));
}

// With limits -3 and 3, a difficulty of 0 gives 0.5. A null word gives 0.
float GMData::difficultyOfWord(const GMWord *word) const
{
    return word ? GMRelativeDifficulty(word->difficulty(), m_minDifficulty, m_maxDifficulty) : 0.0f;
}

void GMData::fixHierarchyPaths()
{
    GMChapter *root = rootChapter();
    if (!root)
        return;
    // The root gets its document first, as the repair of the subtree starts from it. A document
    // the root already has is kept.
    if (!root->document())
        root->setDocument(this);
    // Must precede the repair: the walk then finds chapters and pages already read instead of
    // fetching them level by level.
    loadOutline();
    root->updateHierarchyPath();
}

void GMData::checkAndFixSettings()
{
    GMSettings *documentSettings = settings();
    // An invalid value means the key was never set; an order that is already stored stays
    // untouched.
    if (documentSettings && !documentSettings->objectForKey(QStringLiteral("wordsSortOrder")).isValid())
        documentSettings->setInteger(0, QStringLiteral("wordsSortOrder"));
}

// Judges by the first store of the coordinator only. Without a context, a coordinator or a store
// the answer is no.
bool GMData::isInLibrary() const
{
    const GMManagedObjectContext *context = managedObjectContext();
    const GMPersistentStoreCoordinator *coordinator =
        context ? context->persistentStoreCoordinator() : nullptr;
    if (!coordinator || coordinator->persistentStores().isEmpty())
        return false;
    return coordinator->persistentStores().first()->type() == GMSQLiteStoreType;
}

// Compares titles case-sensitively by character code, not by the rules of a language, and reduces
// the result to -1, 0 or 1.
int GMData::compare(const KZManagedObject *other) const
{
    const auto *document = dynamic_cast<const GMData *>(other);
    if (!document)
        return 0;
    const int order = title().compare(document->title());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Null when nothing matches or the fetch fails; among several matches the first one returned is
// taken.
GMData *GMData::documentWithFileName(const QString &fileName, GMManagedObjectContext *context)
{
    const auto found =
        allObjectsInContext(context, GMPredicate::format(QStringLiteral("fileName = %@"), {fileName}), {});
    return found && !found->isEmpty() ? found->first() : nullptr;
}

GMData *GMData::documentWithURL(const QString &url, GMManagedObjectContext *context)
{
    const auto found =
        allObjectsInContext(context, GMPredicate::format(QStringLiteral("url = %@"), {url}), {});
    return found && !found->isEmpty() ? found->first() : nullptr;
}

// A negative label skips the settings and ends in the numbered fallback, as does a label whose
// stored title is empty.
QString GMData::stringForLabel(int label)
{
    if (label == 0)
        return GMLocalizedString(QStringLiteral("None Label Title"));
    if (GMSettings *documentSettings = settings(); documentSettings && label > 0) {
        const QVariantList labels = documentSettings->objectForKey(QStringLiteral("Labels")).toList();
        if (!labels.isEmpty()) {
            // Labels count from 1, the list from 0. A label beyond the end takes the last entry:
            // with 7 entries, label 1 reads index 0 and label 9 reads index 6.
            const qsizetype index = std::min<qsizetype>(label, labels.size()) - 1;
            const QString title = labels.at(index).toMap().value(QStringLiteral("Title")).toString();
            if (!title.isEmpty())
                return title;
        }
    }
    return GMFormatWithInteger(GMLocalizedString(QStringLiteral("Unnamed Label %d")), label);
}

// The checks run from cheap to costly: no colour gives a null image, a matching cached image is
// returned, and only then is one drawn.
QImage GMData::imageForLabel(int label, qreal devicePixelRatio)
{
    GMSettings *documentSettings = settings();
    const GMColor stored =
        documentSettings && label >= 0 ? documentSettings->colorForLabel(uint(label)) : GMColor();
    if (!stored.isValid())
        return {};
    const QColor color = stored.toQColor();
    // Kept per label and pixel ratio while its colour stays the same.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The ratio is keyed in whole hundredths, 1.5 as 150, so that the key compares exactly.
    const std::pair<int, int> key{label, int(std::lround(ratio * 100))};
    const auto cached = m_labelImages.constFind(key);
    // The colour is kept beside the image rather than in the key, so a recoloured label fails this
    // test and its old entry is replaced below.
    if (cached != m_labelImages.cend() && cached->first == color.rgba())
        return cached->second;

    // Sized in device pixels and rounded up: a ratio of 1.5 gives 24 x 18.
    QImage image(int(std::ceil(16 * ratio)), int(std::ceil(12 * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on all drawing is in points of the 16 x 12 area.
    painter.scale(ratio, ratio);
    // Leaves an 8 x 8 square from (4, 2) to (12, 10); the margin gives shadow and outline room.
    const QRectF swatch = QRectF(0, 0, 16, 12).adjusted(4, 2, -4, -2);
    QPainterPath path;
    path.addRoundedRect(swatch, 2, 2);
    // A soft grey shadow one point below, standing in for a blur of 2.
    for (int spread = 2; spread >= 1; --spread) {
        QPainterPath shadow;
        shadow.addRoundedRect(
            swatch.translated(0, 1).adjusted(-spread * 0.5, -spread * 0.5, spread * 0.5, spread * 0.5),
            2 + spread * 0.5, 2 + spread * 0.5);
        // The two faint layers overlap, the first 1 point larger than the swatch on each side and
        // the second half a point, so the shadow grows denser towards the middle.
        painter.fillPath(shadow, QColor(128, 128, 128, 40));
    }
    // Without this white base, the shadow would show through a label colour that is partly
    // transparent.
    painter.fillPath(path, Qt::white);
    // Runs from the bottom up: the full colour below, half way to white at the top.
    QLinearGradient gradient(swatch.bottomLeft(), swatch.topLeft());
    gradient.setColorAt(0, color);
    gradient.setColorAt(1, blended(color, Qt::white, 0.5));
    painter.fillPath(path, gradient);
    QColor outline = blended(color, Qt::black, 0.5);
    // Set after blending, because blending also mixes the alpha.
    outline.setAlphaF(0.5f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
    painter.end();
    // Set only after painting. A painter on an image with a ratio already scales by it, and
    // together with the scale call above the drawing would be enlarged twice.
    image.setDevicePixelRatio(ratio);
    m_labelImages.insert(key, {color.rgba(), image});
    return image;
}

// The limits exist only as members, so they are answered here; any other key goes to the base
// class.
QVariant GMData::value(const QString &key) const
{
    if (key == QLatin1String("minDifficulty"))
        return m_minDifficulty;
    if (key == QLatin1String("maxDifficulty"))
        return m_maxDifficulty;
    return KZManagedObject::value(key);
}

// The cast is unchecked and relies on the relation holding nothing but chapters. It gives null
// while no root is set, which callers such as fixHierarchyPaths test for.
GMChapter *GMData::rootChapter() const
{
    return static_cast<GMChapter *>(object(QStringLiteral("rootChapter")));
}

void GMData::setRootChapter(GMChapter *value)
{
    setObject(value, QStringLiteral("rootChapter"));
}

QList<GMPreset *> GMData::presets() const
{
    return objectsOfClass<GMPreset>(QStringLiteral("presets"));
}

// Lists of different pointer types do not convert into each other, so the presets are copied into
// a list of the base type first. The list given stands for the whole relation; single presets go
// through addPresetsObject and removePresetsObject.
void GMData::setPresets(const QList<GMPreset *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("presets"));
}

void GMData::addPresetsObject(GMPreset *value)
{
    addObject(value, QStringLiteral("presets"));
}

void GMData::removePresetsObject(GMPreset *value)
{
    removeObject(value, QStringLiteral("presets"));
}

GMPreset *GMData::selectedPreset() const
{
    return static_cast<GMPreset *>(object(QStringLiteral("selectedPreset")));
}

void GMData::setSelectedPreset(GMPreset *value)
{
    setObject(value, QStringLiteral("selectedPreset"));
}

// Can be null until settings are assigned, so the label methods and checkAndFixSettings test it
// before use.
GMSettings *GMData::settings() const
{
    return static_cast<GMSettings *>(object(QStringLiteral("settings")));
}

void GMData::setSettings(GMSettings *value)
{
    setObject(value, QStringLiteral("settings"));
}

QList<GMHistory *> GMData::histories() const
{
    return objectsOfClass<GMHistory>(QStringLiteral("histories"));
}

void GMData::setHistories(const QList<GMHistory *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("histories"));
}

void GMData::addHistoriesObject(GMHistory *value)
{
    addObject(value, QStringLiteral("histories"));
}

void GMData::removeHistoriesObject(GMHistory *value)
{
    removeObject(value, QStringLiteral("histories"));
}

QList<GMMagicPage *> GMData::magicPages() const
{
    return objectsOfClass<GMMagicPage>(QStringLiteral("magicPages"));
}

void GMData::setMagicPages(const QList<GMMagicPage *> &value)
{
    setObjects(QList<KZManagedObject *>(value.cbegin(), value.cend()), QStringLiteral("magicPages"));
}

void GMData::addMagicPagesObject(GMMagicPage *value)
{
    addObject(value, QStringLiteral("magicPages"));
}

void GMData::removeMagicPagesObject(GMMagicPage *value)
{
    removeObject(value, QStringLiteral("magicPages"));
}
