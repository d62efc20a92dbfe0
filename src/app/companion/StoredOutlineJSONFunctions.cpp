/*
 * Writes chapters and pages as JSON straight from the store's values, without making managed
 * objects. An OutlineLayout fixes what is fetched for an entity and which key each value fills;
 * readOutlineRows and readOutlineLists then collect the rows, outlineOrder sorts them by index,
 * and a JSONObjectWriter turns them into text. GMStoredOutlineListJSON gives a flat list and
 * GMStoredDocumentStructureJSON nests the same rows into one tree. Both return nullopt when the
 * context, the model or a read doesn't fit, so the caller has to be ready to make the answer
 * another way.
 */
#include "companion/StoredOutlineJSONFunctions.h"

#include "foundation/text/JSONFunctions.h"
#include "model/EntityJSONFunctions.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/ManagedObjectFunctions.h"
#include "store/GMEntityDescription.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMPredicate.h"

#include <QHash>
#include <algorithm>
#include <charconv>
#include <vector>

namespace {

const QString kOutlineTypeKey = QStringLiteral("type");
const QString kOutlineChildrenKey = QStringLiteral("children");
const QString kOutlineParentKey = QStringLiteral("parent");
const QString kOutlinePathKey = QStringLiteral("hierarchyPath");

// How the rows of one entity become entries: what is fetched, and which key of the entry each
// fetched value, each to-many list and each of the caller's own keys fills.
struct OutlineLayout
{
    const GMEntityDescription *entity = nullptr;
    // The entry's keys in order; a position here is also the index into OutlineRow::values and
    // into the JSONObjectWriter built from this list.
    QStringList keys;
    // The store's columns, parallel to fetchedProperties and fetchedKeys. For properties name,
    // words (to-many) and number, keys is ID, name, words, number, while fetched is ID, name,
    // number and fetchedKeys is 0, 1, 3.
    QStringList fetched;
    // Per fetched value: its property (none for the object's ID) and its key.
    std::vector<const GMPropertyDescription *> fetchedProperties;
    std::vector<qsizetype> fetchedKeys;
    // The to-many relationships read separately by readOutlineLists, each with its position in
    // keys.
    std::vector<std::pair<const GMRelationshipDescription *, qsizetype>> lists;
    // Both places index fetched, not keys, and stay -1 when the entity has no fetched parent or no
    // sort was asked for.
    qsizetype parentPlace = -1;
    qsizetype sortPlace = -1;
    int sortRank = 0;
};

// The entry proxyForJson makes of an object of the entity, plus the caller's keys; the to-many
// relationships among those keys are the caller's to fill. None for an entity with values this
// file does not write as the object path does, or a sort key the store does not sort by here.
std::optional<OutlineLayout> outlineLayout(const GMEntityDescription *entity, const QStringList &ownKeys,
                                           const QString &sortBy)
{
    // Rows of a subentity could have properties that this one layout doesn't list, so only a
    // concrete entity without subentities is accepted.
    if (!entity || entity->isAbstract() || !entity->subentities().isEmpty())
        return std::nullopt;
    OutlineLayout layout;
    layout.entity = entity;
    layout.keys << kGMEntityJSONObjectIDKey;
    layout.fetched << kGMEntityJSONObjectIDKey;
    layout.fetchedProperties.push_back(nullptr);
    layout.fetchedKeys.push_back(0);
    for (const GMPropertyDescription &property : entity->properties()) {
        const QString &name = property.name();
        if (filteredProperties().contains(name))
            continue;
        if (const GMAttributeDescription *attribute = property.attribute) {
            if (attribute->isTransient())
                continue;
            // Attribute types not named here make the whole layout fail rather than leave out a
            // key, since an entry with a missing value would differ from the object path's.
            switch (attribute->attributeType()) {
            case GMAttributeType::Integer16:
            case GMAttributeType::Integer32:
            case GMAttributeType::Integer64:
            case GMAttributeType::String:
            case GMAttributeType::Boolean:
            case GMAttributeType::Date:
                break;
            default:
                return std::nullopt;
            }
        }
        const qsizetype key = layout.keys.size();
        layout.keys << name;
        // A to-many relationship takes its key position but no fetched column. If the caller named
        // it, it isn't added to lists either, and the position waits for the caller's own value.
        if (property.relationship && property.relationship->isToMany()) {
            if (!ownKeys.contains(name))
                layout.lists.emplace_back(property.relationship, key);
            continue;
        }
        if (name == kOutlineParentKey && property.relationship)
            layout.parentPlace = layout.fetched.size();
        layout.fetched << name;
        layout.fetchedProperties.push_back(&property);
        layout.fetchedKeys.push_back(key);
    }
    // Adds the caller's keys that the model doesn't have; a key that is already a property keeps
    // its earlier position.
    for (const QString &key : ownKeys)
        if (!layout.keys.contains(key))
            layout.keys << key;
    if (!sortBy.isEmpty()) {
        const GMAttributeDescription *attribute = entity->attributeNamed(sortBy);
        // A sort attribute that was skipped above, being transient or filtered out, has no column
        // here, so the layout is refused.
        layout.sortPlace = layout.fetched.indexOf(sortBy);
        if (!attribute || layout.sortPlace < 0)
            return std::nullopt;
        layout.sortRank = GMStoredSortRank(*attribute);
        if (layout.sortRank == 0)
            return std::nullopt;
    }
    return layout;
}

// One row read: the values of its entry by key, and its sort key as the store compares it.
struct OutlineRow
{
    // Tells rows of different entities apart once they share a vector, and points at the caller's
    // layout, which must outlive the rows and stay where it is.
    const OutlineLayout *layout = nullptr;
    GMManagedObjectID objectID;
    // An invalid variant means that the key is left out of the entry.
    std::vector<QVariant> values;
    // Finished JSON arrays by key position, written as they are.
    std::vector<std::pair<qsizetype, QByteArray>> lists;
    // The row number of the parent, or -1 for a row without one.
    qint64 parentRow = -1;
    // 0 for a null sort value, 1 for a number held in whole, 2 for text held in bytes.
    int rank = 0;
    qint64 whole = 0;
    QByteArray bytes;
};

// A saved object's short identifier as its JSON text, without making the text first: a list
// of a page's words is hundreds of them.
void appendOutlineReference(QByteArray &out, const GMManagedObjectID &objectID)
{
    if (objectID.isValid() && !objectID.isTemporaryID()) {
        // Row 42 becomes "p42" with its quotes. to_chars is given one byte less than the buffer to
        // leave room for the closing quote: even a number of 20 characters needs 2 + 20 + 1 = 23
        // of the 24 bytes.
        char text[24] = {'"', 'p'};
        char *end = std::to_chars(text + 2, text + sizeof text - 1, objectID.row()).ptr;
        *end++ = '"';
        out.append(text, end - text);
        return;
    }
    // An invalid or temporary ID has no saved row number to write, so it takes the general way
    // through its string form.
    appendJSONData(out, kzJSONStringRepresentation(objectID));
}

// Appends to rows without clearing them, so that two entities can be read into one vector. False
// means that the read failed or that a row came without a valid ID; rows may then be partly
// filled.
bool readOutlineRows(GMManagedObjectContext *context, const OutlineLayout &layout,
                     const GMPredicate &predicate, std::vector<OutlineRow> *rows)
{
    GMFetchRequest request(layout.entity->name());
    request.setResultType(GMFetchRequestResultType::Dictionary);
    request.setPropertiesToFetch(layout.fetched);
    if (predicate.isValid())
        request.setPredicate(predicate);
    // The visitor has no return value to stop with, so a bad ID is remembered here and fails the
    // read at the end.
    bool known = true;
    const auto visit = [&](const QVariant *values) {
        OutlineRow &row = rows->emplace_back();
        row.layout = &layout;
        row.values.resize(size_t(layout.keys.size()));
        for (size_t place = 0; place < layout.fetchedProperties.size(); ++place) {
            const QVariant &value = values[place];
            const GMPropertyDescription *property = layout.fetchedProperties[place];
            QVariant &entry = row.values[size_t(layout.fetchedKeys[place])];
            if (!property) {
                row.objectID = value.value<GMManagedObjectID>();
                known = known && row.objectID.isValid();
                entry = kzJSONStringRepresentation(row.objectID);
            } else if (property->attribute) {
                entry = entityJSONAttributeValue(*property->attribute, value);
            } else if (value.isValid()) {
                // A to-one relationship without a target is skipped, which leaves the entry
                // invalid, so its key is left out and parentRow stays -1.
                const GMManagedObjectID related = value.value<GMManagedObjectID>();
                entry = kzJSONStringRepresentation(related);
                if (qsizetype(place) == layout.parentPlace)
                    row.parentRow = related.row();
            }
        }
        // The sort key comes from the raw value and not from the JSON entry, whose form may
        // differ. Text is kept as UTF-8 so that it compares byte by byte; a null leaves rank at 0.
        if (layout.sortPlace >= 0) {
            const QVariant &key = values[layout.sortPlace];
            if (key.isValid() && !key.isNull()) {
                row.rank = layout.sortRank;
                if (layout.sortRank == 2)
                    row.bytes = key.toString().toUtf8();
                else
                    row.whole = key.toLongLong();
            }
        }
    };
    GMError error;
    return context->visitFetchedValues(request, visit, &error) && !error.isValid() && known;
}

// Each to-many list of the rows from one read of the store for all of them, in the order the
// store keeps each object's list (an object's own read gives it so).
bool readOutlineLists(GMManagedObjectContext *context, const OutlineLayout &layout,
                      std::vector<OutlineRow> &rows)
{
    // The vector may hold rows of another layout, whose entity doesn't have these relationships.
    QList<GMManagedObjectID> owners;
    for (const OutlineRow &row : rows)
        if (row.layout == &layout)
            owners.append(row.objectID);
    if (owners.isEmpty() || layout.lists.empty())
        return true;
    GMPersistentStoreCoordinator *coordinator = context->persistentStoreCoordinator();
    if (!coordinator)
        return false;
    // One read per relationship serves all the owners, so the number of reads grows with the
    // relationships and not with the rows.
    for (const auto &[relationship, key] : layout.lists) {
        QHash<GMManagedObjectID, QList<GMManagedObjectID>> related;
        GMError error;
        if (!coordinator->relatedObjectIDsOfObjects(owners, relationship, &related, &error) ||
            error.isValid())
            return false;
        for (OutlineRow &row : rows) {
            if (row.layout != &layout)
                continue;
            // An owner missing from the result still gets "[]", so an empty list shows as an empty
            // array and not as a missing key.
            QByteArray list;
            list += '[';
            if (const auto found = related.constFind(row.objectID); found != related.cend()) {
                // Only an estimate: a six-digit row number with its p, quotes and comma takes 10
                // bytes. Longer ones make the array grow.
                list.reserve(2 + found->size() * 10);
                for (qsizetype i = 0; i < found->size(); ++i) {
                    if (i > 0)
                        list += ',';
                    appendOutlineReference(list, found->at(i));
                }
            }
            list += ']';
            row.lists.emplace_back(key, std::move(list));
        }
    }
    return true;
}

// Returns indices into rows and leaves the rows in place; the object's row number is handed over
// along with the sort keys.
std::vector<size_t> outlineOrder(const std::vector<OutlineRow> &rows, bool sorted, bool ascending)
{
    return GMStoredRowOrder(
        rows, [](const OutlineRow &row) { return row.objectID.row(); }, sorted, ascending);
}

void fillOutlineWriter(JSONObjectWriter &writer, const OutlineRow &row)
{
    // One writer serves many rows, so what the previous row set must go first; otherwise a key
    // that is invalid in this row would show the earlier row's value.
    writer.clear();
    for (size_t i = 0; i < row.values.size(); ++i)
        if (row.values[i].isValid())
            writer.set(qsizetype(i), row.values[i]);
    for (const auto &[key, list] : row.lists)
        writer.setJSON(key, list);
}

// The store's values equal the context's only while nothing is unsaved in it and no parent context
// stands between it and the store.
bool outlineContextReadsStore(const GMManagedObjectContext *context)
{
    return context && !context->parentContext() && !context->hasChanges() &&
           context->persistentStoreCoordinator();
}

} // namespace

