/*
 * Finds a group's name in a chosen language, with English as the fallback, and orders groups by
 * the names found that way.
 */
#include "languages/SynonymGroup.h"

#include "resources/GMBundle.h"

QString SynonymGroup::synonymForLanguage(const QString &lang) const
{
    QString result;
    // The loop runs to the end, so a later name in the wanted language replaces an English one
    // found before it; the null test keeps English from replacing a name already found.
    for (const Synonym &synonym : m_synonyms) {
        if (synonym.lang() == lang) {
            result = synonym.name();
        } else if (result.isNull() && synonym.lang() == QLatin1String("en")) {
            result = synonym.name();
        }
    }
    return result;
}

int SynonymGroup::caseInsensitiveCompare(const SynonymGroup &other) const
{
    const QString key = QStringLiteral("SynonymLanguage");
    return caseInsensitiveCompare(other, GMBundle::gmBundle().localizedStringForKey(key, key, QString()));
}

int SynonymGroup::caseInsensitiveCompare(const SynonymGroup &other, const QString &lang) const
{
    const int result =
        QString::compare(synonymForLanguage(lang), other.synonymForLanguage(lang), Qt::CaseInsensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}
