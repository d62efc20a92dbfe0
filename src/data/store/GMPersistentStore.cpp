/*
 * Supplies general versions of a store's bulk reads, built on its fetch, single row and single
 * relationship calls. The text and relationship reads go one item at a time and stop at the first
 * failure, when earlier items may already have reached the visitor or the result. The model is
 * asked of the coordinator, which must therefore still exist at that time.
 */
#include "store/GMPersistentStore.h"

#include "store/GMEntityDescription.h"
#include "store/GMPersistentStoreCoordinator.h"

GMPersistentStore::GMPersistentStore(GMPersistentStoreCoordinator *coordinator, const QUrl &url,
                                     const QVariantMap &options)
    : m_coordinator(coordinator), m_url(url), m_options(options)
{
    // A missing option reads as false.
    m_readOnly = options.value(GMStoreKeys::ReadOnlyOption).toBool();
}

GMPersistentStore::~GMPersistentStore() = default;

const GMManagedObjectModel *GMPersistentStore::managedObjectModel() const
{
    return m_coordinator->managedObjectModel();
}

GMManagedObjectID GMPersistentStore::objectIDFor(const GMEntityDescription *entity, qint64 row) const
{
    return GMManagedObjectID::permanent(entity, identifier(), row);
}

bool GMPersistentStore::visitObjectIDs(const GMFetchRequest &request, const GMEntityDescription *entity,
                                       const ObjectIDVisitor &visit, GMError *error)
{
    GMFetchRequest ids(request);
    ids.setResultType(GMFetchRequestResultType::ManagedObjectID);
    GMStoreFetchResult result;
    if (!executeFetch(ids, entity, &result, error))
        return false;
    std::vector<qint64> rows;
    for (size_t first = 0, next = 0; first < result.rows.size(); first = next) {
        const GMManagedObjectID &head = result.rows[first].objectID;
        rows.clear();
        // Neighbouring IDs of one entity and store make one visit: rows 1 and 2 of one entity, 7
        // of another, then 3 of the first give three visits, {1, 2}, {7} and {3}. This keeps the
        // fetch's order. The buffer is reused, so the row pointer is good only during the call.
        for (next = first;
             next < result.rows.size() && result.rows[next].objectID.sharesEntityAndStoreWith(head); ++next)
            rows.push_back(result.rows[next].objectID.row());
        visit(head, rows.data(), rows.size());
    }
    return true;
}

bool GMPersistentStore::readTextsInParts(const GMEntityDescription *entity,
                                         const std::vector<std::vector<qint64>> &parts,
                                         const QList<const GMPropertyDescription *> &attributes,
                                         const PartTextRowVisitor &visit, GMError *error)
{
    for (size_t part = 0; part < parts.size(); ++part) {
        // The row visitor knows nothing of parts, so the lambda adds the index of the part being
        // read.
        if (!readTexts(
                entity, parts[part], attributes,
                [&](qint64 row, const QUtf8StringView *texts) { visit(part, row, texts); }, error))
            return false;
    }
    return true;
}

bool GMPersistentStore::readTexts(const GMEntityDescription *entity, const std::vector<qint64> &rows,
                                  const QList<const GMPropertyDescription *> &attributes,
                                  const TextRowVisitor &visit, GMError *error)
{
    std::vector<QByteArray> texts(size_t(attributes.size()));
    std::vector<QUtf8StringView> views(size_t(attributes.size()));
    for (const qint64 row : rows) {
        GMStoreRow stored;
        GMError rowError;
        if (!rowForObjectID(objectIDFor(entity, row), &stored, &rowError)) {
            // A false return without an error means there is no such row: it is skipped, so a
            // visitor can't count on one call for each row asked for.
            if (!rowError.isValid())
                continue;
            GMError::set(error, rowError);
            return false;
        }
        for (qsizetype i = 0; i < attributes.size(); ++i) {
            const GMPropertyDescription *attribute = attributes.at(i);
            // A null attribute gets an index one past the last value, so the test below yields an
            // empty text and later attributes keep their positions.
            const size_t index = attribute ? size_t(attribute->index) : stored.values.size();
            texts[size_t(i)] =
                index < stored.values.size() ? stored.values[index].toString().toUtf8() : QByteArray();
            // The view points into the byte array just assigned, so it has to be taken afterwards.
            // The next row overwrites both: a visitor that keeps a text must copy it.
            views[size_t(i)] = QUtf8StringView(texts[size_t(i)]);
        }
        visit(row, views.data());
    }
    return true;
}

bool GMPersistentStore::relatedObjectIDsOfObjects(const QList<GMManagedObjectID> &objectIDs,
                                                  const GMRelationshipDescription *relationship,
                                                  QHash<GMManagedObjectID, QList<GMManagedObjectID>> *result,
                                                  GMError *error)
{
    result->clear();
    for (const GMManagedObjectID &id : objectIDs) {
        // Indexing makes the ID's entry before the call, so an object with nothing related is
        // still found in the result.
        if (!relatedObjectIDs(id, relationship, &(*result)[id], error))
            return false;
    }
    return true;
}
