#pragma once

#include <QString>

// One entry of a synonyms XML group: a name and the code of the language it is written in.
class Synonym
{
public:
    Synonym() = default;
    Synonym(const QString &lang, const QString &name) : m_lang(lang), m_name(name) {}

    QString lang() const { return m_lang; }
    void setLang(const QString &lang) { m_lang = lang; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // "<Synonym 0x…: lang:fr, name:allemand>"
    QString description() const;

    bool operator==(const Synonym &other) const { return m_lang == other.m_lang && m_name == other.m_name; }

private:
    QString m_lang;
    QString m_name;
};
