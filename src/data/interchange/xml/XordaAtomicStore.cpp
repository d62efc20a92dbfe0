/*
 * Reads an XML vocabulary file into cache nodes for the store. The load loop enforces the limits
 * and passes start and end tags to two handlers, which share a stack of open nodes, a level number
 * that tells where in the document parsing stands, and a text buffer. Lists of children and words
 * grow in side tables and go into their parents' nodes once the whole file has been read. The
 * nodes are handed to the store after that, so a failed or cancelled read hands over none.
 */
#include "interchange/xml/XordaAtomicStore.h"

#include "foundation/log/GMLog.h"
#include "foundation/text/GMBoundedXMLDevice.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

const QString XordaParserErrorDomain = QStringLiteral("NSXMLParserErrorDomain");

namespace {

const QString kChapter = QStringLiteral("Chapter");
const QString kPage = QStringLiteral("Page");

// An absent attribute gives an invalid variant, a present one a valid text even when it is empty.
QVariant attribute(const QXmlStreamReader &reader, const QString &name)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    return attributes.hasAttribute(name) ? QVariant(attributes.value(name).toString()) : QVariant();
}

QVariant dateFromText(const QString &text)
{
    // The formats are tried in turn and the first valid date wins: "2010-05-01T12:00:00+02:00"
    // becomes 10:00 UTC. An ISO text without an offset is read as local time, so its result
    // depends on the machine's time zone. Text that fits no format gives an invalid variant.
    for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate, Qt::RFC2822Date}) {
        QDateTime date = QDateTime::fromString(text, format);
        if (date.isValid())
            return date.toUTC();
    }
    return {};
}

void failXorda(GMError *error, int code, const QString &description)
{
    GMError::set(error, XordaParserErrorDomain, code, description);
}

} // namespace

// Lists the open nodes for the log, outermost first and each after a comma: inside the root
// chapter this gives ", Document, Chapter".
QString XordaAtomicStore::stackNames() const
{
    QString names;
    for (const GMAtomicStoreCacheNode *node : m_currentNodeStack)
        names += QStringLiteral(", ") + node->entityName();
    return names;
}

// Makes a chapter or page and leaves it on the stack as the current node; endElement takes it off
// again. The push happens even when no chapter encloses the node, because the closing tag pops
// regardless and would otherwise remove an outer node.
GMAtomicStoreCacheNode *XordaAtomicStore::makeChild(const QString &entityName, const QString &title)
{
    GMAtomicStoreCacheNode *node = generateItemForEntityName(entityName);
    GMAtomicStoreCacheNode *parent = currentItem();
    // A missing title attribute arrives as a null string, and the title is then not set at all.
    if (!title.isNull())
        node->setValue(title, QStringLiteral("title"));
    // Only a chapter holds chapters and pages; one elsewhere has no place in the outline.
    if (parent && parent->entityName() == kChapter) {
        QList<GMAtomicStoreCacheNode *> &children = m_children[parent];
        // The size before appending is the number, so children count from 0. Chapters and pages
        // share one list: a chapter, a page and a chapter get 0, 1 and 2.
        node->setValue(qint32(children.size()), QStringLiteral("number"));
        node->setValue(QVariant::fromValue(parent), QStringLiteral("parent"));
        children.append(node);
        addItem(node);
    }
    pushCurrentItem(node);
    return node;
}

