#pragma once

#include "store/GMPredicate.h"
#include "store/GMSortDescriptor.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

class GMDocumentLabels;
class GMManagedObjectContext;
class GMWord;

// The word list's rows: the words a fetch predicate lets through, in the order of the sort
// descriptors, fetched as faults so that only the rows on screen read their values. One
// column per identifier; header data names each under LernixColumnIdentifierRole.
class GMWordsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The label of a word in the "Mark" column (0 none, 1 to 9).
    static constexpr int GMWordLabelRole = Qt::UserRole + 0x5701;
    // Whether the word is flagged, in the "Mark" column.
    static constexpr int GMWordFlagRole = Qt::UserRole + 0x5702;
    // The value of the cell as GMWordColumnValue gives it (the difficulty for its gauge).
    static constexpr int GMWordColumnValueRole = Qt::UserRole + 0x5703;
    // The text of a text column as attributed text (GMAttributedString); setting one writes
    // its markup back.
    static constexpr int GMWordTextRole = Qt::UserRole + 0x5704;

    explicit GMWordsTableModel(QObject *parent = nullptr);
    ~GMWordsTableModel() override;

    // Every column the table can show, in the table's first order.
    static const QStringList &allColumnIdentifiers();
    QString identifierOfColumn(int column) const { return allColumnIdentifiers().value(column); }
    int columnOfIdentifier(const QString &identifier) const
    {
        return int(allColumnIdentifiers().indexOf(identifier));
    }

    void setContext(GMManagedObjectContext *context) { m_context = context; }
    GMManagedObjectContext *context() const { return m_context; }
    void setLabels(GMDocumentLabels *labels) { m_labels = labels; }
    // Asked after each edit of a cell (the document's coalesced flush).
    void setEditHandler(std::function<void(GMWord *word, const QString &identifier)> handler)
    {
        m_editHandler = std::move(handler);
    }

    const GMPredicate &fetchPredicate() const { return m_predicate; }
    void setFetchPredicate(const GMPredicate &predicate) { m_predicate = predicate; }
    // By "number" ascending until a column is sorted.
    const QList<GMSortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<GMSortDescriptor> &descriptors) { m_sortDescriptors = descriptors; }
    // The descriptors a click on the column sorts by; none for a column that does not sort.
    static QList<GMSortDescriptor> sortDescriptorsForIdentifier(const QString &identifier, bool ascending);
    // Keys that only the words know (computed), sorted in memory after the fetch.
    static bool sortsInMemory(const QString &key);

    // Fetches anew with the predicate and the descriptors; false when the fetch failed (the
    // list is then empty).
    bool fetch();
    // Words found another way (the search index), in their order, as if fetched.
    void setWords(const QList<GMWord *> &words);
    // Tells the views that every shown value may have changed, without a new fetch.
    void refreshValues();
    void removeWords(const QList<GMWord *> &words);

    const QList<GMWord *> &words() const { return m_words; }
    GMWord *wordAtRow(int row) const { return row >= 0 && row < m_words.size() ? m_words.at(row) : nullptr; }
    int rowOfWord(const GMWord *word) const;

    // The value of a cell (GMWordColumnValue); nothing beyond the list.
    QVariant objectValue(const QString &identifier, int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Words are moved within the list, or copied with the copy modifier.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

signals:
    void wordsFetched();

private:
    QPointer<GMManagedObjectContext> m_context;
    GMDocumentLabels *m_labels = nullptr;
    GMPredicate m_predicate;
    QList<GMSortDescriptor> m_sortDescriptors;
    QList<GMWord *> m_words;
    std::function<void(GMWord *, const QString &)> m_editHandler;
};
