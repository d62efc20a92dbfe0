/*
 * Builds character sets out of predicates: a set holds a shared pointer to one constant function
 * from a character to yes or no, and contains() calls it. Listed characters, unions and inversions
 * go through fromPredicate, which wraps the new test in its own shared function. The named sets
 * are function-local statics, built at the first call and returned by reference from then on; the
 * compound ones call the simpler ones, so whatever they need is built before them.
 */
#include "foundation/text/GMCharacterSet.h"

GMCharacterSet::GMCharacterSet() : GMCharacterSet(emptyCharacterSet()) {}

GMCharacterSet::GMCharacterSet(std::shared_ptr<const std::function<bool(QChar)>> contains)
    : m_contains(std::move(contains))
{}

GMCharacterSet GMCharacterSet::fromString(const QString &characters)
{
    // The lambda keeps its own copy of the text and searches it at each test. An empty text gives
    // a set without members.
    return fromPredicate([characters](QChar character) { return characters.contains(character); });
}

GMCharacterSet GMCharacterSet::fromPredicate(std::function<bool(QChar)> contains)
{
    return GMCharacterSet(std::make_shared<const std::function<bool(QChar)>>(std::move(contains)));
}

GMCharacterSet GMCharacterSet::united(const GMCharacterSet &other) const
{
    // The lambda holds the two functions, not the two sets, so the union stays usable after either
    // operand is destroyed or assigned anew.
    auto first = m_contains;
    auto second = other.m_contains;
    return fromPredicate(
        [first, second](QChar character) { return (*first)(character) || (*second)(character); });
}

GMCharacterSet GMCharacterSet::inverted() const
{
    auto inner = m_contains;
    return fromPredicate([inner](QChar character) { return !(*inner)(character); });
}

const GMCharacterSet &GMCharacterSet::whitespaceCharacterSet()
{
    static const GMCharacterSet set = spaceCharacterSet().united(tabCharacterSet());
    return set;
}

const GMCharacterSet &GMCharacterSet::newlineCharacterSet()
{
    static const GMCharacterSet set = fromPredicate([](QChar character) {
        // U+0085 is tested by its code because its category is control, not separator. The two
        // categories stand for U+2028 and U+2029.
        const char16_t code = character.unicode();
        return (code >= 0x000A && code <= 0x000D) || code == 0x0085 ||
               character.category() == QChar::Separator_Line ||
               character.category() == QChar::Separator_Paragraph;
    });
    return set;
}

const GMCharacterSet &GMCharacterSet::whitespaceAndNewlineCharacterSet()
{
    static const GMCharacterSet set = whitespaceCharacterSet().united(newlineCharacterSet());
    return set;
}

const GMCharacterSet &GMCharacterSet::spaceCharacterSet()
{
    static const GMCharacterSet set =
        fromPredicate([](QChar character) { return character.category() == QChar::Separator_Space; });
    return set;
}

const GMCharacterSet &GMCharacterSet::tabCharacterSet()
{
    static const GMCharacterSet set = fromPredicate([](QChar character) { return character == u'\t'; });
    return set;
}

const GMCharacterSet &GMCharacterSet::tabAndNewlineCharacterSet()
{
    static const GMCharacterSet set = tabCharacterSet().united(newlineCharacterSet());
    return set;
}

const GMCharacterSet &GMCharacterSet::wordSeparatorCharacterSet()
{
    static const GMCharacterSet set = fromString(QStringLiteral("\t;"));
    return set;
}

const GMCharacterSet &GMCharacterSet::separatorCharacterSet()
{
    static const GMCharacterSet set = wordSeparatorCharacterSet().united(newlineCharacterSet());
    return set;
}

const GMCharacterSet &GMCharacterSet::emptyCharacterSet()
{
    static const GMCharacterSet set(
        std::make_shared<const std::function<bool(QChar)>>([](QChar) { return false; }));
    return set;
}
