// The document's pages, presets, histories, statistics texts and words.
#include "foundation/text/GMLocalizedString.h"
#include "model/GMData.h"

#include "archive/PropertyListFunctions.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/AttributedStringFunctions.h"
#include "foundation/values/GlobalFunctions.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "model/history/GMHistory.h"
#include "model/preset/GMPreset.h"
#include "resources/GMBundle.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMUndoManager.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTranslator>

#include <algorithm>
#include <vector>

namespace {

// Requires text on at least one side, so a word with only media is left out. allWordsOrderedBy()
// and reindexWordsInFile() share it and must go on sharing it, so that the running index covers
// the same words the lists return.
const QString kWordsWithTextPredicate =
    QStringLiteral("page.document == %@ AND (sourceWord != nil OR targetWord != nil)");
// canClearHistory() is computed from histories() and stores nothing, so the methods that change
// the histories must announce this key themselves, before and after the change.
const QString kCanClearHistory = QStringLiteral("canClearHistory");
// The resource is a few kilobytes; anything far larger is not it.
constexpr qint64 kMaximumDefaultPresetsFileSize = 1024 * 1024;
// Passed to the property list reader together with the size limit above.
constexpr int kMaximumPropertyListDepth = 16;

// A count for the statistics: the string tables give the plural forms of other languages;
// untranslated English says "1 word", not "1 words".
QString countText(const char *format, qint64 count)
{
    // The lookup goes by the text of the plural format, so a caller must pass exactly one of these
    // keys to get a singular.
    static const QHash<QByteArray, const char *> englishSingulars = {
        {"%d words", GMLocalizedKey("%d word")}, {"%d images", GMLocalizedKey("%d image")}};
    const char *singular = englishSingulars.value(QByteArray(format));
    // With "%d words", a count of 1 is formatted as "%d word", while 0 and 2 keep the plural. "%d
    // audio" has no entry here, so the lookup gives null and even a count of 1 uses the format as
    // passed.
    if (count == 1 && singular)
        return GMLocalizedFormat(singular, {count});
    return GMLocalizedFormat(format, {count});
}

// The entries of the default-presets resource; none when it is missing or unreadable.
QVariantList defaultPresetEntries()
{
    const QVariant entries = GMPropertyListWithContentsOfFile(
        GMBundle::gmBundle().pathForResource(QStringLiteral("DefaultPresets"), QStringLiteral("xml")),
        kMaximumDefaultPresetsFileSize, kMaximumPropertyListDepth);
    // The type must be exactly a list: toList() alone would also convert some other types. A
    // dictionary at the root, or no value, becomes an empty list, so callers can loop without a
    // check.
    return entries.metaType() == QMetaType::fromType<QVariantList>() ? entries.toList() : QVariantList();
}

// The name for a key of the data library's own "DefaultPresets" table (in the user's
// language where the bundle has it); the key itself without an entry.
QString defaultPresetName(const QString &key)
{
    // Loaded at the first call and kept until the program ends, so a later change of the default
    // locale does not reload it. A null pointer records that neither file could be loaded.
    static const std::unique_ptr<QTranslator> table = [] {
        auto translator = std::make_unique<QTranslator>();
        const QString folder = GMBundle::gmBundle().bundlePath();
        // The user's language first, else the table itself.
        if (!translator->load(QLocale(), QStringLiteral("DefaultPresets"), QStringLiteral("_"), folder) &&
            !translator->load(QStringLiteral("DefaultPresets"), folder))
            translator.reset();
        return translator;
    }();
    // The bundle answers first. Getting the key back counts as having no entry there, and only
    // then is the table loaded above asked.
    const QString installed =
        GMBundle::gmBundle().localizedStringForKey(key, QString(), QStringLiteral("DefaultPresets"));
    if (installed != key || !table)
        return installed;
    // QTranslator gives an empty string for a key it does not know, so the key is put back as the
    // visible name.
    const QString own = table->translate("DefaultPresets", key.toUtf8().constData());
    return own.isEmpty() ? key : own;
}

// The store sorts paths as text; the 100th page comes after the 99th only by number.
QList<GMPage *> inReadingOrder(const QList<GMPage *> &pages)
{
    // Each path read once, not at every comparison.
    std::vector<std::pair<QString, GMPage *>> keyed;
    keyed.reserve(size_t(pages.size()));
    for (GMPage *page : pages)
        keyed.emplace_back(page->hierarchyPath(), page);
    // The sort is stable, so pages whose paths compare equal keep the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return GMSource::hierarchyPathLess(a.first, b.first);
    });
    QList<GMPage *> result;
    result.reserve(pages.size());
    for (const auto &entry : keyed)
        result.append(entry.second);
    return result;
}

