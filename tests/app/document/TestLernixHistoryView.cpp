#include "GMTestMain.h"
#include "document/LernixHistoryView.h"
#include "foundation/threads/GMClock.h"
#include "model/history/GMHistory.h"
#include "model/history/GMHistoryInMemory.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSignalSpy>
#include <QTimeZone>
#include <memory>
#include <vector>

namespace {

// Histories as a document holds them, oldest first.
struct HistoryList
{
    std::vector<std::unique_ptr<GMHistoryInMemory>> entries;

    void add(const QDateTime &date, QList<qint64> counts)
    {
        auto entry = std::make_unique<GMHistoryInMemory>();
        entry->setDate(date);
        for (int bucket = 0; bucket < counts.size(); ++bucket)
            entry->setNumber(counts.at(bucket), bucket);
        entries.push_back(std::move(entry));
    }
    LernixHistoryView::DataSource source() const
    {
        return [this] {
            QList<const GMHistoryProtocol *> list;
            for (const auto &entry : entries)
                list.append(entry.get());
            return list;
        };
    }
};

QDateTime historyLocal(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone("Europe/Berlin")).toUTC();
}

// Each bin's total, oldest first; "-" for the placeholder of a missing test.
QString binTotals(const LernixHistoryView &view)
{
    QStringList totals;
    for (const GMHistoryProtocol *bin : view.bins())
        totals << (bin == GMHistory::noHistory() ? QStringLiteral("-") : QString::number(bin->total()));
    return totals.join(QLatin1Char(' '));
}

} // namespace

class TestLernixHistoryView : public QObject
{
    Q_OBJECT

