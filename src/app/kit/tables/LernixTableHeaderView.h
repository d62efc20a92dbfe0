#pragma once

#include <QHeaderView>
#include <memory>

class LernixTableHeaderViewDelegate;
class QMenu;

// The word table's column header with its column menu: auto size one or all columns, and
// delete a column's contents.
class LernixTableHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit LernixTableHeaderView(QWidget *parent = nullptr);
    ~LernixTableHeaderView() override;

    // The delegate stays the caller's; it must outlive the header or be unset first.
    void setDelegate(LernixTableHeaderViewDelegate *delegate) { m_delegate = delegate; }
    LernixTableHeaderViewDelegate *delegate() const { return m_delegate; }

    QMenu *menu() const { return m_menu.get(); }
    // The model column under the last context click, -1 when it hit no column.
    int currentColumnIndex() const { return m_currentColumnIndex; }
    // Notes the column under the event and answers the column menu.
    QMenu *menuForEvent(QContextMenuEvent *event);

public slots:
    void autoSizeColumn(QObject *sender = nullptr);
    void autoSizeAllColumns(QObject *sender = nullptr);
    void deleteColumnContents(QObject *sender = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QAbstractItemView *tableView() const;

    LernixTableHeaderViewDelegate *m_delegate = nullptr;
    std::unique_ptr<QMenu> m_menu;
    int m_currentColumnIndex = -1;
};
