#pragma once

#include <QAnyStringView>
#include <QList>
#include <QPointer>
#include <QString>
#include <vector>

class GMManagedObjectContext;
class GMWord;

// The texts of the words a list shows before a search, read and folded as the store folds
// for CONTAINS[cd], so that each typed letter searches them in memory instead of asking the
// store to fold every text again. They are read in slices, so that the list can read them
// while it is idle without holding up scrolling or typing. Its owner drops it when a word
// changes.
class GMWordSearchIndex
{
public:
    // Starts over with the listed words in the list's order; no text is read yet.
    void start(GMManagedObjectContext *context, const QList<GMWord *> &words);
    // Reads the texts of further words, at least one batch, until about the given time has
    // passed (every word when negative). False when a read fails: the index is then cleared.
    bool fill(qint64 milliseconds);
    void clear();
    bool isStarted() const { return m_started; }
    bool isComplete() const { return m_started && m_filled == m_words.size(); }
    qsizetype size() const { return m_words.size(); }
    const QList<GMWord *> &words() const { return m_words; }

    // The words whose source, target or comment contains the text, case and accents aside,
    // in the list's order. Only for a complete index.
    QList<GMWord *> wordsContaining(const QString &text) const;

private:
    // The folded texts of some of the words back to back, in the order they were read; each part is
    // filled by one reader, several at once.
    struct Part
    {
        // The texts fill the first used characters of a buffer grown ahead, so that adding one
        // costs no resize.
        QString texts;
        qsizetype used = 0;
        // The words by where their texts lie, so that a search runs along the buffer.
        std::vector<qsizetype> readOrder;

        // Room for count more characters after the texts written so far, and where it starts.
        char16_t *grow(qsizetype count);
        void appendFolded(QAnyStringView text);
        void appendFolded(QStringView text);
    };
    bool fillBatch(qsizetype count, size_t parts);
    // Marks the words of one part whose texts contain the folded text.
    void matchPart(const Part &part, const QString &folded, std::vector<char> &matched) const;

    QPointer<GMManagedObjectContext> m_context;
    QList<GMWord *> m_words;
    // Where each word's source, target and comment lie in its part (a word not read, or gone,
    // has three empty texts).
    struct Span
    {
        qsizetype start = 0;
        int lengths[3] = {0, 0, 0};
    };
    std::vector<Part> m_parts;
    std::vector<Span> m_spans;
    qsizetype m_filled = 0;
    bool m_started = false;
};
