#pragma once

#include "foundation/threads/GMCancellationFlag.h"
#include "store/GMAtomicStore.h"

#include <QHash>
#include <QList>

class QXmlStreamReader;

// The read-only store of an XML vocabulary file (".xorda", store type "XordaFileStore"):
// one streaming pass turns its elements into "Document", "Chapter", "Page" and "Word" nodes.
// Files are outside input: a document type declaration (and so any entity) is refused, and
// the file's size and the nesting of its elements are bounded. Saving always fails. Loading
// stops with GMUserCancelledError() once the flag in the store's options is set.
class XordaAtomicStore : public GMAtomicStore
{
public:
    XordaAtomicStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url, const QVariantMap &options)
        : GMAtomicStore(coordinator, url, options), m_cancel(GMCancellationFlag::fromOptions(options))
    {
        loadMetadata(); // the base made it before this class's type was known
    }

    static QString storeType() { return QStringLiteral("XordaFileStore"); }
    static void registerStore() { registerStoreClass<XordaAtomicStore>(); }
    QString storeTypeName() const override { return storeType(); }

    static constexpr qint64 kMaximumFileSize = 256LL * 1024 * 1024;
    static constexpr int kMaximumDepth = 256;

    bool load(GMError *error) override;
    // The format is never written.
    bool writeCacheNodes(GMError *) override { return false; }

    // The entity names of the open nodes, outermost first, each after ", ".
    QString stackNames() const;

private:
    void startElement(const QXmlStreamReader &reader);
    void endElement(const QString &name);
    GMAtomicStoreCacheNode *currentItem() const
    {
        return m_currentNodeStack.isEmpty() ? nullptr : m_currentNodeStack.last();
    }
    void pushCurrentItem(GMAtomicStoreCacheNode *node) { m_currentNodeStack.append(node); }
    void popCurrentItem()
    {
        if (!m_currentNodeStack.isEmpty())
            m_currentNodeStack.removeLast();
    }
    void addItem(GMAtomicStoreCacheNode *node) { m_nodes.append(node); }
    GMAtomicStoreCacheNode *makeChild(const QString &entityName, const QString &title);
    void clearParse();

    QList<GMAtomicStoreCacheNode *> m_currentNodeStack;
    QList<GMAtomicStoreCacheNode *> m_nodes;
    // The children of each chapter and the words of each page, in file order, until the end of
    // the parse hands them to the nodes.
    QHash<GMAtomicStoreCacheNode *, QList<GMAtomicStoreCacheNode *>> m_children;
    QHash<GMAtomicStoreCacheNode *, QList<GMAtomicStoreCacheNode *>> m_words;
    int m_level = 0;
    QString m_content;
    GMCancellationFlag m_cancel;
};

extern const QString XordaParserErrorDomain; // "NSXMLParserErrorDomain"
