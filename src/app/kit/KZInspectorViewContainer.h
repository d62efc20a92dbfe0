#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QPropertyAnimation;
class KZInspectorViewContainer;

// A panel's header: a grey gradient bar, darker while pressed. A click released inside it
// goes to the container's toggleCollapse.
class KZInspectorHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit KZInspectorHeaderView(QWidget *parent = nullptr);

    bool isHighlighted() const { return m_highlight; }
    KZInspectorViewContainer *inspectorContainer() const { return m_container; }
    void setInspectorContainer(KZInspectorViewContainer *container) { m_container = container; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHighlight(bool highlight);

    bool m_highlight = false;
    QPointer<KZInspectorViewContainer> m_container;
};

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

// Stacks panels from top to bottom without gaps, each as wide as the container.
class KZInspectorViewContainer : public QWidget
{
    Q_OBJECT

public:
    explicit KZInspectorViewContainer(QWidget *parent = nullptr);

    KZInspectorView *addInspectorView(QWidget *view, const QString &title);
    void addInspectorViews(const QList<QPair<QWidget *, QString>> &viewsAndTitles);
    QList<KZInspectorView *> inspectorViews() const;

    // A header click lands here and does nothing: panels collapse through their buttons.
    virtual void toggleCollapse(QObject *sender);

private:
    QVBoxLayout *m_layout;
};