std::optional<QByteArray> GMStoredOutlineListJSON(GMManagedObjectContext *context, const QString &entityName,
                                                  const QString &sortBy, bool ascending)
{
    // Only the outline's entities: others answer values their classes compute.
    if (!outlineContextReadsStore(context) ||
        (entityName != GMPage::classEntityName() && entityName != GMChapter::classEntityName()))
        return std::nullopt;
    // With no keys of the caller's own, the to-many relationships of the entity all go into lists
    // and are filled from the store.
    const std::optional<OutlineLayout> layout =
        outlineLayout(entityDescriptionInContext(entityName, context), {}, sortBy);
    if (!layout)
        return std::nullopt;
    std::vector<OutlineRow> rows;
    // The invalid predicate sets no condition, so the rows of the whole entity are read.
    if (!readOutlineRows(context, *layout, GMPredicate(), &rows) || !readOutlineLists(context, *layout, rows))
        return std::nullopt;
    // Two rows give {"count":2,"data":[…,…]}; the count is known before the first entry is written
    // because the rows are already in memory.
    QByteArray body = "{\"count\":";
    body += QByteArray::number(qlonglong(rows.size()));
    body += ",\"data\":[";
    JSONObjectWriter writer(layout->keys);
    bool first = true;
    for (const size_t i : outlineOrder(rows, layout->sortPlace >= 0, ascending)) {
        if (!first)
            body += ',';
        first = false;
        fillOutlineWriter(writer, rows[i]);
        // One entry that can't be written gives up the whole body, so a caller doesn't receive a
        // shortened list with a wrong count.
        if (!writer.append(body))
            return std::nullopt;
    }
    body += "]}";
    return body;
}

