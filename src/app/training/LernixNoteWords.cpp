/*
 * Finds the other words that a typed answer would also have been right for, and remembers what it
 * searched for. A repeated call with the same answer, entry and direction returns early and keeps
 * the list. A changed candidate list or changed comparator settings do not count as a new search,
 * so call clear() first.
 */
#include "training/LernixNoteWords.h"

#include "model/GMWord.h"
#include "model/GMWordProtocol.h"
#include "text/WordMarkupFunctions.h"

bool LernixNoteWords::isSameSearch(const QString &answer, const GMWordProtocol *entry, qint64 direction) const
{
    if (!m_searched || answer != m_sourceOfNoteWords || entry != m_entry || direction != m_direction)
        return false;
    // An equal address is not enough, since a new entry may reuse it; a search without an entry
    // has no lifetime to check.
    return !entry || !m_entryLifetime.expired();
}

void LernixNoteWords::setNotesForAnswer(const QString &answer, const GMWordProtocol *entry,
                                        const QList<GMWordProtocol *> &allWordsForNotes,
                                        const LernixAnswerComparator &comparator)
{
    const qint64 direction = comparator.direction();
    if (isSameSearch(answer, entry, direction))
        return;
    m_searched = true;
    m_sourceOfNoteWords = answer;
    m_entry = entry;
    m_entryLifetime = entry ? entry->weakReference() : std::weak_ptr<void>();
    m_direction = direction;
    m_noteWords.clear();

    // Built once, as the typed answer is the same for every candidate.
    const LernixVariantTree tree = comparator.fullGenericAnswerString(answer);
    const GMWord *word = entry ? entry->gmWord() : nullptr;
    for (const GMWordProtocol *candidate : allWordsForNotes) {
        GMWord *candidateWord = candidate ? candidate->gmWord() : nullptr;
        // Skips the asked word itself, also when another entry object stands for it.
        if (!candidateWord || candidateWord == word)
            continue;
        // Compared as shown, as the asked word's own answer is.
        const QString answerSide =
            GMPlainTextFromWordMarkup(direction == 1 ? candidate->sourceWord() : candidate->targetWord());
        if (comparator.isGenericStringEqualToWord(tree, answerSide))
            m_noteWords.append(candidateWord);
    }
}

void LernixNoteWords::clear()
{
    m_searched = false;
    m_noteWords.clear();
    m_sourceOfNoteWords.clear();
    m_entry = nullptr;
    m_entryLifetime.reset();
}