// Gives a strict order, which std::stable_sort needs: of two invalid dates neither is before the
// other. For example, 9 January, no date and 5 January sort to no date, 5 January, 9 January.
bool dateBefore(const QDateTime &left, const QDateTime &right)
{
    // No date sorts first, as an empty value does in a sort.
    if (!left.isValid() || !right.isValid())
        return !left.isValid() && right.isValid();
    return left < right;
}

} // namespace

// Pages

QList<GMPage *> GMData::allPages() const
{
    auto *self = const_cast<GMData *>(this);
    // The store's sort by path only settles ties, since inReadingOrder() sorts again by number. A
    // fetch without a value becomes an empty list, so callers can't tell it from a document
    // without pages.
    return inReadingOrder(GMPage::allObjectsInContext(managedObjectContext(),
                                                      GMPredicate::format("document == %@", {self}),
                                                      QStringLiteral("hierarchyPath"), true)
                              .value_or(QList<GMPage *>()));
}

void GMData::loadOutline() const
{
    // Each node the walk meets would otherwise be read by itself: one query per page.
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // The request names the source entity, the parent of chapters and pages, so one query covers
    // the whole outline. The returned list is dropped because the read itself is the purpose.
    GMFetchRequest request(GMSource::classEntityName());
    request.setPredicate(GMPredicate::format("document == %@", {const_cast<GMData *>(this)}));
    GMError error;
    context->executeFetchRequest(request, &error);
    // A failure is only logged, since the walk can still read the nodes one at a time.
    if (error.isValid())
        GMDataLogError(QStringLiteral("could not read the outline: %1").arg(error.description()));
}

quint64 GMData::allPagesCount() const
{
    auto *self = const_cast<GMData *>(this);
    // A negative count is raised to 0 before the cast, because -1 as quint64 would be
    // 18446744073709551615.
    return quint64(
        qMax<qint64>(0, GMPage::countOfObjectsInContext(managedObjectContext(),
                                                        GMPredicate::format("document == %@", {self}))));
}

QList<GMPage *> GMData::selectedPages() const
{
    auto *self = const_cast<GMData *>(this);
    // The same two steps as in allPages(): the store filters, then the pages are put in numeric
    // reading order.
    return inReadingOrder(
        GMPage::allObjectsInContext(managedObjectContext(),
                                    GMPredicate::format("document == %@ AND selected == YES", {self}),
                                    QStringLiteral("hierarchyPath"), true)
            .value_or(QList<GMPage *>()));
}

quint64 GMData::selectedPagesCount() const
{
    auto *self = const_cast<GMData *>(this);
    // Counts in the store without building the page list. The predicate has to stay the same as in
    // selectedPages(), or the number and the list would disagree.
    return quint64(qMax<qint64>(
        0, GMPage::countOfObjectsInContext(
               managedObjectContext(), GMPredicate::format("document == %@ AND selected == YES", {self}))));
}

QString GMData::slideshowSelectionTitle() const
{
    // Two parts are localized by themselves and then joined by a third format. In untranslated
    // English, 1 page with 12 words gives "pages: 1 page selected and words: 12 words selected for
    // slideshow".
    const qint64 pages = qint64(selectedPagesCount());
    // Zero shares the form of one here, while the words below use their singular text for exactly
    // one.
    const QString pagesPart =
        GMLocalizedFormat(pages < 2 ? "%d page selected" : "%d pages selected", {pages});
    const qint64 words = GMWord::countWordsInContext(managedObjectContext(), selectedPages());
    const QString wordsPart = words == 1 ? GMLocalizedString("1 word selected for slideshow")
                                         : GMLocalizedFormat("%d words selected for slideshow", {words});
    return GMLocalizedFormat("pages: %@ and words: %@", {pagesPart, wordsPart});
}

void GMData::didChangeSelectedPages(const GMNotification &notification)
{
    // The notification only says that the selection changed; its content is not read.
    Q_UNUSED(notification)
    updateWordsToTest();
}

// Presets

