/*
 * Keeps a glyph name and a colour and hands both to drawGlyph on each repaint, with the widget's
 * rectangle as the target.
 */
#include "kit/controls/GMSymbolView.h"

#include "kit/drawing/ImageFunctions.h"

#include <QPainter>

GMSymbolView::GMSymbolView(QWidget *parent) : QWidget(parent) {}

void GMSymbolView::setGlyphName(const QString &name)
{
    if (name == m_glyphName)
        return;
    m_glyphName = name;
    update();
}

void GMSymbolView::setTextColor(const QColor &color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
}

void GMSymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A font sized in pixels reports a point size of -1, so its pixel size is used.
    const qreal pointSize = font().pointSizeF() > 0 ? font().pointSizeF() : font().pixelSize();
    drawGlyph(m_glyphName, painter, m_textColor, QColor(), 0, QPointF(), pointSize, rect());
}
