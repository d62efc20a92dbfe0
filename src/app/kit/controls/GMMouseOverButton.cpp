/*
 * Fades a button on hover. The enter and leave handlers call animateAlpha, whose animation writes
 * the alphaValue property by name, and the property reads and sets the opacity effect, where the
 * alpha is kept.
 */
#include "kit/controls/GMMouseOverButton.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

GMMouseOverButton::GMMouseOverButton(QWidget *parent) : GMMouseOverButton(QString(), parent) {}

GMMouseOverButton::GMMouseOverButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent), m_opacity(new QGraphicsOpacityEffect(this)),
      m_animation(new QPropertyAnimation(this, "alphaValue", this))
{
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    setAttribute(Qt::WA_Hover);
    m_animation->setDuration(250);
}

GMMouseOverButton::~GMMouseOverButton() = default;

qreal GMMouseOverButton::alphaValue() const
{
    return m_opacity->opacity();
}

void GMMouseOverButton::setAlphaValue(qreal alpha)
{
    m_opacity->setOpacity(alpha);
}

qreal GMMouseOverButton::targetAlphaValue() const
{
    return m_animation->state() == QAbstractAnimation::Running ? m_animation->endValue().toReal()
                                                               : alphaValue();
}

void GMMouseOverButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    animateAlpha(1.0);
}

void GMMouseOverButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    animateAlpha(0.4);
}

void GMMouseOverButton::animateAlpha(qreal alpha)
{
    m_animation->stop();
    // Starting from the current alpha lets a fade turn round without a jump: leaving at 0.7 runs
    // from 0.7 to 0.4, again over the full 250 milliseconds.
    m_animation->setStartValue(alphaValue());
    m_animation->setEndValue(alpha);
    m_animation->start();
}
