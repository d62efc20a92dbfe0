/*
 * Turns an archive into cache nodes by handing each record class to a static decode function that
 * receives this unarchiver. Through it, those functions can make nodes, hand them in for
 * collection and find the enclosing node on the stack. The static entry point runs the whole
 * course: decode the root, finish, check for failure, and give out the collected nodes after that.
 */
#include "interchange/lrnx/NSStoreKeyedUnarchiver.h"

#include "interchange/lrnx/LernixRecords.h"
#include "store/GMAtomicStore.h"

NSStoreKeyedUnarchiver::NSStoreKeyedUnarchiver(const QByteArray &data, GMAtomicStore *store,
                                               const Limits &limits)
    : GMKeyedUnarchiver(data, limits), m_atomicStore(store)
{
    // The base passes the decoder a GMKeyedUnarchiver, but the records need the stack and node
    // list kept here. The wrapper therefore ignores its argument and passes the captured this, so
    // the closures must not be used after this object is gone.
    auto record = [this](QVariant (*decode)(NSStoreKeyedUnarchiver &)) {
        return [this, decode](GMKeyedUnarchiver &) { return decode(*this); };
    };
    setClass(QStringLiteral("LernixData"), record(&LernixData::decode));
    setClass(QStringLiteral("LernixChapter"), record(&LernixChapter::decode));
    setClass(QStringLiteral("LernixPage"), record(&LernixPage::decode));
    setClass(QStringLiteral("LernixWord"), record(&LernixWord::decode));
    // The bare base writes nothing and reads as nothing.
    setClass(QStringLiteral("LernixSource"), [](GMKeyedUnarchiver &) { return QVariant(); });
}

QVariant NSStoreKeyedUnarchiver::unarchiveObject(const QByteArray &data, GMAtomicStore *store,
                                                 QList<GMAtomicStoreCacheNode *> *cacheNodes, GMError *error,
                                                 const GMCancellationFlag &cancel)
{
    NSStoreKeyedUnarchiver coder(data, store);
    coder.setCancellationFlag(cancel);
    QVariant root = coder.decodeObject(QStringLiteral("root"));
    coder.finishDecoding();
    // An error is kept in the coder, so one check after finishing covers the whole decoding. On
    // failure cacheNodes is left untouched.
    if (coder.hasFailed()) {
        GMError::set(error, coder.error());
        return {};
    }
    if (cacheNodes)
        *cacheNodes = coder.items();
    return root;
}

GMAtomicStoreCacheNode *NSStoreKeyedUnarchiver::generateItemForEntityName(const QString &entityName)
{
    GMAtomicStoreCacheNode *node =
        m_atomicStore ? m_atomicStore->generateItemForEntityName(entityName) : nullptr;
    // Reached with no store as well as with a store that made no node: decoding is marked as
    // failed, and callers still receive null.
    if (!node)
        failWithError(QStringLiteral("the store cannot hold an object of the entity %1").arg(entityName));
    return node;
}

qint64 NSStoreKeyedUnarchiver::generateReferenceDataForEntityName(const QString &entityName)
{
    return m_atomicStore ? m_atomicStore->generateReferenceDataForEntityName(entityName) : 0;
}

void NSStoreKeyedUnarchiver::addItem(GMAtomicStoreCacheNode *node)
{
    // The set detects repeats while the list keeps the order of first arrival: A, B, A is
    // collected as A, B.
    if (node && !m_itemSet.contains(node)) {
        m_itemSet.insert(node);
        m_items.append(node);
    }
}

void NSStoreKeyedUnarchiver::popCurrentItem()
{
    // removeLast needs a non-empty list, so an unmatched pop does nothing.
    if (!m_currentItemStack.isEmpty())
        m_currentItemStack.removeLast();
}

GMAtomicStoreCacheNode *NSStoreKeyedUnarchiver::currentItem() const
{
    return m_currentItemStack.isEmpty() ? nullptr : m_currentItemStack.last();
}
