#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

// The value rules that predicates and sort descriptors share, in memory and inside SQLite
// (the store registers these as SQL functions, so both ways agree).

enum GMComparisonOption : int {
    GMCaseInsensitive = 1,
    GMDiacriticInsensitive = 2,
};

// Objects become their IDs; number kinds become double or qint64; collections stay lists.
QVariant GMNormalizedValue(const QVariant &value);
bool GMValueIsNull(const QVariant &value);
// A list for a collection value (lists, string lists, object lists, sets), else empty and false.
bool GMCollectionValue(const QVariant &value, QVariantList *list);
// Case folding and/or removal of combining marks, by the options, in time linear in the length.
QString GMFoldString(const QString &text, int options);
// The same fold of the text added at the end of out, which grows as a buffer does (text must not
// lie in out).
void GMAppendFoldedString(QString &out, QStringView text, int options);
bool GMValuesEqual(const QVariant &a, const QVariant &b, int options = 0);
// -1, 0, 1; false in *comparable for values that have no order between them (or null).
int GMCompareValues(const QVariant &a, const QVariant &b, int options, bool *comparable);
// '*' any run, '?' one character, '\' takes the next character literally. Whole text.
bool GMLikeMatch(const QString &text, const QString &pattern, int options);
