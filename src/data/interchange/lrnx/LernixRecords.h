#pragma once

#include "archive/GMCoding.h"
#include "interchange/lrnx/LernixObject.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

class GMAtomicStore;
class GMAtomicStoreCacheNode;
class GMKeyedArchiver;
class GMKeyedUnarchiver;
class NSStoreKeyedUnarchiver;

// The records of the older package's archives. Each writes either a managed object of a
// document (the export) or a cache node of the package's store (the store's own saving).
// Read back by the store's unarchiver, the outline's records (document, chapter, page,
// word) make cache nodes in the loading store and stand in their records' places; presets
// and histories decode into plain values the store turns into nodes.

// The base of chapter and page records: the enclosing chapter record, not owned (a parent
// writes its children while it is itself being written).
class LernixSource : public GMCoding
{
public:
    QStringList archiveClassChain() const override;
    void encodeWithCoder(GMKeyedArchiver &coder) const override;
    QString archiveClassName() const override { return QStringLiteral("LernixSource"); }

    const LernixSource *parent() const { return m_parent; }
    void setParent(const LernixSource *parent) { m_parent = parent; }

protected:
    void encodeParent(GMKeyedArchiver &coder) const;

private:
    const LernixSource *m_parent = nullptr;
};

class LernixData : public GMCoding
{
public:
    // From a document (managed object) or a "Document" node.
    explicit LernixData(const LernixObject &document) : m_document(document) {}
    QString archiveClassName() const override { return QStringLiteral("LernixData"); }
    void encodeWithCoder(GMKeyedArchiver &coder) const override;

    // Registered on the store's unarchiver: a "Document" node in the record's place.
    static QVariant decode(NSStoreKeyedUnarchiver &coder);

private:
    LernixObject m_document;
};

class LernixChapter : public LernixSource
{
public:
    explicit LernixChapter(const LernixObject &chapter) : m_chapter(chapter) {}
    QString archiveClassName() const override { return QStringLiteral("LernixChapter"); }
    void encodeWithCoder(GMKeyedArchiver &coder) const override;
    static QVariant decode(NSStoreKeyedUnarchiver &coder);

private:
    LernixObject m_chapter;
};

class LernixPage : public LernixSource
{
public:
    explicit LernixPage(const LernixObject &page) : m_page(page) {}
    QString archiveClassName() const override { return QStringLiteral("LernixPage"); }
    void encodeWithCoder(GMKeyedArchiver &coder) const override;
    static QVariant decode(NSStoreKeyedUnarchiver &coder);

private:
    LernixObject m_page;
};

class LernixWord : public GMCoding
{
public:
    LernixWord(const LernixObject &word, const LernixPage *page) : m_word(word), m_page(page) {}
    QString archiveClassName() const override { return QStringLiteral("LernixWord"); }
    void encodeWithCoder(GMKeyedArchiver &coder) const override;
    static QVariant decode(NSStoreKeyedUnarchiver &coder);

    // The media relationships in the order they are written, with their "Media" keys.
    static const QList<std::pair<QString, QString>> &mediaRelationships();
    // "<relationship>_<last path component of the medium's object-identifier URI>": the
    // medium's file name in the package's "Media" folder.
    static QString mediaFileName(const QString &relationship, const GMManagedObjectID &medium);

private:
    LernixObject m_word;
    const LernixPage *m_page;
};

// A decoded preset record.
struct LernixPresetRecordValues
{
    QString presetName;
    QVariantMap parameters;
};

class LernixPreset : public GMCoding
{
public:
    explicit LernixPreset(const LernixObject &preset) : m_preset(preset) {}
    QString archiveClassName() const override { return QStringLiteral("LernixPreset"); }
    void encodeWithCoder(GMKeyedArchiver &coder) const override;
    // A LernixPresetRecordValues.
    static QVariant decode(GMKeyedUnarchiver &coder);

    // A new "Preset" node of the store, not yet added.
    static GMAtomicStoreCacheNode *
    cacheNodeRepresentationInAtomicStore(const LernixPresetRecordValues &values, GMAtomicStore *store);
    static void setParameters(const QVariantMap &parameters, GMAtomicStoreCacheNode *item,
                              GMAtomicStore *store);

private:
    LernixObject m_preset;
};

// A decoded history record.
struct LernixHistoryValues
{
    QString uniqueID;
    QDateTime date;
    qint32 mode = 0;
    QList<qint64> repetitions;
};

class LernixHistory : public GMCoding
{
public:
    explicit LernixHistory(const LernixObject &history) : m_history(history) {}
    QString archiveClassName() const override { return QStringLiteral("LernixHistory"); }
    void encodeWithCoder(GMKeyedArchiver &coder) const override;
    // A LernixHistoryValues.
    static QVariant decode(GMKeyedUnarchiver &coder);

    // A new "History" node; counts the record lacks read as 0.
    static GMAtomicStoreCacheNode *cacheNodeRepresentationInAtomicStore(const LernixHistoryValues &values,
                                                                        GMAtomicStore *store);

private:
    LernixObject m_history;
};

// Sets the hierarchy paths of a chapter node's subtree from its own path and the children's
// numbers ("0" -> "0.01" -> "0.01.03").
void LernixUpdateHierarchyPath(GMAtomicStoreCacheNode *node);

Q_DECLARE_METATYPE(LernixPresetRecordValues)
Q_DECLARE_METATYPE(LernixHistoryValues)
