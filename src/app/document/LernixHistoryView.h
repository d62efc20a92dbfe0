#pragma once

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class GMHistoryInMemory;
class GMHistoryProtocol;
class QPainter;

// The test history of a document as a bar chart: one stacked bar per test, day, week or month,
// split into the four history buckets, with a legend, a numbered scale and a date under each
// bar. The newest bar stands at the left. Drawing reads the bins; only reloadData() makes them.
class LernixHistoryView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qint64 display READ display WRITE setDisplay NOTIFY displayChanged)

public:
    enum Display : qint64 { PerTest = 0, PerDay = 1, PerWeek = 2, PerMonth = 3 };
    // The document's history entries, oldest first.
    using DataSource = std::function<QList<const GMHistoryProtocol *>()>;

    explicit LernixHistoryView(QWidget *parent = nullptr);
    ~LernixHistoryView() override;

    void setDataSource(DataSource source) { m_dataSource = std::move(source); }
    qint64 display() const { return m_display; }
    void setDisplay(qint64 display);

    void reloadData();
    void updateNumberOfBins();
    const GMHistoryProtocol *binAtIndex(qint64 index);
    qint32 yTickWithDivisions(qint32 divisions) const;

    // What the chart shows, oldest bin first.
    QList<const GMHistoryProtocol *> bins() const { return m_bins; }
    qint64 total() const { return m_total; }
    qint64 numberOfBins() const { return m_numberOfBins; }
    // The chart's box, a slot's bar box and the date under a slot (empty for a placeholder),
    // in the widget's coordinates for bounds.
    QRectF chartRect(const QRectF &bounds) const;
    QRectF barRect(const QRectF &bounds, qint64 slot) const;
    QString dateLabel(qint64 slot) const;

    void drawChart(QPainter &painter, const QRectF &bounds) const;

    QSize sizeHint() const override { return {600, 420}; }

signals:
    void displayChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<const GMHistoryProtocol *> arrangedObjects() const;
    QRectF slotRect(const QRectF &bounds, qint64 slot) const;
    void drawLegend(QPainter &painter, const QRectF &bounds) const;
    void drawHorizontalGrid(QPainter &painter, const QRectF &bounds, const QRectF &chart) const;
    void drawBin(QPainter &painter, const GMHistoryProtocol &bin, const QRectF &bounds,
                 const QRectF &rect) const;
    void drawDateLabel(QPainter &painter, const QRectF &bounds, qint64 slot) const;

    DataSource m_dataSource;
    QList<const GMHistoryProtocol *> m_arranged;
    QList<const GMHistoryProtocol *> m_bins;
    std::vector<std::unique_ptr<GMHistoryInMemory>> m_sums;
    qint64 m_total = 10;
    qint64 m_numberOfBins = 12;
    qint64 m_display = PerDay;
    QDateTime m_referenceDate;
    qint64 m_historyIndex = -1;
};
