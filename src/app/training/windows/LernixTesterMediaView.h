#pragma once

#include "training/windows/TesterViewFunctions.h"

#include <QPointer>
#include <QWidget>

// The media row of the test panel: the picture and the movie side by side, sized to what they
// show. It keeps its right edge and grows to the left, never wider than its superview less
// 250 points; the views beside it follow through the right-justified pass.
class LernixTesterMediaView : public QWidget, public LernixTesterViewPart
{
    Q_OBJECT

public:
    explicit LernixTesterMediaView(QWidget *parent = nullptr);

    QWidget *leftView() const { return m_leftView; }
    QWidget *rightView() const { return m_rightView; }
    // The views become the row's children.
    void setLeftView(QWidget *view);
    void setRightView(QWidget *view);

    float maxWidth() const;
    // Moves the left edge so that the right edge stays.
    void setFrameWidth(int width);

    void adjustSize(QWidget *self) override;
    void adjustSize() { adjustSize(this); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_leftView;
    QPointer<QWidget> m_rightView;
};
