/*
 * Turns the column layout of a header and the expansion of a tree into plain variants, and applies
 * such variants again. The save and restore functions at the end tie these conversions to settings
 * keys. Columns are matched by identifier, so a layout survives a changed column order in the
 * model, while tree items are matched by position alone. Reading and writing the tree state must
 * therefore walk the rows in the same order.
 */
#include "kit/tables/TableViewStateFunctions.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTreeView>

namespace {

const QString kVersion = QStringLiteral("Version");
const QString kStates = QStringLiteral("States");
const QString kIdentifier = QStringLiteral("Identifier");
const QString kWidth = QStringLiteral("Width");

QImage sortIndicator(QStyleOptionHeader::SortIndicator direction)
{
    // The current style draws the arrow in the application's palette, so an application object
    // must exist; the image does not follow later style changes.
    QImage image(9, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionHeader option;
    option.rect = image.rect();
    option.sortIndicator = direction;
    option.palette = QApplication::palette();
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &option, &painter);
    return image;
}

} // namespace

QString columnIdentifier(const QHeaderView *header, int logicalIndex)
{
    // An empty string also comes back when the model has no identifier for the column, so such
    // columns cannot be told apart.
    if (!header || !header->model())
        return {};
    return header->model()
        ->headerData(logicalIndex, header->orientation(), LernixColumnIdentifierRole)
        .toString();
}

