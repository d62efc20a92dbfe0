#pragma once

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>

class QPainter;
class QPalette;

// One component of the navigation path bar: its title in the label colour, 12 points of
// overlap with its neighbours and an arrow after every component but the last.
class GMPathComponentCell
{
public:
    static constexpr qreal kOverlapAmount = 12.0;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    // Drawn at 16 points before the title; none leaves the title at the left.
    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }

    // The object the component stands for (not kept alive by the cell).
    QObject *item() const { return m_item.data(); }
    void setItem(QObject *item) { m_item = item; }

    bool isFirstItem() const { return m_firstItem; }
    bool isLastItem() const { return m_lastItem; }
    void setPosition(bool first, bool last);
    // The last component always looks highlighted.
    bool isHighlighted() const { return m_lastItem || m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    qreal overlapAmount() const { return kOverlapAmount; }
    // Title, padding and the arrow's room.
    qreal widthForTitle() const;

    // The image's rectangle, centred vertically; empty without an image.
    QRectF imageRectForBounds(const QRectF &bounds) const;
    // The title rectangle, after the image, centred vertically for the title's height.
    QRectF titleRectForBounds(const QRectF &bounds) const;
    void drawInteriorWithFrame(QPainter &painter, const QRectF &frame, const QPalette &palette) const;
    // No background; the arrow at the right end of every component but the last.
    void drawNavigationBarBackgroundWithFrame(QPainter &painter, const QRectF &frame) const;

private:
    QFont drawnFont() const;

    QString m_title;
    QImage m_image;
    QFont m_font;
    QPointer<QObject> m_item;
    bool m_firstItem = false;
    bool m_lastItem = false;
    bool m_highlighted = false;
};
