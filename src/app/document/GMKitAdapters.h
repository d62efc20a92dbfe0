#pragma once

#include "GMKitDocument.h"
#include "LernixWordRow.h"
#include "MenuExtensions.h"
#include "TableViewStateFunctions.h"

#include <QHash>
#include <QIcon>
#include <memory>
#include <vector>

class GMData;
class GMPreset;
class GMSettings;
class GMWordProtocol;

// The document window hands the kit's views the library's own objects through these: a word
// (or a proxy of one) as a table row, a document's languages, presets and labels, and its
// settings as the place where view states are kept.

// One row of the word table. The word stays the caller's; a proxy whose word is gone shows
// an empty row.
class GMWordRow : public LernixWordRow
{
public:
    explicit GMWordRow(const GMWordProtocol *word) : m_word(word) {}

    const GMWordProtocol *word() const { return m_word; }
    QString sourceWord() const override;
    QString targetWord() const override;
    QString comment() const override;
    // Scaled between the document's difficulty limits, as the difficulty column shows it.
    float relativeDifficulty() const override;
    bool isFlagged() const override;
    int label() const override;

private:
    const GMWordProtocol *m_word;
};

// Rows for a list of words, in order; the rows live as long as the list.
class GMWordRows
{
public:
    explicit GMWordRows(const QList<const GMWordProtocol *> &words);
    std::vector<const LernixWordRow *> rows() const;

private:
    std::vector<std::unique_ptr<GMWordRow>> m_rows;
};

class GMDataLabelProvider : public GMLabelProvider
{
public:
    explicit GMDataLabelProvider(GMData *data) : m_data(data) {}
    QString stringForLabel(int label) const override;
    QIcon imageForLabel(int label) const override;

private:
    GMData *m_data;
};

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

// A document's settings as the kit keeps view states in them.
class GMSettingsViewState : public GMViewStateSettings
{
public:
    explicit GMSettingsViewState(GMSettings *settings) : m_settings(settings) {}
    QVariant objectForKey(const QString &key) const override;
    void setObject(const QVariant &value, const QString &key) override;

private:
    GMSettings *m_settings;
};
