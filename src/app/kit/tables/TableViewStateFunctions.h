#pragma once

#include <QImage>
#include <QModelIndex>
#include <QString>
#include <QVariant>

class QHeaderView;
class QTreeView;

// Saving and restoring the layout of a table's columns and an outline's expanded rows, in
// the forms the document settings keep.

// The header data role under which a model names each column's identifier ("Source", ...).
constexpr int LernixColumnIdentifierRole = Qt::UserRole + 0x4c58;

QString columnIdentifier(const QHeaderView *header, int logicalIndex);
// The shown columns' logical indexes, in display order.
QList<int> tableColumns(const QHeaderView *header);

// {"Version": 1, "States": [{"Identifier", "Width"}, ...]} in display order.
QVariantMap tableColumnStates(const QHeaderView *header);
// Takes that dictionary or the older bare array of entries. The dictionary form also hides
// the columns it does not name; both move and size the columns they name.
void setTableColumnStates(QHeaderView *header, const QVariant &states);

// For each child of item: whether it is expanded, then its own array.
QVariantList expandedStateOfItem(QTreeView *outline, const QModelIndex &item);
QVariantList expandedState(QTreeView *outline);
void setExpandedStateOfItem(QTreeView *outline, const QVariantList &state, const QModelIndex &item);
void setExpandedState(QTreeView *outline, const QVariantList &state);

QImage ascendingSortIndicator();
QImage descendingSortIndicator();

// Where a document keeps the state of its views; the document's settings implement it.
class GMViewStateSettings
{
public:
    virtual ~GMViewStateSettings() = default;
    // An invalid value for a key the settings lack.
    virtual QVariant objectForKey(const QString &key) const = 0;
    virtual void setObject(const QVariant &value, const QString &key) = 0;
};

// "WordTableColumnStatesV2"; restoring falls back to the older "WordTableColumnStates".
// Restoring answers whether any state was stored.
void saveWordTableColumnStates(const QHeaderView *header, GMViewStateSettings &settings);
bool restoreWordTableColumnStates(QHeaderView *header, const GMViewStateSettings &settings);
// "PageExpandedState".
void savePageExpandedState(QTreeView *outline, GMViewStateSettings &settings);
bool restorePageExpandedState(QTreeView *outline, const GMViewStateSettings &settings);
