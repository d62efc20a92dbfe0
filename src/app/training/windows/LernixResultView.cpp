/*
 * Draws counted categories as a pie chart. Each added result raises the total, and a slice is a
 * range of positions from 0 to that total, which the angle functions turn into radians or degrees.
 * Geometry is worked out apart from painting, so slices and labels share the same centre and
 * radius. Painting goes over the results twice, first for slices and then for labels.
 */
#include "training/windows/LernixResultView.h"

#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <cmath>
#include <numbers>

namespace {

// Used for measuring and for drawing the label; with two different fonts the text would not fit
// its measured box.
QTextCharFormat resultLabelAttributes()
{
    QTextCharFormat format;
    QFont font = QApplication::font();
    font.setBold(true);
    format.setFont(font);
    format.setForeground(Qt::white);
    return format;
}

QString resultLabelText(const QString &title, quint32 number)
{
    return title + QLatin1Char('\n') + QString::number(number);
}

} // namespace

LernixResultView::LernixResultView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("resultView"));
}

void LernixResultView::removeResults()
{
    m_results.clear();
    m_total = 0;
}

// The total must stay the sum of all values, since it is the full circle against which every slice
// is measured. Earlier slices shrink with each call, hence the full repaint.
void LernixResultView::addResult(const QString &title, quint32 value, const QColor &color)
{
    m_results.append({title, value, color});
    m_total += qint32(value);
    update();
}

// Position 0 is the top (pi/2), and growing positions run clockwise. With a total of 4, position 1
// gives 0, the right-hand side, and position 2 gives -pi/2, the bottom. The total must not be
// zero; sliceGeometry() and drawChart() check that beforehand.
float LernixResultView::positionToRadian(float position) const
{
    return float(std::numbers::pi / 2 - position / float(m_total) * 2 * std::numbers::pi);
}

// The same mapping in degrees, as QPainterPath::arcTo() takes them: of a total of 4, position 1
// gives 0 and position 2 gives -90.
float LernixResultView::positionToDegrees(qint32 position) const
{
    return float(position) / float(m_total) * -360.0f + 90.0f;
}

LernixResultView::SliceGeometry LernixResultView::sliceGeometry(qint32 from, qint32 to, const QString &title,
                                                                quint32 number, const QRectF &bounds) const
{
    SliceGeometry geometry;
    if (from == to || m_total <= 0)
        return geometry;
    const bool partial = from != 0 || to != m_total;
    // The mean of both edge angles points through the middle of the slice. For 0 to 1 of 4 it is
    // pi/4, up and to the right, and both the shift and the label follow it.
    const float middle = (positionToRadian(float(from)) + positionToRadian(float(to))) / 2.0f;
    const qreal offset = partial ? 10 : 0;
    // Angles grow counter-clockwise on screen, y downwards: the sine goes up.
    geometry.centre = QPointF(std::round(bounds.center().x() + offset * std::cos(middle)),
                              std::round(bounds.center().y() - offset * std::sin(middle)));
    // The margin of 15 holds the outward shift of 10 and leaves 5 for the outline. Bounds of 320
    // by 260 give a radius of 115.
    geometry.radius = std::round(std::min(bounds.width(), bounds.height()) / 2 - 15);
    const qreal span = qreal(to - from) / m_total * 360.0;
    // A label sits at 0.67 of the radius in a slice under half the circle, where there is more
    // width further out, and at 0.5 in a larger one. A full circle has it in the centre.
    const qreal towards = !partial ? 0 : geometry.radius * (span < 180 ? 0.67 : 0.5);
    const QPointF anchor(geometry.centre.x() + towards * std::cos(middle),
                         geometry.centre.y() - towards * std::sin(middle));
    const QSizeF size =
        GMTextMeasurer::sizeWithAttributes(resultLabelText(title, number), resultLabelAttributes());
    // The text's top half a height above the anchor, with 20 points to spare below.
    geometry.labelRect = QRectF(anchor.x() - size.width() / 2, anchor.y() - size.height() / 2, size.width(),
                                size.height() + 20);
    return geometry;
}

// Draws either the label or the slice, never both: a title pointer selects the label. drawChart()
// relies on this for its two passes.
void LernixResultView::drawPie(QPainter &painter, qint32 from, qint32 to, const QString *title,
                               quint32 number, const QColor &color, const QRectF &bounds) const
{
    // A category with the value 0 gets neither slice nor label.
    if (from == to)
        return;
    const SliceGeometry geometry = sliceGeometry(from, to, title ? *title : QString(), number, bounds);
    if (title) {
        const QString text = resultLabelText(*title, number);
        QTextCharFormat shadow = resultLabelAttributes();
        shadow.setForeground(Qt::black);
        const QRectF box = geometry.labelRect;
        painter.save();
        painter.setFont(shadow.font());
        painter.setPen(QColor(0, 0, 0, 160));
        // The dark copy, two units down and right, goes first so that the white text lies on top
        // and stays readable on light colours.
        painter.drawText(box.translated(2, 2), Qt::AlignHCenter | Qt::AlignTop, text);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
        painter.restore();
        return;
    }
    const bool partial = from != 0 || to != m_total;
    const qreal r = geometry.radius;
    const QRectF circle(geometry.centre.x() - r, geometry.centre.y() - r, 2 * r, 2 * r);
    QPainterPath path;
    if (partial) {
        path.moveTo(geometry.centre);
        const qreal start = positionToDegrees(from);
        // The sweep is negative, which arcTo() draws clockwise: 0 to 1 of 4 starts at 90 and
        // sweeps -90.
        path.arcTo(circle, start, positionToDegrees(to) - start);
        path.closeSubpath();
    } else {
        // A single category is drawn as an ellipse, since a closed arc would show a line from the
        // centre to the rim.
        path.addEllipse(circle);
    }
    const QColor darker =
        QColor::fromRgbF(color.redF() * 0.75f, color.greenF() * 0.75f, color.blueF() * 0.75f, color.alphaF());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillWithColors(painter, path, {color, darker}, -90);
    // Outlined after the fill, so that the fill does not cover the inner half of the line.
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void LernixResultView::drawChart(QPainter &painter, const QRectF &bounds) const
{
    if (m_total <= 0)
        return;
    // Labels in a second pass, so that no slice covers another's label.
    for (const bool labels : {false, true}) {
        // Each slice starts where the last one ended: values 3 and 1 give 0 to 3 and 3 to 4, and
        // the last end equals the total.
        qint32 start = 0;
        for (const Result &result : m_results) {
            const qint32 end = start + qint32(result.value);
            drawPie(painter, start, end, labels ? &result.title : nullptr, result.value, result.color,
                    bounds);
            start = end;
        }
    }
}

void LernixResultView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawChart(painter, rect());
}
