/*
 * Stacks a header over a body and folds the body by animating its maximum height. The button's
 * checked state is the single source for open or closed: its toggled signal turns the arrow and
 * calls toggleCollapse, which picks the target height. Outside an animation the body's minimum and
 * maximum height are equal once content is set, so the layout cannot stretch it.
 */
#include "kit/containers/KZInspectorView.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

KZInspectorView::KZInspectorView(QWidget *parent)
    : QWidget(parent), m_header(new KZInspectorHeaderView(this)), m_body(new QWidget(this)),
      m_bodyLayout(new QVBoxLayout(m_body)), m_title(new QLabel(m_header)),
      m_collapseButton(new QToolButton(m_header))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);

    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(4, 0, 4, 0);
    headerLayout->addWidget(m_collapseButton);
    headerLayout->addWidget(m_title, 1);
    m_collapseButton->setCheckable(true);
    m_collapseButton->setChecked(true);
    m_collapseButton->setArrowType(Qt::DownArrow);
    m_collapseButton->setAutoRaise(true);
    QFont font = m_title->font();
    font.setBold(true);
    m_title->setFont(font);
    // Connected after setChecked(true) on purpose. Earlier, that call would run toggleCollapse
    // while m_uncollapsedHeight is still 0 and fold the body at once.
    connect(m_collapseButton, &QToolButton::toggled, this, [this](bool expanded) {
        m_collapseButton->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        toggleCollapse();
    });
}

void KZInspectorView::setContentView(QWidget *view)
{
    if (view == m_content)
        return;
    if (m_content) {
        m_bodyLayout->removeWidget(m_content);
        // The former content is left without a parent, so this panel no longer deletes it; that
        // falls to the caller.
        m_content->setParent(nullptr);
    }
    m_content = view;
    if (!view)
        return;
    m_bodyLayout->addWidget(view);
    // One height for the body, the content's own; the animation changes it.
    m_body->setFixedHeight(view->height());
}

int KZInspectorView::bodyHeight() const
{
    // The maximum is what the animation drives and what setFixedHeight pins. Before any content is
    // set it is Qt's default limit and not a real height.
    return m_body->maximumHeight();
}

void KZInspectorView::toggleCollapse()
{
    const int current = m_body->height();
    if (m_collapseButton->isChecked()) {
        animateBodyHeight(m_uncollapsedHeight);
    } else {
        // With a body of 200 at rest, unchecking stores 200 and animates to 0; checking again
        // animates from 0 back to 200.
        m_uncollapsedHeight = m_animation ? m_body->maximumHeight() : current;
        animateBodyHeight(0);
    }
}

void KZInspectorView::animateBodyHeight(int height)
{
    // Stopping midway does not emit finished, so the old target height is not applied over the new
    // one.
    if (m_animation)
        m_animation->stop();
    // setFixedHeight also set the minimum, and a minimum outweighs a smaller maximum; left in
    // place it would keep the body from shrinking.
    m_body->setMinimumHeight(0);
    auto *animation = new QPropertyAnimation(m_body, "maximumHeight", this);
    animation->setDuration(m_duration);
    // Starting from the current maximum lets a reversal midway continue without a jump.
    animation->setStartValue(m_body->maximumHeight());
    animation->setEndValue(height);
    connect(animation, &QPropertyAnimation::finished, this,
            [this, height] { m_body->setFixedHeight(height); });
    m_animation = animation;
    // The animation deletes itself once stopped, and the QPointer m_animation then becomes null,
    // so no pointer to a finished animation is kept.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
