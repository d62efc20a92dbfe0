#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class GMData;
class KZManagedObject;

// The rows of the sidebar: the three groups ("Vocabulary" with the document's tree of
// chapters and pages, "History" with its four views, "Training Modes" with the presets).
// It holds no rule of its own: edits, drags and drops go to the functions its owner sets.
class GMPageOutlineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum class Kind { Group, Chapter, Page, Preset, History };
    enum Role {
        KindRole = Qt::UserRole + 1,
        // The object of a chapter, page or preset row (KZManagedObject *).
        ObjectRole,
        // What the row stands for: the object, or the title of a group or history view.
        ItemRole,
        // Group 0 to 2, history view 0 to 3; -1 for the others.
        IndexRole,
        WordCountRole,
    };

    explicit GMPageOutlineModel(QObject *parent = nullptr);
    ~GMPageOutlineModel() override;

    // The localised group titles (0 Vocabulary, 1 History, 2 Training Modes) and history
    // titles (0 per test, 1 per day, 2 per week, 3 per month), made once for the process.
    static const QStringList &groupTitles();
    static const QStringList &historyTitles();

    // Rebuilds every row from the document (none: the groups alone).
    void reload(GMData *data);
    GMData *data() const { return m_data; }

    QModelIndex indexOfObject(const KZManagedObject *object) const;
    QModelIndex groupIndex(int group) const;
    QModelIndex historyIndex(int view) const;
    static Kind kindOf(const QModelIndex &index);
    static KZManagedObject *objectOf(const QModelIndex &index);
    // Refreshes the row of the object in column 0.
    void refreshObject(const KZManagedObject *object);

    struct Hooks
    {
        std::function<bool(const QModelIndex &index, const QVariant &value, int role)> setData;
        std::function<QMimeData *(const QModelIndexList &indexes)> mimeData;
        std::function<bool(const QMimeData *data, Qt::DropAction action, int row, const QModelIndex &parent)>
            canDrop;
        std::function<bool(const QMimeData *data, Qt::DropAction action, int row, const QModelIndex &parent)>
            drop;
        std::function<QStringList()> mimeTypes;
    };
    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOfNode(const Node *node) const;
    void addChapterChildren(Node *node, const KZManagedObject *chapter);

    std::unique_ptr<Node> m_root;
    QHash<const KZManagedObject *, Node *> m_nodes;
    GMData *m_data = nullptr;
    Hooks m_hooks;
};
