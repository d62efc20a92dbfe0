/*
 * Shows and hides a combo box through an opacity effect alone, so at opacity 0 it keeps its place
 * and still gets the enter event that can bring it back.
 */
#include "kit/controls/GMShowOnHoverPopUpButton.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>

GMShowOnHoverPopUpButton::GMShowOnHoverPopUpButton(QWidget *parent)
    : QComboBox(parent), m_opacity(new QGraphicsOpacityEffect(this))
{
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
    setAttribute(Qt::WA_Hover);
}

GMShowOnHoverPopUpButton::~GMShowOnHoverPopUpButton() = default;

qreal GMShowOnHoverPopUpButton::layerOpacity() const
{
    return m_opacity->opacity();
}

void GMShowOnHoverPopUpButton::mouseEnteredWithModifiers(Qt::KeyboardModifiers modifiers)
{
    // Without Alt the opacity stays as it was: 1 before the first leave, 0 after it.
    if (modifiers & Qt::AltModifier)
        m_opacity->setOpacity(0.6);
}

void GMShowOnHoverPopUpButton::mouseExited()
{
    m_opacity->setOpacity(0);
}

void GMShowOnHoverPopUpButton::enterEvent(QEnterEvent *event)
{
    QComboBox::enterEvent(event);
    mouseEnteredWithModifiers(QGuiApplication::queryKeyboardModifiers());
}

void GMShowOnHoverPopUpButton::leaveEvent(QEvent *event)
{
    QComboBox::leaveEvent(event);
    mouseExited();
}
