#pragma once

#include <QString>
#include <QVariant>

// A word as the word table shows it; the word list's words (and their proxies) answer it.
class LernixWordRow
{
public:
    virtual ~LernixWordRow() = default;
    virtual QString sourceWord() const = 0;
    virtual QString targetWord() const = 0;
    virtual QString comment() const { return {}; }
    // The difficulty relative to the document's limits, 0 to 1.
    virtual float relativeDifficulty() const { return 0; }
    // The word's flag ("mark").
    virtual bool isFlagged() const { return false; }
    virtual int label() const { return 0; }
    // The one way from a column identifier to the value a cell shows (the table model, speech
    // and tests read it): "Source", "Target", "Comment" and "Difficulty" here; a row over a
    // stored word answers the word's other identifiers too. Nothing for an unknown identifier.
    virtual QVariant objectForIdentifier(const QString &identifier) const;
};
