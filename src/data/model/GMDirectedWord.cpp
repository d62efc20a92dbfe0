/*
 * Wraps a raw word pointer with a fixed direction and passes other keyed access on through
 * GMWordProtocol. A weak reference taken at construction tells word() whether the pointer may
 * still be used, so copy() and description() go through word() and not m_word.
 */
#include "model/GMDirectedWord.h"

#include "model/GMWord.h"

namespace {

const QString kDirection = QStringLiteral("direction");

} // namespace

std::shared_ptr<GMDirectedWord> GMDirectedWord::directedWordWithWord(GMWordProtocol *word, qint64 direction)
{
    return std::make_shared<GMDirectedWord>(word, direction);
}

GMDirectedWord::GMDirectedWord(GMWordProtocol *word, qint64 direction)
    : m_word(word), m_wordAlive(word ? word->weakReference() : std::weak_ptr<void>()), m_direction(direction)
{}

GMWordProtocol *GMDirectedWord::word() const
{
    return m_wordAlive.expired() ? nullptr : m_word;
}

QVariant GMDirectedWord::value(const QString &key) const
{
    if (key == kDirection)
        return qlonglong(m_direction);
    return GMWordProtocol::value(key);
}

bool GMDirectedWord::setValue(const QVariant &value, const QString &key)
{
    // The direction is fixed at construction, so a write to it is refused and goes no further.
    if (key == kDirection)
        return false;
    return GMWordProtocol::setValue(value, key);
}

std::shared_ptr<GMWordProtocol> GMDirectedWord::copy() const
{
    GMWordProtocol *wrapped = word();
    std::shared_ptr<GMWordProtocol> wrappedCopy = wrapped ? wrapped->copy() : nullptr;
    if (!wrappedCopy)
        return directedWordWithWord(wrapped, m_direction);
    // The wrapper is built while wrappedCopy still holds the object, then takes it over; without
    // m_ownedWord the copied word would die on return and word() would answer null.
    auto result = directedWordWithWord(wrappedCopy.get(), m_direction);
    result->m_ownedWord = std::move(wrappedCopy);
    return result;
}

QString GMDirectedWord::description() const
{
    const GMWordProtocol *wrapped = word();
    return QStringLiteral("<GMDirectedWord: 0x%1> word: %2 direction: %3")
        .arg(quintptr(this), 0, 16)
        .arg(wrapped ? wrapped->description() : QStringLiteral("(null)"))
        .arg(m_direction);
}
