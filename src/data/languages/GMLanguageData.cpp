/*
 * Builds the derived values of one language: the key lookups compare, the index of its synonyms by
 * code, and the localized name found through that index.
 */
#include "languages/GMLanguageData.h"

#include "languages/LanguageFunctions.h"

#include <QStringList>

namespace {

// Makes a null text visible in descriptions; an empty one stays empty.
QString orNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

} // namespace

void GMLanguageData::setName(const QString &name)
{
    m_name = name;
    m_nameKey = GMLanguageNameKey(name);
}

void GMLanguageData::addSynonymsObject(const GMSynonymDataPtr &synonym)
{
    if (!synonym)
        return;
    if (!m_synonyms.contains(synonym))
        m_synonyms.append(synonym);
    if (!synonym->synonymCode().isNull())
        m_synonymsByCode.insert(synonym->synonymCode(), synonym);
}

QString GMLanguageData::synonymForCode(const QString &code) const
{
    const GMSynonymDataPtr synonym = m_synonymsByCode.value(code);
    return synonym ? synonym->name() : QString();
}

QString GMLanguageData::localizedName() const
{
    // A name kept here, or set from outside, hides later changes to the name or synonyms until it
    // is set to null.
    if (m_localizedName.isNull()) {
        const QString localized = synonymForCode(GMPreferredLanguageCode());
        m_localizedName = localized.isNull() ? m_name : localized;
    }
    return m_localizedName;
}

QString GMLanguageData::description() const
{
    QStringList synonyms;
    for (const auto &synonym : m_synonyms)
        synonyms.append(synonym->description());
    // The address is cut to its low 32 bits: 0x7f001a2b3c4d shows as 1a2b3c4d.
    return QStringLiteral("<GMLanguageData %1: languageCode:%2, name:%3, englishName:%4, synonyms:{(%5)}>")
        .arg(quint32(quintptr(this)), 0, 16)
        .arg(orNull(m_languageCode), orNull(m_name), orNull(m_englishName),
             synonyms.join(QStringLiteral(", ")));
}
