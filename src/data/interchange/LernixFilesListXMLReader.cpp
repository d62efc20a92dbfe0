/*
 * Turns an XML list of shared files into VocabularyFileInfo records with a streaming parser. The
 * URL entry point reads the bytes under a size limit and hands them to the data entry point, where
 * one loop tracks the element depth, gathers text and fills a single current entry. The results
 * are kept in m_files, which each call empties first, so files() belongs to the latest call. After
 * a parse error it may still hold the entries completed before it, so the returned bool has to be
 * checked.
 */
#include "interchange/LernixFilesListXMLReader.h"

#include "foundation/files/GMRegularFile.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMBoundedXMLDevice.h"

#include <QBuffer>
#include <QDate>
#include <QXmlStreamReader>

namespace {

constexpr qint64 kFilesListMaximumSize = qint64(64) * 1024 * 1024;

// Text that is no whole number gives 0, and so does one too large for 64 bits. A value that fits
// 64 bits but not 32 is held at the nearer end: "3000000000" becomes 2147483647.
qint32 filesListCount(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok)
        return 0;
    return qint32(
        std::clamp<qlonglong>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

bool LernixFilesListXMLReader::parseXMLFromData(const QByteArray &data, GMError *parseError)
{
    m_files.clear();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    GMBoundedXMLDevice bounded(buffer, GMXMLMaximumAttributesPerElement);
    QXmlStreamReader xml(&bounded);
    xml.setNamespaceProcessing(false);
    int depth = 0;
    QString text;
    VocabularyFileInfo entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // Text is dropped at every start and end tag, so a value holds only the characters
            // since the last tag: "<t>a<b/>c</t>" gives the title "c".
            text.clear();
            // The root is depth 1. A fresh entry keeps fields of the file before from showing up
            // in one that lacks them.
            if (depth == 2 && xml.name() == QLatin1String("f"))
                entry = VocabularyFileInfo();
        } else if (xml.isCharacters()) {
            // The parser may deliver one text in several pieces, so they are joined.
            text += xml.text();
        } else if (xml.isEndElement()) {
            const QString value = text.trimmed();
            const QStringView name = xml.name();
            // The depth still counts the closing element here, because it is lowered only after
            // the chain.
            if (name == QLatin1String("f") && depth == 2)
                m_files.append(entry);
            else if (name == QLatin1String("p") && depth == 3)
                entry.url = value;
            else if (name == QLatin1String("l1"))
                entry.sourceLanguage = value;
            else if (name == QLatin1String("l2"))
                entry.targetLanguage = value;
            else if (name == QLatin1String("d"))
                entry.date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            else if (name == QLatin1String("t"))
                entry.title = value;
            else if (name == QLatin1String("a"))
                entry.author = value;
            else if (name == QLatin1String("c"))
                entry.comments = value;
            else if (name == QLatin1String("W"))
                entry.words = filesListCount(value);
            else if (name == QLatin1String("A"))
                entry.audio = filesListCount(value);
            else if (name == QLatin1String("I"))
                entry.images = filesListCount(value);
            else if (name == QLatin1String("M"))
                entry.movies = filesListCount(value);
            else if (name == QLatin1String("s"))
                entry.filesize = filesListCount(value);
            else if (name == QLatin1String("r"))
                entry.rating = filesListCount(value);
            --depth;
            text.clear();
        }
    }
    // Either sign alone fails the parse; a passed attribute limit takes precedence as the reason.
    if (xml.hasError() || bounded.exceeded()) {
        const QString reason = bounded.exceeded() ? QStringLiteral("too many attributes") : xml.errorString();
        GMLog::plain(QStringLiteral("parse error: %1").arg(reason));
        GMError::set(parseError, QStringLiteral("NSXMLParserErrorDomain"), int(xml.error()), reason);
        return false;
    }
    return true;
}

bool LernixFilesListXMLReader::parseXMLFromFileAtURL(const QUrl &url, GMError *parseError)
{
    QByteArray bytes;
    QString reason;
    if (GMReadRegularFile(url.toLocalFile(), kFilesListMaximumSize, &bytes, &reason) !=
        GMRegularFileRead::Read) {
        // parseXMLFromData, which otherwise empties the list, is not reached on this path.
        m_files.clear();
        GMError::set(parseError, QStringLiteral("NSCocoaErrorDomain"), 260, reason);
        return false;
    }
    return parseXMLFromData(bytes, parseError);
}
