/*
 * Reads words from packages, CSV lists and plain texts into plain records, then builds the
 * document's objects from these. GMPagesFromFile tries the readers in turn and the first result
 * wins; GMImportWordsFromFiles inserts the nodes below the root chapter. No reader touches the
 * target document, so one that gives up leaves nothing in it to take back. The CSV and text
 * readers share the decoding in GMStringWithContentsOfFile and the grouping by page name in
 * WordFilePages.
 */
#include "interchange/WordFileImportFunctions.h"

#include "foundation/files/GMRegularFile.h"
#include "foundation/text/GMCharacterSet.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/text/GMScanner.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/csv/StringEncodings.h"
#include "interchange/lrnx/LernixAtomicStore.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMDataModel.h"
#include "model/GMPage.h"
#include "model/GMWord.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace {

constexpr qint64 kWordFileMaximumSize = qint64(256) * 1024 * 1024;
// ISO Latin 1 in the designed encoding numbers: every byte is a character.
constexpr quint64 kWordFileFallbackEncoding = 5;

// Pages made in the order their names first appear; a name seen again adds to its page.
class WordFilePages
{
public:
    // The reference points into m_pages, and a later call that adds a page may move the list, so
    // it must be used at once. The index holds positions, which stay right as the list grows.
    GMImportedNode &page(const QString &title)
    {
        const auto found = m_index.constFind(title);
        if (found != m_index.constEnd())
            return m_pages[*found];
        // The size before the append is the position the new page will take.
        m_index.insert(title, m_pages.size());
        m_pages.append(GMImportedNode{title, false, {}, {}});
        return m_pages.last();
    }
    bool has(const QString &title) const { return m_index.contains(title); }
    QList<GMImportedNode> pages() const { return m_pages; }

private:
    QList<GMImportedNode> m_pages;
    QHash<QString, qsizetype> m_index;
};

// Copies a source and everything below it into records, which outlive the context the objects were
// read in. A source that is neither chapter nor page gives a node with just a title.
GMImportedNode wordFileNode(const GMSource *source)
{
    GMImportedNode node;
    node.title = source->title();
    if (const auto *chapter = dynamic_cast<const GMChapter *>(source)) {
        node.isChapter = true;
        for (const GMSource *child : chapter->orderedChildren())
            node.children.append(wordFileNode(child));
    } else if (const auto *page = dynamic_cast<const GMPage *>(source)) {
        // An empty comment becomes nullopt, so insertWordFileNode does not set one.
        for (const GMWord *word : page->orderedWords())
            node.words.append(
                {word->sourceWord(), word->targetWord(),
                 word->comment().isEmpty() ? std::nullopt : std::optional<QString>(word->comment())});
    }
    return node;
}

// Builds the objects for one node, calling itself for a chapter's children with the new chapter as
// their parent.
void insertWordFileNode(const GMImportedNode &node, GMChapter *parent, GMManagedObjectContext *context)
{
    if (node.isChapter) {
        GMChapter *chapter = GMChapter::insertNewObjectInContext(context);
        chapter->setTitle(node.title);
        parent->addChild(chapter);
        for (const GMImportedNode &child : node.children)
            insertWordFileNode(child, chapter, context);
        return;
    }
    GMPage *page = GMPage::insertNewObjectInContext(context);
    page->setTitle(node.title);
    parent->addChild(page);
    QList<GMWord *> words;
    words.reserve(node.words.size());
    for (const GMImportedWord &record : node.words) {
        GMWord *word = GMWord::insertNewObjectInContext(context);
        word->setSourceWord(record.sourceWord);
        // Without a target text the property is left untouched, which differs from setting an
        // empty one.
        if (record.targetWord)
            word->setTargetWord(*record.targetWord);
        if (record.comment)
            word->setComment(*record.comment);
        words.append(word);
    }
    // The words are gathered first and handed over in one call, in the order of the records.
    page->addOrderedWords(words);
}

// Blank space within a line: what comes between a header's mark and its title.
void skipLineBlanks(const QString &text, qsizetype &at)
{
    while (at < text.size() && (text.at(at) == u' ' || text.at(at) == u'\t'))
        ++at;
}

// "\r\n" counts as two line ends; skipBlanksAndLineEnds passes over both in one run.
bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

