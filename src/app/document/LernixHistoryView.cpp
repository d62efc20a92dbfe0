/*
 * Builds and paints a bar chart of test results in 11 or 12 bins. reloadData() fetches the
 * entries, lets updateNumberOfBins() set up a walk back through time, then calls binAtIndex() from
 * the newest bin to the oldest; those calls share a cursor, so their order matters. Painting only
 * reads the finished bins and m_total, the common scale of bars, grid lines and numbers. Sums over
 * a period are owned by the view, while per-test bins point straight at the data source's entries,
 * which must stay alive until the next reload.
 */
#include "document/LernixHistoryView.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/text/JSONFunctions.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/DateFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "model/history/GMHistory.h"
#include "model/history/GMHistoryInMemory.h"
#include "model/preset/GMPreset.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QTextCharFormat>
#include <cmath>

namespace {

// The Part's drawing is in a y-up space with the origin at the bounds' bottom left; this turns
// such a box into the painter's.
QRectF historyFlipped(const QRectF &bounds, qreal x, qreal y, qreal width, qreal height)
{
    return QRectF(bounds.x() + x, bounds.bottom() - (y + height), width, height);
}

QTextCharFormat historyTextAttributes(bool small)
{
    QTextCharFormat format;
    QFont font = QApplication::font();
    // Small text is two points below the application font. The floor of 1 keeps the size positive,
    // as setPointSizeF() demands.
    if (small)
        font.setPointSizeF(std::max<qreal>(1, font.pointSizeF() - 2));
    format.setFont(font);
    format.setForeground(QApplication::palette().color(QPalette::Text));
    return format;
}

} // namespace

LernixHistoryView::LernixHistoryView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("historyView"));
    // drawChart() fills the whole bounds itself, so Qt need not paint a background first.
    setAutoFillBackground(false);
}

// Defined here because the header only forward-declares GMHistoryInMemory, and destroying the
// unique_ptrs in m_sums needs the complete type.
LernixHistoryView::~LernixHistoryView() = default;

void LernixHistoryView::setDisplay(qint64 display)
{
    // The same value again neither signals nor reloads, so new history under an unchanged display
    // needs a direct call of reloadData().
    if (display == m_display)
        return;
    m_display = display;
    emit displayChanged();
    reloadData();
}

QList<const GMHistoryProtocol *> LernixHistoryView::arrangedObjects() const
{
    return m_dataSource ? m_dataSource() : QList<const GMHistoryProtocol *>();
}

void LernixHistoryView::reloadData()
{
    // The bins may point into m_sums, so they go before the sums are destroyed.
    m_bins.clear();
    m_arranged = arrangedObjects();
    updateNumberOfBins();
    m_sums.clear();
    // The floor of 10 gives an empty or short history a usable scale and keeps this divisor of the
    // drawing code above zero.
    m_total = 10;
    // Counting down while prepending leaves m_bins oldest first. binAtIndex() uses up the entries
    // from the newest backwards, so counting up would put the newest period into the oldest bin.
    for (qint64 index = m_numberOfBins - 1; index >= 0; --index) {
        const GMHistoryProtocol *bin = binAtIndex(index);
        m_total = std::max(m_total, bin->total());
        m_bins.prepend(bin);
    }
    m_arranged.clear();
    update();
}

// Prepares the state that binAtIndex() consumes, so it has to run after m_arranged is filled and
// before the first bin is asked for. The newest bin is the period of the newest entry, not of
// today; dateLabel() adds the gap between the two. With no entries the current period is used and
// the index of -1 ends the walk at once.
void LernixHistoryView::updateNumberOfBins()
{
    if (m_display >= PerDay && m_display <= PerMonth) {
        const qint64 count = m_arranged.size();
        const QDateTime newest = count > 0 ? m_arranged.last()->date() : GMClock::now();
        m_referenceDate = m_display == PerDay    ? beginningOfDay(newest)
                          : m_display == PerWeek ? beginningOfWeek(newest)
                                                 : beginningOfMonth(newest);
        m_historyIndex = count - 1;
    }
    m_numberOfBins = m_display == PerWeek ? 11 : 12;
}

