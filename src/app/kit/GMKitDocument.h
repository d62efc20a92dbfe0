#pragma once

#include "foundation/values/PresetSentenceFunctions.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class GMLabelProvider;

// The values of a test preset that the preset list shows (the preset's own attributes).
struct LernixPresetValues : GMPresetSentenceValues
{
    QString presetName;
    QImage icon;
};

// The document as the kit's views read it: its language names (from its data), its presets
// by object identifier and its labels. The document window's controllers hand one out.
class GMKitDocument
{
public:
    virtual ~GMKitDocument() = default;

    virtual QString sourceLanguage() const { return {}; }
    virtual QString targetLanguage() const { return {}; }
    virtual std::optional<LernixPresetValues> presetWithID(const QVariant &objectID) const
    {
        Q_UNUSED(objectID);
        return std::nullopt;
    }
    virtual const GMLabelProvider *labels() const { return nullptr; }
};
