#pragma once

#include <QPointer>
#include <QWidget>

class KZInspectorViewContainer;

// A panel's header: a grey gradient bar, darker while pressed. A click released inside it
// goes to the container's toggleCollapse.
class KZInspectorHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit KZInspectorHeaderView(QWidget *parent = nullptr);

    bool isHighlighted() const { return m_highlight; }
    KZInspectorViewContainer *inspectorContainer() const;
    void setInspectorContainer(KZInspectorViewContainer *container);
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