void GMData::addDefaultPresetIfNecessary()
{
    // Makes repeated calls harmless: a document that has a preset keeps its presets and its
    // selection as they are.
    if (!presets().isEmpty())
        return;
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    const QVariantList entries = defaultPresetEntries();
    // The position in the resource becomes the preset's number, which is what orderedPresets()
    // sorts by. Three entries get 0, 1 and 2, and the one numbered 0 is selected. With no entries,
    // the document stays without presets and the selection is not touched.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        GMPreset *preset = GMPreset::insertNewObjectInContext(context);
        preset->setPresetName(defaultPresetName(entry.value(QStringLiteral("Name")).toString()));
        preset->setParameters(entry.value(QStringLiteral("Parameters")).toMap());
        preset->setNumber(i);
        addPresetsObject(preset);
        if (i == 0)
            setSelectedPreset(preset);
    }
}

QList<GMPreset *> GMData::orderedPresets() const
{
    QList<GMPreset *> result = presets();
    // Presets with equal numbers keep their order from the relationship. The index given to
    // removePreset() counts in this order.
    std::stable_sort(result.begin(), result.end(), [](const GMPreset *left, const GMPreset *right) {
        return left->number() < right->number();
    });
    return result;
}

std::optional<QVariantMap> GMData::loadDefaultPresetParametersOfType(GMTrainingType trainingType) const
{
    for (const QVariant &entry : defaultPresetEntries()) {
        const QVariantMap parameters = entry.toMap().value(QStringLiteral("Parameters")).toMap();
        const QVariant type = parameters.value(QStringLiteral("trainingType"));
        // An entry without a training type has to be skipped explicitly: an invalid value converts
        // to 0 and would otherwise match the type whose value is 0. The first match wins.
        if (type.isValid() && GMTrainingType(type.toLongLong()) == trainingType)
            return parameters;
    }
    return std::nullopt;
}

GMPreset *GMData::addTrainingModeOfType(GMTrainingType trainingType)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return nullptr;
    GMPreset *preset = GMPreset::insertNewObjectInContext(context);
    // The defaults go in first so that the name, number and parameters set below replace them.
    preset->setupDefaultValues();
    preset->setPresetName(GMPreset::localizedNameForTrainingType(trainingType));
    // The number is asked for before addPresetsObject() puts the new preset into the document.
    preset->setNumber(GMPreset::numberForNewPresetIn(this));
    // A training type without an entry in the resource gets an empty parameter map. The preset is
    // still added and returned, and the document's selection is not changed.
    preset->setParameters(loadDefaultPresetParametersOfType(trainingType).value_or(QVariantMap()));
    addPresetsObject(preset);
    return preset;
}

bool GMData::canRemovePreset() const
{
    // Two are needed so that one is left after the removal.
    return presets().size() >= 2;
}

void GMData::removePreset(quint64 index)
{
    if (!canRemovePreset())
        return;
    const QList<GMPreset *> ordered = orderedPresets();
    // An index past the end is ignored; with three presets, 0 to 2 are accepted.
    if (index >= quint64(ordered.size()))
        return;
    GMPreset *preset = ordered.at(qsizetype(index));
    // The selection has no inverse to follow the deletion: it would point at a removed row.
    // The caller chooses the next selected preset.
    if (selectedPreset() == preset)
        setSelectedPreset(nullptr);
    // The preset leaves the relationship before it is deleted, so presets() does not go on listing
    // a deleted object.
    removePresetsObject(preset);
    managedObjectContext()->deleteObject(preset);
}

// Histories

QList<GMHistory *> GMData::orderedHistories() const
{
    QList<GMHistory *> result = histories();
    // Oldest first, with undated runs in front. Equal dates keep their order from the
    // relationship.
    std::stable_sort(result.begin(), result.end(), [](const GMHistory *left, const GMHistory *right) {
        return dateBefore(left->date(), right->date());
    });
    return result;
}

bool GMData::canClearHistory() const
{
    return !histories().isEmpty();
}

quint64 GMData::numberOfHistories() const
{
    return quint64(histories().size());
}

GMHistory *GMData::historyAtIndex(qint64 index) const
{
    const QList<GMHistory *> ordered = orderedHistories();
    // The index is signed, so -1 from a caller without a current row gives null, as does an index
    // past the end.
    return index >= 0 && index < ordered.size() ? ordered.at(index) : nullptr;
}

void GMData::addHistory(GMHistory *history)
{
    if (!history)
        return;
    // The two announcements must enclose the change, so that observers can compare
    // canClearHistory() before and after it. A null history returns earlier and announces nothing.
    willChangeValueForKey(kCanClearHistory);
    addHistoriesObject(history);
    didChangeValueForKey(kCanClearHistory);
}

