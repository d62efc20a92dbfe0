/*
 * Paints a translucent rounded panel with a pause or play glyph, and hides it 1.5 s after the
 * latest highlightControl().
 */
#include "training/windows/LernixSlideshowControlView.h"

#include <QPainter>
#include <QPainterPath>

LernixSlideshowControlView::LernixSlideshowControlView(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("slideshowControlView"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The slide below keeps the keyboard while the panel is on show.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(180, 100);
    m_fadeOut.setSingleShot(true);
    m_fadeOut.setInterval(1500);
    connect(&m_fadeOut, &QTimer::timeout, this, &QWidget::hide);
}

void LernixSlideshowControlView::highlightControl(const QString &name)
{
    m_highlight = name;
    update();
    show();
    // Starting a running timer restarts it, so a second change after 1 s keeps the panel up for
    // 2.5 s in all.
    m_fadeOut.start();
}

void LernixSlideshowControlView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), 22, 22);
    painter.fillPath(back, QColor(0, 0, 0, 128));
    QPainterPath control;
    // Any other name, the initial empty one included, draws the play triangle.
    if (m_highlight == QLatin1String("Pause")) {
        control.addRect(6, -27, 17, 54);
        control.addRect(-23, -27, 17, 54);
    } else {
        control.moveTo(-24, 27);
        control.lineTo(30, 0);
        control.lineTo(-24, -27);
        control.closeSubpath();
    }
    // The glyphs are drawn around the origin, so the move to the centre comes after the background
    // is filled.
    painter.translate(rect().center());
    painter.fillPath(control, QColor(255, 255, 255, 204));
}
