#include "GMTestMain.h"
#include "foundation/GMClock.h"
#include "foundation/GMUserDefaults.h"
#include "training/LernixTimer.h"
#include "training/windows/LernixTimerPanel.h"
#include "training/windows/LernixTimerView.h"

#include <QScreen>

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

} // namespace

class TestLernixTimerPanel : public QObject
{
    Q_OBJECT

private slots:
    void init() { GMUserDefaults::standardUserDefaults().setObject(QVariant(), kLernixTimerWindowOrigin); }

    void showsTheTimer_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("a minute and the margin") << 60.9 << QStringLiteral("1:00");
        QTest::newRow("under a second") << 0.9 << QStringLiteral("0:00");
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

    void followsTheTimerAndKeepsItsPlace()
    {
        GMScopedClock clock(kStart);
        LernixTimer timer;
        timer.setRemainingTime(60);
        LernixTimerPanel panel(&timer);
        QVERIFY(!panel.isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(panel.pos(), QPoint(screen.right() + 1 - panel.width() - 40, screen.top() + 40));

        timer.start();
        QVERIFY(panel.isVisible());
        QVERIFY(panel.timerView()->isCountingDown());
        QCOMPARE(panel.timerView()->timeText(), QStringLiteral("1:00"));
        GMClock::setFixed(kStart.addSecs(2));
        timer.idle();
        QCOMPARE(panel.timerView()->timeText(), QStringLiteral("0:58"));

        panel.move(screen.left() + 100, screen.top() + 120);
        timer.stop();
        QVERIFY(!panel.isVisible());
        const QString stored = GMUserDefaults::standardUserDefaults().stringForKey(kLernixTimerWindowOrigin);
        QCOMPARE(stored, LernixTimerPanel::stringFromPoint(QPoint(screen.left() + 100, screen.top() + 120)));

        LernixTimerPanel reopened(&timer);
        QCOMPARE(reopened.pos(), QPoint(screen.left() + 100, screen.top() + 120));
    }

    void pointStrings()
    {
        QPoint point;
        QVERIFY(LernixTimerPanel::pointFromString(QStringLiteral("{12, -40}"), &point));
        QCOMPARE(point, QPoint(12, -40));
        QVERIFY(LernixTimerPanel::pointFromString(QStringLiteral("{12.6,3}"), &point));
        QCOMPARE(point, QPoint(13, 3));
        QVERIFY(!LernixTimerPanel::pointFromString(QStringLiteral("12, 40"), &point));
        QVERIFY(!LernixTimerPanel::pointFromString(QString(), &point));
    }
};

GM_TEST_MAIN(TestLernixTimerPanel)
#include "TestLernixTimerPanel.moc"
