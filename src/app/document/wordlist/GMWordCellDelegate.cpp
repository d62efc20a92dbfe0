#include "document/wordlist/GMWordCellDelegate.h"

#include <QLineEdit>
#include <QPersistentModelIndex>

QWidget *GMWordCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_textHandler) {
        const QPersistentModelIndex cell(index);
        const TextHandler handler = m_textHandler;
        connect(line, &QLineEdit::textEdited, line, [cell, handler](const QString &text) {
            if (cell.isValid())
                handler(cell, text);
        });
    }
    return editor;
}
