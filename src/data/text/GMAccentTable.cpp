#include "text/GMAccentTable.h"

#include "archive/PropertyListFunctions.h"
#include "resources/GMBundle.h"

#include <algorithm>

namespace {

// An accent table is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaximumTableFileSize = 4 * 1024 * 1024;

} // namespace

const GMAccentTable &GMAccentTable::sharedTable()
{
    // A function-local static is initialised once, thread-safely.
    static const GMAccentTable table = tableWithContentsOfFile(
        GMBundle::gmBundle().pathForResource(QStringLiteral("Accents"), QStringLiteral("xml")));
    return table;
}

GMAccentTable GMAccentTable::tableWithContentsOfFile(const QString &path)
{
    GMAccentTable table;
    const QVariantMap entries = GMPropertyListWithContentsOfFile(path, kMaximumTableFileSize).toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // Only the first character of a key counts.
        if (it.key().isEmpty() || it.value().metaType() != QMetaType::fromType<QString>())
            continue;
        for (const QChar character : it.value().toString()) {
            table.m_plainCharacters.insert(character.unicode(), it.key().at(0).unicode());
            table.m_firstAccented = std::min(table.m_firstAccented, character.unicode());
        }
    }
    return table;
}

QChar GMAccentTable::plainCharacter(QChar character) const
{
    const auto found = m_plainCharacters.constFind(character.unicode());
    return found == m_plainCharacters.cend() ? character : QChar(*found);
}

void GMAccentTable::removeAccents(QString &text) const
{
    if (m_plainCharacters.isEmpty())
        return;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Most characters of most answers lie below every accented one: no look-up for them.
        if (text.at(i).unicode() < m_firstAccented)
            continue;
        const auto found = m_plainCharacters.constFind(text.at(i).unicode());
        if (found != m_plainCharacters.cend())
            text[i] = QChar(*found);
    }
}
