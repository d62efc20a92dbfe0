#pragma once

#include <QString>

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
};
