#pragma once

// The order of the whole rows of a fetch as the store sorts them itself: keys read from each
// row's own columns, compared as SQLite's plain collation compares them. Internal to the store.

#include "store/GMPersistentStore.h"
#include "store/GMSQLiteStoreLayout.h"
#include "store/GMSortDescriptor.h"

#include <vector>

namespace GMSQLiteLayout {

// A stored value as SQLite orders it under its plain collation: NULL first, then numbers by
// value, then texts and blobs by their bytes.
struct StoredKey
{
    int rank = 0;
    bool integer = false;
    qint64 whole = 0;
    double real = 0;
    QByteArray bytes;
};

StoredKey storedKey(const GMSQLiteStatement &s, int column, int foldOptions);

int compareStored(const StoredKey &a, const StoredKey &b);

// A sort key read from the row's own columns.
struct RowSortKey
{
    int column = 0;
    int foldOptions = 0;
    bool ascending = true;
};

// Keys of the entity's own columns (or of a subentity's, in the same table), as the SQL order
// would name them; false where a key needs a join.
bool rowSortKeys(const GMSQLiteStore::Schema &schema, const QList<GMSortDescriptor> &descriptors,
                 const GMEntityDescription *entity, std::vector<RowSortKey> *keys);

// Stable, as ties keep the order they were read in.
void sortRows(const std::vector<RowSortKey> &sortKeys, const std::vector<StoredKey> &keys,
              std::vector<GMStoreRow> &rows, size_t first);

} // namespace GMSQLiteLayout
