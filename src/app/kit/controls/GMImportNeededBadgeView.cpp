/*
 * Paints a fixed-size badge that behaves like a button. The constructor sets its size, focus,
 * cursor and texts, paintEvent draws its layers from back to front, and the mouse and key handlers
 * all end in the same clicked signal. Input they do not use goes on to QWidget.
 */
#include "kit/controls/GMImportNeededBadgeView.h"

#include "foundation/text/GMLocalizedString.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kBadgeFill = QColor::fromRgbF(0.554f, 0.145f, 0.0f);
const QColor kBadgeGlow = QColor::fromRgbF(0.917f, 0.241f, 0.0f);
constexpr qreal kBadgeCornerRadius = 4.0;
constexpr int kBadgeFontPointSize = 12;

} // namespace

GMImportNeededBadgeView::GMImportNeededBadgeView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("importNeededBadgeView"));
    setFixedSize(200, 22);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(GMLocalizedString(
        "This document is not in your library. Click here to import it into your library."));
    // Assistive tools get the painted words, which a plain QWidget would not expose by itself.
    setAccessibleName(text());
    QFont badgeFont = font();
    badgeFont.setPointSize(kBadgeFontPointSize);
    setFont(badgeFont);
}

QString GMImportNeededBadgeView::text() const
{
    return GMLocalizedString("Not in library");
}

QSize GMImportNeededBadgeView::sizeHint() const
{
    return {200, 22};
}

void GMImportNeededBadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glow is a sharp shadow one point below the lozenge.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    // In the 200 by 22 badge the bounds run from 0.5 to 20.5 downwards, so the glow, one point
    // lower, ends at 21.5 and still fits inside the widget.
    QPainterPath glow;
    glow.addRoundedRect(bounds.translated(0, 1), kBadgeCornerRadius, kBadgeCornerRadius);
    painter.fillPath(glow, kBadgeGlow);
    QPainterPath lozenge;
    lozenge.addRoundedRect(bounds, kBadgeCornerRadius, kBadgeCornerRadius);
    painter.fillPath(lozenge, kBadgeFill);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawPath(lozenge);
    }
    painter.setFont(font());
    // A translucent black copy, half a point right and down, goes first and serves as the shadow
    // of the white text.
    painter.setPen(QColor(0, 0, 0, 140));
    painter.drawText(bounds.translated(0.5, 0.5), Qt::AlignCenter, text());
    painter.setPen(Qt::white);
    painter.drawText(bounds, Qt::AlignCenter, text());
}

void GMImportNeededBadgeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        return;
    }
    QWidget::mousePressEvent(event);
}

void GMImportNeededBadgeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click comes as this event alone.
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void GMImportNeededBadgeView::keyPressEvent(QKeyEvent *event)
{
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}
