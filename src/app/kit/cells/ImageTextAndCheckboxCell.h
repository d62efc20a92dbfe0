#pragma once

#include <QImage>
#include <QStyledItemDelegate>

// A check box that carries an icon beside its title.
class ImageTextAndCheckboxCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ImageTextAndCheckboxCell(QObject *parent = nullptr);

    QImage icon() const { return m_icon; }
    void setIcon(const QImage &icon) { m_icon = icon; }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QImage m_icon;
};
