/*
 * Checks that a new schedule call replaces the pending action, that cancel drops it and that a
 * running action may schedule the next.
 */
#include "GMTestMain.h"
#include "foundation/threads/GMRestartableTimer.h"

class TestGMRestartableTimer : public QObject
{
    Q_OBJECT

private slots:
    void burstRunsLastActionOnce()
    {
        GMRestartableTimer timer;
        QStringList runs;
        for (int i = 0; i < 5; ++i)
            timer.schedule(30, [&runs, i] { runs.append(QString::number(i)); });
        QVERIFY(timer.isPending());
        QTRY_COMPARE(runs, QStringList{QStringLiteral("4")});
        // Twice the delay of 30 ms, so that a replaced action that still fired would show up as a
        // second run.
        QTest::qWait(60);
        QCOMPARE(runs.size(), 1);
        QVERIFY(!timer.isPending());
    }

    void cancelDropsTheAction()
    {
        GMRestartableTimer timer;
        bool ran = false;
        timer.schedule(10, [&] { ran = true; });
        timer.cancel();
        QTest::qWait(40);
        QVERIFY(!ran);
    }

    void actionMayScheduleAgain()
    {
        GMRestartableTimer timer;
        int runs = 0;
        // A named std::function lets the lambda pass itself on; the third run schedules nothing.
        std::function<void()> again = [&] {
            if (++runs < 3)
                timer.schedule(1, again);
        };
        timer.schedule(1, again);
        QTRY_COMPARE(runs, 3);
    }
};

GM_TEST_MAIN(TestGMRestartableTimer)
#include "TestGMRestartableTimer.moc"
