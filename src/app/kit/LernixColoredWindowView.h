#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

// A background painted in a colour at three-quarter opacity; an invalid colour paints nothing.
class LernixColoredWindowView : public QWidget
{
    Q_OBJECT

public:
    explicit LernixColoredWindowView(QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Redraws only on a change.
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// The coloured background laid over other views: clicks pass through to the views beneath.
class GMColoredOverlayView : public LernixColoredWindowView
{
    Q_OBJECT

public:
    explicit GMColoredOverlayView(QWidget *parent = nullptr);
};

// Hosts one view and follows its height; only the height, the width stays its own.
class KZUIFlippedView : public QWidget
{
    Q_OBJECT

public:
    explicit KZUIFlippedView(QWidget *parent = nullptr);

    QWidget *hostedView() const { return m_hosted; }
    void setHostedView(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_hosted;
};
