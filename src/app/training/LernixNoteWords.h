#pragma once

#include "training/LernixAnswerComparator.h"

#include <QList>
#include <QString>
#include <memory>

class GMWord;
class GMWordProtocol;

// The note words of a typed answer: the other words whose answer side equals what the user
// typed. A search is reused only for the same text, the same entry and the same direction, so
// that notes found for one word are never offered, or accepted, for another. Words belong to
// the tester's thread; so does this object.
class LernixNoteWords
{
public:
    // Searches the candidates (the test's words, or the whole document's) unless the same
    // text was last searched for the same entry in the comparator's direction.
    void setNotesForAnswer(const QString &answer, const GMWordProtocol *entry,
                           const QList<GMWordProtocol *> &allWordsForNotes,
                           const LernixAnswerComparator &comparator);
    const QList<GMWord *> &noteWords() const { return m_noteWords; }
    // The next search runs whatever was searched before.
    void clear();

private:
    bool isSameSearch(const QString &answer, const GMWordProtocol *entry, qint64 direction) const;

    QList<GMWord *> m_noteWords;
    QString m_sourceOfNoteWords;
    const GMWordProtocol *m_entry = nullptr;
    // Tells a new entry at the address of a gone one from the entry searched for.
    std::weak_ptr<void> m_entryLifetime;
    qint64 m_direction = 0;
    bool m_searched = false;
};
