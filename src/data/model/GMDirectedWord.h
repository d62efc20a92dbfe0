#pragma once

#include "model/GMWordProtocol.h"

#include <memory>

// A word as a test asks it in one direction (0: the question shows the source text, 1: the
// target text). It does not keep its word alive: the tester holds the words itself.
class GMDirectedWord : public GMWordProtocol
{
public:
    static std::shared_ptr<GMDirectedWord> directedWordWithWord(GMWordProtocol *word, qint64 direction);
    GMDirectedWord(GMWordProtocol *word, qint64 direction);

    GMWordProtocol *word() const override;
    qint64 direction() const override { return m_direction; }
    bool respondsToDirection() const override { return true; }

    // Keys other than "direction" are read from and written to the word.
    QVariant value(const QString &key) const override;
    bool setValue(const QVariant &value, const QString &key) override;

    // Over a stored word the copy asks the same word; over a proxy it owns a copy of it.
    std::shared_ptr<GMWordProtocol> copy() const override;
    QString description() const override;

private:
    GMWordProtocol *m_word = nullptr;
    std::weak_ptr<void> m_wordAlive;
    std::shared_ptr<GMWordProtocol> m_ownedWord;
    qint64 m_direction = 0;
};
