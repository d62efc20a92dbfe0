/*
 * Keeps a container as tall as the one widget it hosts. setHostedView adopts the widget and
 * installs an event filter on it, and the filter then copies each later height change to the
 * container.
 */
#include "kit/containers/KZUIFlippedView.h"

#include <QEvent>

KZUIFlippedView::KZUIFlippedView(QWidget *parent) : QWidget(parent) {}

void KZUIFlippedView::setHostedView(QWidget *view)
{
    if (view == m_hosted)
        return;
    if (m_hosted)
        m_hosted->removeEventFilter(this);
    m_hosted = view;
    if (!m_hosted)
        return;
    m_hosted->setParent(this);
    m_hosted->move(0, 0);
    m_hosted->installEventFilter(this);
    resize(width(), m_hosted->height());
    m_hosted->resize(width(), m_hosted->height());
    m_hosted->show();
}

bool KZUIFlippedView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_hosted && event->type() == QEvent::Resize && height() != m_hosted->height())
        resize(width(), m_hosted->height());
    return QWidget::eventFilter(watched, event);
}
