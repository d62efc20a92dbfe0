/*
 * Wraps the document's words, labels, presets and settings in the interfaces through which the
 * kit's views read them. Each adapter keeps a plain pointer it does not own and passes the call on
 * to it, answering with an empty value when the pointer is null. Apart from the row wrappers
 * nothing is stored, so a view reads the model's present values with each call, and the wrapped
 * objects have to outlive their adapters.
 */
#include "GMKitAdapters.h"

#include "GMData.h"
#include "GMManagedObjectContext.h"
#include "GMPreset.h"
#include "GMSettings.h"
#include "GMWord.h"
#include "GMWordProtocol.h"

#include <QPixmap>

QString GMWordRow::sourceWord() const
{
    return m_word ? m_word->sourceWord() : QString();
}

QString GMWordRow::targetWord() const
{
    return m_word ? m_word->targetWord() : QString();
}

QString GMWordRow::comment() const
{
    return m_word ? m_word->comment() : QString();
}

float GMWordRow::relativeDifficulty() const
{
    // A proxy may stand for no word, and a word may belong to no document; either way the
    // difficulty is 0.
    const GMWord *word = m_word ? m_word->gmWord() : nullptr;
    const GMData *data = word ? word->document() : nullptr;
    return data ? data->difficultyOfWord(word) : 0.0f;
}

bool GMWordRow::isFlagged() const
{
    // Mark 1 alone counts as flagged; another mark, or no word, does not.
    return m_word && m_word->mark() == 1;
}

int GMWordRow::label() const
{
    return m_word ? int(m_word->label()) : 0;
}

GMWordRows::GMWordRows(const QList<const GMWordProtocol *> &words)
{
    m_rows.reserve(words.size());
    for (const GMWordProtocol *word : words)
        m_rows.push_back(std::make_unique<GMWordRow>(word));
}

std::vector<const LernixWordRow *> GMWordRows::rows() const
{
    // The pointers are borrowed from m_rows, so they hold as long as this object does; the caller
    // must not delete them.
    std::vector<const LernixWordRow *> rows;
    rows.reserve(m_rows.size());
    for (const auto &row : m_rows)
        rows.push_back(row.get());
    return rows;
}

QString GMDataLabelProvider::stringForLabel(int label) const
{
    return m_data ? m_data->stringForLabel(label) : QString();
}

QIcon GMDataLabelProvider::imageForLabel(int label) const
{
    if (!m_data)
        return {};
    // A label without a picture gives a null icon, the same answer as without a document.
    const QImage image = m_data->imageForLabel(label);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QString GMDataKitDocument::sourceLanguage() const
{
    return m_data ? m_data->sourceLanguage() : QString();
}

QString GMDataKitDocument::targetLanguage() const
{
    return m_data ? m_data->targetLanguage() : QString();
}

std::optional<LernixPresetValues> GMDataKitDocument::presetWithID(const QVariant &objectID) const
{
    GMManagedObjectContext *context = m_data ? m_data->managedObjectContext() : nullptr;
    if (!context)
        return std::nullopt;
    KZManagedObject *object = nullptr;
    // canConvert() also accepts types that merely convert, so the exact type is asked for too. A
    // variant of another type leaves the object null and ends in nullopt below.
    if (objectID.canConvert<GMManagedObjectID>() &&
        objectID.metaType() == QMetaType::fromType<GMManagedObjectID>())
        object = context->existingObjectWithID(objectID.value<GMManagedObjectID>());
    else if (objectID.metaType() == QMetaType::fromType<KZManagedObject *>())
        object = objectID.value<KZManagedObject *>();
    // Only this document's presets: a row of another document's list is not ours to draw.
    const auto *preset = dynamic_cast<const GMPreset *>(object);
    if (!preset || preset->document() != m_data)
        return std::nullopt;
    return presetValues(preset);
}

LernixPresetValues GMDataKitDocument::presetValues(const GMPreset *preset)
{
    // The preset must not be null. The values are a copy, so a later change of the preset shows
    // after the next call.
    LernixPresetValues values;
    values.presetName = preset->presetName();
    values.trainingType = int(preset->trainingType());
    values.imageMCQ = preset->isImageMCQ();
    values.delayedMCQ = preset->isDelayedMCQ();
    values.testMCQNumber = int(preset->testMCQNumber());
    values.testKind = int(preset->testKind());
    values.numberOfRetries = int(preset->numberOfRetries());
    values.lateComments = int(preset->lateComments());
    values.timer = int(preset->timer());
    values.timerDuration = double(preset->timerDuration());
    values.testWordsToReview = preset->isTestWordsToReview();
    values.testOldWords = preset->isTestOldWords();
    values.testLimit = preset->isTestLimit();
    values.testMarked = preset->isTestMarked();
    for (qint64 index : preset->labelsToTest().indexes())
        values.labelsToTest.append(int(index));
    values.testLimitWhat = int(preset->testLimitWhat());
    values.testLimitNumber = int(preset->testLimitNumber());
    values.testOldUnit = int(preset->testOldUnit());
    values.testOldNumber = int(preset->testOldNumber());
    return values;
}

QVariant GMSettingsViewState::objectForKey(const QString &key) const
{
    return m_settings ? m_settings->objectForKey(key) : QVariant();
}

void GMSettingsViewState::setObject(const QVariant &value, const QString &key)
{
    if (m_settings)
        m_settings->setObjectForKey(value, key);
}
