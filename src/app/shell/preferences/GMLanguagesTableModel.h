#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

class GMLanguage;
class GMManagedObjectContext;

// The library's languages for the preferences' table, by name, filtered by a search text
// that ignores case and accents. Its columns are named by the attributes they edit; an edit
// of a name tells the document windows, whose language pop-ups list the names.
class GMLanguagesTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit GMLanguagesTableModel(QObject *parent = nullptr);

    void setContext(GMManagedObjectContext *context);
    GMManagedObjectContext *context() const { return m_context; }
    // An empty text shows every language.
    void setSearchString(const QString &text);
    QString searchString() const { return m_search; }
    void reload();
    // A favourite language named "New Language"; its row, or -1 when it is filtered out.
    int insertNewLanguage();

    static QString attributeOfColumn(int column);
    GMLanguage *languageAtRow(int row) const { return m_languages.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QPointer<GMManagedObjectContext> m_context;
    QString m_search;
    QList<GMLanguage *> m_languages;
};
