/*
 * Lays out one or two media views at the width they prefer for the row's height, and hides the row
 * when neither is shown. Each pass sets the row's width, places the children and ends with the
 * right-justified pass.
 */
#include "training/windows/LernixTesterMediaView.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

// Halves away from zero.
int rounded(float value)
{
    return int(std::lround(value));
}

// isHidden() asks for the view's own state. isVisible() would also be false while the row is
// hidden, and the row could then not come back.
bool isShown(const QWidget *view)
{
    return view && !view->isHidden();
}

} // namespace

LernixTesterMediaView::LernixTesterMediaView(QWidget *parent) : QWidget(parent) {}

void LernixTesterMediaView::setLeftView(QWidget *view)
{
    m_leftView = view;
    if (view)
        view->setParent(this);
}

void LernixTesterMediaView::setRightView(QWidget *view)
{
    m_rightView = view;
    if (view)
        view->setParent(this);
}

float LernixTesterMediaView::maxWidth() const
{
    return float(parentWidget() ? parentWidget()->width() : 0) - 250.0f;
}

void LernixTesterMediaView::setFrameWidth(int width)
{
    QRect frame = geometry();
    const int difference = width - frame.width();
    if (difference == 0)
        return;
    // setX moves the left edge alone: x 300 and width 200 asked for 260 give x 240.
    frame.setX(frame.x() - difference);
    setGeometry(frame);
}

void LernixTesterMediaView::adjustSize(QWidget *self)
{
    Q_UNUSED(self)
    const float h = float(height());
    const bool left = isShown(m_leftView);
    const bool right = isShown(m_rightView);
    if (!left && !right) {
        hide();
        GMAdjustRightJustifiedView(this);
        return;
    }
    if (left != right) {
        QWidget *view = left ? m_leftView.data() : m_rightView.data();
        const float w = GMPreferredWidthForHeight(view, h);
        const int width = w > 0 ? rounded(std::min(1.0f, maxWidth() / w) * w) : 0;
        setFrameWidth(std::max(0, width));
        view->setGeometry(0, 0, this->width(), height());
    } else {
        const float wl = GMPreferredWidthForHeight(m_leftView, h);
        const float wr = GMPreferredWidthForHeight(m_rightView, h);
        // The gap of 10 is taken off before scaling: with maxWidth 400 and wishes of 400 and 380,
        // s is 390 / 780 = 0.5, the row 400, the left view 200 and the right one 190 from x 210.
        const float s = wl + wr > 0 ? std::min(1.0f, (maxWidth() - 10.0f) / (wl + wr)) : 1.0f;
        setFrameWidth(std::max(0, rounded((wl + wr) * s + 10.0f)));
        const int leftWidth = std::max(0, rounded(s * wl));
        m_leftView->setGeometry(0, 0, leftWidth, height());
        const int rightX = leftWidth + 10;
        m_rightView->setGeometry(rightX, 0, std::max(0, width() - rightX), height());
    }
    show();
    // Right-justified by its own pass, whatever its tag.
    GMAdjustRightJustifiedView(this);
}

void LernixTesterMediaView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Reacting to height alone keeps adjustSize, which changes the width, from calling itself.
    if (event->oldSize().height() != event->size().height())
        adjustSize();
}
