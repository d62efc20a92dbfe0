#pragma once

#include "store/GMAtomicStore.h"

// The store type for tests: no file at all.
class GMInMemoryStore : public GMAtomicStore
{
public:
    using GMAtomicStore::GMAtomicStore;
    static QString storeType() { return GMInMemoryStoreType; }
    static void registerStore() { registerStoreClass<GMInMemoryStore>(); }
    QString storeTypeName() const override { return storeType(); }
};
