/*
 * Pulls XML through a streaming reader and turns its tokens into calls of virtual handlers. File
 * and memory input both become a device that one shared loop reads, so limits, events and XML
 * errors are the same for either. The base handlers maintain a path and a text buffer as elements
 * open and close, and overriding handlers depend on the base versions being called to keep these
 * current. Errors met while reading are looked at after the loop, so handlers may already have run
 * for the part before the error.
 */
#include "foundation/text/KZNSXMLParserGeneric.h"

#include "foundation/text/GMBoundedXMLDevice.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

// XML failures found while reading carry this domain; failures to open the file carry the next
// one.
const QString kXMLParserErrorDomain = QStringLiteral("NSXMLParserErrorDomain");
const QString kParserErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr int kXMLParserInternalError = 1;
constexpr int kXMLParserPrematureDocumentEndError = 5;
constexpr int kFileReadUnknownError = 256;
constexpr int kFileReadNoSuchFileError = 260;

} // namespace

bool KZNSXMLParserGeneric::parseFileAtURL(const QUrl &url, GMError *error)
{
    // Stored before any check, so url() names the requested file even when opening it fails.
    // parseData() leaves it unchanged.
    m_url = url;

    QFile file(url.isLocalFile() ? url.toLocalFile() : url.toString());
    // Opening a named pipe waits for a writer that may never come.
    if (file.exists() && !QFileInfo(file).isFile()) {
        GMError::set(error, kParserErrorDomain, kFileReadUnknownError,
                     QStringLiteral("The file \u201c%1\u201d is no regular file.").arg(url.fileName()));
        if (error)
            parserErrorOccurred(*error);
        return false;
    }
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        // A URL that is not local is never opened and counts as missing, code 260. A local file
        // that exists but cannot be opened gets code 256 and the system's own text.
        const bool missing = !url.isLocalFile() || !file.exists();
        GMError::set(
            error, kParserErrorDomain, missing ? kFileReadNoSuchFileError : kFileReadUnknownError,
            missing ? QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no "
                                     "such file.")
                          .arg(url.fileName())
                    : file.errorString());
        if (error)
            parserErrorOccurred(*error);
        return false;
    }

    return parseDevice(file, error);
}

bool KZNSXMLParserGeneric::parseData(const QByteArray &data, GMError *error)
{
    QBuffer buffer;
    // The data has to be set before opening, as QBuffer refuses new data while it is open.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return parseDevice(buffer, error);
}

bool KZNSXMLParserGeneric::parseDevice(QIODevice &source, GMError *error)
{
    // The reader keeps only a pointer to this device, so the device is declared first and
    // destroyed last.
    GMBoundedXMLDevice device(source, MaximumAttributesPerElement);
    QXmlStreamReader parser(&device);
    // A prefixed name such as "a:b" arrives whole, and its prefix needs no declaration.
    parser.setNamespaceProcessing(false);
    while (!parser.atEnd()) {
        switch (parser.readNext()) {
        case QXmlStreamReader::StartDocument:
            parserDidStartDocument(parser);
            break;
        case QXmlStreamReader::EndDocument:
            parserDidEndDocument(parser);
            break;
        case QXmlStreamReader::StartElement: {
            QHash<QString, QString> attributes;
            for (const auto &attribute : parser.attributes())
                attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            parserDidStartElement(parser, parser.qualifiedName().toString(), QString(), QString(),
                                  attributes);
            break;
        }
        case QXmlStreamReader::EndElement:
            parserDidEndElement(parser, parser.qualifiedName().toString(), QString(), QString());
            break;
        case QXmlStreamReader::Characters:
            // CDATA goes out as UTF-8 bytes, other text as a string; the two base handlers add to
            // the same buffer.
            if (parser.isCDATA())
                parserFoundCDATA(parser, parser.text().toUtf8());
            else
                parserFoundCharacters(parser, parser.text().toString());
            break;
        // Comments and processing instructions raise no event. A reader error also lands here, and
        // atEnd() then ends the loop.
        default:
            break;
        }
    }

    // Asked before the reader's own error, so when both apply the attribute limit is the one
    // reported.
    if (device.exceeded()) {
        const GMError failure(kXMLParserErrorDomain, kXMLParserInternalError,
                              QStringLiteral("An element has more than %1 attributes (line %2).")
                                  .arg(MaximumAttributesPerElement)
                                  .arg(parser.lineNumber()));
        GMError::set(error, failure);
        parserErrorOccurred(failure);
        return false;
    }
    if (parser.hasError()) {
        const int code = parser.error() == QXmlStreamReader::PrematureEndOfDocumentError
                             ? kXMLParserPrematureDocumentEndError
                             : kXMLParserInternalError;
        // Held in a local value so that the handler receives it even if the caller passed no error
        // pointer.
        const GMError failure(kXMLParserErrorDomain, code,
                              QStringLiteral("%1 (line %2, column %3)")
                                  .arg(parser.errorString())
                                  .arg(parser.lineNumber())
                                  .arg(parser.columnNumber()));
        GMError::set(error, failure);
        parserErrorOccurred(failure);
        return false;
    }
    return true;
}

QString KZNSXMLParserGeneric::elementContent() const
{
    // White space and line ends as Unicode defines them (QChar::isSpace).
    return m_elementContent.trimmed();
}

void KZNSXMLParserGeneric::parserDidStartDocument(QXmlStreamReader &) {}

void KZNSXMLParserGeneric::parserDidEndDocument(QXmlStreamReader &) {}

// For <a>x<b>y</b>z</a> the path grows to "/a", then "/a/b". The start of b discards "x", so the
// content is "y" at the end of b and "yz" at the end of a.
void KZNSXMLParserGeneric::parserDidStartElement(QXmlStreamReader &, const QString &elementName,
                                                 const QString &, const QString &,
                                                 const QHash<QString, QString> &)
{
    m_xmlPathArray.append(elementName);
    m_xmlPath += QLatin1Char('/') + elementName;
    m_elementContent = QStringLiteral("");
}

void KZNSXMLParserGeneric::parserDidEndElement(QXmlStreamReader &, const QString &, const QString &,
                                               const QString &)
{
    if (!m_xmlPathArray.isEmpty())
        m_xmlPathArray.removeLast();
    // An XML name cannot contain a slash, so the last one marks where the innermost name begins:
    // "/a/b" is cut at index 2 to "/a", and "/a" at 0 to an empty path.
    const qsizetype slash = m_xmlPath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        m_xmlPath.truncate(slash);
}

void KZNSXMLParserGeneric::parserFoundCharacters(QXmlStreamReader &, const QString &string)
{
    // Appended rather than assigned, because the reader may deliver one element's text in several
    // pieces.
    if (!m_elementContent.isNull())
        m_elementContent += string;
}

void KZNSXMLParserGeneric::parserFoundCDATA(QXmlStreamReader &, const QByteArray &CDATABlock)
{
    if (m_elementContent.isNull())
        return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(CDATABlock);
    // A block that does not decode cleanly is left out whole, and the text collected so far stays.
    if (!decoder.hasError())
        m_elementContent += text;
}
