/*
 * Sorts rows the store has read by the values in their own columns. rowSortKeys turns sort
 * descriptors into column numbers and fold options, storedKey copies one column of the statement's
 * current row into a comparable value, and sortRows orders the rows after they have been read. The
 * keys lie in one flat list, sortKeys.size() of them for a row, in the order the rows were
 * appended, so keys and rows must be added in step.
 */
#include "store/GMSQLiteRowOrder.h"

#include <algorithm>

namespace GMSQLiteLayout {

StoredKey storedKey(const GMSQLiteStatement &s, int column, int foldOptions)
{
    StoredKey key;
    switch (s.columnType(column)) {
    case GMSQLiteStatement::ColumnType::Null:
        break;
    case GMSQLiteStatement::ColumnType::Integer:
        key.rank = 1;
        key.integer = true;
        key.whole = s.int64Value(column);
        break;
    case GMSQLiteStatement::ColumnType::Float:
        key.rank = 1;
        key.real = s.doubleValue(column);
        break;
    case GMSQLiteStatement::ColumnType::Text: {
        key.rank = 2;
        const QUtf8StringView text = s.utf8View(column);
        // Folded once while the row is read, not again at each comparison. With no options the
        // bytes are copied, since the view belongs to the statement.
        key.bytes = foldOptions ? GMFoldString(text.toString(), foldOptions).toUtf8()
                                : QByteArray(text.data(), text.size());
        break;
    }
    case GMSQLiteStatement::ColumnType::Blob:
        key.rank = 3;
        key.bytes = s.dataValue(column);
        break;
    }
    return key;
}

int compareStored(const StoredKey &a, const StoredKey &b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.rank == 1) {
        if (a.integer && b.integer)
            return a.whole < b.whole ? -1 : a.whole > b.whole;
        // Long double holds every 64-bit integer exactly where SQLite compares them exactly.
        const long double x = a.integer ? static_cast<long double>(a.whole) : a.real;
        // An integer 3 against a real 3.5 gives -1, and 3 against 3.0 gives 0 although their
        // storage differs.
        const long double y = b.integer ? static_cast<long double>(b.whole) : b.real;
        return x < y ? -1 : x > y;
    }
    if (a.rank >= 2) {
        const int order = a.bytes.compare(b.bytes);
        return (order > 0) - (order < 0);
    }
    return 0;
}

bool rowSortKeys(const GMSQLiteStore::Schema &schema, const QList<GMSortDescriptor> &descriptors,
                 const GMEntityDescription *entity, std::vector<RowSortKey> *keys)
{
    keys->clear();
    for (const GMSortDescriptor &descriptor : descriptors) {
        RowSortKey key;
        key.ascending = descriptor.ascending();
        if (!descriptor.key().isEmpty()) {
            // A path leads through a relationship, so its value is not in this row.
            if (descriptor.key().contains(QLatin1Char('.')))
                return false;
            const GMEntityDescription *owner = nullptr;
            const GMPropertyDescription *property = schema.property(entity, descriptor.key(), &owner);
            if (!property || !property->attribute)
                return false;
            const GMAttributeType type = property->attribute->attributeType();
            const int position = schema.info(owner).selectPosition[size_t(property->index)];
            // A negative position means the column is not in the select list, so there is nothing
            // to read the key from.
            if (type == GMAttributeType::Binary || type == GMAttributeType::Transformable || position < 0)
                return false;
            key.column = position;
            key.foldOptions = type == GMAttributeType::String ? descriptor.comparisonOptions() : 0;
        }
        keys->push_back(key);
    }
    return !keys->empty();
}

void sortRows(const std::vector<RowSortKey> &sortKeys, const std::vector<StoredKey> &keys,
              std::vector<GMStoreRow> &rows, size_t first)
{
    const size_t width = sortKeys.size();
    const auto before = [&](size_t a, size_t b) {
        for (size_t k = 0; k < width; ++k) {
            // With two sort keys, the row at place 3 has its keys at 6 and 7; the first pair that
            // differs decides.
            const int c = compareStored(keys[a * width + k], keys[b * width + k]);
            if (c)
                return sortKeys[k].ascending ? c < 0 : c > 0;
        }
        return false;
    };
    // Place 0 in keys is the row at first; rows before it are neither compared nor moved.
    const size_t count = rows.size() - first;
    // Rows often come in their order already (a page's words by number): nothing to move then.
    size_t inOrder = 1;
    while (inOrder < count && !before(inOrder, inOrder - 1))
        ++inOrder;
    if (inOrder >= count)
        return;
    // Places are sorted instead of rows, so a row moves just twice, out and back, however many
    // comparisons it takes.
    std::vector<size_t> order(count);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), before);
    std::vector<GMStoreRow> sorted;
    sorted.reserve(order.size());
    for (size_t i : order)
        sorted.push_back(std::move(rows[first + i]));
    std::move(sorted.begin(), sorted.end(), rows.begin() + std::ptrdiff_t(first));
}

} // namespace GMSQLiteLayout
