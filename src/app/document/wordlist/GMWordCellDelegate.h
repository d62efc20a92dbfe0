#pragma once

#include "text/WordMarkupFunctions.h"

#include <QStyledItemDelegate>
#include <functional>

class GMDocumentLabels;
class GMWordsTableModel;

// The word table's cells: the texts as their markup shows them (bold, italic, colours) in the
// document's fonts and writing direction, wrapped over as many lines as they need; the
// difficulty as its gauge; the picture; the flag or label. A text is edited as the text it
// shows and written back as markup; the editor reports its text as the user types, so that
// the row grows with what is being typed.
class GMWordCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using TextHandler = std::function<void(const QModelIndex &index, const GMAttributedString &text)>;
    // Where a cell's content lies: the texts 5 points in from the left and the top, down to the
    // cell's bottom; source and target keep room on the right for their sound button, the
    // comment 5 points. The row heights are measured at these widths.
    static constexpr double kTextInset = 5;
    static double textWidthForColumnWidth(const QString &identifier, double columnWidth);
    static QRectF textRectForCell(const QRectF &cell, const QString &identifier);
    // The picture fills the column's width at most, never enlarged, 5 points from the top.
    static QRectF imageRectForCell(const QRectF &cell, const QSizeF &imageSize);

    explicit GMWordCellDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void setTextHandler(TextHandler handler) { m_textHandler = std::move(handler); }
    // The word's picture for the image column; none by default.
    void setImageProvider(std::function<QImage(const QModelIndex &index)> provider)
    {
        m_imageProvider = std::move(provider);
    }
    void setLabels(GMDocumentLabels *labels) { m_labels = labels; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void drawBackground(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const;
    void drawText(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const QString &identifier) const;

    TextHandler m_textHandler;
    std::function<QImage(const QModelIndex &)> m_imageProvider;
    GMDocumentLabels *m_labels = nullptr;
};