// Has two modes. Per test, the index picks an entry directly. Per period, the index is ignored:
// each call sums the entries of the period at m_referenceDate and moves the cursor on to the one
// before.
const GMHistoryProtocol *LernixHistoryView::binAtIndex(qint64 index)
{
    const qint64 count = m_arranged.size();
    if (m_display < PerDay || m_display > PerMonth) {
        // Aligns the last bin with the newest entry. With 5 entries and 12 bins, index 11 gives
        // entry 4 and index 7 entry 0, while index 6 gives -1 and so the placeholder.
        const qint64 entry = index + count - m_numberOfBins;
        return entry >= 0 && entry < count ? m_arranged.at(entry) : GMHistory::noHistory();
    }
    auto sum = std::make_unique<GMHistoryInMemory>();
    sum->setDate(m_referenceDate);
    while (m_historyIndex >= 0) {
        const GMHistoryProtocol *history = m_arranged.at(m_historyIndex);
        // An entry from before this period stays under the cursor, for the next call to pick up.
        // This relies on the entries being sorted oldest first.
        if (history->date() < m_referenceDate)
            break;
        sum->addHistory(*history);
        --m_historyIndex;
    }
    // Moves on even when the period had no entries, so an idle day, week or month keeps its own
    // empty bin.
    m_referenceDate = m_display == PerDay    ? previousDay(m_referenceDate)
                      : m_display == PerWeek ? previousWeek(m_referenceDate)
                                             : previousMonth(m_referenceDate);
    m_sums.push_back(std::move(sum));
    // The raw pointer stays valid while m_sums grows, since the vector moves only the unique_ptrs
    // and not the objects.
    return m_sums.back().get();
}

// Rounds total / divisions to 1, 2, 5 or 10 times a power of ten. A total of 137 in 10 divisions
// gives b = 13, c = 100 and q = 0.13, so the step is 10; in 4 divisions b = 34 and q = 0.34, so it
// is 20. The result is at least 1, without which the loops in drawHorizontalGrid() would not end.
qint32 LernixHistoryView::yTickWithDivisions(qint32 divisions) const
{
    const float b = float(m_total / std::max<qint32>(1, divisions));
    if (b <= 0)
        return 1;
    const float c = std::pow(10.0f, std::ceil(std::log10(b)));
    const float q = b / c;
    const float step = q < 0.15f ? 0.1f : q < 0.35f ? 0.2f : q < 0.75f ? 0.5f : 1.0f;
    return qint32(std::max(1.0f, step * c));
}

// At the size hint of 600 by 420 the chart runs from x 80 to 580 and from y 70 to 290, which
// leaves 130 below it for the slanted dates.
QRectF LernixHistoryView::chartRect(const QRectF &bounds) const
{
    // Inset by 50 and 100, moved 30 right and 30 up.
    return historyFlipped(bounds, 50 + 30, 100 + 30, bounds.width() - 100, bounds.height() - 200);
}

QRectF LernixHistoryView::slotRect(const QRectF &bounds, qint64 slot) const
{
    const QRectF chart = chartRect(bounds);
    const qreal width = std::round(chart.width() / m_numberOfBins);
    // Slots count from the right, so the newest, last slot starts at the chart's left edge. Each x
    // is rounded from the exact position, not added up from rounded widths, so errors don't pile
    // up: a chart 500 wide from x 80 with 12 bins puts slot 11 at 80 and slot 0 at 538, both 42
    // wide.
    const qreal x = std::round(chart.x() + chart.width() - (slot + 1) * chart.width() / m_numberOfBins);
    return QRectF(x, chart.y(), width, chart.height());
}

QRectF LernixHistoryView::barRect(const QRectF &bounds, qint64 slot) const
{
    return slotRect(bounds, slot).adjusted(10, 0, -10, 0);
}