std::optional<QByteArray> GMStoredDocumentStructureJSON(GMManagedObjectContext *context, GMData *document)
{
    if (!outlineContextReadsStore(context) || !document)
        return std::nullopt;
    const GMEntityDescription *source = entityDescriptionInContext(GMSource::classEntityName(), context);
    const GMEntityDescription *chapterEntity =
        entityDescriptionInContext(GMChapter::classEntityName(), context);
    const GMEntityDescription *pageEntity = entityDescriptionInContext(GMPage::classEntityName(), context);
    // Every node is a chapter or a page, all in one table of rows numbered together.
    if (!source || !chapterEntity || !pageEntity || source->subentities().size() != 2 ||
        chapterEntity->superentity() != source || pageEntity->superentity() != source ||
        source->superentity())
        return std::nullopt;
    // Naming "children" as an own key keeps it out of the lists read from the store; the tree
    // below fills it with whole entries instead of identifiers.
    const QStringList ownKeys{kOutlineTypeKey, kOutlineChildrenKey};
    const std::optional<OutlineLayout> chapters = outlineLayout(chapterEntity, ownKeys, kOutlinePathKey);
    const std::optional<OutlineLayout> pages = outlineLayout(pageEntity, ownKeys, kOutlinePathKey);
    // Without a fetched parent column in both layouts the rows could not be linked into a tree.
    if (!chapters || !pages || chapters->parentPlace < 0 || pages->parentPlace < 0)
        return std::nullopt;
    const GMPredicate ofDocument =
        GMPredicate::comparison(QStringLiteral("document"), GMPredicate::Operator::Equal,
                                QVariant::fromValue<KZManagedObject *>(document));
    std::vector<OutlineRow> rows;
    // Chapters and pages go into the same vector so that they can be sorted together. The to-many
    // lists are read for the page rows only, after the rows, whose IDs they need.
    if (!readOutlineRows(context, *chapters, ofDocument, &rows) ||
        !readOutlineRows(context, *pages, ofDocument, &rows) || !readOutlineLists(context, *pages, rows))
        return std::nullopt;
    const std::vector<size_t> order = outlineOrder(rows, true, true);

    // Parents sort before their children: a node goes below a parent seen before it, in order.
    QHash<qint64, size_t> seen;
    // Holds positions in order, not indices into rows. Sorted as chapter 1 without a parent,
    // chapter 2 below 1 and page 5 below 2, the result is children[0] = {1}, children[1] = {2} and
    // root = 0.
    std::vector<std::vector<size_t>> children(order.size());
    std::optional<size_t> root;
    for (size_t at = 0; at < order.size(); ++at) {
        const OutlineRow &row = rows[order[at]];
        if (row.parentRow >= 0) {
            // A node whose parent hasn't been seen is attached nowhere and so doesn't appear in
            // the tree.
            if (const auto parent = seen.constFind(row.parentRow); parent != seen.cend())
                children[*parent].push_back(at);
        }
        seen.insert(row.objectID.row(), at);
        // If several rows have no parent, the last of them in order becomes the root.
        if (row.parentRow < 0)
            root = at;
    }
    // Children first, so that each chapter takes its finished subtree.
    JSONObjectWriter chapterWriter(chapters->keys);
    JSONObjectWriter pageWriter(pages->keys);
    const qsizetype chapterChildren = chapters->keys.indexOf(kOutlineChildrenKey);
    const qsizetype pageChildren = pages->keys.indexOf(kOutlineChildrenKey);
    const qsizetype chapterType = chapters->keys.indexOf(kOutlineTypeKey);
    const qsizetype pageType = pages->keys.indexOf(kOutlineTypeKey);
    static const QVariant chapterText = QStringLiteral("chapter");
    static const QVariant pageText = QStringLiteral("page");
    std::vector<QByteArray> written(order.size());
    // Runs from the last position down to 0; the decrement inside the test keeps the unsigned
    // index from wrapping. Children were attached only to parents seen earlier, so their positions
    // are higher and their text is finished by the time the parent is written.
    for (size_t at = order.size(); at-- > 0;) {
        const OutlineRow &row = rows[order[at]];
        // Compares addresses: the rows point into the optionals above, which must not be
        // reassigned while the rows are in use.
        const bool chapter = row.layout == &*chapters;
        JSONObjectWriter &writer = chapter ? chapterWriter : pageWriter;
        fillOutlineWriter(writer, row);
        // Set after fillOutlineWriter, whose clear() would remove it.
        writer.set(chapter ? chapterType : pageType, chapter ? chapterText : pageText);
        if (!children[at].empty()) {
            QByteArray list = "[";
            for (size_t i = 0; i < children[at].size(); ++i) {
                if (i > 0)
                    list += ',';
                list += written[children[at][i]];
                // The child's text is now part of the parent's list; dropping it here avoids
                // holding every level's copy until the end.
                written[children[at][i]] = QByteArray();
            }
            list += ']';
            writer.setJSON(chapter ? chapterChildren : pageChildren, std::move(list));
        } else if (chapter) {
            // A chapter without children still gets an empty array, while a page without children
            // has no such key.
            writer.setJSON(chapterChildren, QByteArrayLiteral("[]"));
        }
        if (!writer.append(written[at]))
            return std::nullopt;
    }
    QByteArray body = "{\"data\":";
    // A document without any rows, or without a row that lacks a parent, answers {"data":{}}.
    body += root ? written[*root] : QByteArrayLiteral("{}");
    body += '}';
    return body;
}

// Gives the rank a non-null value of the attribute sorts with: 2 for text, 1 for whole numbers and
// booleans. 0 means that sorting by it isn't supported, and outlineLayout then refuses; dates, for
// example, can be written into an entry but not sorted by.
int GMStoredSortRank(const GMAttributeDescription &attribute)
{
    switch (attribute.attributeType()) {
    case GMAttributeType::String:
        return 2;
    case GMAttributeType::Integer16:
    case GMAttributeType::Integer32:
    case GMAttributeType::Integer64:
    case GMAttributeType::Boolean:
        return 1;
    default:
        return 0;
    }
}
