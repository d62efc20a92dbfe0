#pragma once

#include "foundation/text/KZNSXMLParserGeneric.h"

#include <QStringList>

// Reads a list of language texts: the text of every "language" element, at any depth.
class LanguagesXMLReader : public KZNSXMLParserGeneric
{
public:
    // Texts read before an error stay in languages().
    bool parseXMLFileAtURL(const QUrl &url, GMError *parseError = nullptr);

    QStringList languages() const { return m_languages; }

    void parserDidStartDocument(QXmlStreamReader &parser) override;
    void parserDidStartElement(QXmlStreamReader &parser, const QString &elementName,
                               const QString &namespaceURI, const QString &qualifiedName,
                               const QHash<QString, QString> &attributes) override;
    void parserDidEndElement(QXmlStreamReader &parser, const QString &elementName,
                             const QString &namespaceURI, const QString &qualifiedName) override;
    void parserFoundCharacters(QXmlStreamReader &parser, const QString &string) override;
    void parserFoundCDATA(QXmlStreamReader &parser, const QByteArray &CDATABlock) override;

private:
    QStringList m_languages;
    // Null outside a "language" element.
    QString m_currentText;
};
