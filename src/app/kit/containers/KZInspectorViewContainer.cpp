/*
 * Stacks titled panels from top to bottom in one layout. The layout holds the panels in the order
 * they were added, followed by a stretch that must stay last, and it is the only record of them:
 * inspectorViews reads the list back from it.
 */
#include "kit/containers/KZInspectorViewContainer.h"
#include "kit/containers/KZInspectorView.h"

#include <QLabel>
#include <QVBoxLayout>

KZInspectorViewContainer::KZInspectorViewContainer(QWidget *parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
}

// The container becomes the parent of the new panel, and the panel takes over the view. Give the
// view its height first, as setContentView copies it.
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
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto *panel = qobject_cast<KZInspectorView *>(m_layout->itemAt(i)->widget()))
            panels.append(panel);
    return panels;
}

void KZInspectorViewContainer::toggleCollapse(QObject *) {}
