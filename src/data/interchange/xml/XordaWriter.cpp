/*
 * Turns a document into XML text in memory, then puts that text on disk in one step. The element
 * order is fixed: languages as attributes of the outer element, an information block with texts
 * and counts, then the outline below the root chapter. The counts stand ahead of the words they
 * describe, so a separate pass over the outline comes first. That pass and the writing pass must
 * pick out the same chapters, pages and words, or the counts will not fit the outline.
 */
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

// Audio, images and movies are numbers of words that have such a file, not numbers of files.
struct Counts
{
    qint64 words = 0;
    qint64 audio = 0;
    qint64 images = 0;
    qint64 movies = 0;
};

// The words below a chapter that the file holds, as they are written.
void count(const GMChapter *chapter, Counts *counts)
{
    // Chapters still to be visited are kept in a list instead of by recursion. They come out in a
    // different order from the written one, which does not matter to sums.
    QList<const GMChapter *> pending{chapter};
    while (!pending.isEmpty()) {
        for (const GMSource *child : pending.takeLast()->orderedChildren()) {
            if (const auto *inner = dynamic_cast<const GMChapter *>(child)) {
                pending.append(inner);
                continue;
            }
            // A child that is neither chapter nor page gives an empty list here, matching
            // writeSource(), which writes nothing for it.
            const auto *page = dynamic_cast<const GMPage *>(child);
            for (const GMWord *word : page ? page->orderedWords() : QList<GMWord *>()) {
                ++counts->words;
                // A word with both recordings adds one: three words, one with both files, one with
                // a target file and one with none, give 2.
                counts->audio += word->sourceAudioFile() || word->targetAudioFile() ? 1 : 0;
                counts->images += word->imageFile() ? 1 : 0;
                counts->movies += word->movieFile() ? 1 : 0;
            }
        }
    }
}

// A null text leaves the element out, while an empty one that is not null still gives an empty
// element.
void writeText(QXmlStreamWriter &xml, const QString &name, const QString &text)
{
    if (!text.isNull())
        xml.writeTextElement(name, text);
}

// Recurses through chapters in their stored order. Attributes must directly follow their start
// element, before any child is written.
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

// The document must not be null. Without a root chapter the counts are 0 and the "Root" element is
// empty.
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
    // Counted from the words written: the document's stored counts are brought up to date
    // only when it closes.
    Counts counts;
    if (const GMChapter *root = document->rootChapter())
        count(root, &counts);
    writeText(xml, QStringLiteral("WordCount"), QString::number(counts.words));
    writeText(xml, QStringLiteral("AudioCount"), QString::number(counts.audio));
    writeText(xml, QStringLiteral("ImageCount"), QString::number(counts.images));
    writeText(xml, QStringLiteral("MovieCount"), QString::number(counts.movies));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Root"));
    // The root chapter stands for the "Root" element itself, so its children are written directly
    // and its own title is left out.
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
    // The steps run in this order and stop at the first failure. Until commit() succeeds,
    // QSaveFile leaves a file already at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        GMError::set(error, XordaParserErrorDomain, 6,
                     QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}
