#pragma once

#include "kit/tables/LernixTableViewProtocols.h"

#include <QTreeView>

class QAction;

// The sidebar outline: copy, cut, paste and delete through its data source; the right
// arrow moves the focus to the content instead of expanding the item.
class LernixOutlineView : public QTreeView
{
    Q_OBJECT

public:
    explicit LernixOutlineView(QWidget *parent = nullptr);
    ~LernixOutlineView() override;

    const LernixOutlineViewDataSource &dataSource() const { return m_dataSource; }
    void setDataSource(LernixOutlineViewDataSource dataSource) { m_dataSource = std::move(dataSource); }

    // The items of the selected rows, in the order the outline shows them.
    QModelIndexList selectedItems() const;
    int numberOfSelectedRows() const { return int(selectedItems().size()); }

    bool validateMenuItem(const QAction *item) const;
    bool validateAction(const QByteArray &action) const;

public slots:
    void copy(QObject *sender = nullptr);
    void cut(QObject *sender = nullptr);
    void paste(QObject *sender = nullptr);
    // The "delete:" action.
    void deleteSelection(QObject *sender = nullptr);

signals:
    // The right arrow: the content beside the outline takes the keyboard.
    void contentFirstResponderRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    LernixOutlineViewDataSource m_dataSource;
};
