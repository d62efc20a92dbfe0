#pragma once

#include <QHash>
#include <QString>

// Maps accented characters to their plain characters, one UTF-16 code unit to one. Read
// from a property-list dictionary whose keys begin with the plain character and whose values
// list the accented characters that stand for it.
class GMAccentTable
{
public:
    GMAccentTable() = default;

    // The table of the resource bundle's "Accents.xml", read once for the whole process and
    // only read afterwards, so any thread may use it. Empty when the file is missing or bad.
    static const GMAccentTable &sharedTable();
    // Empty when the file cannot be read or is not a dictionary of texts.
    static GMAccentTable tableWithContentsOfFile(const QString &path);

    bool isEmpty() const { return m_plainCharacters.isEmpty(); }
    qsizetype count() const { return m_plainCharacters.size(); }
    bool isAccentedCharacter(QChar character) const
    {
        return m_plainCharacters.contains(character.unicode());
    }
    // The plain character, or the character itself when the table does not list it.
    QChar plainCharacter(QChar character) const;

    // Replaces each listed character in place; the length never changes, and combining marks
    // and characters the table does not list stay.
    void removeAccents(QString &text) const;

private:
    QHash<char16_t, char16_t> m_plainCharacters;
    char16_t m_firstAccented = 0xFFFF;
};
