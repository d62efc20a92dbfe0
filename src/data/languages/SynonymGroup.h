#pragma once

#include "languages/Synonym.h"

#include <QList>
#include <QString>

// One group of a synonyms XML file: a language code and the language's names in other
// languages.
class SynonymGroup
{
public:
    SynonymGroup() = default;
    SynonymGroup(const QString &code, const QList<Synonym> &synonyms) : m_code(code), m_synonyms(synonyms) {}

    QString code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    QList<Synonym> synonyms() const { return m_synonyms; }
    void setSynonyms(const QList<Synonym> &synonyms) { m_synonyms = synonyms; }
    void appendSynonym(const Synonym &synonym) { m_synonyms.append(synonym); }

    // The last name in that language, failing that the first name in "en", else a null text.
    QString synonymForLanguage(const QString &lang) const;
    // Orders two groups by their names in the user's language (the string table's
    // "SynonymLanguage"), without regard to case: < 0, 0 or > 0.
    int caseInsensitiveCompare(const SynonymGroup &other) const;
    // The same for a given language code.
    int caseInsensitiveCompare(const SynonymGroup &other, const QString &lang) const;

private:
    QString m_code;
    QList<Synonym> m_synonyms;
};
