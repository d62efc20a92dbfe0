#pragma once

#include "kit/LernixWordRow.h"

#include <QList>
#include <memory>
#include <vector>

class GMWordProtocol;

// One row of the word table over a library word (or a proxy of one). The word stays the caller's; a proxy
// whose word is gone shows an empty row.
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
    // The word's own column identifiers beyond the table's (GMWord::objectForIdentifier).
    QVariant objectForIdentifier(const QString &identifier) const override;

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
