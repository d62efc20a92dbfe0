#pragma once

#include "foundation/text/KZNSXMLParserGeneric.h"
#include "languages/SynonymGroup.h"

#include <QList>
#include <optional>

// Reads a synonyms XML file: "group" elements with a "code", each holding "language"
// elements with a "lang" and the name as text.
class SynonymsXMLReader : public KZNSXMLParserGeneric
{
public:
    // Groups read before an error stay in synonymGroups().
    bool parseXMLFromData(const QByteArray &data, GMError *parseError = nullptr);
    bool parseXMLFromURL(const QUrl &url, GMError *parseError = nullptr);

    QList<SynonymGroup> synonymGroups() const { return m_synonymGroups; }

    void parserDidStartDocument(QXmlStreamReader &parser) override;
    void parserDidStartElement(QXmlStreamReader &parser, const QString &elementName,
                               const QString &namespaceURI, const QString &qualifiedName,
                               const QHash<QString, QString> &attributes) override;
    void parserDidEndElement(QXmlStreamReader &parser, const QString &elementName,
                             const QString &namespaceURI, const QString &qualifiedName) override;
    void parserFoundCharacters(QXmlStreamReader &parser, const QString &string) override;
    void parserFoundCDATA(QXmlStreamReader &parser, const QByteArray &CDATABlock) override;

private:
    // Where an entry goes: the open group, the group read last (an entry after a group's end
    // joins it), or nowhere before the first group.
    enum class EntryTarget { None, OpenGroup, LastGroup };

    QList<SynonymGroup> m_synonymGroups;
    std::optional<SynonymGroup> m_currentGroup;
    QList<Synonym> m_currentEntries;
    EntryTarget m_entryTarget = EntryTarget::None;
    std::optional<Synonym> m_currentSynonym;
    QString m_currentText;
};