QString LernixHistoryView::dateLabel(qint64 slot) const
{
    if (slot < 0 || slot >= m_bins.size() || m_bins.isEmpty())
        return {};
    const GMHistoryProtocol *bin = m_bins.at(slot);
    // The placeholder is recognised by its address. Empty periods are sums with a date of their
    // own, so they do get a label.
    if (bin == GMHistory::noHistory())
        return {};
    // Number of bins between this one and the newest, which has 0.
    const qint64 k = m_numberOfBins - 1 - slot;
    const QDateTime newest = m_bins.last()->date();
    const QDateTime now = GMClock::now();
    QString pattern;
    switch (m_display) {
    case PerTest:
        pattern = isToday(bin->date())        ? GMLocalizedString("Today Test Label Format")
                  : isYersterday(bin->date()) ? GMLocalizedString("Yesterday Test Label Format")
                                              : GMLocalizedFormat("%ld Days Ago Test Label Format", {k});
        break;
    case PerDay: {
        // The newest bin's date is the start of its day. If that is Monday 0:00 and now is
        // Thursday 9:00, 3.375 days round down to 3, so the newest bar reads as 3 days ago and the
        // next older one as 4.
        const qint64 n = k + qint64(std::floor(newest.secsTo(now) / 86400.0));
        pattern = n == 0   ? GMLocalizedString("Today Day Label Format")
                  : n == 1 ? GMLocalizedString("Yesterday Day Label Format")
                           : GMLocalizedFormat("%ld Days Ago Day Label Format", {n});
        break;
    }
    case PerWeek: {
        const qint64 n = k + qint64(std::floor(newest.secsTo(now) / 604800.0));
        pattern = n == 0   ? GMLocalizedString("This Week Week Label Format")
                  : n == 1 ? GMLocalizedString("Last Week Week Label Format")
                           : GMLocalizedFormat("%ld Weeks Ago Week Label Format", {n});
        break;
    }
    default: {
        // Months are counted on the calendar because their lengths differ. From November to
        // February of the next year this gives 12 + 2 - 11 = 3.
        const qint64 n = k + (12 * year(now) + month(now)) - (12 * year(newest) + month(newest));
        pattern = n == 0   ? GMLocalizedString("This Month Month Label Format")
                  : n == 1 ? GMLocalizedString("Last Month Month Label Format")
                           : GMLocalizedFormat("%ld Months Ago Month Label Format", {n});
        break;
    }
    }
    // The localized text serves as a date pattern for QLocale, with the day, week or month count
    // already filled in.
    return QLocale().toString(GMLocalTime(bin->date()), pattern);
}

void LernixHistoryView::drawLegend(QPainter &painter, const QRectF &bounds) const
{
    // The order has to match the bucket numbers 0 to 3 that pick the colours here and in
    // drawBin().
    static const char *const titles[] = {
        GMLocalizedKey("Correct Legend"), GMLocalizedKey("Wrong Once Legend"),
        GMLocalizedKey("Wrong Twice Legend"), GMLocalizedKey("Wrong 3+ Legend")};
    const QTextCharFormat attributes = historyTextAttributes(true);
    // The top 30 points, inset by 10 left and right and 4 top and bottom.
    QRectF strip(bounds.x() + 10, bounds.y() + 4, bounds.width() - 20, 30 - 8);
    for (int bucket = 0; bucket < 4; ++bucket) {
        const QString title = GMLocalizedString(titles[bucket]);
        const QRectF swatch(strip.x() + 6, strip.y() + 4, 50 - 12, strip.height() - 8);
        painter.fillRect(swatch.translated(2, 2), QColor(0, 0, 0, 60));
        painter.fillRect(swatch, GMHistoryProtocol::colorForRepetition(quint64(bucket)).toQColor());
        painter.setPen(Qt::darkGray);
        painter.drawRect(swatch);
        const QRectF text(strip.x() + 50, strip.y(), strip.width() - 50, strip.height());
        GMTextMeasurer::drawWithAttributes(painter, title, attributes, text);
        const qreal advance =
            std::ceil(float(GMTextMeasurer::widthWithAttributes(title, attributes) + 50 + 20));
        // setLeft() keeps the right edge, so the strip shrinks with each entry. A title 60 wide
        // moves the next swatch by 130.
        strip.setLeft(strip.left() + advance);
    }
}

void LernixHistoryView::drawHorizontalGrid(QPainter &painter, const QRectF &bounds, const QRectF &chart) const
{
    const qreal chartY = bounds.bottom() - chart.bottom(); // y-up
    // The same mapping as for the bar tops in drawBin(); a change to only one of them would set
    // bars off from the grid.
    const auto lineY = [&](qint64 value) { return std::round(chartY + value * chart.height() / m_total); };
    const qint32 lineStep = yTickWithDivisions(10);
    const QColor text = QApplication::palette().color(QPalette::Text);
    for (qint64 value = 0; value <= m_total; value += lineStep) {
        painter.fillRect(historyFlipped(bounds, chart.x() - bounds.x(), lineY(value), chart.width(), 1),
                         value == 0 ? text : QColor(Qt::lightGray));
    }
    const qint32 numberStep = yTickWithDivisions(4);
    QTextCharFormat attributes = historyTextAttributes(false);
    painter.setFont(attributes.font());
    painter.setPen(text);
    for (qint64 value = 0; value <= m_total; value += numberStep) {
        const QRectF box = historyFlipped(bounds, chart.x() - bounds.x() - 60, lineY(value) - 40, 50, 50);
        // From the box's top, 10 points above its line: the number stands beside the line.
        painter.drawText(box, Qt::AlignRight | Qt::AlignTop, QString::number(value));
    }
}

