/*
 * Translates between the records of a package's archives and the objects they describe. Encoding
 * goes from the document down through chapters, pages and words, while decoding builds cache nodes
 * through the store's unarchiver. Each outline record makes its node the coder's current item
 * while its contents are decoded, so that a child finds its enclosing node there; the parent then
 * links the children it gets back. Hierarchy paths wait until the outermost chapter has its whole
 * tree, since they are built from the children's numbers. Presets and histories decode to plain
 * values first, and a second call turns those into nodes of a store.
 */
#include "interchange/lrnx/LernixRecords.h"

#include "archive/GMIndexSet.h"
#include "archive/GMKeyedArchiver.h"
#include "foundation/files/GMRegularFile.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GlobalFunctions.h"
#include "interchange/lrnx/NSStoreKeyedUnarchiver.h"
#include "model/media/GMFile.h"
#include "model/preset/GMPreset.h"
#include "store/GMAtomicStore.h"
#include "store/GMAttributeDescription.h"
#include "store/GMEntityDescription.h"
#include "store/GMManagedObjectModel.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>

namespace {

const QString kRecordChapter = QStringLiteral("Chapter");
const QString kRecordPage = QStringLiteral("Page");
const QString kRecordDocument = QStringLiteral("Document");
const QString kWord = QStringLiteral("Word");

// A medium larger than this is not read into memory.
constexpr qint64 kMaximumMediaFileSize = qint64(1) << 30;

// A record writes itself into the archive through a pointer the archiver keeps while it
// writes; a parent is referred to without owning it.
GMCodingPointer unowned(const GMCoding *coding)
{
    // Sharing ownership with an empty pointer gives one that points at the record without counting
    // it, so the record must outlive the archiver's use of it.
    return GMCodingPointer(GMCodingPointer(), coding);
}

QVariant nodeValue(GMAtomicStoreCacheNode *node)
{
    return QVariant::fromValue(node);
}

GMAtomicStoreCacheNode *recordNode(const QVariant &value)
{
    // The type must match exactly: a string, list or invalid value gives null, which callers treat
    // as a value of the wrong kind.
    return value.metaType() == QMetaType::fromType<GMAtomicStoreCacheNode *>()
               ? value.value<GMAtomicStoreCacheNode *>()
               : nullptr;
}

qint32 int32Value(const LernixObject &object, const QString &key)
{
    // A missing or non-numeric value becomes 0, so the integer keys of a record are written even
    // when the object has no value.
    return qint32(object.value(key).toLongLong());
}

// The nodes of a decoded list, each of one of the entities; anything else stops decoding.
QList<GMAtomicStoreCacheNode *> decodeNodeList(NSStoreKeyedUnarchiver &coder, const QString &key,
                                               const QStringList &entities)
{
    QList<GMAtomicStoreCacheNode *> nodes;
    const QVariant value = coder.decodeObject(key);
    // An absent list is an empty one and no failure; the error of a coder that has already failed
    // is kept.
    if (!value.isValid() || coder.hasFailed())
        return nodes;
    if (value.metaType() != QMetaType::fromType<QVariantList>()) {
        coder.failWithError(QStringLiteral("“%1” holds no list").arg(key));
        return nodes;
    }
    for (const QVariant &member : value.toList()) {
        GMAtomicStoreCacheNode *node = recordNode(member);
        if (!member.isValid())
            continue; // a bare base record
        if (!node || !entities.contains(node->entityName())) {
            coder.failWithError(QStringLiteral("“%1” holds a value of the wrong kind").arg(key));
            return {};
        }
        // An archive may refer to one object from several places. Taking it twice would put one
        // node under two parents, or twice under one, so the second placement fails the decoding.
        if (!coder.placeOnce(node)) {
            coder.failWithError(
                QStringLiteral("“%1” holds an object that is already placed elsewhere").arg(key));
            return {};
        }
        nodes.append(node);
    }
    return nodes;
}

QString decodeText(NSStoreKeyedUnarchiver &coder, const QString &key)
{
    return coder.decodeString(key);
}

void setText(GMAtomicStoreCacheNode *node, NSStoreKeyedUnarchiver &coder, const QString &key,
             const QString &attribute)
{
    // A null text means that the key gave nothing, and the attribute then stays unset; an empty
    // text that is not null is still stored.
    const QString text = decodeText(coder, key);
    if (!text.isNull())
        node->setValue(text, attribute);
}

// An identifier of another kind is no reason to refuse the file: the object then has none.
QString decodeIdentifier(GMKeyedUnarchiver &coder)
{
    const QVariant value = coder.decodeObject(QStringLiteral("uniqueID"));
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

void setIdentifier(GMAtomicStoreCacheNode *node, NSStoreKeyedUnarchiver &coder)
{
    const QString identifier = decodeIdentifier(coder);
    if (!identifier.isNull())
        node->setValue(identifier, QStringLiteral("syncGlobalID"));
}

// The document a node under the given enclosing node belongs to.
QVariant documentOf(GMAtomicStoreCacheNode *enclosing)
{
    if (!enclosing)
        return {};
    if (enclosing->entityName() == kRecordDocument)
        return nodeValue(enclosing);
    // Chapters get their "document" before their children are decoded, so asking the enclosing
    // node is enough at whatever depth.
    return enclosing->valueForKey(QStringLiteral("document"));
}

void numberChildren(GMAtomicStoreCacheNode *parent, const QList<GMAtomicStoreCacheNode *> &children)
{
    // The parent's level must be set before this call, as the children's levels are counted from
    // it. Under a parent at level 0, three children get the numbers 1, 2 and 3 in list order and
    // level 1. The link is set in both directions here.
    const qint32 level = parent->valueForKey(QStringLiteral("hierarchyLevel")).toInt();
    for (qsizetype i = 0; i < children.size(); ++i) {
        children.at(i)->setValue(qint32(i + 1), QStringLiteral("number"));
        children.at(i)->setValue(level + 1, QStringLiteral("hierarchyLevel"));
        children.at(i)->setValue(nodeValue(parent), QStringLiteral("parent"));
    }
    parent->setValue(QVariant::fromValue(children), QStringLiteral("children"));
}

} // namespace

// Source

QStringList LernixSource::archiveClassChain() const
{
    // The chain runs from the record's own class to the root class; the base record has its own
    // case so that its name is not listed twice.
    if (archiveClassName() == QLatin1String("LernixSource"))
        return {QStringLiteral("LernixSource"), QStringLiteral("NSObject")};
    return {archiveClassName(), QStringLiteral("LernixSource"), QStringLiteral("NSObject")};
}

// The base record has no content of its own and leaves out even the parent; the outline records
// override this.
void LernixSource::encodeWithCoder(GMKeyedArchiver &) const {}

void LernixSource::encodeParent(GMKeyedArchiver &coder) const
{
    // A conditional reference does not itself cause the parent to be archived. The parent is
    // written by whoever owns it, and the child just points back to it.
    coder.encodeConditionalObject(m_parent ? QVariant::fromValue(unowned(m_parent)) : QVariant(),
                                  QStringLiteral("Parent"));
}

void LernixUpdateHierarchyPath(GMAtomicStoreCacheNode *node)
{
    // Iterative: an outline is only as deep as the unarchiver let it be, but a node tree
    // made elsewhere has no such bound.
    // A node met twice (children shared, or a cycle) is not walked again, so the walk stays
    // linear in the nodes whatever tree it is given.
    QSet<GMAtomicStoreCacheNode *> seen{node};
    QList<GMAtomicStoreCacheNode *> pending{node};
    while (!pending.isEmpty()) {
        GMAtomicStoreCacheNode *current = pending.takeLast();
        // The path of the starting node is taken as it is and must be set beforehand. With "0" at
        // the root, its second child gets "0.02" and the third child of that one "0.02.03". Two
        // digits are a minimum, so number 100 gives "0.100".
        const QString prefix = current->valueForKey(QStringLiteral("hierarchyPath")).toString();
        QList<GMAtomicStoreCacheNode *> children = current->nodesForKey(QStringLiteral("children"));
        std::stable_sort(children.begin(), children.end(), [](auto *a, auto *b) {
            return a->valueForKey(QStringLiteral("number")).toLongLong() <
                   b->valueForKey(QStringLiteral("number")).toLongLong();
        });
        for (GMAtomicStoreCacheNode *child : children) {
            child->setValue(
                prefix + QString::asprintf(".%02d", child->valueForKey(QStringLiteral("number")).toInt()),
                QStringLiteral("hierarchyPath"));
            // Pages get a path but are not walked further. A chapter has just received its own
            // path, which serves as the prefix for its children when it is taken from the list.
            if (child->objectID().entityName() == kRecordChapter && !seen.contains(child)) {
                seen.insert(child);
                pending.append(child);
            }
        }
    }
}

// Document

void LernixData::encodeWithCoder(GMKeyedArchiver &coder) const
{
    if (!m_document)
        return;
    // The root chapter is given no parent record, so its "Parent" is written empty.
    auto root = std::make_shared<LernixChapter>(m_document.object(QStringLiteral("rootChapter")));
    coder.encodeObject(m_document.value(QStringLiteral("syncGlobalID")), QStringLiteral("uniqueID"));
    coder.encodeObject(QVariant::fromValue(GMCodingPointer(root)), QStringLiteral("RootChapter"));
    coder.encodeObject(m_document.value(QStringLiteral("sourceLanguage")), QStringLiteral("SourceLanguage"));
    coder.encodeObject(m_document.value(QStringLiteral("targetLanguage")), QStringLiteral("TargetLanguage"));
    coder.encodeObject(m_document.value(QStringLiteral("sourceLanguageCode")),
                       QStringLiteral("SourceLanguageCode"));
    coder.encodeObject(m_document.value(QStringLiteral("targetLanguageCode")),
                       QStringLiteral("TargetLanguageCode"));
}

QVariant LernixData::decode(NSStoreKeyedUnarchiver &coder)
{
    // Returning here is possible because nothing has been pushed yet. Past the push there is no
    // early return in any of the outline records, so each push meets its pop even when decoding
    // fails.
    GMAtomicStoreCacheNode *node = coder.generateItemForEntityName(kRecordDocument);
    if (!node)
        return {};
    // Kept, so that a package saved again still names its objects as their copies elsewhere do.
    setIdentifier(node, coder);
    // Has to come before pages or chapters are decoded: they take their "document" from the
    // current item.
    coder.pushCurrentItem(node);
    // The presence of this key tells the earliest layout, a flat list of pages with its own key
    // names, from the one with a root chapter.
    if (coder.containsValue(QStringLiteral("LernixPageArray"))) {
        const QList<GMAtomicStoreCacheNode *> pages =
            decodeNodeList(coder, QStringLiteral("LernixPageArray"), {kRecordPage});
        setText(node, coder, QStringLiteral("LernixSourceLanguage"), QStringLiteral("sourceLanguage"));
        setText(node, coder, QStringLiteral("LernixTargetLanguage"), QStringLiteral("targetLanguage"));
        // The earliest documents had no outline: their pages go under a new root chapter, or
        // they could be neither shown nor saved again.
        if (GMAtomicStoreCacheNode *root = coder.generateItemForEntityName(kRecordChapter)) {
            // Level and path are set before the two calls below, which read them from the root.
            // The first page then ends up with number 1, level 1 and path "0.01".
            root->setValue(nodeValue(node), QStringLiteral("document"));
            root->setValue(qint32(0), QStringLiteral("hierarchyLevel"));
            root->setValue(QStringLiteral("0"), QStringLiteral("hierarchyPath"));
            root->setValue(true, QStringLiteral("opened"));
            numberChildren(root, pages);
            LernixUpdateHierarchyPath(root);
            coder.addItem(root);
            node->setValue(nodeValue(root), QStringLiteral("rootChapter"));
        }
    } else {
        // A missing root chapter is let through and leaves the relationship unset, but a value
        // that is no chapter fails the decoding.
        const QVariant root = coder.decodeObject(QStringLiteral("RootChapter"));
        if (root.isValid() && (!recordNode(root) || recordNode(root)->entityName() != kRecordChapter))
            coder.failWithError(QStringLiteral("“RootChapter” holds no chapter"));
        else if (GMAtomicStoreCacheNode *rootNode = recordNode(root))
            node->setValue(nodeValue(rootNode), QStringLiteral("rootChapter"));
        setText(node, coder, QStringLiteral("SourceLanguage"), QStringLiteral("sourceLanguage"));
        setText(node, coder, QStringLiteral("TargetLanguage"), QStringLiteral("targetLanguage"));
        setText(node, coder, QStringLiteral("SourceLanguageCode"), QStringLiteral("sourceLanguageCode"));
        setText(node, coder, QStringLiteral("TargetLanguageCode"), QStringLiteral("targetLanguageCode"));
    }
    // The store replaces these from the submission information or the file name.
    node->setValue(QStringLiteral("Unknown"), QStringLiteral("author"));
    node->setValue(QString(QLatin1String("")), QStringLiteral("comments"));
    node->setValue(QStringLiteral("Unknown"), QStringLiteral("title"));
    coder.addItem(node);
    coder.popCurrentItem();
    return nodeValue(node);
}

// Chapter

void LernixChapter::encodeWithCoder(GMKeyedArchiver &coder) const
{
    // Comes before the check for an object, so that a record without a chapter still writes its
    // "Parent" key.
    encodeParent(coder);
    if (!m_chapter)
        return;
    coder.encodeObject(m_chapter.value(QStringLiteral("syncGlobalID")), QStringLiteral("uniqueID"));
    coder.encodeObject(m_chapter.value(QStringLiteral("title")), QStringLiteral("Title"));
    QVariantList children;
    // The numbers themselves are not written, so the list order has to carry them. Children
    // numbered 2, 5 and 9 are archived in that order and come back as 1, 2 and 3.
    for (const LernixObject &child : m_chapter.objectsByNumber(QStringLiteral("children"))) {
        std::shared_ptr<LernixSource> record;
        if (child.entityName() == kRecordChapter)
            record = std::make_shared<LernixChapter>(child);
        else if (child.entityName() == kRecordPage)
            record = std::make_shared<LernixPage>(child);
        else
            continue;
        // The child keeps a plain pointer to this record, which its "Parent" reference is made
        // from when the archiver reaches it.
        record->setParent(this);
        children.append(QVariant::fromValue(GMCodingPointer(record)));
    }
    const QVariant opened = m_chapter.value(QStringLiteral("opened"));
    // A node without the value is written closed; a document's chapter without it, without.
    if (m_chapter.cacheNode() || opened.isValid())
        coder.encodeBool(opened.toBool(), QStringLiteral("opened"));
    coder.encodeObject(children, QStringLiteral("Children"));
}

QVariant LernixChapter::decode(NSStoreKeyedUnarchiver &coder)
{
    GMAtomicStoreCacheNode *node = coder.generateItemForEntityName(kRecordChapter);
    if (!node)
        return {};
    // Read before this node is pushed, as the current item is this chapter itself from then on.
    GMAtomicStoreCacheNode *enclosing = coder.currentItem();
    qint32 level = 0;
    // A nested chapter takes document and level from the enclosing one, and both must be in place
    // before its own children are decoded, since they read them in turn. A chapter directly under
    // one at level 1 gets level 2.
    if (enclosing && enclosing->objectID().entityName() == kRecordChapter) {
        node->setValue(nodeValue(enclosing), QStringLiteral("parent"));
        node->setValue(enclosing->valueForKey(QStringLiteral("document")), QStringLiteral("document"));
        level = enclosing->valueForKey(QStringLiteral("hierarchyLevel")).toInt() + 1;
        node->setValue(level, QStringLiteral("hierarchyLevel"));
    } else if (!enclosing || enclosing->entityName() == kRecordDocument) {
        // The outermost chapter starts the outline at level 0 with path "0". Without an enclosing
        // node its document is left as an invalid value.
        node->setValue(documentOf(enclosing), QStringLiteral("document"));
        node->setValue(qint32(0), QStringLiteral("hierarchyLevel"));
        node->setValue(QStringLiteral("0"), QStringLiteral("hierarchyPath"));
    } else {
        // A chapter inside a page, a word or anything else but a chapter or document is refused,
        // before anything is pushed.
        coder.failWithError(QStringLiteral("a chapter lies inside a %1").arg(enclosing->entityName()));
        return {};
    }
    setIdentifier(node, coder);
    setText(node, coder, QStringLiteral("Title"), QStringLiteral("title"));
    coder.pushCurrentItem(node);
    // The children are decoded with this node as the current item, and this recursion finishes the
    // whole subtree before they are numbered.
    numberChildren(node, decodeNodeList(coder, QStringLiteral("Children"), {kRecordChapter, kRecordPage}));
    // Just the outermost chapter starts the walk. A nested chapter has no path yet at this point,
    // and the root's walk reaches it later anyway.
    if (level == 0)
        LernixUpdateHierarchyPath(node);
    // A chapter stored without the key counts as open, which matches the writer leaving the key
    // out when a document's chapter has no value.
    node->setValue(coder.containsValue(QStringLiteral("opened")) ? coder.decodeBool(QStringLiteral("opened"))
                                                                 : true,
                   QStringLiteral("opened"));
    coder.addItem(node);
    coder.popCurrentItem();
    return nodeValue(node);
}

// Page

void LernixPage::encodeWithCoder(GMKeyedArchiver &coder) const
{
    encodeParent(coder);
    if (!m_page)
        return;
    coder.encodeObject(m_page.value(QStringLiteral("syncGlobalID")), QStringLiteral("uniqueID"));
    coder.encodeObject(m_page.value(QStringLiteral("title")), QStringLiteral("Title"));
    // Written even when the page has no such value, which then counts as not selected.
    coder.encodeBool(m_page.value(QStringLiteral("selected")).toBool(), QStringLiteral("selected"));
    QVariantList words;
    // Words go out in the order of their numbers, each with a plain pointer back to this page
    // record.
    for (const LernixObject &word : m_page.objectsByNumber(QStringLiteral("words")))
        words.append(QVariant::fromValue(GMCodingPointer(std::make_shared<LernixWord>(word, this))));
    coder.encodeObject(words, QStringLiteral("Words"));
}

QVariant LernixPage::decode(NSStoreKeyedUnarchiver &coder)
{
    GMAtomicStoreCacheNode *node = coder.generateItemForEntityName(kRecordPage);
    if (!node)
        return {};
    setIdentifier(node, coder);
    // Must be fetched before the push below, which makes the page itself the current item; it is
    // needed again for the parent and the document.
    GMAtomicStoreCacheNode *enclosing = coder.currentItem();
    coder.pushCurrentItem(node);
    QList<GMAtomicStoreCacheNode *> words;
    // The older page layout is told by its word list. No parent is set in this branch: whoever
    // lists the page does that when numbering its children.
    if (coder.containsValue(QStringLiteral("LernixWordsArray"))) {
        setText(node, coder, QStringLiteral("LernixPageTitle"), QStringLiteral("title"));
        words = decodeNodeList(coder, QStringLiteral("LernixWordsArray"), {kWord});
    } else {
        if (enclosing && enclosing->objectID().entityName() == kRecordChapter)
            node->setValue(nodeValue(enclosing), QStringLiteral("parent"));
        setText(node, coder, QStringLiteral("Title"), QStringLiteral("title"));
        words = decodeNodeList(coder, QStringLiteral("Words"), {kWord});
    }
    // A word takes its page from the current item while it is decoded. Setting it again for the
    // whole list makes sure that "page" and "words" agree. The words are not renumbered, unlike
    // the children of a chapter, because their records hold their own numbers.
    for (GMAtomicStoreCacheNode *word : std::as_const(words))
        word->setValue(nodeValue(node), QStringLiteral("page"));
    node->setValue(QVariant::fromValue(words), QStringLiteral("words"));
    node->setValue(documentOf(enclosing), QStringLiteral("document"));
    node->setValue(coder.decodeBool(QStringLiteral("selected")), QStringLiteral("selected"));
    coder.addItem(node);
    coder.popCurrentItem();
    return nodeValue(node);
}

// Word

const QList<std::pair<QString, QString>> &LernixWord::mediaRelationships()
{
    // Pairs each relationship with its key in the "Media" dictionary. Encoding and decoding both
    // go through this table, so a medium returns to the relationship it was written from.
    static const QList<std::pair<QString, QString>> relationships = {
        {QStringLiteral("sourceAudioFile"), QStringLiteral("SourceAudio")},
        {QStringLiteral("targetAudioFile"), QStringLiteral("TargetAudio")},
        {QStringLiteral("imageFile"), QStringLiteral("Image")},
        {QStringLiteral("movieFile"), QStringLiteral("Movie")},
    };
    return relationships;
}

QString LernixWord::mediaFileName(const QString &relationship, const GMManagedObjectID &medium)
{
    // Joins the relationship and the last part of the medium's URI: "imageFile" and a URI ending
    // in "/p12" give "imageFile_p12". A URI without a slash is used whole, as the index is then -1
    // and the cut starts at 0. The archive refers to a medium by this name alone, so the file in
    // the "Media" folder must bear the same one.
    const QString uri = medium.URIString();
    return relationship + u'_' + uri.mid(uri.lastIndexOf(u'/') + 1);
}

void LernixWord::encodeWithCoder(GMKeyedArchiver &coder) const
{
    // Conditional like the parent of a chapter: the word refers to its page without causing it to
    // be archived.
    coder.encodeConditionalObject(m_page ? QVariant::fromValue(unowned(m_page)) : QVariant(),
                                  QStringLiteral("LernixPage"));
    if (!m_word)
        return;
    coder.encodeObject(m_word.value(QStringLiteral("syncGlobalID")), QStringLiteral("uniqueID"));
    coder.encodeObject(m_word.value(QStringLiteral("sourceWord")), QStringLiteral("LernixSourceWord"));
    coder.encodeObject(m_word.value(QStringLiteral("targetWord")), QStringLiteral("LernixTargetWord"));
    coder.encodeObject(m_word.value(QStringLiteral("comment")), QStringLiteral("LernixComment"));
    coder.encodeInt32(int32Value(m_word, QStringLiteral("right")), QStringLiteral("LernixRight"));
    coder.encodeInt32(int32Value(m_word, QStringLiteral("wrong")), QStringLiteral("LernixWrong"));
    coder.encodeFloat(m_word.value(QStringLiteral("persistentDifficulty")).toFloat(),
                      QStringLiteral("LernixDifficulty"));
    coder.encodeInt32(int32Value(m_word, QStringLiteral("number")), QStringLiteral("LernixNumber"));
    coder.encodeInt32(int32Value(m_word, QStringLiteral("mark")), QStringLiteral("LernixMark"));
    coder.encodeInt32(int32Value(m_word, QStringLiteral("label")), QStringLiteral("LernixLabel"));
    QVariantMap media;
    // The dictionary holds file names and no bytes. A relationship without a medium gets no key,
    // and a word without any media still writes an empty dictionary.
    for (const auto &[relationship, key] : mediaRelationships()) {
        const LernixObject medium = m_word.object(relationship);
        if (medium)
            media.insert(key, mediaFileName(relationship, medium.objectID()));
    }
    coder.encodeObject(media, QStringLiteral("Media"));
    coder.encodeObject(m_word.value(QStringLiteral("lastAnswered")), QStringLiteral("LastAnswered"));
    coder.encodeInt32(int32Value(m_word, QStringLiteral("indexInFile")), QStringLiteral("IndexInFile"));
}

QVariant LernixWord::decode(NSStoreKeyedUnarchiver &coder)
{
    GMAtomicStoreCacheNode *node = coder.generateItemForEntityName(kWord);
    if (!node)
        return {};
    // A word decoded while something other than a page is current gets no page here.
    GMAtomicStoreCacheNode *page = coder.currentItem();
    if (page && page->entityName() == kRecordPage)
        node->setValue(nodeValue(page), QStringLiteral("page"));
    setIdentifier(node, coder);
    // From here on errors leave the media loop by break and not the method by return, so that the
    // pop at the end is reached.
    coder.pushCurrentItem(node);
    setText(node, coder, QStringLiteral("LernixSourceWord"), QStringLiteral("sourceWord"));
    setText(node, coder, QStringLiteral("LernixTargetWord"), QStringLiteral("targetWord"));
    setText(node, coder, QStringLiteral("LernixComment"), QStringLiteral("comment"));
    node->setValue(coder.decodeInt32(QStringLiteral("LernixRight")), QStringLiteral("right"));
    node->setValue(coder.decodeInt32(QStringLiteral("LernixWrong")), QStringLiteral("wrong"));
    node->setValue(coder.decodeFloat(QStringLiteral("LernixDifficulty")),
                   QStringLiteral("persistentDifficulty"));
    node->setValue(coder.decodeInt32(QStringLiteral("LernixNumber")), QStringLiteral("number"));
    node->setValue(coder.decodeInt32(QStringLiteral("LernixMark")), QStringLiteral("mark"));
    node->setValue(coder.decodeInt32(QStringLiteral("LernixLabel")), QStringLiteral("label"));
    const QVariant media = coder.decodeObject(QStringLiteral("Media"));
    if (media.isValid() && media.metaType() != QMetaType::fromType<QVariantMap>())
        coder.failWithError(QStringLiteral("“Media” of a word holds no dictionary"));
    // A value of another kind has already failed the coder and gives an empty map here; the loop
    // then ends at its first check.
    const QVariantMap names = media.toMap();
    for (const auto &[relationship, key] : mediaRelationships()) {
        // Asked before each medium, since each may mean reading a file of up to 1 GiB; a cancelled
        // read stops between two files.
        if (coder.hasFailed() || coder.stopIfCancelled())
            break;
        const QVariant nameValue = names.value(key);
        if (!nameValue.isValid())
            continue;
        const QString name = nameValue.toString();
        if (nameValue.metaType() != QMetaType::fromType<QString>() || !GMFile::isPlainFileName(name)) {
            // A name from the file must never lead out of the package's "Media" folder.
            coder.failWithError(
                QStringLiteral("the media file name “%1” leaves the package's Media folder").arg(name));
            break;
        }
        // Both audio keys lead to the same entity; which side of the word a recording belongs to
        // is told by the relationship and its inverse alone.
        const bool image = key == QLatin1String("Image");
        const QString entity = image                           ? QStringLiteral("ImageFile")
                               : key == QLatin1String("Movie") ? QStringLiteral("MovieFile")
                                                               : QStringLiteral("AudioFile");
        GMAtomicStoreCacheNode *medium = coder.generateItemForEntityName(entity);
        if (!medium)
            break;
        // Without a store, or without a local file address from it, the path stays empty and the
        // medium is treated like one whose file is missing.
        const QUrl url = coder.atomicStore() ? coder.atomicStore()->mediaFileURLForFile(name) : QUrl();
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        QByteArray bytes;
        const GMRegularFileRead read = path.isEmpty()
                                           ? GMRegularFileRead::Missing
                                           : GMReadRegularFile(path, kMaximumMediaFileSize, &bytes);
        if (read == GMRegularFileRead::NotRegular) {
            // A pipe or device in a package is made to stall whoever reads it, never a medium.
            coder.failWithError(QStringLiteral("the media file “%1” is no regular file").arg(name));
            break;
        }
        // There are three outcomes. A file that was read gives the medium its size and bytes, and
        // a missing one keeps its name in "ghostData". One that exists but could not be read skips
        // the rest of the loop, so its node is neither added nor linked to the word.
        if (read != GMRegularFileRead::Missing) {
            if (read != GMRegularFileRead::Read)
                continue; // unreadable: dropped from the word
            medium->setValue(qint64(bytes.size()), QStringLiteral("size"));
            medium->setValue(bytes, QStringLiteral("data"));
            if (image) {
                QBuffer buffer;
                buffer.setData(bytes);
                // The reader opens the buffer itself and asks for the dimensions without decoding
                // the picture. For bytes in no known format the size is invalid, and the medium is
                // kept without width and height.
                const QSize size = QImageReader(&buffer).size();
                if (size.isValid()) {
                    medium->setValue(qint32(size.width()), QStringLiteral("width"));
                    medium->setValue(qint32(size.height()), QStringLiteral("height"));
                }
            }
        } else {
            medium->setValue(name, QStringLiteral("ghostData"));
        }
        coder.addItem(medium);
        node->setValue(nodeValue(medium), relationship);
        // The inverse has to fit the relationship: an audio file has separate ones for the source
        // and the target side, while images and movies share "word".
        const QString inverse =
            relationship == QLatin1String("sourceAudioFile")   ? QStringLiteral("sourceWord")
            : relationship == QLatin1String("targetAudioFile") ? QStringLiteral("targetWord")
                                                               : QStringLiteral("word");
        medium->setValue(nodeValue(node), inverse);
    }
    // Any other kind of value is passed over without failing, and the word then counts as having
    // no such date.
    const QVariant lastAnswered = coder.decodeObject(QStringLiteral("LastAnswered"));
    if (lastAnswered.metaType() == QMetaType::fromType<QDateTime>())
        node->setValue(lastAnswered, QStringLiteral("lastAnswered"));
    node->setValue(coder.decodeInt32(QStringLiteral("IndexInFile")), QStringLiteral("indexInFile"));
    coder.addItem(node);
    coder.popCurrentItem();
    return nodeValue(node);
}

// Preset

void LernixPreset::encodeWithCoder(GMKeyedArchiver &coder) const
{
    if (!m_preset)
        return;
    // A preset that comes from a store's node is written without its identifier; one from a
    // document includes it.
    if (!m_preset.cacheNode())
        coder.encodeObject(m_preset.value(QStringLiteral("syncGlobalID")), QStringLiteral("uniqueID"));
    // Name and parameters are written without keys, so their order is part of the format: decode()
    // reads the name first and the parameters second.
    coder.encodeObject(m_preset.value(QStringLiteral("presetName")));
    QVariantMap parameters;
    // Parameters without a value are left out of the dictionary, so that reading can tell a
    // missing one from one that is false or 0.
    for (const QString &key : GMPreset::parameterKeys()) {
        const QVariant value = m_preset.value(key);
        if (value.isValid())
            parameters.insert(key, value);
    }
    coder.encodeObject(parameters);
}

QVariant LernixPreset::decode(GMKeyedUnarchiver &coder)
{
    LernixPresetRecordValues values;
    // These unkeyed reads must follow the order of writing. The identifier has a key of its own
    // and does not shift them; it is not read here.
    const QVariant name = coder.decodeObject();
    values.presetName =
        name.metaType() == QMetaType::fromType<QString>() ? name.toString() : GMLocalizedString("Preset");
    const QVariant parameters = coder.decodeObject();
    // Missing parameters are accepted and give an empty map, whereas a value of another kind fails
    // the decoding.
    if (parameters.isValid() && parameters.metaType() != QMetaType::fromType<QVariantMap>())
        coder.failWithError(QStringLiteral("the parameters of a preset are no dictionary"));
    values.parameters = parameters.toMap();
    return QVariant::fromValue(values);
}

GMAtomicStoreCacheNode *
LernixPreset::cacheNodeRepresentationInAtomicStore(const LernixPresetRecordValues &values,
                                                   GMAtomicStore *store)
{
    GMAtomicStoreCacheNode *node = store->generateItemForEntityName(QStringLiteral("Preset"));
    if (!node)
        return nullptr;
    node->setValue(values.presetName, QStringLiteral("presetName"));
    setParameters(values.parameters, node, store);
    // Worked out after the parameters have been set, so this value stands whatever they wrote. A
    // stored "trainingType" wins, even if it is 0. Otherwise "testMCQ" gives 1 and
    // "testLearningCards" 2, with 1 if both are true and 0 if neither is.
    qint32 trainingType = 0;
    const QVariantMap &p = values.parameters;
    if (p.contains(QStringLiteral("trainingType")))
        trainingType = p.value(QStringLiteral("trainingType")).toInt();
    else if (p.value(QStringLiteral("testMCQ")).toBool())
        trainingType = 1;
    else if (p.value(QStringLiteral("testLearningCards")).toBool())
        trainingType = 2;
    node->setValue(trainingType, QStringLiteral("trainingType"));
    return node;
}

void LernixPreset::setParameters(const QVariantMap &parameters, GMAtomicStoreCacheNode *item,
                                 GMAtomicStore *store)
{
    // When one of these is missing from the record it is set to false explicitly; other missing
    // keys are skipped and leave the node's value as it was.
    static const QStringList keysDefaultingToNo = {
        QStringLiteral("displayLabels"),    QStringLiteral("colorWindowWithLabel"),
        QStringLiteral("displayLabelText"), QStringLiteral("testOldWords"),
        QStringLiteral("testLimit"),        QStringLiteral("testWordsToReview"),
        QStringLiteral("dontShuffleWords")};
    const GMEntityDescription *entity = store->managedObjectModel()->entityNamed(item->entityName());
    if (!entity)
        return;
    for (const QString &key : GMPreset::parameterKeys()) {
        QVariant value = parameters.value(key);
        if (!value.isValid()) {
            if (!keysDefaultingToNo.contains(key))
                continue;
            value = false;
        }
        // The model decides what can be stored: a parameter it has no attribute for is dropped.
        const GMAttributeDescription *attribute = entity->attributeNamed(key);
        if (!attribute)
            continue;
        // The platform's numbers include its booleans.
        const bool isNumberOrBool = GMIsNumber(value) || value.typeId() == QMetaType::Bool;
        // Numbers and booleans are stored in the type they came in, even if the attribute is of
        // another numeric kind. Other values are converted to the attribute's kind.
        switch (attribute->attributeType()) {
        case GMAttributeType::Integer16:
        case GMAttributeType::Integer32:
        case GMAttributeType::Integer64:
            // The text "12" becomes 12 here, and text that is no number becomes 0.
            item->setValue(isNumberOrBool ? value : QVariant(qint32(value.toInt())), key);
            break;
        case GMAttributeType::Decimal:
        case GMAttributeType::Double:
        case GMAttributeType::Float:
            item->setValue(isNumberOrBool ? value : QVariant(value.toFloat()), key);
            break;
        case GMAttributeType::String:
            item->setValue(value.typeId() == QMetaType::QString ? value : QVariant(value.toString()), key);
            break;
        case GMAttributeType::Boolean:
            // As text, "0", "false" and the empty string convert to false and anything else to
            // true.
            item->setValue(isNumberOrBool ? value : QVariant(value.toBool()), key);
            break;
        case GMAttributeType::Date:
        case GMAttributeType::Binary:
        case GMAttributeType::Transformable:
        case GMAttributeType::ObjectID:
            item->setValue(value, key);
            break;
        default:
            break;
        }
    }
}

// History

void LernixHistory::encodeWithCoder(GMKeyedArchiver &coder) const
{
    if (!m_history)
        return;
    // The identifier is keyed, but date, mode and counts are not: they are told apart by their
    // order, which decode() has to repeat.
    coder.encodeObject(m_history.value(QStringLiteral("syncGlobalID")), QStringLiteral("uniqueID"));
    coder.encodeObject(m_history.value(QStringLiteral("date")));
    coder.encodeInt32(int32Value(m_history, QStringLiteral("mode")));
    // Four counts are written whatever the object holds, with 0 for a missing one, so a count's
    // position in the list is its number in the key.
    QVariantList counts;
    for (int i = 0; i < 4; ++i)
        counts.append(qlonglong(m_history.value(QStringLiteral("repetition%1").arg(i)).toLongLong()));
    coder.encodeObject(counts);
}

QVariant LernixHistory::decode(GMKeyedUnarchiver &coder)
{
    LernixHistoryValues values;
    values.uniqueID = decodeIdentifier(coder);
    // A date of another kind is left invalid without failing, and the node then gets none.
    const QVariant date = coder.decodeObject();
    if (date.metaType() == QMetaType::fromType<QDateTime>())
        values.date = date.toDateTime();
    values.mode = coder.decodeInt32();
    const QVariant counts = coder.decodeObject();
    if (counts.isValid() && counts.metaType() != QMetaType::fromType<QVariantList>())
        coder.failWithError(QStringLiteral("the counts of a history are no list"));
    // The list is kept at the length it has in the file; the node takes its first four entries.
    // Counts of 5 and 3 give "repetition0" 5, "repetition1" 3 and 0 for the other two.
    for (const QVariant &count : counts.toList())
        values.repetitions.append(count.toLongLong());
    return QVariant::fromValue(values);
}

GMAtomicStoreCacheNode *LernixHistory::cacheNodeRepresentationInAtomicStore(const LernixHistoryValues &values,
                                                                            GMAtomicStore *store)
{
    GMAtomicStoreCacheNode *node = store->generateItemForEntityName(QStringLiteral("History"));
    if (!node)
        return nullptr;
    // A history without an identifier leaves the attribute unset, so that no null text is stored
    // as one.
    if (!values.uniqueID.isNull())
        node->setValue(values.uniqueID, QStringLiteral("syncGlobalID"));
    if (values.date.isValid())
        node->setValue(values.date, QStringLiteral("date"));
    node->setValue(values.mode, QStringLiteral("mode"));
    // Older files may hold fewer than four counts: the missing ones are 0.
    for (int i = 0; i < 4; ++i)
        node->setValue(qint32(values.repetitions.value(i, 0)), QStringLiteral("repetition%1").arg(i));
    return node;
}
