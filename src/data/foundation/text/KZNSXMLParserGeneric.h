#pragma once

#include "foundation/log/GMError.h"
#include "foundation/text/GMBoundedXMLDevice.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

class QIODevice;
class QXmlStreamReader;

// Base of event-driven XML readers that need the path of the element being read and its
// text. A subclass overrides the element events, calls the base's, and reads xmlPath() and
// elementContent() there: at an element's end the content is that element's text, read
// before the base takes the element off the path.
//
// The content is emptied only when an element starts, so at the end of an outer element it is
// the text of its last inner element followed by the text after it. Path and content carry
// over from one parse to the next; one reader serves one parse at a time.
class KZNSXMLParserGeneric
{
public:
    // An element with more attributes stops the parse with an error: the reader's check for
    // repeated attributes costs the square of their number.
    static constexpr int MaximumAttributesPerElement = GMXMLMaximumAttributesPerElement;

    KZNSXMLParserGeneric() = default;
    virtual ~KZNSXMLParserGeneric() = default;
    KZNSXMLParserGeneric(const KZNSXMLParserGeneric &) = delete;
    KZNSXMLParserGeneric &operator=(const KZNSXMLParserGeneric &) = delete;

    // Parses the file synchronously; on failure the error tells why and whatever the events
    // collected until then stays. External entities are never resolved.
    bool parseFileAtURL(const QUrl &url, GMError *error = nullptr);
    // The same for XML bytes in memory.
    bool parseData(const QByteArray &data, GMError *error = nullptr);

    // The collected text without white space and line ends at both ends.
    QString elementContent() const;
    QUrl url() const { return m_url; }
    // "/" before each open element's name, as in "/vocabulary/word".
    QString xmlPath() const { return m_xmlPath; }
    QStringList xmlPathArray() const { return m_xmlPathArray; }

    virtual void parserDidStartDocument(QXmlStreamReader &parser);
    virtual void parserDidEndDocument(QXmlStreamReader &parser);
    // Names are reported as written (no namespace processing); the namespace and the
    // qualified name are therefore always empty.
    virtual void parserDidStartElement(QXmlStreamReader &parser, const QString &elementName,
                                       const QString &namespaceURI, const QString &qualifiedName,
                                       const QHash<QString, QString> &attributes);
    virtual void parserDidEndElement(QXmlStreamReader &parser, const QString &elementName,
                                     const QString &namespaceURI, const QString &qualifiedName);
    virtual void parserFoundCharacters(QXmlStreamReader &parser, const QString &string);
    virtual void parserFoundCDATA(QXmlStreamReader &parser, const QByteArray &CDATABlock);
    // The parse stopped: the end of the document will not come.
    virtual void parserErrorOccurred(const GMError &error) { Q_UNUSED(error) }

protected:
    bool parseDevice(QIODevice &source, GMError *error);

    QString m_xmlPath;
    QStringList m_xmlPathArray;
    // Null until the first element starts: text before it is not collected.
    QString m_elementContent;
    QUrl m_url;
};