void GMData::removeLastHistory()
{
    // The last one is the run with the latest date, not the one added last. With runs of 5 and 9
    // January, the run of 9 January goes first, so repeated calls step back in time.
    const QList<GMHistory *> ordered = orderedHistories();
    if (ordered.isEmpty())
        return;
    willChangeValueForKey(kCanClearHistory);
    // The sorted list is a separate copy, so its last element can still be used for the deletion
    // after the relationship has lost it.
    removeHistoriesObject(ordered.last());
    managedObjectContext()->deleteObject(ordered.last());
    didChangeValueForKey(kCanClearHistory);
}

void GMData::clearHistory()
{
    willChangeValueForKey(kCanClearHistory);
    // The loop runs over its own copy because each pass takes a history out of the relationship.
    // One pair of announcements covers the whole loop, and it is sent even when there was nothing
    // to remove.
    const QList<GMHistory *> all = histories();
    for (GMHistory *history : all) {
        removeHistoriesObject(history);
        managedObjectContext()->deleteObject(history);
    }
    didChangeValueForKey(kCanClearHistory);
}

// Statistics

QTextDocumentFragment GMData::attributedStringForStatisticsWithWords(qint64 words, qint64 images,
                                                                     qint64 audio, const QString &title,
                                                                     const QString &author,
                                                                     QString *accessibiltyLabel)
{
    // The platform's small system font size; the system font needs a GUI application.
    QFont font = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                     ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                     : QFont();
    font.setPointSizeF(11);
    const QString separator = QStringLiteral(" \u2013 ");
    QTextDocument document;
    QTextCursor cursor(&document);
    // The word count is shown even when it is 0, while images and audio appear only when they are
    // not 0. Counts of 1, 0 and 3 append "1 word" and "3 audio" in untranslated English, and the
    // image part is skipped.
    appendValueAndLabel(cursor, countText(GMLocalizedKey("%d words"), words), QString(), font, false);
    if (images != 0)
        appendValueAndLabel(cursor, countText(GMLocalizedKey("%d images"), images), separator, font, false);
    if (audio != 0)
        appendValueAndLabel(cursor, countText(GMLocalizedKey("%d audio"), audio), separator, font, false);
    // The label is optional: a caller that passes null gets only the formatted text.
    if (accessibiltyLabel)
        *accessibiltyLabel = accessibilityStringForDocumentWithTitle(title, author, words, images, audio);
    // The fragment takes a copy of the content, so it stays valid when the local document is
    // destroyed on return.
    return QTextDocumentFragment(&document);
}

QString GMData::accessibilityStringForDocumentWithTitle(const QString &title, const QString &author,
                                                        qint64 words, qint64 images, qint64 audio)
{
    // Builds one spoken sentence with commas instead of dashes. In untranslated English, the title
    // "Verbs" and author "Anon" with 12 words, 1 image and no audio give "Verbs by Anon, 12 words,
    // 1 image".
    QString text = GMLocalizedFormat("%@ by %@", {title, author});
    text += QStringLiteral(", ") + countText(GMLocalizedKey("%d words"), words);
    if (images > 0)
        text += QStringLiteral(", ") + countText(GMLocalizedKey("%d images"), images);
    if (audio > 0)
        text += QStringLiteral(", ") + countText(GMLocalizedKey("%d audio"), audio);
    return text;
}

QTextDocumentFragment
GMData::attributedStringForStatisticsWithAccessibiltyLabel(QString *accessibiltyLabel) const
{
    // The counts are the document's own words(), images() and audio() values; no words are fetched
    // or counted here.
    return attributedStringForStatisticsWithWords(this->words(), images(), audio(), title(), author(),
                                                  accessibiltyLabel);
}

// Words

QList<GMWord *> GMData::allWordsOrderedBy(const QString &sortKey, bool ascending) const
{
    auto *self = const_cast<GMData *>(this);
    return GMWord::allObjectsInContext(managedObjectContext(),
                                       GMPredicate::format(kWordsWithTextPredicate, {self}), sortKey,
                                       ascending)
        .value_or(QList<GMWord *>());
}

QList<GMWord *> GMData::allWords() const
{
    return allWordsOrderedBy(QString(), true);
}

QList<GMWord *> GMData::wordsForMCQAnswers() const
{
    // Wrong answers may come from the whole document, not just from the selected pages.
    return allWords();
}

QList<GMWord *> GMData::wordsInPages(const QList<GMPage *> &pages) const
{
    return GMWord::wordsInContext(managedObjectContext(), pages);
}

QList<GMWord *> GMData::wordsSelected() const
{
    return wordsInPages(selectedPages());
}

QList<GMWord *> GMData::wordsSelectedUnlearned() const
{
    return GMWord::wordsUnlearnedInContext(managedObjectContext(), selectedPages());
}

