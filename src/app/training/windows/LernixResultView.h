#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

// The result of a test run as a pie chart: one slice per category, in the order added,
// clockwise from the top, each labelled with its title and count above every slice.
class LernixResultView : public QWidget
{
    Q_OBJECT

public:
    struct Result
    {
        QString title;
        quint32 value = 0;
        QColor color;
    };
    // Where one slice lies: its centre (moved outwards when it is not the whole circle), its
    // radius and the box its label is drawn in, in the widget's coordinates.
    struct SliceGeometry
    {
        QPointF centre;
        qreal radius = 0;
        QRectF labelRect;
    };

    explicit LernixResultView(QWidget *parent = nullptr);

    // No redraw: the next addResult() draws.
    void removeResults();
    void addResult(const QString &title, quint32 value, const QColor &color);
    QList<Result> results() const { return m_results; }
    qint32 total() const { return m_total; }

    float positionToRadian(float position) const;
    float positionToDegrees(qint32 position) const;
    // Null geometry for a slice from a to a.
    SliceGeometry sliceGeometry(qint32 from, qint32 to, const QString &title, quint32 number,
                                const QRectF &bounds) const;
    void drawChart(QPainter &painter, const QRectF &bounds) const;

    QSize sizeHint() const override { return {320, 260}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawPie(QPainter &painter, qint32 from, qint32 to, const QString *title, quint32 number,
                 const QColor &color, const QRectF &bounds) const;

    QList<Result> m_results;
    qint32 m_total = 0;
};
