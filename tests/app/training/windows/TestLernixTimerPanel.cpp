/*
 * Tests the timer's small window at three levels: the view's time text and mark, the panel's
 * visibility and position, and the text form of a point. The panel test drives a LernixTimer under
 * a fixed clock and reads the outcome from the panel and its view, so no real time has to pass.
 * The stored window origin is shared through the user defaults, which is why it is reset before
 * each test.
 */
#include "GMTestMain.h"
#include "foundation/threads/GMClock.h"
#include "foundation/values/GMUserDefaults.h"
#include "training/LernixTimer.h"
#include "training/windows/LernixTimerPanel.h"
#include "training/windows/LernixTimerView.h"

#include <QPainter>
#include <QScreen>

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

} // namespace

class TestLernixTimerPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so an origin stored by one
    // run cannot shift the default position expected in another.
    void init() { GMUserDefaults::standardUserDefaults().setObject(QVariant(), kLernixTimerWindowOrigin); }

    void showsTheTimer_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Fractions are cut, not rounded: 60.9 shows 1:00, not 1:01.
        QTest::newRow("a minute and the margin") << 60.9 << QStringLiteral("1:00");
        QTest::newRow("under a second") << 0.9 << QStringLiteral("0:00");
        // 7000 seconds would be 116:40, so the text stops at its upper limit.
        QTest::newRow("beyond 99:59") << 7000.0 << QStringLiteral("99:59");
        QTest::newRow("below zero") << -3.0 << QStringLiteral("0:00");
    }

    void showsTheTimer()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        LernixTimerView view;
        view.setTime(seconds);
        QCOMPARE(view.timeText(), text);
    }

    // The mark beside the time: a clock counting up, an hourglass counting down.
    void drawsItsMark()
    {
        LernixTimerView view;
        view.resize(120, 30);
        const auto marks = [&view](bool countingDown) {
            view.setCountingDown(countingDown);
            QImage image(view.size(), QImage::Format_ARGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            // DrawChildren alone leaves out the window background, so the black fill stays dark
            // and light pixels come from what the view paints.
            view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.end();
            // Inside the icon's square, clear of the frame.
            return image.copy(QRect(2, 2, view.height() - 4, view.height() - 4));
        };
        const QImage clock = marks(false);
        const QImage hourglass = marks(true);
        const auto lightPixels = [](const QImage &image) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    count += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
            return count;
        };
        QVERIFY(lightPixels(clock) > 10);
        QVERIFY(lightPixels(hourglass) > 10);
        QVERIFY(clock != hourglass);
    }

    void followsTheTimerAndKeepsItsPlace()
    {
        // Declared first, so it is destroyed after the timer and the panels.
        GMScopedClock clock(kStart);
        LernixTimer timer;
        timer.setRemainingTime(60);
        LernixTimerPanel panel(&timer);
        QVERIFY(!panel.isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // QRect::right() is left + width - 1, hence the + 1. On a 1920 wide screen starting at 0,
        // a 120 wide panel lands at x = 1919 + 1 - 120 - 40 = 1760.
        QCOMPARE(panel.pos(), QPoint(screen.right() + 1 - panel.width() - 40, screen.top() + 40));

        timer.start();
        QVERIFY(panel.isVisible());
        QVERIFY(panel.timerView()->isCountingDown());
        QCOMPARE(panel.timerView()->timeText(), QStringLiteral("1:00"));
        GMClock::setFixed(kStart.addSecs(2));
        // Moving the clock changes nothing by itself here; idle() brings the view up to date, 60 -
        // 2 = 58.
        timer.idle();
        QCOMPARE(panel.timerView()->timeText(), QStringLiteral("0:58"));

        panel.move(screen.left() + 100, screen.top() + 120);
        timer.stop();
        QVERIFY(!panel.isVisible());
        const QString stored = GMUserDefaults::standardUserDefaults().stringForKey(kLernixTimerWindowOrigin);
        QCOMPARE(stored, LernixTimerPanel::stringFromPoint(QPoint(screen.left() + 100, screen.top() + 120)));

        // A second panel on the same timer must take its position from the stored origin rather
        // than the default corner.
        LernixTimerPanel reopened(&timer);
        QCOMPARE(reopened.pos(), QPoint(screen.left() + 100, screen.top() + 120));
    }

    void pointStrings()
    {
        QPoint point;
        QVERIFY(LernixTimerPanel::pointFromString(QStringLiteral("{12, -40}"), &point));
        QCOMPARE(point, QPoint(12, -40));
        // The space after the comma is optional, and fractions round to the nearest integer: 12.6
        // becomes 13.
        QVERIFY(LernixTimerPanel::pointFromString(QStringLiteral("{12.6,3}"), &point));
        QCOMPARE(point, QPoint(13, 3));
        QVERIFY(!LernixTimerPanel::pointFromString(QStringLiteral("12, 40"), &point));
        QVERIFY(!LernixTimerPanel::pointFromString(QString(), &point));
    }
};

GM_TEST_MAIN(TestLernixTimerPanel)
#include "TestLernixTimerPanel.moc"
