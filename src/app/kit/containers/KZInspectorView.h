#pragma once

#include "kit/containers/KZInspectorHeaderView.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QToolButton;
class QVBoxLayout;

// One titled panel: the header with a disclosure button and the title, and a body holding the
// content view. Collapsing animates the body's height to 0; expanding back to the height it
// had when it collapsed.
class KZInspectorView : public QWidget
{
    Q_OBJECT

public:
    explicit KZInspectorView(QWidget *parent = nullptr);

    KZInspectorHeaderView *headerView() const { return m_header; }
    QWidget *bodyView() const { return m_body; }
    QLabel *titleTextField() const { return m_title; }
    QToolButton *collapseButton() const { return m_collapseButton; }
    QWidget *contentView() const { return m_content; }
    void setContentView(QWidget *view);
    // The body's height as the animation leaves it.
    int bodyHeight() const;
    void setAnimationDuration(int milliseconds) { m_duration = milliseconds; }

    // The button's state decides: checked expands, unchecked collapses.
    void toggleCollapse();

private:
    void animateBodyHeight(int height);

    KZInspectorHeaderView *m_header;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    QLabel *m_title;
    QToolButton *m_collapseButton;
    QPointer<QWidget> m_content;
    QPointer<QPropertyAnimation> m_animation;
    int m_uncollapsedHeight = 0;
    int m_duration = 200;
};