void skipBlanksAndLineEnds(const QString &text, qsizetype &at)
{
    while (at < text.size() && (text.at(at).isSpace() || isLineEnd(text.at(at))))
        ++at;
}

// Leaves the position on the line end, not after it, and gives an empty text when it already
// stands there.
QString restOfLine(const QString &text, qsizetype &at)
{
    const qsizetype start = at;
    while (at < text.size() && !isLineEnd(text.at(at)))
        ++at;
    return text.mid(start, at - start);
}

} // namespace

std::optional<QString> GMStringWithContentsOfFile(const QString &path)
{
    QByteArray bytes;
    if (GMReadRegularFile(path, kWordFileMaximumSize, &bytes) != GMRegularFileRead::Read)
        return std::nullopt;
    // A detected encoding that then fails to decode falls through to the fallback as well, so a
    // wrong detection does not lose the file.
    const std::optional<quint64> encoding = GMDetectStringEncoding(bytes);
    if (encoding)
        if (std::optional<QString> text = GMDecodeString(bytes, *encoding))
            return text;
    return GMDecodeString(bytes, kWordFileFallbackEncoding);
}

// Headers and positions are handled by hand, and the scanner is used just to split a line into
// fields. The lines "# A", "one<tab>eins", "// B" and "two" give page A with the pair one and
// eins, and page B with "two" and no target.
QList<GMImportedNode> GMPagesFromString(const QString &text, const QString &defaultName)
{
    WordFilePages pages;
    QString name = defaultName;
    qsizetype at = 0;
    bool first = true;
    for (;;) {
        skipBlanksAndLineEnds(text, at);
        if (at >= text.size())
            break;
        bool readHeader = false;
        // Headers that follow one another directly are all read here and the last one counts: "#
        // A", "# B" and then words make page B but no page A.
        while (at < text.size() && (text.at(at) == u'#' || QStringView(text).mid(at).startsWith(u"//"))) {
            at += text.at(at) == u'#' ? 1 : 2;
            skipLineBlanks(text, at);
            QString title = restOfLine(text, at);
            // A mark alone on its line takes the next line that is not blank as the title.
            if (title.isEmpty()) {
                skipBlanksAndLineEnds(text, at);
                title = restOfLine(text, at);
            }
            name = title;
            readHeader = true;
            skipBlanksAndLineEnds(text, at);
        }
        // A header makes its page even if no words follow. The default page is made only when the
        // text starts without a header.
        if ((first || readHeader) && !pages.has(name))
            pages.page(name);
        first = false;
        if (at >= text.size())
            break;
        GMScanner scanner(text);
        scanner.setScanLocation(at);
        QStringList fields;
        if (!scanner.scanLineOfTabSeparatedWords(&fields))
            break;
        // Every step moves on, even over a line the scanner could make nothing of.
        at = std::max(scanner.scanLocation(), at + 1);
        // A line without a source text makes no word.
        if (fields.isEmpty() || fields.first().isEmpty())
            continue;
        GMImportedWord word{fields.at(0), std::nullopt, std::nullopt};
        if (fields.size() > 1)
            word.targetWord = fields.at(1);
        if (fields.size() > 2)
            word.comment = fields.at(2);
        pages.page(name).words.append(word);
    }
    return pages.pages();
}

std::optional<QList<GMImportedNode>> GMPagesFromTextFile(const QString &path)
{
    const std::optional<QString> text = GMStringWithContentsOfFile(path);
    if (!text)
        return std::nullopt;
    // completeBaseName cuts just the last suffix, so "unit.1.txt" names its default page "unit.1".
    return GMPagesFromString(*text, QFileInfo(path).completeBaseName());
}

std::optional<QList<GMImportedNode>> GMPagesFromCSVFile(const QString &path)
{
    const std::optional<QString> text = GMStringWithContentsOfFile(path);
    if (!text)
        return std::nullopt;
    WordFilePages pages;
    QString name = QFileInfo(path).completeBaseName();
    GMScanner scanner(*text);
    QStringList fields;
    qsizetype lines = 0;
    // Reading ends at the first line that does not scan as quoted fields or has fewer than two;
    // the words before it are kept.
    while (!scanner.isAtEnd() && scanner.scanLineOfCSVWords(&fields) && fields.size() >= 2) {
        // The page name carries over: after a line with four fields, lines with two or three go to
        // the same page until another name comes.
        if (fields.size() >= 4)
            name = fields.at(2);
        GMImportedWord word{fields.at(0), fields.at(1), std::nullopt};
        if (fields.size() >= 4)
            word.comment = fields.at(3);
        else if (fields.size() == 3)
            word.comment = fields.at(2);
        pages.page(name).words.append(word);
        ++lines;
    }
    // With no line read, the file is refused, so that GMPagesFromFile goes on to the plain text
    // reader.
    if (lines == 0)
        return std::nullopt;
    return pages.pages();
}

