#pragma once

#include <QStyledItemDelegate>
#include <functional>

// The word table's cells: edited in a line that reports its text as the user types, so that
// the row grows with what is being typed.
class GMWordCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using TextHandler = std::function<void(const QModelIndex &index, const QString &text)>;

    explicit GMWordCellDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void setTextHandler(TextHandler handler) { m_textHandler = std::move(handler); }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    TextHandler m_textHandler;
};
