/*
 * Implements the passing-on half of a proxy chain: a request that a proxy does not override goes
 * to the object it wraps, until an object that overrides it answers. The getters give an empty
 * text, 0 or an invalid QVariant when there is nothing to ask, and the setters then do nothing.
 */
#include "model/GMWordProtocol.h"

#include "model/GMWord.h"

namespace {

// Proxies nest a few levels at most; the limit only guards against a broken chain.
constexpr int kMaximumChainLength = 64;

} // namespace

GMWordProtocol::~GMWordProtocol() = default;

// A stored word is recognised by answering itself, which ends the walk. Two proxies over a word
// take three rounds: two steps down, then the round in which the word returns itself.
GMWord *GMWordProtocol::gmWord() const
{
    const GMWordProtocol *current = this;
    for (int i = 0; current && i < kMaximumChainLength; ++i) {
        GMWordProtocol *next = current->word();
        if (next == current)
            return dynamic_cast<GMWord *>(next);
        current = next;
    }
    return nullptr;
}

// Returning nothing for an object that wraps itself keeps the default methods from calling
// themselves without end.
GMWordProtocol *GMWordProtocol::passOnTarget() const
{
    GMWordProtocol *target = word();
    return target == this ? nullptr : target;
}

QString GMWordProtocol::sourceWord() const
{
    const GMWordProtocol *target = passOnTarget();
    return target ? target->sourceWord() : QString();
}

QString GMWordProtocol::targetWord() const
{
    const GMWordProtocol *target = passOnTarget();
    return target ? target->targetWord() : QString();
}

QString GMWordProtocol::comment() const
{
    const GMWordProtocol *target = passOnTarget();
    return target ? target->comment() : QString();
}

qint64 GMWordProtocol::label() const
{
    const GMWordProtocol *target = passOnTarget();
    return target ? target->label() : 0;
}

qint64 GMWordProtocol::mark() const
{
    const GMWordProtocol *target = passOnTarget();
    return target ? target->mark() : 0;
}

void GMWordProtocol::incrementRight()
{
    if (GMWordProtocol *target = passOnTarget())
        target->incrementRight();
}

void GMWordProtocol::incrementWrong()
{
    if (GMWordProtocol *target = passOnTarget())
        target->incrementWrong();
}

QVariant GMWordProtocol::value(const QString &key) const
{
    const GMWordProtocol *target = passOnTarget();
    return target ? target->value(key) : QVariant();
}

bool GMWordProtocol::setValue(const QVariant &value, const QString &key)
{
    GMWordProtocol *target = passOnTarget();
    return target && target->setValue(value, key);
}

qint64 GMWordProtocol::direction() const
{
    const GMWordProtocol *target = passOnTarget();
    return target ? target->direction() : 0;
}

// The token is made on first request and its one lasting owner is this object, so the weak
// pointers expire with it.
std::weak_ptr<void> GMWordProtocol::weakReference() const
{
    if (!m_lifetime)
        m_lifetime = std::make_shared<char>(0);
    return m_lifetime;
}
