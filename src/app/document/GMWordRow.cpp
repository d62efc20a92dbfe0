/*
 * Adapts library words to the rows a word table shows. Each getter asks the word when it is
 * called, so a row keeps no copy that could go stale, and a missing word gives empty text, zero or
 * false.
 */
#include "document/GMWordRow.h"

#include "model/GMData.h"
#include "model/GMWord.h"
#include "model/GMWordProtocol.h"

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
    // The protocol object may be a proxy whose word is gone, so the result of gmWord() is tested
    // apart from m_word.
    const GMWord *word = m_word ? m_word->gmWord() : nullptr;
    const GMData *data = word ? word->document() : nullptr;
    return data ? data->difficultyOfWord(word) : 0.0f;
}

bool GMWordRow::isFlagged() const
{
    return m_word && m_word->isFlagged();
}

int GMWordRow::label() const
{
    return m_word ? int(m_word->label()) : 0;
}

QVariant GMWordRow::objectForIdentifier(const QString &identifier) const
{
    const QVariant shown = LernixWordRow::objectForIdentifier(identifier);
    // The table's own columns win; the word is asked only for identifiers the base class does not
    // answer.
    if (shown.isValid())
        return shown;
    const GMWord *word = m_word ? m_word->gmWord() : nullptr;
    return word ? word->objectForIdentifier(identifier) : QVariant();
}

GMWordRows::GMWordRows(const QList<const GMWordProtocol *> &words)
{
    m_rows.reserve(words.size());
    for (const GMWordProtocol *word : words)
        m_rows.push_back(std::make_unique<GMWordRow>(word));
}

std::vector<const LernixWordRow *> GMWordRows::rows() const
{
    std::vector<const LernixWordRow *> rows;
    rows.reserve(m_rows.size());
    for (const auto &row : m_rows)
        rows.push_back(row.get());
    return rows;
}
