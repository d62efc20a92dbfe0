#pragma once

#include "kit/LernixWordRow.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

class GMLabelProvider;

// The word table's rows: one column per identifier, "Mark" (flag picture), "Source",
// "Target", "Comment" (texts) and "Difficulty" (the relative difficulty for a difficulty bar).
// Header data names each column under LernixColumnIdentifierRole.
class LernixWordTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit LernixWordTableModel(QObject *parent = nullptr);
    ~LernixWordTableModel() override;

    QStringList columnIdentifiers() const { return m_identifiers; }
    void setColumnIdentifiers(const QStringList &identifiers);
    // Column titles by identifier; an identifier without a title shows itself.
    void setColumnTitle(const QString &identifier, const QString &title);
    // The words stay the caller's.
    void setWords(std::vector<const LernixWordRow *> words);
    const LernixWordRow *wordAtRow(int row) const;
    void setLabelProvider(const GMLabelProvider *labels) { m_labels = labels; }
    // The row's flag, else its label's picture, else nothing; at the device pixel ratio.
    QImage markImage(int row, qreal devicePixelRatio) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QStringList m_identifiers;
    QHash<QString, QString> m_titles;
    std::vector<const LernixWordRow *> m_words;
    const GMLabelProvider *m_labels = nullptr;
};
