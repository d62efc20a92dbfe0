/*
 * Turns the rows of a fetch into store rows in one of two ways. read makes the values at once;
 * keep copies what SQLite holds into cells, from which makeValues builds the values later. Both
 * begin with readHead, which sets the current entity and layout that the later steps rely on. keep
 * also follows a plan made by planKeep, which is reused until a row of another entity comes.
 */
#include "store/GMSQLiteRowCells.h"

#include <cstring>

namespace GMSQLiteLayout {

void SQLiteRowCells::makeValues(GMValueSlots *values) const
{
    values->clear();
    values->reserve(m_count);
    for (const auto &property : m_entity->properties()) {
        const int i = property.index;
        const Cell &c = cell(i);
        switch (c.kind) {
        case Kind::Empty:
            values->emplace_back();
            break;
        case Kind::Unloaded:
            values->push_back(GMStoreRow::unloaded());
            break;
        case Kind::ToOne:
            // c.id is a place in the row's own array of IDs, not a row number.
            values->push_back(QVariant::fromValue(ids()[c.id]));
            break;
        default:
            // The cells answer in place of a statement, with the property's index as the column,
            // so kept attributes go through the same conversion as those read directly.
            readAttributeWith(*this, i, property.attribute, [values](auto &&...made) {
                values->emplace_back(QVariant(std::forward<decltype(made)>(made)...));
            });
        }
    }
}

bool RowReader::readHead(const GMSQLiteStatement &s, GMStoreRow *row)
{
    // The select must start with the primary key, the entity code and the version, in that order.
    const qint64 pk = s.int64Value(0);
    // Codes 3, 3, 5 cost two lookups. An unknown code leaves m_entity null and m_code as it was,
    // so the null test forces a lookup for the next row even if its code equals m_code.
    if (const int code = s.intValue(1); code != m_code || !m_entity) {
        m_entity = m_schema.byCode.value(code);
        if (!m_entity)
            return false;
        m_code = code;
        m_info = &m_schema.info(m_entity);
    }
    row->objectID = m_ids(m_entity, pk);
    row->version = s.int64Value(2);
    return true;
}

std::optional<GMManagedObjectID>
RowReader::target(const GMSQLiteStatement &s, const GMPropertyDescription &property, int column, size_t i)
{
    const auto targetRow =
        property.relationship->isToMany() || column < 0 ? std::nullopt : s.int64OrNull(column);
    if (!targetRow)
        return std::nullopt;
    const GMEntityDescription *target = property.relationship->destinationEntity();
    // The declared destination is the fallback: a code the schema knows decides the entity of the
    // ID instead.
    if (const auto code = s.int64OrNull(m_info->entitySelectPosition[i])) {
        if (const auto *exact = m_schema.byCode.value(int(*code)))
            target = exact;
    }
    return m_targets(target, *targetRow);
}

void RowReader::planKeep()
{
    // What each property takes from the row, and the columns read for it, worked out once for
    // the entity.
    using Request = GMSQLiteStatement::ColumnRequest;
    m_plan.clear();
    m_requests.clear();
    m_plan.reserve(m_entity->properties().size());
    const EntityInfo &info = *m_info;
    const auto request = [this](KeepStep &step, KeepStep::Op op, int column, Request::Kind kind) {
        step.op = op;
        // A place in m_requests; keep finds the value at the same place in m_columns.
        step.request = int(m_requests.size());
        m_requests.push_back({column, kind});
    };
    for (const auto &property : m_entity->properties()) {
        const size_t i = size_t(property.index);
        KeepStep &step = m_plan.emplace_back();
        const int column = info.selectPosition[i];
        if (!property.attribute) {
            if (!property.relationship->isToMany() && column >= 0) {
                request(step, KeepStep::ToOne, column, Request::Integer);
                // Must directly follow the reference column, since keep looks for the target's
                // entity code at request + 1.
                m_requests.push_back({info.entitySelectPosition[i], Request::Integer});
                step.target = property.relationship->destinationEntity();
            }
            continue;
        }
        // A step left untouched stays Empty, as it does for a to-many or a column that was not
        // selected.
        if (info.column[i].isEmpty())
            continue;
        const GMAttributeType type = property.attribute->attributeType();
        // Tested before the column position, as in read, so a blob is marked Unloaded even when
        // the select leaves it out.
        if (type == GMAttributeType::Binary) {
            step.op = KeepStep::Unloaded;
            continue;
        }
        if (column < 0)
            continue;
        switch (type) {
        case GMAttributeType::Integer16:
        case GMAttributeType::Integer32:
        case GMAttributeType::Integer64:
        case GMAttributeType::Boolean:
            request(step, KeepStep::Number, column, Request::Integer);
            break;
        case GMAttributeType::Float:
        case GMAttributeType::Double:
        case GMAttributeType::Decimal:
        case GMAttributeType::Date:
            request(step, KeepStep::Real, column, Request::Real);
            break;
        case GMAttributeType::String:
            request(step, KeepStep::Text, column, Request::Text);
            break;
        case GMAttributeType::Transformable:
            request(step, KeepStep::Bytes, column, Request::Blob);
            break;
        default:
            break;
        }
    }
    // make takes the number of cells from m_read, so its size must match the plan exactly for a
    // property's index to find its cell.
    m_columns.resize(m_requests.size());
    m_read.resize(m_plan.size());
    m_planned = m_entity;
}

bool RowReader::keep(const GMSQLiteStatement &s, GMStoreRow *row)
{
    if (!readHead(s, row))
        return false;
    // One plan is held at a time: rows of entities A, A, B, A plan three times.
    if (m_planned != m_entity)
        planKeep();
    using Kind = SQLiteRowCells::Kind;
    s.readColumns(m_requests.data(), m_requests.size(), m_columns.data());
    m_readIDs.clear();
    size_t bytes = 0;
    for (size_t i = 0; i < m_plan.size(); ++i) {
        const KeepStep &step = m_plan[i];
        SQLiteRowCells::Cell &cell = m_read[i].cell;
        // m_read is reused from row to row, so the kind is reset first; a NULL column then stays
        // Empty.
        cell.kind = Kind::Empty;
        if (step.op == KeepStep::Unloaded) {
            cell.kind = Kind::Unloaded;
            continue;
        }
        if (step.op == KeepStep::Empty)
            continue;
        const GMSQLiteStatement::ColumnValue &value = m_columns[size_t(step.request)];
        if (value.null)
            continue;
        switch (step.op) {
        case KeepStep::Number:
            cell.kind = Kind::Number;
            cell.number = value.integer;
            break;
        case KeepStep::Real:
            cell.kind = Kind::Real;
            cell.real = value.real;
            break;
        case KeepStep::ToOne: {
            const GMEntityDescription *target = step.target;
            if (const auto &code = m_columns[size_t(step.request) + 1]; !code.null) {
                if (const auto *exact = m_schema.byCode.value(int(code.integer)))
                    target = exact;
            }
            cell.kind = Kind::ToOne;
            // Taken before the push, so the size is the index the ID is about to get.
            cell.id = m_readIDs.size();
            m_readIDs.push_back(m_targets(target, value.integer));
            break;
        }
        default:
            cell.kind = Kind::Bytes;
            cell.bytes.size = quint32(value.size);
            // The pointer still leads into SQLite's memory, so make has to copy the bytes before
            // the statement moves on.
            m_read[i].data = value.data;
            // Summed so that make can ask for the row's room in one piece: texts of 5 and 7 bytes
            // and a NULL need 12.
            bytes += size_t(value.size);
        }
    }
    // Values left from an earlier use of the row must not stand beside the new cells.
    row->values.clear();
    row->cells = SQLiteRowCells::make(m_blocks, m_entity, m_read, m_readIDs, bytes);
    return true;
}

bool RowReader::read(const GMSQLiteStatement &s, GMStoreRow *row)
{
    if (!readHead(s, row))
        return false;
    const GMEntityDescription *entity = m_entity;
    const EntityInfo &info = *m_info;
    // Properties come in the order of their indexes: each value is made in its place.
    GMValueSlots &values = row->values;
    values.clear();
    values.reserve(size_t(entity->propertyCount()));
    for (const auto &property : entity->properties()) {
        const size_t i = size_t(property.index);
        const int column = info.selectPosition[i];
        if (property.attribute) {
            // A property with nothing to read still adds a slot, or the values after it would
            // shift away from their indexes.
            if (info.column[i].isEmpty())
                values.emplace_back();
            else if (property.attribute->attributeType() == GMAttributeType::Binary)
                values.push_back(GMStoreRow::unloaded());
            else if (column >= 0)
                readAttributeWith(s, column, property.attribute, [&values](auto &&...made) {
                    values.emplace_back(QVariant(std::forward<decltype(made)>(made)...));
                });
            else
                values.emplace_back();
            continue;
        }
        if (auto id = target(s, property, column, i))
            values.push_back(QVariant::fromValue(std::move(*id)));
        else
            values.emplace_back();
    }
    return true;
}

} // namespace GMSQLiteLayout
