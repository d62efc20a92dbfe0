#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

class GMAttributeDescription;
class GMData;
class GMManagedObjectContext;

// The outline's reading answers written from the store's values: one read of each entity's rows
// and one of each to-many list for all of them at once, straight into the answer's bytes, as the
// JSON writer writes the maps made from objects. None when the context is not the store's own
// (a parent's or its unsaved changes would not be in the store), the store cannot be read, or the
// entity or order is not one written here; the caller then makes objects.

// {"count":n,"data":[...]}: every page (or every chapter) as entity JSON, in the order a fetch of
// the objects gives, unsorted or sorted by a stored text, whole number or yes/no attribute.
std::optional<QByteArray> GMStoredOutlineListJSON(GMManagedObjectContext *context, const QString &entityName,
                                                  const QString &sortBy, bool ascending);
// {"data":{...}}: the document's outline as one tree, each chapter's entry with its children's.
std::optional<QByteArray> GMStoredDocumentStructureJSON(GMManagedObjectContext *context, GMData *document);

// How the store compares keys of the attribute, as a row's `rank` for GMStoredRowOrder: 2 texts
// (by their UTF-8 bytes), 1 whole numbers and yes/no (by value), 0 a kind left to the store.
int GMStoredSortRank(const GMAttributeDescription &attribute);

// The order a fetch of objects gives rows read from the store: the store's order of the rows,
// then, when sorted, a stable sort on each row's key as the store compares keys (nothing first,
// whole numbers by value, texts by their UTF-8 bytes). A row has `rank` (0 nothing, 1 a whole
// number, 2 a text), `whole` and `bytes`; storeOrder gives a row's place in the store.
template <typename Row, typename StoreOrder>
std::vector<size_t> GMStoredRowOrder(const std::vector<Row> &rows, StoreOrder storeOrder, bool sorted,
                                     bool ascending)
{
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return storeOrder(rows[a]) < storeOrder(rows[b]); });
    if (sorted)
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            const Row &a = rows[x];
            const Row &b = rows[y];
            int c = 0;
            if (a.rank != b.rank)
                c = a.rank < b.rank ? -1 : 1;
            else if (a.rank == 1)
                c = a.whole < b.whole ? -1 : a.whole > b.whole;
            else if (a.rank == 2)
                c = a.bytes.compare(b.bytes);
            return ascending ? c < 0 : c > 0;
        });
    return order;
}