qint64 GMData::countOfWordInPages(const std::optional<QList<GMPage *>> &pages) const
{
    GMManagedObjectContext *context = managedObjectContext();
    // No list at all means the whole document, while an empty list means no pages and counts 0.
    // The whole-document count has no condition on text, so it can be higher than the size of
    // allWords().
    if (!pages) {
        auto *self = const_cast<GMData *>(this);
        return qMax<qint64>(
            0, GMWord::countOfObjectsInContext(context, GMPredicate::format("page.document = %@", {self})));
    }
    if (pages->isEmpty())
        return 0;
    return qMax<qint64>(
        0, GMWord::countOfObjectsInContext(context, GMPredicate::format("page IN %@", {*pages})));
}

qint64 GMData::countOfWordsSelected() const
{
    // The page list becomes an optional that holds a value even when the list is empty. Without a
    // selection the result is therefore 0, not the count for the whole document.
    return countOfWordInPages(selectedPages());
}

void GMData::reindexWordsInFile()
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // The block carries the object ID instead of this and looks the document up again when it
    // runs, so it does not depend on this object still being there.
    const GMManagedObjectID documentID = objectID();
    context->perform([context, documentID] {
        auto *document = static_cast<GMData *>(context->existingObjectWithID(documentID));
        if (!document || document->isDeleted())
            return;
        // Sorting by number fixes the order, and the position in the result becomes the index:
        // words numbered 3, 7 and 8 get the indexes 0, 1 and 2.
        auto request =
            GMWord::fetchRequestInContext(context, GMPredicate::format(kWordsWithTextPredicate, {document}),
                                          QStringLiteral("number"), true);
        GMError error;
        const QList<KZManagedObject *> words =
            request ? context->executeFetchRequest(*request, &error) : QList<KZManagedObject *>();
        // This return comes before the undo manager is detached and before anything is written, so
        // a failed fetch leaves the old indexes and counts as they were.
        if (!request || error.isValid()) {
            GMLog::plain(
                QStringLiteral("Error fetching %1: %2").arg(GMWord::classEntityName(), error.description()));
            return;
        }
        // A renumbering is bookkeeping, not an edit the user could undo.
        GMUndoManager *undoManager = context->undoManager();
        // Between here and the call that puts the undo manager back there must be no early return,
        // or the context would stay without undo.
        context->setUndoManager(nullptr);
        qint64 images = 0;
        qint64 audio = 0;
        qint64 movies = 0;
        for (qsizetype i = 0; i < words.size(); ++i) {
            auto *word = static_cast<GMWord *>(words.at(i));
            // Only a differing index is written, so unchanged words are not modified. The validity
            // test matters for the first word: a missing index converts to 0 and would look
            // correct already.
            const QVariant stored = word->value(QStringLiteral("indexInFile"));
            if (!stored.isValid() || stored.toLongLong() != i)
                word->setIndexInFile(i);
            if (word->hasImage())
                ++images;
            // A word with both source and target audio counts once, so this is the number of words
            // with sound, not of audio files.
            if (word->hasSourceAudio() || word->hasTargetAudio())
                ++audio;
            if (word->hasMovie())
                ++movies;
        }
        // Writes a count only when it is missing or different, for the same reason as with the
        // indexes above.
        const auto storeCount = [document](const QString &key, qint64 count) {
            const QVariant stored = document->value(key);
            if (!stored.isValid() || stored.toLongLong() != count)
                document->setValue(qulonglong(count), key);
        };
        // The number of words with text on some side, since the fetch left out the others.
        storeCount(QStringLiteral("words"), words.size());
        storeCount(QStringLiteral("audio"), audio);
        storeCount(QStringLiteral("images"), images);
        storeCount(QStringLiteral("movies"), movies);
        // Put back only after the counts are stored, so those writes stay out of the undo history
        // too.
        context->setUndoManager(undoManager);
    });
}

GMWord *GMData::wordWithIndexInFile(qint64 index) const
{
    auto *self = const_cast<GMData *>(this);
    // The index starts at 0 and is the one reindexWordsInFile() assigns, so the lookup is only as
    // current as the last renumbering. No match gives null.
    const auto found = GMWord::allObjectsInContext(
        managedObjectContext(),
        GMPredicate::format("page.document == %@ AND indexInFile == %@", {self, index}),
        QList<GMSortDescriptor>());
    return found && !found->isEmpty() ? found->first() : nullptr;
}

void GMData::rightRatioDidChange(const GMNotification &notification)
{
    Q_UNUSED(notification)
    updateDifficultyLimits();
}
