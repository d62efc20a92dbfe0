#pragma once

#include "archive/GMIndexSet.h"
#include "foundation/values/GMValueTransformer.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

// Stores index sets (a preset's labels to test) as keyed archives; registered under the
// name "NSIndexTransformer".
class LernixNSIndexValueTransformer : public GMValueTransformer
{
public:
    static QString transformedValueClass() { return QStringLiteral("NSData"); }
    bool allowsReverseTransformation() const override { return true; }

    // An index set becomes its archive; nothing stays nothing; any other value gives
    // nothing, with a log line.
    QVariant transformedValue(const QVariant &value) const override;
    // Data becomes the index set archived in it (nothing when it holds none); an index set
    // passes unchanged; nothing stays nothing; any other value gives nothing, logged.
    QVariant reverseTransformedValue(const QVariant &value) const override;

    static QByteArray encodeIndexSetToData(const GMIndexSet &indexSet);
    // Nothing unless the data is an archive whose root is an index set.
    static QVariant decodeDataToIndexSet(const QByteArray &data);
};
