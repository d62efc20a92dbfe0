#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class GMLanguagesManager;

inline const QString kGMSynonymCodeColumn = QStringLiteral("code");

// The language catalogue's names as a table: a row per language code that has names, the
// column "code" with that code, then a column per code of the language a name is written in.
// An edit of a cell without a name makes the catalogue entry. Rows and columns are read once.
class GMSynonymTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit GMSynonymTableModel(GMLanguagesManager *manager, QObject *parent = nullptr);

    const QStringList &languageCodes() const { return m_languageCodes; }
    // "code", then the synonym codes.
    const QStringList &columnIdentifiers() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    GMLanguagesManager *m_manager;
    QStringList m_languageCodes;
    QStringList m_columns;
};
