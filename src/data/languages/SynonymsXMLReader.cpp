/*
 * Turns a synonyms XML stream into a list of groups. The start of a group opens a pending group
 * and an empty entry list, a "language" element fills a pending synonym with its trimmed text, and
 * the group's end joins the pieces and appends the group to the result. The entry target, moved on
 * by group starts and ends, decides where a finished synonym goes.
 */
#include "languages/SynonymsXMLReader.h"

#include "text/AnswerTextFunctions.h"

bool SynonymsXMLReader::parseXMLFromData(const QByteArray &data, GMError *parseError)
{
    return parseData(data, parseError);
}

bool SynonymsXMLReader::parseXMLFromURL(const QUrl &url, GMError *parseError)
{
    return parseFileAtURL(url, parseError);
}

void SynonymsXMLReader::parserDidStartDocument(QXmlStreamReader &)
{
    // A parse broken off by an error can leave a group or an entry pending, so the working state
    // is reset along with the result.
    m_synonymGroups.clear();
    m_currentGroup.reset();
    m_currentEntries.clear();
    m_entryTarget = EntryTarget::None;
    m_currentSynonym.reset();
    m_currentText = QString();
}

void SynonymsXMLReader::parserDidStartElement(QXmlStreamReader &, const QString &elementName, const QString &,
                                              const QString &, const QHash<QString, QString> &attributes)
{
    if (elementName == QLatin1String("group")) {
        m_currentGroup = SynonymGroup(attributes.value(QStringLiteral("code")), {});
        m_currentEntries.clear();
        m_entryTarget = EntryTarget::OpenGroup;
    } else if (elementName == QLatin1String("language")) {
        m_currentSynonym = Synonym(attributes.value(QStringLiteral("lang")), QString());
        m_currentText = QStringLiteral("");
    }
}

void SynonymsXMLReader::parserDidEndElement(QXmlStreamReader &, const QString &elementName, const QString &,
                                            const QString &)
{
    if (elementName == QLatin1String("language")) {
        if (!m_currentSynonym)
            return;
        m_currentSynonym->setName(stringByTrimmingWhitespace(m_currentText));
        if (m_entryTarget == EntryTarget::OpenGroup)
            m_currentEntries.append(*m_currentSynonym);
        else if (m_entryTarget == EntryTarget::LastGroup && !m_synonymGroups.isEmpty())
            m_synonymGroups.last().appendSynonym(*m_currentSynonym);
    } else if (elementName == QLatin1String("group")) {
        if (!m_currentGroup)
            return;
        // Entries are attached and the group is published only at its end tag, so a group still
        // open when parsing stops is not in the result.
        m_currentGroup->setSynonyms(m_currentEntries);
        m_synonymGroups.append(*m_currentGroup);
        m_currentGroup.reset();
        m_currentEntries.clear();
        m_entryTarget = EntryTarget::LastGroup;
    }
}

void SynonymsXMLReader::parserFoundCharacters(QXmlStreamReader &, const QString &string)
{
    // The text is null until the first "language" starts, so whitespace before it is ignored; what
    // follows an entry's end is still appended, but the next start replaces it.
    if (!m_currentText.isNull())
        m_currentText += string;
}

void SynonymsXMLReader::parserFoundCDATA(QXmlStreamReader &parser, const QByteArray &CDATABlock)
{
    parserFoundCharacters(parser, QString::fromUtf8(CDATABlock));
}
