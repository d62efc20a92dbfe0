#pragma once

#include "kit/GMKitDocument.h"
#include "kit/MenuExtensions.h"

#include <QIcon>

class GMData;
class GMPreset;

// A library document's label titles and pictures, for the kit's label menus and cells.
class GMDataLabelProvider : public GMLabelProvider
{
public:
    explicit GMDataLabelProvider(GMData *data) : m_data(data) {}
    QString stringForLabel(int label) const override;
    QIcon imageForLabel(int label) const override;
    QImage labelImage(int label, qreal devicePixelRatio) const override;

private:
    GMData *m_data;
};

// A library document as the kit's views read it: its languages, its presets and its labels.
class GMDataKitDocument : public GMKitDocument
{
public:
    explicit GMDataKitDocument(GMData *data) : m_data(data), m_labels(data) {}

    GMData *data() const { return m_data; }
    QString sourceLanguage() const override;
    QString targetLanguage() const override;
    // The identifier is a preset's object ID (or the preset itself).
    std::optional<LernixPresetValues> presetWithID(const QVariant &objectID) const override;
    const GMLabelProvider *labels() const override { return &m_labels; }

    static LernixPresetValues presetValues(const GMPreset *preset);

private:
    GMData *m_data;
    GMDataLabelProvider m_labels;
};
