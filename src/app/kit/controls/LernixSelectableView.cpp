/*
 * Paints a card in layers, from highlight and shadow to face and border, and passes its double
 * clicks on. childEvent makes child widgets transparent to the mouse so that their clicks arrive
 * here, and mouseDoubleClickEvent climbs the parent chain to the first handler.
 */
#include "kit/controls/LernixSelectableView.h"

#include "kit/drawing/DrawingFunctions.h"

#include <QChildEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>

LernixSelectableView::LernixSelectableView(QWidget *parent) : QWidget(parent) {}

void LernixSelectableView::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void LernixSelectableView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // The margin of 5 shows the highlight around the card and holds the shadow, which reaches 4
    // points below it.
    const QRectF card = bounds.adjusted(5, 5, -5, -5);
    if (m_selected) {
        QColor selection = palette().color(QPalette::Highlight);
        selection.setAlphaF(0.4f);
        painter.fillPath(bezierPathWithRoundRectInRect(bounds, 5), selection);
    }
    // A soft shadow two points below the card, standing in for a blur of 4.
    for (int spread = 4; spread >= 1; --spread) {
        // Four translucent rectangles, shrinking by half a point a side, add up to a shadow that
        // is darkest near the card.
        QPainterPath shadow;
        shadow.addRect(
            card.translated(0, 2).adjusted(-spread * 0.5, -spread * 0.5, spread * 0.5, spread * 0.5));
        painter.fillPath(shadow, QColor(64, 64, 64, 20));
    }
    painter.fillRect(card, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRect(card.adjusted(0.5, 0.5, -0.5, -0.5));
}

void LernixSelectableView::childEvent(QChildEvent *event)
{
    // The card takes its subviews' clicks, so a double click on a label still reaches it.
    if (event->added())
        if (auto *child = qobject_cast<QWidget *>(event->child()))
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget::childEvent(event);
}

void LernixSelectableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    for (QObject *receiver = parent(); receiver; receiver = receiver->parent()) {
        // The handler is a plain interface and no QObject, hence dynamic_cast.
        if (auto *handler = dynamic_cast<LernixCollectionItemViewDoubleClickHandler *>(receiver)) {
            handler->collectionItemViewDoubleClick(this);
            return;
        }
    }
}
