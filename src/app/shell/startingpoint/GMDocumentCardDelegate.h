#pragma once

#include <QStyledItemDelegate>

// Draws one library document as a card: its title, languages, author, counts and last use,
// on a raised card with a rounded highlight while selected.
class GMDocumentCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The texts of a card, besides the title (Qt::DisplayRole).
    enum Role { LanguagesRole = Qt::UserRole + 1, AuthorRole, CountsRole, LastUsedRole, URIRole };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
