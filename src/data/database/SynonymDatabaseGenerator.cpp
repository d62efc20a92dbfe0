/*
 * Fills a managed object context with languages and their names while an XML parse runs, one
 * "language" element at a time. The start callback remembers the group's code and the element's
 * own code, the text callbacks collect m_content, and the end of a "language" element hands the
 * trimmed text to writeEntry, which finds or creates the objects. The end of the document finishes
 * the operation, and so does a parse error.
 */
#include "database/SynonymDatabaseGenerator.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "model/GMLanguage.h"
#include "model/GMSynonym.h"
#include "text/AnswerTextFunctions.h"

namespace {

// The comparison is strictly less: 29 languages ask for generation, 30 do not.
constexpr qint64 kEnoughLanguages = 30;

// The entry of exactly that code: an entry of "de" is not the one of "de_CH".
GMSynonym *entryWithCode(const GMLanguage *language, const QString &code)
{
    for (GMSynonym *synonym : language->synonyms()) {
        const QString entryCode = synonym->languageCode();
        // An entry with a null code matches a null code only, not an empty one; compare() alone
        // would treat the two as equal.
        if (entryCode.isNull() ? code.isNull() : entryCode.compare(code, Qt::CaseInsensitive) == 0)
            return synonym;
    }
    return nullptr;
}

} // namespace

bool SynonymDatabaseGenerator::checkNeedsGeneration()
{
    return checkNeedsGeneration(GMDatabaseAndSyncManager::sharedInstance()->managedObjectContext());
}

bool SynonymDatabaseGenerator::checkNeedsGeneration(GMManagedObjectContext *context)
{
    return GMLanguage::countOfObjectsInContext(context) < kEnoughLanguages;
}

void SynonymDatabaseGenerator::parserDidEndDocument(QXmlStreamReader &parser)
{
    KZNSXMLParserGeneric::parserDidEndDocument(parser);
    finish();
}

void SynonymDatabaseGenerator::parserErrorOccurred(const GMError &error)
{
    // An operation that has already finished keeps its outcome; a late error does not finish it
    // again.
    if (!isFinished())
        finishWithError(error);
}

void SynonymDatabaseGenerator::parserDidStartElement(QXmlStreamReader &parser, const QString &elementName,
                                                     const QString &namespaceURI,
                                                     const QString &qualifiedName,
                                                     const QHash<QString, QString> &attributes)
{
    KZNSXMLParserGeneric::parserDidStartElement(parser, elementName, namespaceURI, qualifiedName, attributes);
    if (elementName == QLatin1String("group")) {
        // Without a "code" attribute this becomes null, and writeEntry then skips the group's
        // entries instead of adding them to the previous group's language.
        m_languageCode = attributes.value(QStringLiteral("code"));
    } else if (elementName == QLatin1String("language")) {
        m_synonymCode = attributes.value(QStringLiteral("lang"));
        // Text between elements, such as indentation, is collected too, so each name has to start
        // from empty.
        m_content = QStringLiteral("");
    }
}

void SynonymDatabaseGenerator::parserDidEndElement(QXmlStreamReader &parser, const QString &elementName,
                                                   const QString &namespaceURI, const QString &qualifiedName)
{
    if (elementName == QLatin1String("language"))
        writeEntry(stringByTrimmingWhitespace(m_content));
    KZNSXMLParserGeneric::parserDidEndElement(parser, elementName, namespaceURI, qualifiedName);
}

void SynonymDatabaseGenerator::parserFoundCharacters(QXmlStreamReader &parser, const QString &string)
{
    KZNSXMLParserGeneric::parserFoundCharacters(parser, string);
    // Appended, because one name may arrive in several pieces, with plain text and CDATA mixed.
    m_content += string;
}

void SynonymDatabaseGenerator::parserFoundCDATA(QXmlStreamReader &parser, const QByteArray &CDATABlock)
{
    KZNSXMLParserGeneric::parserFoundCDATA(parser, CDATABlock);
    m_content += QString::fromUtf8(CDATABlock);
}

void SynonymDatabaseGenerator::writeEntry(const QString &name)
{
    // The member is a QPointer and reads as null once the context is destroyed; the entry is then
    // dropped.
    GMManagedObjectContext *context = m_managedObjectContext;
    // Before the first group there is no language to write to; a language without a code
    // would be any of the user's own languages.
    if (!context || m_languageCode.isEmpty())
        return;
    GMLanguage *language = GMLanguage::findLanguageByCode(m_languageCode, context);
    if (!language) {
        language = GMLanguage::insertNewObjectInContext(context);
        language->setLanguageCode(m_languageCode);
    }
    // The English name wins.
    if (language->name().isEmpty() || m_synonymCode == QLatin1String("en"))
        language->setName(name);
    // A code that comes again for the same language renames its entry and adds no second one.
    GMSynonym *synonym = entryWithCode(language, m_synonymCode);
    if (!synonym) {
        synonym = GMSynonym::insertNewObjectInContext(context);
        synonym->setLanguageCode(m_synonymCode);
        language->addSynonymsObject(synonym);
    }
    synonym->setName(name);
}
