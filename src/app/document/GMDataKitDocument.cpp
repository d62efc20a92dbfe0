/*
 * Answers questions about labels, languages and presets from one document's data, and gives empty
 * results when there is no data. For a preset, presetWithID first resolves the identity or pointer
 * it is given, then checks that it belongs to this document, and presetValues copies what is to be
 * drawn into a plain value.
 */
#include "document/GMDataKitDocument.h"

#include "model/GMData.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"

#include <QGuiApplication>
#include <QPixmap>

QString GMDataLabelProvider::stringForLabel(int label) const
{
    return m_data ? m_data->stringForLabel(label) : QString();
}

QIcon GMDataLabelProvider::imageForLabel(int label) const
{
    if (!m_data)
        return {};
    // Sharp in menus on screens of either scale.
    QIcon icon;
    // A scale without an image is skipped, so a label with none at either scale gives an empty
    // icon.
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = m_data->imageForLabel(label, ratio);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QImage GMDataLabelProvider::labelImage(int label, qreal devicePixelRatio) const
{
    return m_data ? m_data->imageForLabel(label, devicePixelRatio) : QImage();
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
    // The exact type is asked for besides canConvert, which also accepts values that merely
    // convert. A pointer is taken as it is and must still be alive, since the cast below reads it.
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
    LernixPresetValues values;
    // Fills only the inherited sentence part; the name and icon are added separately below.
    static_cast<GMPresetSentenceValues &>(values) = preset->sentenceValues();
    values.presetName = preset->presetName();
    // Drawn for the sharpest screen; a smaller scale draws it down.
    values.icon = preset->icon(qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    return values;
}
