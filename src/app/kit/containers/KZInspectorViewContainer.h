#pragma once

#include "kit/containers/KZInspectorView.h"

#include <QWidget>

class QVBoxLayout;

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
