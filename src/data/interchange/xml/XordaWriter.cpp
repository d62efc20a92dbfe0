#include "interchange/xml/XordaWriter.h"

#include "interchange/xml/XordaAtomicStore.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMWord.h"

#include <QBuffer>
#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

void writeText(QXmlStreamWriter &xml, const QString &name, const QString &text)
{
    if (!text.isNull())
        xml.writeTextElement(name, text);
}

void writeSource(QXmlStreamWriter &xml, const GMSource *source)
{
    if (const auto *chapter = dynamic_cast<const GMChapter *>(source)) {
        xml.writeStartElement(QStringLiteral("Chapter"));
        xml.writeAttribute(QStringLiteral("title"), chapter->title());
        for (const GMSource *child : chapter->orderedChildren())
            writeSource(xml, child);
        xml.writeEndElement();
    } else if (const auto *page = dynamic_cast<const GMPage *>(source)) {
        xml.writeStartElement(QStringLiteral("Page"));
        xml.writeAttribute(QStringLiteral("title"), page->title());
        for (const GMWord *word : page->orderedWords()) {
            xml.writeStartElement(QStringLiteral("Word"));
            xml.writeAttribute(QStringLiteral("sourceWord"), word->sourceWord());
            xml.writeAttribute(QStringLiteral("targetWord"), word->targetWord());
            if (!word->comment().isEmpty())
                writeText(xml, QStringLiteral("Comment"), word->comment());
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
}

} // namespace

QByteArray XordaDocumentData(GMData *document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Vocabulary"));
    if (!document->sourceLanguage().isNull())
        xml.writeAttribute(QStringLiteral("sourceLanguage"), document->sourceLanguage());
    if (!document->targetLanguage().isNull())
        xml.writeAttribute(QStringLiteral("targetLanguage"), document->targetLanguage());
    xml.writeStartElement(QStringLiteral("Info"));
    writeText(xml, QStringLiteral("Title"), document->title());
    writeText(xml, QStringLiteral("Author"), document->author());
    writeText(xml, QStringLiteral("Comment"), document->comments());
    if (document->date().isValid())
        writeText(xml, QStringLiteral("Date"), document->date().toUTC().toString(Qt::ISODate));
    writeText(xml, QStringLiteral("WordCount"), QString::number(document->words()));
    writeText(xml, QStringLiteral("AudioCount"), QString::number(document->audio()));
    writeText(xml, QStringLiteral("ImageCount"), QString::number(document->images()));
    writeText(xml, QStringLiteral("MovieCount"), QString::number(document->movies()));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Root"));
    if (const GMChapter *root = document->rootChapter()) {
        for (const GMSource *child : root->orderedChildren())
            writeSource(xml, child);
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

bool XordaWriteDocument(GMData *document, const QString &path, GMError *error)
{
    const QByteArray bytes = XordaDocumentData(document);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        GMError::set(error, XordaParserErrorDomain, 6,
                     QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}
