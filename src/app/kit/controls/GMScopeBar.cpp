/*
 * Paints the bar's bottom line and the separators at the positions last set.
 */
#include "kit/controls/GMScopeBar.h"

#include <QPainter>

GMScopeBar::GMScopeBar(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void GMScopeBar::setSeparatorPositions(const QVariantList &positions)
{
    m_separatorPositions = positions;
    update();
}

void GMScopeBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included; blending a transparent colour over them
    // would change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(0, height() - 1.0, width(), 1.0), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_separatorPositions.isEmpty())
        return;
    const QColor grid = palette().color(QPalette::Mid);
    for (const QVariant &position : m_separatorPositions) {
        if (!position.isValid() || position.isNull())
            continue;
        // Centred vertically: in a bar 24 points high it starts at y 4.
        painter.fillRect(QRectF(position.toInt(), (height() - 16) * 0.5, 1, 16), grid);
    }
}
