/*
 * Specialises the image-and-text cell for a flag at the right of the text, by overriding where the
 * picture goes and where the editor sits.
 */
#pragma once

#include "kit/cells/ImageAndTextCell.h"

class FlaggedTextCell : public ImageAndTextCell
{
    Q_OBJECT

public:
    explicit FlaggedTextCell(QObject *parent = nullptr);

    // The frame narrowed by the flag's room at its right-hand side, for editing.
    static QRect textFrameForCellFrame(const QRect &frame, const QImage &image);
    // Starts 2 from the slice's left edge; the slice itself comes from the caller.
    static QRectF flagRectForFrame(const QRectF &frame, const QSizeF &imageSize);

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    QRectF pictureRect(const QRectF &slice, const QSizeF &imageSize) const override;
    bool drawsFlaggedText() const override { return true; }
};
