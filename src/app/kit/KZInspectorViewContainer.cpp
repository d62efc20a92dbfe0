/*
 * Builds a stack of collapsible panels, each a header above a body with one content view. The
 * header's button drives collapsing: its toggled signal turns the arrow and animates the body's
 * maximumHeight, and the end of the animation fixes the height. A click on the bar itself goes to
 * the container's virtual toggleCollapse. The container keeps no list of its own and finds its
 * panels through its layout.
 */
#include "kit/KZInspectorViewContainer.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QColor white(float level, float alpha = 1)
{
    return QColor::fromRgbF(level, level, level, alpha);
}

} // namespace

KZInspectorHeaderView::KZInspectorHeaderView(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize KZInspectorHeaderView::sizeHint() const
{
    return {100, 21};
}

void KZInspectorHeaderView::setHighlight(bool highlight)
{
    if (highlight == m_highlight)
        return;
    m_highlight = highlight;
    update();
}

void KZInspectorHeaderView::mousePressEvent(QMouseEvent *event)
{
    setHighlight(true);
    // Accepting the press keeps the mouse with this widget, so the moves and the release arrive
    // here even from outside the header.
    event->accept();
}

void KZInspectorHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging out clears the highlight and dragging back restores it, so the release reads
    // m_highlight to learn whether the pointer is still inside.
    setHighlight(rect().contains(event->position().toPoint()));
}

void KZInspectorHeaderView::mouseReleaseEvent(QMouseEvent *)
{
    if (m_highlight && m_container)
        m_container->toggleCollapse(this);
    setHighlight(false);
}

void KZInspectorHeaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, white(0.88f));
    gradient.setColorAt(1, white(0.773f));
    painter.fillRect(rect(), gradient);
    // The design's lines from the bottom up: a dark bottom edge, a grey and a light top edge.
    painter.setPen(white(0.612f));
    painter.drawLine(0, h - 1, w, h - 1);
    painter.setPen(white(0.659f));
    painter.drawLine(0, 0, w, 0);
    painter.setPen(white(0.925f));
    painter.drawLine(0, 1, w, 1);
    // Laid over the lines too: 3 percent black at all times, and a further 7 while pressed.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.03f));
    if (m_highlight)
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.07f));
}

// The title and the button take m_header as their parent and the layout takes m_body, so those two
// members must stay declared before them in the class.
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
    // Set before toggled is connected below, so the initial state starts no animation.
    m_collapseButton->setChecked(true);
    m_collapseButton->setArrowType(Qt::DownArrow);
    m_collapseButton->setAutoRaise(true);
    QFont font = m_title->font();
    font.setBold(true);
    m_title->setFont(font);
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
        // The old view is detached, not deleted; without a parent it is no longer freed along with
        // this panel.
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
    // The maximum is what the animation drives and what setFixedHeight() sets; before any content
    // is set it is Qt's large default.
    return m_body->maximumHeight();
}

void KZInspectorView::toggleCollapse()
{
    const int current = m_body->height();
    if (m_collapseButton->isChecked()) {
        animateBodyHeight(m_uncollapsedHeight);
    } else {
        m_uncollapsedHeight = m_animation ? m_body->maximumHeight() : current;
        animateBodyHeight(0);
    }
}

void KZInspectorView::animateBodyHeight(int height)
{
    // Stopping part way emits no finished signal, so the old animation does not fix its own end
    // height afterwards.
    if (m_animation)
        m_animation->stop();
    // A fixed height has its minimum equal to its maximum; with that minimum left in place the
    // body could not shrink.
    m_body->setMinimumHeight(0);
    auto *animation = new QPropertyAnimation(m_body, "maximumHeight", this);
    animation->setDuration(m_duration);
    // Starting from the present maximum avoids a jump: if a collapse from 120 is turned back at
    // 70, the expansion runs from 70 to the saved 120.
    animation->setStartValue(m_body->maximumHeight());
    animation->setEndValue(height);
    connect(animation, &QPropertyAnimation::finished, this,
            [this, height] { m_body->setFixedHeight(height); });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

KZInspectorViewContainer::KZInspectorViewContainer(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
}

KZInspectorView *KZInspectorViewContainer::addInspectorView(QWidget *view, const QString &title)
{
    auto *panel = new KZInspectorView(this);
    panel->headerView()->setInspectorContainer(this);
    panel->titleTextField()->setText(title);
    panel->setContentView(view);
    // Before the closing stretch, so that the panels stay together at the top.
    m_layout->insertWidget(m_layout->count() - 1, panel);
    return panel;
}

void KZInspectorViewContainer::addInspectorViews(const QList<QPair<QWidget *, QString>> &viewsAndTitles)
{
    for (const auto &[view, title] : viewsAndTitles)
        addInspectorView(view, title);
}

QList<KZInspectorView *> KZInspectorViewContainer::inspectorViews() const
{
    QList<KZInspectorView *> panels;
    // The closing stretch is an item without a widget, so the cast gives null and skips it.
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto *panel = qobject_cast<KZInspectorView *>(m_layout->itemAt(i)->widget()))
            panels.append(panel);
    return panels;
}

void KZInspectorViewContainer::toggleCollapse(QObject *) {}
