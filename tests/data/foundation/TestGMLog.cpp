/*
 * Checks which log lines get through the level mask, how they are written and how level names turn
 * into masks. A sink set before each test collects the lines, and cleanup removes it and turns
 * logging off again, so each test starts from the same state. Lines other than errors may be
 * delivered late, so tests call flush() before they count them.
 */
#include "GMTestMain.h"
#include "foundation/GMLog.h"

#include <mutex>
#include <syslog.h>

class TestGMLog : public QObject
{
    Q_OBJECT

    std::mutex m_mutex;
    // Syslog priority and finished line, in order of arrival; the sink appends under the mutex.
    QList<std::pair<int, QString>> m_lines;

private slots:
    void init()
    {
        m_lines.clear();
        GMLog::setSink([this](int priority, const QString &line) {
            std::lock_guard lock(m_mutex);
            m_lines.append({priority, line});
        });
    }

    // The sink captures this object, so it must not stay set once the tests are over.
    void cleanup()
    {
        GMLog::setSink({});
        GMDataSetLogLevel(GMLogLevelOff);
    }

    void maskFilters()
    {
        QCOMPARE(GMDataLogLevel(), quint32(GMLogLevelOff)); // off until the application sets it
        GMDataLogError(QStringLiteral("hidden"));
        GMDataSetLogLevel(GMLogLevelWarn);
        GMDataLogError(QStringLiteral("an error"));
        GMDataLogWarn(QStringLiteral("a warning"));
        GMDataLogInfo(QStringLiteral("no info"));
        GMDataLogVerbose(QStringLiteral("no detail"));
        GMLog::flush();
        // The error logged while the level was off is not delivered later either: only the error
        // and the warning after the change count.
        QCOMPARE(m_lines.size(), 2);
        QCOMPARE(m_lines[0].first, LOG_ERR);
        QVERIFY(m_lines[0].second.startsWith(QStringLiteral("TestGMLog.cpp:")));
        QVERIFY(m_lines[0].second.contains(QStringLiteral("maskFilters")));
        QVERIFY(m_lines[0].second.endsWith(QStringLiteral(": an error")));
        QCOMPARE(m_lines[1].first, LOG_WARNING);
    }

    void errorsAreWrittenAtOnce()
    {
        GMDataSetLogLevel(GMLogLevelVerbose);
        GMDataLogError(QStringLiteral("now"));
        {
            // No flush() before this: an error has to be in the sink by the time the call returns.
            std::lock_guard lock(m_mutex);
            QCOMPARE(m_lines.size(), 1);
        }
        for (int i = 0; i < 100; ++i)
            GMDataLogDebug(QString::number(i));
        GMLog::flush();
        // The one error and the 100 debug lines.
        QCOMPARE(m_lines.size(), 101);
        QVERIFY(m_lines.last().second.endsWith(QStringLiteral(": 99"))); // in order
    }

    void plainLines()
    {
        // Logging is still off here, yet the line arrives, without a flush and without the file
        // and function in front.
        GMLog::plain(QStringLiteral("[error] plain"));
        QCOMPARE(m_lines.size(), 1);
        QCOMPARE(m_lines[0].second, QStringLiteral("[error] plain"));
    }

    // The names give cumulative masks: warn is 3, or 1 + 2, and info adds 4 to make 7. A number is
    // taken as it stands, so 9 is 8 + 1, errors and debug lines without those between. An absent
    // or unknown name falls back to errors.
    void levelNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("level");
        QTest::newRow("off") << "off" << quint32(0);
        QTest::newRow("error") << "error" << quint32(1);
        QTest::newRow("warn") << "warn" << quint32(3);
        QTest::newRow("warning") << "Warning" << quint32(3);
        QTest::newRow("info") << "info" << quint32(7);
        QTest::newRow("debug") << "debug" << quint32(15);
        QTest::newRow("verbose") << "verbose" << quint32(31);
        QTest::newRow("number") << "9" << quint32(9);
        QTest::newRow("absent") << "" << quint32(1);
        QTest::newRow("unknown") << "loud" << quint32(1);
    }

    void levelNames()
    {
        QFETCH(QString, text);
        QFETCH(quint32, level);
        QCOMPARE(GMLogLevelFromString(text), level);
    }
};

GM_TEST_MAIN(TestGMLog)
#include "TestGMLog.moc"
