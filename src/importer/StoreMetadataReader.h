#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

// Reads the metadata dictionary of a native document's store without opening the store as a
// store: the file is opened read-only and immutable (nothing is ever written beside it), its
// schema is not trusted and the metadata text is bounded before it is parsed. Files from an
// indexer can be anything, so every failure is a plain "no metadata".
class StoreMetadataReader
{
public:
    static constexpr qint64 kMaximumMetadataBytes = 1 << 20;

    static std::optional<QVariantMap> read(const QString &storePath, QString *failure = nullptr);
};