std::optional<QList<GMImportedNode>> GMPagesFromLernixFile(const QString &path)
{
    const QFileInfo info(path);
    QString package;
    // The folder is deleted with its contents when this function returns. It is declared before
    // the coordinator and the context, so it is destroyed after both and the store's files stay in
    // place while they live.
    QTemporaryDir staging(QDir(GMTemporaryDirectory()).filePath(QStringLiteral("words-XXXXXX")));
    // A link to a folder is not taken as a package; it goes to the other branch and fails the file
    // test there.
    if (info.isDir() && !info.isSymLink()) {
        package = path;
    } else {
        // A bare "Data" archive is read as the package it came from.
        QFile file(path);
        // The first eight bytes are the mark of a binary property list, so other files are turned
        // away before anything is copied.
        if (!info.isFile() || !file.open(QIODevice::ReadOnly) ||
            file.peek(8) != QByteArrayLiteral("bplist00") || !staging.isValid())
            return std::nullopt;
        package = QDir(staging.path()).filePath(QStringLiteral("Words.lrnx"));
        if (!QDir().mkpath(package) || !QFile::copy(path, QDir(package).filePath(QStringLiteral("Data"))))
            return std::nullopt;
    }
    // The store type has to be registered before the coordinator is asked to open a store by that
    // type.
    LernixAtomicStore::registerStore();
    GMPersistentStoreCoordinator coordinator(GMDataModel::sharedModel());
    GMError error;
    // The error goes no further: a failure here just means that another reader gets its turn.
    if (!coordinator.addPersistentStore(LernixAtomicStore::storeType(), {}, QUrl::fromLocalFile(package), {},
                                        &error))
        return std::nullopt;
    GMManagedObjectContext context;
    context.setPersistentStoreCoordinator(&coordinator);
    const auto documents = GMData::allObjectsInContext(&context);
    if (!documents || documents->isEmpty())
        return std::nullopt;
    QList<GMImportedNode> nodes;
    const GMData *document = documents->first();
    // The root chapter itself is left out and its children become the top nodes. Without a root
    // chapter the pages are taken as a flat list.
    if (const GMChapter *root = document->rootChapter()) {
        for (const GMSource *child : root->orderedChildren())
            nodes.append(wordFileNode(child));
    } else {
        for (const GMPage *page : document->allPages())
            nodes.append(wordFileNode(page));
    }
    return nodes;
}

std::optional<QList<GMImportedNode>> GMPagesFromFile(const GMWordFileItem &item)
{
    if (const GMText *text = std::get_if<GMText>(&item))
        return GMPagesFromString(text->contents(), GMLocalizedString("Imported Lesson Default Name"));
    const QString &path = std::get<QString>(item);
    // A result that holds an empty list is still a result and ends the search, so a package
    // without pages is not read again as text.
    if (std::optional<QList<GMImportedNode>> pages = GMPagesFromLernixFile(path))
        return pages;
    if (std::optional<QList<GMImportedNode>> pages = GMPagesFromCSVFile(path))
        return pages;
    // This reader must stay last: it takes any readable text, so CSV files would never reach their
    // own reader after it.
    return GMPagesFromTextFile(path);
}

void GMImportWordsFromFiles(GMData *document, const QList<GMWordFileItem> &items)
{
    GMManagedObjectContext *context = document ? document->managedObjectContext() : nullptr;
    GMChapter *root = document ? document->rootChapter() : nullptr;
    if (!context || !root)
        return;
    for (const GMWordFileItem &item : items) {
        // An item that no reader takes counts as an empty list, so the items after it are still
        // imported.
        const std::optional<QList<GMImportedNode>> nodes = GMPagesFromFile(item);
        for (const GMImportedNode &node : nodes.value_or(QList<GMImportedNode>()))
            insertWordFileNode(node, root, context);
    }
}
