#pragma once

#include <QImage>
#include <QStyledItemDelegate>

// Text cells with a leading picture: the icon text cell of the sidebar and the flag text
// cell of the word list. The picture is the row's decoration when it has one, else image().
class ImageAndTextCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ImageAndTextCell(QObject *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    QImage imageForIndex(const QModelIndex &index) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Where the picture goes in a frame, for a picture of that size.
    static QRectF imageRectForFrame(const QRectF &frame, const QSizeF &imageSize);
    // The frame less the picture's slice (4 points without a picture), for editing.
    static QRect editingFrameForCellFrame(const QRect &frame, const QImage &image);

protected:
    // Where a subclass puts the picture within its slice, and whether the text is a flag's.
    virtual QRectF pictureRect(const QRectF &slice, const QSizeF &imageSize) const;
    virtual bool drawsFlaggedText() const { return false; }

private:
    QImage m_image;
};