QList<int> tableColumns(const QHeaderView *header)
{
    QList<int> columns;
    if (!header)
        return columns;
    // Walks visual positions but collects logical indexes, so the list reads as the user sees the
    // columns. Being a copy, it goes stale once a section is moved or hidden.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

QVariantMap tableColumnStates(const QHeaderView *header)
{
    QVariantList states;
    for (int logical : tableColumns(header))
        states.append(QVariantMap{{kIdentifier, columnIdentifier(header, logical)},
                                  {kWidth, float(header->sectionSize(logical))}});
    return {{kVersion, 1}, {kStates, states}};
}

void setTableColumnStates(QHeaderView *header, const QVariant &states)
{
    if (!header)
        return;
    // Two forms are accepted: a map with version and entries, and a bare list of entries, which
    // keeps version 0.
    qint64 version = 0;
    QVariantList entries;
    if (states.metaType().id() == QMetaType::QVariantMap ||
        states.metaType().id() == QMetaType::QVariantHash) {
        const QVariantMap dictionary = states.toMap();
        version = dictionary.value(kVersion).toLongLong();
        entries = dictionary.value(kStates).toList();
    } else {
        entries = states.toList();
    }
    QStringList identifiers;
    for (const QVariant &entry : entries)
        identifiers.append(entry.toMap().value(kIdentifier).toString());
    // Only the versioned form hides columns missing from the entries; a bare list leaves
    // visibility alone. Nothing is shown again here, so an entry for a hidden column has no
    // effect.
    if (version >= 1) {
        const QList<int> columns = tableColumns(header);
        for (auto column = columns.crbegin(); column != columns.crend(); ++column) {
            if (!identifiers.contains(columnIdentifier(header, *column)))
                header->setSectionHidden(*column, true);
        }
    }
    for (int position = 0; position < entries.size(); ++position) {
        const QVariantMap entry = entries.at(position).toMap();
        // Fetched anew for each entry because the previous move changed the order. With A B C on
        // screen and C A B saved, the first entry moves C to the front, giving C A B, and the
        // others are then already in place.
        const QList<int> columns = tableColumns(header);
        int found = -1;
        for (int logical : columns) {
            if (columnIdentifier(header, logical) == entry.value(kIdentifier).toString()) {
                found = logical;
                break;
            }
        }
        if (found < 0)
            continue;
        // A position past the last column (an earlier entry named a column that is gone)
        // leaves the column where it is; its width still applies.
        if (position < columns.size())
            header->moveSection(header->visualIndex(found), header->visualIndex(columns.at(position)));
        header->resizeSection(found, qRound(entry.value(kWidth).toFloat()));
    }
}

QVariantList expandedStateOfItem(QTreeView *outline, const QModelIndex &item)
{
    // The list alternates a flag and a nested list for each child. An expanded item with one
    // collapsed leaf, followed by a collapsed leaf, gives [true, [false, []], false, []].
    QVariantList state;
    const QAbstractItemModel *model = outline ? outline->model() : nullptr;
    if (!model)
        return state;
    const int count = model->rowCount(item);
    for (int i = 0; i < count; ++i) {
        const QModelIndex child = model->index(i, 0, item);
        const bool expanded = outline->isExpanded(child);
        state.append(expanded);
        // A collapsed subtree is opened for the reading, so its state is kept as well.
        if (!expanded)
            outline->expand(child);
        // The explicit QVariant keeps the child's list as one element; appending the list directly
        // would splice its elements in and break the alternation.
        state.append(QVariant(expandedStateOfItem(outline, child)));
        if (!expanded)
            outline->collapse(child);
    }
    return state;
}

QVariantList expandedState(QTreeView *outline)
{
    return expandedStateOfItem(outline, outline ? outline->rootIndex() : QModelIndex());
}

void setExpandedStateOfItem(QTreeView *outline, const QVariantList &state, const QModelIndex &item)
{
    const QAbstractItemModel *model = outline ? outline->model() : nullptr;
    if (!model)
        return;
    const int count = model->rowCount(item);
    // Advances twice per child, flag first and then nested list. Past the end, value() answers an
    // invalid variant, read as false and an empty list, so rows without saved state end up
    // collapsed.
    qsizetype next = 0;
    for (int i = 0; i < count; ++i) {
        const QModelIndex child = model->index(i, 0, item);
        const bool flag = state.value(next++).toBool();
        // Expanded first so the descendants are set while the item is open, then collapsed if its
        // flag says so; they keep their state for the next time it opens.
        outline->expand(child);
        setExpandedStateOfItem(outline, state.value(next++).toList(), child);
        if (!flag)
            outline->collapse(child);
    }
}

void setExpandedState(QTreeView *outline, const QVariantList &state)
{
    setExpandedStateOfItem(outline, state, outline ? outline->rootIndex() : QModelIndex());
}

QImage ascendingSortIndicator()
{
    return sortIndicator(QStyleOptionHeader::SortUp);
}

QImage descendingSortIndicator()
{
    return sortIndicator(QStyleOptionHeader::SortDown);
}

void saveWordTableColumnStates(const QHeaderView *header, GMViewStateSettings &settings)
{
    // Only this key is written; the other one below is just read.
    settings.setObject(tableColumnStates(header), QStringLiteral("WordTableColumnStatesV2"));
}

bool restoreWordTableColumnStates(QHeaderView *header, const GMViewStateSettings &settings)
{
    QVariant states = settings.objectForKey(QStringLiteral("WordTableColumnStatesV2"));
    // Used when the first key holds nothing; setTableColumnStates sorts out which form the value
    // has.
    if (!states.isValid() || states.isNull())
        states = settings.objectForKey(QStringLiteral("WordTableColumnStates"));
    // False tells the caller that nothing was saved and that the header is unchanged.
    if (!states.isValid() || states.isNull())
        return false;
    setTableColumnStates(header, states);
    return true;
}

void savePageExpandedState(QTreeView *outline, GMViewStateSettings &settings)
{
    settings.setObject(expandedState(outline), QStringLiteral("PageExpandedState"));
}

bool restorePageExpandedState(QTreeView *outline, const GMViewStateSettings &settings)
{
    const QVariant state = settings.objectForKey(QStringLiteral("PageExpandedState"));
    // Without this check a missing state would be read as an empty list and collapse the whole
    // tree.
    if (!state.isValid() || state.isNull())
        return false;
    setExpandedState(outline, state.toList());
    return true;
}