    std::unique_ptr<GMScopedClock> m_clock;

private slots:
    void initTestCase()
    {
        GMUseTimeZone("Europe/Berlin");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void init() { m_clock = std::make_unique<GMScopedClock>(historyLocal(2026, 3, 18, 15)); }
    void cleanup() { m_clock.reset(); }

    // Without histories: twelve empty slots per test without labels, a scale from 0 to 10 with
    // lines every 1 and numbers every 2; per day all twelve labelled from today back.
    void anEmptyHistory_data()
    {
        QTest::addColumn<qint64>("display");
        QTest::addColumn<qint64>("bins");
        QTest::addColumn<QString>("newestLabel");
        QTest::addColumn<QString>("oldestLabel");
        QTest::newRow("per test") << qint64(0) << qint64(12) << ""
                                  << "";
        QTest::newRow("per day") << qint64(1) << qint64(12) << "Today"
                                 << "11 days ago";
        QTest::newRow("per week") << qint64(2) << qint64(11) << "This week"
                                  << "10 weeks ago";
        QTest::newRow("per month") << qint64(3) << qint64(12) << "This month"
                                   << "April 2025";
    }

    void anEmptyHistory()
    {
        QFETCH(qint64, display);
        QFETCH(qint64, bins);
        QFETCH(QString, newestLabel);
        QFETCH(QString, oldestLabel);
        HistoryList histories;
        LernixHistoryView view;
        view.setDataSource(histories.source());
        view.setDisplay(display);
        view.reloadData();
        QCOMPARE(view.numberOfBins(), bins);
        QCOMPARE(view.bins().size(), bins);
        QCOMPARE(view.total(), qint64(10));
        QCOMPARE(view.yTickWithDivisions(10), 1);
        QCOMPARE(view.yTickWithDivisions(4), 2);
        // The newest slot is the leftmost.
        QCOMPARE(view.dateLabel(bins - 1), newestLabel);
        QCOMPARE(view.dateLabel(0), oldestLabel);
    }

    // Three tests fill the three leftmost slots, the newest leftmost; labels by the day and,
    // further back, by the distance from the newest bin.
    void threeTestsFillTheLeftmostSlots()
    {
        HistoryList histories;
        histories.add(historyLocal(2026, 3, 10), {4, 1});
        histories.add(historyLocal(2026, 3, 17), {2, 0, 1});
        histories.add(historyLocal(2026, 3, 18, 9), {5});
        LernixHistoryView view;
        view.setDataSource(histories.source());
        view.setDisplay(0);
        QCOMPARE(binTotals(view), QStringLiteral("- - - - - - - - - 5 3 5"));
        QCOMPARE(view.dateLabel(11), QStringLiteral("Today, 09:00"));
        QCOMPARE(view.dateLabel(10), QStringLiteral("Yesterday, 12:00"));
        QCOMPARE(view.dateLabel(9), QStringLiteral("10 Mar, 12:00"));
        QCOMPARE(view.dateLabel(8), QString());
    }

    // Per period each bin sums its day, week or month; entries before the oldest period are
    // left out.
    void periodsSumTheirTests_data()
    {
        QTest::addColumn<qint64>("display");
        QTest::addColumn<QString>("totals");
        // The newest bin is the newest test's day, week or month.
        QTest::newRow("per day") << qint64(1) << "0 0 0 3 0 0 0 0 0 0 0 10";
        QTest::newRow("per week") << qint64(2) << "0 0 0 0 0 0 0 0 0 3 10";
        QTest::newRow("per month") << qint64(3) << "1 0 0 0 0 0 0 0 0 0 0 13";
    }

    void periodsSumTheirTests()
    {
        QFETCH(qint64, display);
        QFETCH(QString, totals);
        HistoryList histories;
        // Thirteen months back: outside the monthly chart.
        histories.add(historyLocal(2025, 2, 20), {7});
        histories.add(historyLocal(2025, 4, 2), {1});
        histories.add(historyLocal(2026, 3, 9), {3});
        histories.add(historyLocal(2026, 3, 17), {4});
        histories.add(historyLocal(2026, 3, 17, 18), {6});
        LernixHistoryView view;
        view.setDataSource(histories.source());
        view.setDisplay(display);
        view.reloadData();
        QCOMPARE(binTotals(view), totals);
    }

    // A bin of 25 words raises the scale to 25: lines every 2, numbers every 5.
    void aLargeBinRaisesTheScale()
    {
        HistoryList histories;
        histories.add(historyLocal(2026, 3, 18), {20, 5});
        LernixHistoryView view;
        view.setDataSource(histories.source());
        view.setDisplay(0);
        QCOMPARE(view.total(), qint64(25));
        QCOMPARE(view.yTickWithDivisions(10), 2);
        QCOMPARE(view.yTickWithDivisions(4), 5);
    }

    // Choosing the display in force changes nothing and reloads nothing.
    void theSameDisplayDoesNotReload()
    {
        HistoryList histories;
        LernixHistoryView view;
        view.setDataSource(histories.source());
        QCOMPARE(view.display(), qint64(1));
        QSignalSpy changes(&view, &LernixHistoryView::displayChanged);
        view.setDisplay(1);
        QCOMPARE(changes.count(), 0);
        QVERIFY(view.bins().isEmpty());
        view.setDisplay(2);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(view.bins().size(), 11);
    }

    // The bars in the bucket colours, as high as their share of the scale: a test of ten at
    // the top, one of five up to half the chart.
    void barsStackTheBucketsInTheirColours()
    {
        HistoryList histories;
        histories.add(historyLocal(2026, 3, 17), {2, 2, 1});
        histories.add(historyLocal(2026, 3, 18), {5, 3, 2});
        LernixHistoryView view;
        view.setDataSource(histories.source());
        view.setDisplay(0);
        const QRectF bounds(0, 0, 600, 420);
        QImage image(600, 420, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.drawChart(painter, bounds);
        painter.end();
        // The chart: 50 in, 100 from top and bottom, moved 30 right and up.
        QCOMPARE(view.chartRect(bounds), QRectF(80, 70, 500, 220));
        const QRectF newest = view.barRect(bounds, 11);
        const QRectF older = view.barRect(bounds, 10);
        QCOMPARE(newest, QRectF(90, 70, 22, 220));
        const int x = int(newest.center().x());
        const auto colour = [](int bucket) {
            return GMHistoryProtocol::colorForRepetition(bucket).toQColor();
        };
        // From the bottom (y 289): 5 right up to 180, 3 wrong once up to 114, 2 twice to the top.
        QCOMPARE(image.pixelColor(x, 280), colour(0));
        QCOMPARE(image.pixelColor(x, 185), colour(0));
        QCOMPARE(image.pixelColor(x, 175), colour(1));
        QCOMPARE(image.pixelColor(x, 118), colour(1));
        QCOMPARE(image.pixelColor(x, 110), colour(2));
        QCOMPARE(image.pixelColor(x, 73), colour(2));
        // The older test of five reaches half way (y 180).
        const int olderX = int(older.center().x());
        QCOMPARE(image.pixelColor(olderX, 280), colour(0));
        QCOMPARE(image.pixelColor(olderX, 230), colour(1));
        QCOMPARE(image.pixelColor(olderX, 190), colour(2));
        QVERIFY(image.pixelColor(olderX, 170) != colour(2));
        QVERIFY(image.pixelColor(olderX, 100) != colour(0));
        // An empty slot has no bar.
        const int emptyX = int(view.barRect(bounds, 5).center().x());
        for (int y = 75; y < 285; y += 10)
            QVERIFY(image.pixelColor(emptyX, y) != colour(0));
    }
};

GM_TEST_MAIN(TestLernixHistoryView)
#include "TestLernixHistoryView.moc"
