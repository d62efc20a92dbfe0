#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class GMWord;

// A flag ("mark") other than 0 flags the word.
constexpr bool GMIsFlaggedMark(qint64 mark)
{
    return mark != 0;
}

// What stands in a tester's list in place of a word: the stored word itself, or a proxy over
// it. A proxy answers what it overrides and passes every other request on to the object it
// wraps, so that counting an answer on a proxy counts it on the word.
class GMWordProtocol
{
public:
    GMWordProtocol() = default;
    GMWordProtocol(const GMWordProtocol &) = delete;
    GMWordProtocol &operator=(const GMWordProtocol &) = delete;
    virtual ~GMWordProtocol();

    // The wrapped object; a stored word answers itself. Nothing once it no longer exists.
    virtual GMWordProtocol *word() const = 0;
    // The stored word at the end of the chain; nothing when a link is gone.
    GMWord *gmWord() const;

    virtual QString sourceWord() const;
    virtual QString targetWord() const;
    virtual QString comment() const;
    virtual qint64 label() const;
    virtual qint64 mark() const;
    // The one rule for a word's flag, for the data library and the word table.
    bool isFlagged() const { return GMIsFlaggedMark(mark()); }
    virtual void incrementRight();
    virtual void incrementWrong();
    // Keys a proxy does not know itself are read from (or written to) the wrapped object.
    virtual QVariant value(const QString &key) const;
    virtual bool setValue(const QVariant &value, const QString &key);

    // Only a directed word (or a synonym proxy over one) knows a direction; ask this first.
    virtual bool respondsToDirection() const { return false; }
    virtual qint64 direction() const;

    // Nothing for a stored word: a copy of it would be a new stored object.
    virtual std::shared_ptr<GMWordProtocol> copy() const = 0;
    virtual QString description() const = 0;

    // Expires when this object goes: what a proxy that must not keep its word alive holds.
    std::weak_ptr<void> weakReference() const;

protected:
    // The object requests are passed on to; nothing for a stored word or a lost one.
    GMWordProtocol *passOnTarget() const;

private:
    mutable std::shared_ptr<char> m_lifetime;
};
