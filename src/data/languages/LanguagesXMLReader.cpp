/*
 * Collects the text of "language" elements in document order through the parser's callbacks, with
 * m_currentText both gathering the text and showing, by not being null, that an element is open.
 */
#include "languages/LanguagesXMLReader.h"

bool LanguagesXMLReader::parseXMLFileAtURL(const QUrl &url, GMError *parseError)
{
    return parseFileAtURL(url, parseError);
}

void LanguagesXMLReader::parserDidStartDocument(QXmlStreamReader &)
{
    m_languages.clear();
    m_currentText = QString();
}

void LanguagesXMLReader::parserDidStartElement(QXmlStreamReader &, const QString &elementName,
                                               const QString &, const QString &,
                                               const QHash<QString, QString> &)
{
    // The text becomes empty rather than null, which switches gathering on; an element without
    // text therefore adds an empty entry.
    if (elementName == QLatin1String("language"))
        m_currentText = QStringLiteral("");
}

void LanguagesXMLReader::parserDidEndElement(QXmlStreamReader &, const QString &elementName, const QString &,
                                             const QString &)
{
    // The null test skips the outer of two nested elements, since the end of the inner one has
    // already closed the text.
    if (elementName != QLatin1String("language") || m_currentText.isNull())
        return;
    m_languages.append(m_currentText);
    m_currentText = QString();
}

void LanguagesXMLReader::parserFoundCharacters(QXmlStreamReader &, const QString &string)
{
    if (!m_currentText.isNull())
        m_currentText += string;
}

void LanguagesXMLReader::parserFoundCDATA(QXmlStreamReader &parser, const QByteArray &CDATABlock)
{
    parserFoundCharacters(parser, QString::fromUtf8(CDATABlock));
}
