/*
 * Presents a document's chapters, pages, history views and presets to Qt views as a tree of one
 * column. reload() builds the tree of Nodes, and the model indexes carry pointers to those Nodes,
 * while m_nodes leads from an object back to its row. The structure is a snapshot that reload()
 * replaces whole; titles, check marks and word counts are read from the objects at each request,
 * so refreshObject() is enough when one of those changes. Edits and drag and drop are handed to
 * the callbacks in m_hooks.
 */
#include "document/sidebar/GMPageOutlineModel.h"

#include "foundation/text/GMLocalizedString.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/preset/GMPreset.h"

#include <QFont>
#include <QMimeData>
#include <QSet>
#include <QSize>

// One row. A node owns its children through unique_ptr, so its address stays the same while the
// vectors grow; model indexes, parent pointers and m_nodes depend on that. The object is borrowed
// and must live until the next reload, since data() reads from it.
struct GMPageOutlineModel::Node
{
    Kind kind = Kind::Group;
    // Position in groupTitles() or historyTitles(); -1 for rows that stand for an object.
    int index = -1;
    KZManagedObject *object = nullptr;
    Node *parent = nullptr;
    // Position among the parent's children, kept here so that parent() needs no search.
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;

    Node *add(Kind childKind, int childIndex, KZManagedObject *childObject)
    {
        auto node = std::make_unique<Node>();
        node->kind = childKind;
        node->index = childIndex;
        node->object = childObject;
        node->parent = this;
        // Taken before the push, when the size is the new child's position: 0 for the first.
        node->row = int(children.size());
        children.push_back(std::move(node));
        return children.back().get();
    }
};

GMPageOutlineModel::GMPageOutlineModel(QObject *parent) : QAbstractItemModel(parent)
{
    // Makes m_root and the three headings, so that index lookups have a tree to work on before a
    // document is set.
    reload(nullptr);
}

GMPageOutlineModel::~GMPageOutlineModel() = default;

const QStringList &GMPageOutlineModel::groupTitles()
{
    // The order must match the group numbers that reload() gives out. The texts are translated
    // once, at the first call.
    static const QStringList titles = {GMLocalizedString("Vocabulary"), GMLocalizedString("History"),
                                       GMLocalizedString("Training Modes")};
    return titles;
}

const QStringList &GMPageOutlineModel::historyTitles()
{
    // Four titles for the four history rows made in reload(); data() looks them up by number
    // without a range check.
    static const QStringList titles = {GMLocalizedString("Last Tests"), GMLocalizedString("Last Days"),
                                       GMLocalizedString("Last Weeks"), GMLocalizedString("Last Months")};
    return titles;
}

// Fills the tree from a worklist instead of by recursion. All children of a chapter are added in
// one pass, so their order holds although the chapters themselves are taken last in, first out.
void GMPageOutlineModel::addChapterChildren(Node *node, const KZManagedObject *chapterObject)
{
    // A stored tree that runs in a circle shows each chapter once.
    QSet<const KZManagedObject *> seen;
    std::vector<std::pair<Node *, const GMChapter *>> pending{
        {node, static_cast<const GMChapter *>(chapterObject)}};
    while (!pending.empty()) {
        auto [parentNode, chapter] = pending.back();
        pending.pop_back();
        // The starting chapter is not in m_nodes. If root holds A and A holds root, root gets one
        // row under A, and this test leaves that row without children.
        if (!chapter || seen.contains(chapter))
            continue;
        seen.insert(chapter);
        for (GMSource *child : chapter->hierarchicallyOrderedChildren()) {
            // An object has one row at most, because m_nodes can name just one; a second
            // occurrence is skipped.
            if (m_nodes.contains(child))
                continue;
            if (auto *page = dynamic_cast<GMPage *>(child)) {
                m_nodes.insert(page, parentNode->add(Kind::Page, -1, page));
            } else if (auto *sub = dynamic_cast<GMChapter *>(child)) {
                Node *subNode = parentNode->add(Kind::Chapter, -1, sub);
                m_nodes.insert(sub, subNode);
                pending.push_back({subNode, sub});
            }
        }
    }
}

void GMPageOutlineModel::reload(GMData *data)
{
    // Has to come before the old nodes are freed, as indexes held by views point into them. The
    // reset also invalidates persistent indexes, so selection and expansion must be restored by
    // the caller.
    beginResetModel();
    m_data = data;
    // Entries left from the last tree would make addChapterChildren() skip those objects.
    m_nodes.clear();
    m_root = std::make_unique<Node>();
    // The order of these three calls fixes the rows: groupIndex(), historyIndex() and flags()
    // count on 0, 1 and 2.
    Node *vocabulary = m_root->add(Kind::Group, 0, nullptr);
    Node *history = m_root->add(Kind::Group, 1, nullptr);
    Node *presets = m_root->add(Kind::Group, 2, nullptr);
    if (data) {
        if (GMChapter *root = data->rootChapter())
            addChapterChildren(vocabulary, root);
        for (int view = 0; view < 4; ++view)
            history->add(Kind::History, view, nullptr);
        for (GMPreset *preset : data->orderedPresets())
            m_nodes.insert(preset, presets->add(Kind::Preset, -1, preset));
    }
    endResetModel();
}

// An invalid index stands for the hidden root, as is usual in Qt models.
GMPageOutlineModel::Node *GMPageOutlineModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

QModelIndex GMPageOutlineModel::indexOfNode(const Node *node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row, 0, const_cast<Node *>(node));
}

