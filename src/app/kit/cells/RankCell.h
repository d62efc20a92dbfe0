#pragma once

#include <QImage>
#include <QStyledItemDelegate>

// The difficulty bar: the cell's value, a number from 0 to 1, as a bar filled with the
// "stripe" pattern.
class RankCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum ControlSize { RegularControlSize, SmallControlSize };

    explicit RankCell(QObject *parent = nullptr);

    ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(ControlSize size) { m_controlSize = size; }

    // The "stripe" image at the device pixel ratio.
    static QImage patternImage(qreal devicePixelRatio = 1.0);
    // The value's number when it has one, else 0.
    static float floatValue(const QVariant &objectValue);
    // The value clamped to 0..1, as stored.
    static QVariant valueForFloat(float value);
    static QRectF barRectForFrame(const QRectF &frame, float value, ControlSize size);

    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, float value) const;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    ControlSize m_controlSize = RegularControlSize;
};
