#pragma once

#include "model/GMWordProtocol.h"

#include <memory>

class QTextDocument;

// A word (or a directed word) asked for one of its synonyms: the proxy's own source and target
// texts stand in for the word's, everything else is the word's.
class GMSynonymWord : public GMWordProtocol
{
public:
    // A stored word belongs to its context; the proxy only points at it, and answers no word
    // once that is gone (a context reset during a test).
    explicit GMSynonymWord(GMWordProtocol *word);
    // A proxy it wraps is kept alive by it.
    explicit GMSynonymWord(std::shared_ptr<GMWordProtocol> word);

    GMWordProtocol *word() const override;
    QString sourceWord() const override { return m_sourceWord; }
    QString targetWord() const override { return m_targetWord; }
    void setSourceWord(const QString &text);
    void setTargetWord(const QString &text);

    // Only over a directed word; a plain word knows no direction.
    bool respondsToDirection() const override;
    qint64 direction() const override;

    // "sourceWord" and "targetWord" are the proxy's own; other keys are read from the word,
    // and setting them is an undefined-key error (false): a synonym never edits its word.
    QVariant value(const QString &key) const override;
    bool setValue(const QVariant &value, const QString &key) override;

    // A new proxy over the same object, with the object's own texts again.
    std::shared_ptr<GMWordProtocol> copy() const override;
    QString description() const override;

    // The proxy's texts in the word's font for that side, made on first request.
    std::shared_ptr<QTextDocument> sourceAttributedString();
    std::shared_ptr<QTextDocument> targetAttributedString();

private:
    std::shared_ptr<QTextDocument> attributedString(const QString &text, qint64 part);

    GMWordProtocol *m_word = nullptr;
    std::weak_ptr<void> m_wordAlive;
    std::shared_ptr<GMWordProtocol> m_keptWord;
    std::shared_ptr<QTextDocument> m_sourceAttributedString;
    std::shared_ptr<QTextDocument> m_targetAttributedString;
    QString m_sourceWord;
    QString m_targetWord;
};