// Invalid for an object without a row, which is normally the case for the root chapter: the
// "Vocabulary" heading takes its place.
QModelIndex GMPageOutlineModel::indexOfObject(const KZManagedObject *object) const
{
    return indexOfNode(m_nodes.value(object));
}

QModelIndex GMPageOutlineModel::groupIndex(int group) const
{
    return group >= 0 && group < 3 ? index(group, 0) : QModelIndex();
}

// Invalid when no document is set, since the history group is then empty, and for views outside 0
// to 3.
QModelIndex GMPageOutlineModel::historyIndex(int view) const
{
    return index(view, 0, groupIndex(1));
}

// The index must come from this model, not from a proxy, because its pointer is read as a Node. An
// invalid index also answers Group.
GMPageOutlineModel::Kind GMPageOutlineModel::kindOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer())->kind : Kind::Group;
}

KZManagedObject *GMPageOutlineModel::objectOf(const QModelIndex &index)
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer())->object : nullptr;
}

void GMPageOutlineModel::refreshObject(const KZManagedObject *object)
{
    const QModelIndex found = indexOfObject(object);
    if (found.isValid())
        emit dataChanged(found, found);
}

QModelIndex GMPageOutlineModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, column, node->children[size_t(row)].get());
}

// A heading's parent is the hidden root, which indexOfNode() turns into an invalid index.
QModelIndex GMPageOutlineModel::parent(const QModelIndex &child) const
{
    return child.isValid() ? indexOfNode(nodeOf(child)->parent) : QModelIndex();
}

int GMPageOutlineModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int GMPageOutlineModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool GMPageOutlineModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    // A chapter can be opened even when it is empty, so that it takes drops.
    if (node != m_root.get() && node->kind == Kind::Chapter)
        return true;
    return !node->children.empty();
}

QVariant GMPageOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *node = nodeOf(index);
    // Both casts give null for headings and history rows, which have no object.
    const auto *source = dynamic_cast<const GMSource *>(node->object);
    const auto *preset = dynamic_cast<const GMPreset *>(node->object);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (node->kind == Kind::Group)
            return groupTitles().at(node->index);
        if (node->kind == Kind::History)
            return historyTitles().at(node->index);
        if (source)
            return source->title();
        // Shown as the name with the description below it; for editing, the name alone.
        if (preset)
            return role == Qt::DisplayRole
                       ? preset->presetName() + QLatin1Char('\n') + preset->longDescription()
                       : preset->presetName();
        return {};
    case Qt::CheckStateRole:
        if (node->kind == Kind::Page && source)
            return source->isSelected() ? Qt::Checked : Qt::Unchecked;
        // An empty value, unlike Qt::Unchecked, means that no check box is drawn.
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, node->kind == Kind::Preset ? 70 : 20);
    case Qt::FontRole:
        if (node->kind == Kind::Group) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::ToolTipRole:
        if (preset)
            return preset->longDescription();
        return {};
    case KindRole:
        return int(node->kind);
    case ObjectRole:
        return node->object ? QVariant::fromValue(node->object) : QVariant();
    case ItemRole:
        if (node->object)
            return QVariant::fromValue(node->object);
        // Rows without an object are identified by their title.
        return data(index, Qt::DisplayRole);
    case IndexRole:
        return node->index;
    case WordCountRole:
        if (const auto *page = dynamic_cast<const GMPage *>(node->object))
            return qlonglong(page->wordCount());
        if (const auto *chapter = dynamic_cast<const GMChapter *>(node->object)) {
            qlonglong count = 0;
            // Summed anew at each request: pages of 12 and 30 words give 42.
            for (const GMPage *page : chapter->allPages())
                count += page->wordCount();
            return count;
        }
        return {};
    default:
        return {};
    }
}

// The hook makes the change; views are told of it when the hook returns true. Without a hook
// nothing can be edited.
bool GMPageOutlineModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !m_hooks.setData || !m_hooks.setData(index, value, role))
        return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags GMPageOutlineModel::flags(const QModelIndex &index) const
{
    // Lets a drop on the empty area below the rows reach the hooks, with an invalid parent.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    switch (kindOf(index)) {
    case Kind::Group:
        // A group row is never selected; "Vocabulary" stands for the root chapter in drops.
        return Qt::ItemIsEnabled | (index.row() == 0 ? Qt::ItemIsDropEnabled : Qt::NoItemFlags);
    case Kind::Chapter:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
               Qt::ItemIsDropEnabled;
    case Kind::Page:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
               Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable;
    case Kind::Preset:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    case Kind::History:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return Qt::NoItemFlags;
}

QStringList GMPageOutlineModel::mimeTypes() const
{
    return m_hooks.mimeTypes ? m_hooks.mimeTypes() : QStringList();
}

QMimeData *GMPageOutlineModel::mimeData(const QModelIndexList &indexes) const
{
    // Without a hook the result is null, and Qt's views then start no drag.
    return m_hooks.mimeData ? m_hooks.mimeData(indexes) : nullptr;
}

// A row of -1 means a drop on the parent item itself. The column is ignored, as there is just one.
bool GMPageOutlineModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                         const QModelIndex &parent) const
{
    return m_hooks.canDrop && m_hooks.canDrop(data, action, row, parent);
}

bool GMPageOutlineModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                      const QModelIndex &parent)
{
    return m_hooks.drop && m_hooks.drop(data, action, row, parent);
}

Qt::DropActions GMPageOutlineModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions GMPageOutlineModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}
