#include "GMAccentTable.h"

#include "GMBundle.h"

#include <QFile>

#include <cstdlib>
#include <plist/plist.h>

namespace {

// An accent table is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaximumTableFileSize = 4 * 1024 * 1024;

QString stringValue(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return {};
    char *value = nullptr;
    plist_get_string_val(node, &value);
    const QString text = QString::fromUtf8(value);
    std::free(value);
    return text;
}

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
    if (path.isEmpty())
        return table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumTableFileSize)
        return table;
    const QByteArray content = file.readAll();

    plist_t root = nullptr;
    plist_from_xml(content.constData(), quint32(content.size()), &root);
    if (!root)
        return table;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(root, &iterator);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(root, iterator, &key, &value);
            if (!key)
                break;
            const QString plain = QString::fromUtf8(key);
            std::free(key);
            // Only the first character of a key counts.
            if (plain.isEmpty())
                continue;
            const QString accented = stringValue(value);
            for (const QChar character : accented)
                table.m_plainCharacters.insert(character.unicode(), plain.at(0).unicode());
        }
        std::free(iterator);
    }
    plist_free(root);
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
        const auto found = m_plainCharacters.constFind(text.at(i).unicode());
        if (found != m_plainCharacters.cend())
            text[i] = QChar(*found);
    }
}