// Opens the node for a tag and moves the level: 0 at the start and again after Info or Root
// closes, 1 inside Info, 4 inside a Word and 3 after one. Info and Root are recognised at level 0
// alone.
void XordaAtomicStore::startElement(const QXmlStreamReader &reader)
{
    const QString name =
        reader.qualifiedName().isEmpty() ? reader.name().toString() : reader.qualifiedName().toString();
    GMDataLogVerbose(QStringLiteral("<%1> (%2)").arg(name, stackNames()));
    if (name == QLatin1String("Vocabulary")) {
        GMAtomicStoreCacheNode *document = generateItemForEntityName(QStringLiteral("Document"));
        pushCurrentItem(document);
        addItem(document);
        document->setValue(attribute(reader, QStringLiteral("sourceLanguage")),
                           QStringLiteral("sourceLanguage"));
        document->setValue(attribute(reader, QStringLiteral("targetLanguage")),
                           QStringLiteral("targetLanguage"));
        m_level = 0;
    } else if (m_level == 0 && name == QLatin1String("Info")) {
        // Info pushes no node, so the document stays current and receives the values of the
        // elements inside.
        m_level = 1;
    } else if (m_level == 0 && name == QLatin1String("Root")) {
        GMAtomicStoreCacheNode *root = generateItemForEntityName(kChapter);
        // The root chapter is linked from the document rather than placed among some chapter's
        // children, so it gets no number and no parent here.
        if (GMAtomicStoreCacheNode *document = currentItem();
            document && document->entityName() == QLatin1String("Document"))
            document->setValue(QVariant::fromValue(root), QStringLiteral("rootChapter"));
        addItem(root);
        pushCurrentItem(root);
    } else if (name == kChapter) {
        makeChild(kChapter, attribute(reader, QStringLiteral("title")).toString())
            ->setValue(true, QStringLiteral("opened"));
    } else if (name == kPage) {
        makeChild(kPage, attribute(reader, QStringLiteral("title")).toString());
    } else if (name == QLatin1String("Word")) {
        GMAtomicStoreCacheNode *word = generateItemForEntityName(QStringLiteral("Word"));
        GMAtomicStoreCacheNode *page = currentItem();
        // A word outside a page belongs nowhere: it is read and left out.
        if (page && page->entityName() == kPage) {
            QList<GMAtomicStoreCacheNode *> &words = m_words[page];
            word->setValue(QVariant::fromValue(page), QStringLiteral("page"));
            // Words count from 1, unlike chapters and pages: the first word finds an empty list
            // and gets 0 + 1.
            word->setValue(qint32(words.size() + 1), QStringLiteral("number"));
            words.append(word);
            addItem(word);
        }
        // Pushed even when the word was left out, to balance the pop at its closing tag.
        pushCurrentItem(word);
        word->setValue(attribute(reader, QStringLiteral("sourceWord")), QStringLiteral("sourceWord"));
        word->setValue(attribute(reader, QStringLiteral("targetWord")), QStringLiteral("targetWord"));
        // This level lets endElement tell a word's Comment from the one inside Info.
        m_level = 4;
    }
    // Text is dropped at each opening tag but not at a closing one. In
    // "<Comment>a<b>c</b>d</Comment>" the "a" is lost when b opens, and Comment ends with "cd".
    m_content.clear();
}

// Stores the text gathered for a closing element, or takes the finished node off the stack.
// Elements such as Author, Date or Comment push nothing, so the current item here is the node that
// encloses them.
void XordaAtomicStore::endElement(const QString &name)
{
    GMDataLogVerbose(QStringLiteral("</%1> (%2)").arg(name, stackNames()));
    const QString text = m_content.trimmed();
    GMAtomicStoreCacheNode *item = currentItem();
    if (name == QLatin1String("Vocabulary")) {
        popCurrentItem();
        return;
    }
    // Inside Info a Comment fills the document's "comments"; the returns keep these names from
    // reaching the tests further down.
    if (m_level == 1) {
        static const QHash<QString, QString> texts = {
            {QStringLiteral("Author"), QStringLiteral("author")},
            {QStringLiteral("Title"), QStringLiteral("title")},
            {QStringLiteral("Comment"), QStringLiteral("comments")}};
        static const QHash<QString, QString> counts = {
            {QStringLiteral("WordCount"), QStringLiteral("words")},
            {QStringLiteral("AudioCount"), QStringLiteral("audio")},
            {QStringLiteral("ImageCount"), QStringLiteral("images")},
            {QStringLiteral("MovieCount"), QStringLiteral("movies")}};
        if (texts.contains(name)) {
            if (item)
                item->setValue(text, texts.value(name));
            return;
        }
        // The whole text has to be an integer: "12" gives 12, while "12 files" gives 0.
        if (counts.contains(name)) {
            if (item)
                item->setValue(qint32(text.toInt()), counts.value(name));
            return;
        }
        if (name == QLatin1String("Date")) {
            if (item)
                item->setValue(dateFromText(text), QStringLiteral("date"));
            return;
        }
        if (name == QLatin1String("Info")) {
            m_level = 0;
            return;
        }
    }
    // Going back to level 0 lets an Info that follows the Root be recognised.
    if (name == QLatin1String("Root")) {
        m_level = 0;
        popCurrentItem();
    } else if (name == kChapter || name == kPage) {
        popCurrentItem();
    } else if (name == QLatin1String("Word")) {
        // Level 3 keeps a Comment that follows the word from being stored, since that needs level
        // 4.
        m_level = 3;
        popCurrentItem();
    } else if (name == QLatin1String("Comment") && m_level == 4 && item) {
        item->setValue(text, QStringLiteral("comment"));
    }
}

// Empties what a parse collects. The level is not touched, so load sets it itself, and the text
// buffer is emptied by the first opening tag.
void XordaAtomicStore::clearParse()
{
    m_currentNodeStack.clear();
    m_nodes.clear();
    m_children.clear();
    m_words.clear();
}

