/*
 * Answers typed reads of a row already held as variants: each reader checks the stored type first
 * and gives its empty form on a mismatch, so a number kept as text is not parsed.
 */
#include "store/GMFetchedRow.h"

#include "store/GMManagedObjectID.h"

QUtf8StringView GMFetchedValuesRow::text(qsizetype place) const
{
    const QVariant &value = m_values[size_t(place)];
    if (value.metaType() != QMetaType::fromType<QString>())
        return {};
    const QString &string = *static_cast<const QString *>(value.constData());
    // A null string counts as no value, while an empty one gives an empty view that is not null.
    if (string.isNull())
        return {};
    // The view returned points into this slot, so it ends when the same place is asked for as text
    // again or the row goes.
    QByteArray &bytes = m_texts[size_t(place)];
    bytes = string.toUtf8();
    // Not null for an empty text either, as a store's empty text is not.
    return QUtf8StringView(bytes.isNull() ? "" : bytes.constData(), bytes.size());
}

std::optional<qint64> GMFetchedValuesRow::integer(qsizetype place) const
{
    const QVariant &value = m_values[size_t(place)];
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return value.toLongLong();
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<GMManagedObjectID>()) {
        const auto &objectID = *static_cast<const GMManagedObjectID *>(value.constData());
        // A temporary ID has no store row number to give.
        if (!objectID.isTemporaryID() && objectID.entity())
            return objectID.row();
    }
    return std::nullopt;
}

std::optional<double> GMFetchedValuesRow::real(qsizetype place) const
{
    const QVariant &value = m_values[size_t(place)];
    switch (value.metaType().id()) {
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

QDateTime GMFetchedValuesRow::date(qsizetype place) const
{
    const QVariant &value = m_values[size_t(place)];
    if (value.metaType() != QMetaType::fromType<QDateTime>())
        return {};
    return *static_cast<const QDateTime *>(value.constData());
}