void LernixHistoryView::drawBin(QPainter &painter, const GMHistoryProtocol &bin, const QRectF &bounds,
                                const QRectF &rect) const
{
    const qint64 total = bin.total();
    if (total <= 0)
        return;
    const qreal ry = bounds.bottom() - rect.bottom(); // y-up
    const qreal rx = rect.x() - bounds.x();
    // m_total is at least as large as the total of any bin, so a bar can't rise above the chart.
    const qreal top = std::round(ry + total * rect.height() / m_total);
    const qreal barBottom = ry + 1;
    const qreal barX = rx + 1;
    const qreal barWidth = rect.width() - 2;
    // Painted back to front: a shadow shifted 4 right and 4 down, a frame one point wider on each
    // side, then the coloured segments over it.
    painter.fillRect(
        historyFlipped(bounds, barX + 4 - 1, barBottom - 4 - 1, barWidth + 2, top - barBottom + 2),
        QColor(0, 0, 0, 70));
    painter.fillRect(historyFlipped(bounds, barX - 1, barBottom - 1, barWidth + 2, top - barBottom + 2),
                     Qt::darkGray);
    qint64 running = 0;
    qreal previous = barBottom;
    for (int bucket = 0; bucket < 4; ++bucket) {
        const qint64 count = bin.numberOfRepetition(bucket);
        if (count <= 0)
            continue;
        running += count;
        // Rounds the running sum rather than each segment's height, so neighbours share an edge
        // with no gap. With a height of 220 and m_total 40, counts of 10 and 30 end at 55 and 220
        // above the base.
        const qreal next = std::round(ry + running * rect.height() / m_total);
        painter.fillRect(historyFlipped(bounds, barX, previous, barWidth, next - previous),
                         GMHistoryProtocol::colorForRepetition(quint64(bucket)).toQColor());
        previous = next;
    }
    const QString parameters = bin.trainingParameter();
    if (!parameters.isEmpty()) {
        const QImage icon =
            GMPreset::iconForPreset(JSONValue(parameters).toMap(), painter.device()->devicePixelRatioF());
        if (!icon.isNull()) {
            const QSizeF size = icon.deviceIndependentSize();
            painter.save();
            painter.setOpacity(0.8);
            // Centred on the bar's foot, half above and half below the base line. The save and
            // restore keep the opacity from reaching later bars.
            painter.drawImage(
                QRectF(QPointF(rect.center().x() - size.width() / 2, rect.bottom() - size.height() / 2),
                       size),
                icon);
            painter.restore();
        }
    }
}

void LernixHistoryView::drawDateLabel(QPainter &painter, const QRectF &bounds, qint64 slot) const
{
    const QString label = dateLabel(slot);
    if (label.isEmpty())
        return;
    const QRectF slotBox = slotRect(bounds, slot);
    const QPointF p(slotBox.x() + slotBox.width() / 2, slotBox.bottom() + 15);
    const QTextCharFormat attributes = historyTextAttributes(true);
    const qreal h = GMTextMeasurer::heightForWidthWithAttributes(label, 150, attributes);
    painter.save();
    painter.translate(p);
    // 45 degrees counter-clockwise on screen: the label ends at the slot's centre and falls to the left.
    painter.rotate(-45);
    painter.setFont(attributes.font());
    painter.setPen(attributes.foreground().color());
    // The box lies wholly left of the origin and is centred on the slanted line by half the
    // measured height. Measuring and drawing both wrap at 150, so the two values must change
    // together.
    painter.drawText(QRectF(-150, -h / 2, 150, h + 5), Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap,
                     label);
    painter.restore();
}

void LernixHistoryView::drawChart(QPainter &painter, const QRectF &bounds) const
{
    painter.fillRect(bounds, QApplication::palette().color(QPalette::Base));
    drawLegend(painter, bounds);
    const QRectF chart = chartRect(bounds);
    // A widget no more than 100 wide or 200 high has no room for a chart and shows just the
    // background and legend.
    if (chart.width() <= 0 || chart.height() <= 0 || m_total <= 0)
        return;
    drawHorizontalGrid(painter, bounds, chart);
    for (qint64 slot = 0; slot < m_bins.size(); ++slot) {
        drawBin(painter, *m_bins.at(slot), bounds, barRect(bounds, slot));
        drawDateLabel(painter, bounds, slot);
    }
}

void LernixHistoryView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawChart(painter, rect());
}
