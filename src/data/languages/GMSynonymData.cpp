/*
 * Builds catalogue entries from plain values or a JSON dictionary, deriving the comparison key
 * from the name in both constructors and in the setter so that the two stay in step.
 */
#include "languages/GMSynonymData.h"

#include "languages/LanguageFunctions.h"

namespace {

QString textOrNil(const QVariantMap &json, const QString &key)
{
    // A number is turned down rather than converted, so a code written as 12 comes out absent, not
    // as "12".
    const QVariant value = json.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

GMSynonymData::GMSynonymData(const QString &languageCode, const QString &synonymCode, const QString &name)
    : m_languageCode(languageCode), m_synonymCode(synonymCode), m_name(name),
      m_nameKey(GMLanguageNameKey(name))
{}

// The key is computed from the member m_name, not from a parameter; that works because m_name is
// declared before m_nameKey and so is initialised first.
GMSynonymData::GMSynonymData(const QVariantMap &json)
    : m_languageCode(textOrNil(json, QStringLiteral("languageCode"))),
      m_synonymCode(textOrNil(json, QStringLiteral("synonymCode"))),
      m_name(textOrNil(json, QStringLiteral("name"))), m_nameKey(GMLanguageNameKey(m_name))
{}

void GMSynonymData::setName(const QString &name)
{
    m_name = name;
    m_nameKey = GMLanguageNameKey(name);
}

QString GMSynonymData::description() const
{
    return QStringLiteral("<GMSynonymData 0x%1, languageCode: %2, synonymCode:%3, name:%4>")
        .arg(quintptr(this), 0, 16)
        .arg(m_languageCode.isNull() ? QStringLiteral("(null)") : m_languageCode,
             m_synonymCode.isNull() ? QStringLiteral("(null)") : m_synonymCode,
             m_name.isNull() ? QStringLiteral("(null)") : m_name);
}