// Returns true once the nodes are handed over; otherwise it returns false with the error set and
// the parse state empty.
bool XordaAtomicStore::load(GMError *error)
{
    clearParse();
    m_level = 0;
    const QString path = URL().toLocalFile();
    QFile file(path);
    // Opening a named pipe waits for a writer that may never come.
    if (file.exists() && !QFileInfo(path).isFile()) {
        failXorda(error, 5,
                  QStringLiteral("The file “%1” is no regular file.").arg(QFileInfo(path).fileName()));
        return false;
    }
    // A file that does not exist passes the test above and is reported here, with the system's
    // reason.
    if (!file.open(QIODevice::ReadOnly)) {
        failXorda(error, 5,
                  QStringLiteral("The file “%1” could not be read: %2")
                      .arg(QFileInfo(path).fileName(), file.errorString()));
        return false;
    }
    // Checked before parsing starts; a file of exactly the maximum size is still accepted.
    if (file.size() > kMaximumFileSize) {
        failXorda(error, 5,
                  QStringLiteral("The file “%1” is larger than %2 bytes.")
                      .arg(QFileInfo(path).fileName())
                      .arg(kMaximumFileSize));
        return false;
    }
    // The reader pulls its input through this device, which watches the number of attributes per
    // element. It refers to the file and the reader refers to it, so the three must be declared in
    // this order.
    GMBoundedXMLDevice bounded(file, GMXMLMaximumAttributesPerElement);
    QXmlStreamReader reader(&bounded);
    // A prefix needs no declaration this way and stays part of the name, so "x:Chapter" is not
    // taken for "Chapter".
    reader.setNamespaceProcessing(false);
    int depth = 0;
    QString problem;
    bool cancelled = false;
    // A break inside the switch leaves just the switch, so a problem ends the loop through this
    // condition. Cancelling is checked before each token.
    while (!reader.atEnd() && problem.isEmpty()) {
        if (m_cancel.isCancelled()) {
            cancelled = true;
            break;
        }
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Entities are never expanded: a file that declares any is not read. A document type
            // line without them is harmless, and some writers put one in every file.
            if (!reader.entityDeclarations().isEmpty())
                problem = QStringLiteral("the file declares entities, which are not accepted");
            break;
        case QXmlStreamReader::EntityReference:
            problem = QStringLiteral("the file refers to the entity “%1”").arg(reader.name().toString());
            break;
        case QXmlStreamReader::StartElement:
            // The depth counts the element being opened, so one at exactly kMaximumDepth still
            // passes. The first one deeper never reaches startElement.
            if (++depth > kMaximumDepth) {
                problem = QStringLiteral("the elements nest deeper than %1 levels").arg(kMaximumDepth);
                break;
            }
            startElement(reader);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            endElement(reader.qualifiedName().isEmpty() ? reader.name().toString()
                                                        : reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            // Appended rather than assigned, because a comment or a CDATA section splits one
            // element's text into several tokens.
            m_content += reader.text();
            break;
        default:
            break;
        }
    }
    // Handled apart from the problems below, so the caller gets the cancellation error and not a
    // parser error.
    if (cancelled) {
        GMLog::plain(
            QStringLiteral("[info] reading “%1” stopped: cancelled").arg(QFileInfo(path).fileName()));
        GMError::set(error, GMUserCancelledError());
        clearParse();
        return false;
    }
    // Asked before the reader's own error, so that when both are present the message names the
    // attribute limit. A problem found in the loop comes before either.
    if (problem.isEmpty() && bounded.exceeded())
        problem =
            QStringLiteral("an element has more than %1 attributes").arg(GMXMLMaximumAttributesPerElement);
    if (problem.isEmpty() && reader.hasError())
        problem = reader.errorString();
    if (!problem.isEmpty()) {
        // The reader's own error number is passed on when it failed without the attribute limit
        // being exceeded; otherwise the code is 4. Line and column tell where reading stopped.
        failXorda(error, reader.hasError() && !bounded.exceeded() ? int(reader.error()) : 4,
                  QStringLiteral("The file “%1” could not be read: line %2, column %3: %4")
                      .arg(QFileInfo(path).fileName())
                      .arg(reader.lineNumber())
                      .arg(reader.columnNumber())
                      .arg(problem));
        clearParse();
        return false;
    }
    // The lists grow beside the nodes while the file is read: put back into a node's cache
    // after every word, a page's list would be copied once per word.
    for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
        it.key()->setValue(QVariant::fromValue(it.value()), QStringLiteral("children"));
    // A page gets an entry in m_words with its first word, so for a page without words no "words"
    // value is set. The same holds for chapters without children.
    for (auto it = m_words.cbegin(); it != m_words.cend(); ++it)
        it.key()->setValue(QVariant::fromValue(it.value()), QStringLiteral("words"));
    // Comes after both loops, so the nodes already carry their lists when the store receives them.
    addCacheNodes(m_nodes);
    clearParse();
    return true;
}
