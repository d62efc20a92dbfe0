/*
 * Checks which messages get past the log level, what priority and text they carry, and how a
 * stored setting is turned into a level. Before each test, init() empties the list and installs a
 * sink that appends to it; afterwards cleanup() removes the sink and turns the level off again.
 * Messages may reach the sink on another thread, so it appends under a mutex, and tests that log
 * below error level call flush() before they count. The table-driven tests take their rows from
 * the function of the same name ending in _data.
 */
#include "GMTestMain.h"
#include "foundation/log/GMLog.h"

#include <mutex>
#include <syslog.h>

class TestGMLog : public QObject
{
    Q_OBJECT

    std::mutex m_mutex;
    // Syslog priority and finished text of each line, in order of arrival. The sink writes it
    // under m_mutex.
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

    void cleanup()
    {
        // The sink's lambda holds this, so it must not stay installed once the test object is
        // gone.
        GMLog::setSink({});
        // The level is shared by the whole process and init() does not touch it, so a level left
        // on here would carry over into the next test.
        GMDataSetLogLevel(GMLogLevelOff);
    }

    void maskFilters()
    {
        QCOMPARE(GMDataLogLevel(), quint32(GMLogLevelOff)); // off until the application sets it
        // Has to be dropped when it is called, not when lines are written out: the level is raised
        // before the flush, yet the count of 2 below leaves no room for this line.
        GMDataLogError(QStringLiteral("hidden"));
        GMDataSetLogLevel(GMLogLevelWarn);
        GMDataLogError(QStringLiteral("an error"));
        GMDataLogWarn(QStringLiteral("a warning"));
        GMDataLogInfo(QStringLiteral("no info"));
        GMDataLogVerbose(QStringLiteral("no detail"));
        GMLog::flush();
        QCOMPARE(m_lines.size(), 2);
        QCOMPARE(m_lines[0].first, LOG_ERR);
        // A line starts with file name and colon, names the function, and ends with a colon, a
        // space and the message.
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
            // No flush() comes before this check: an error must already be with the sink when the
            // call returns. The lock is needed because the sink may run on another thread.
            std::lock_guard lock(m_mutex);
            QCOMPARE(m_lines.size(), 1);
        }
        for (int i = 0; i < 100; ++i)
            GMDataLogDebug(QString::number(i));
        // Debug lines may still be waiting here. After the flush there must be 1 error + 100 debug
        // lines = 101, with message 99 last.
        GMLog::flush();
        QCOMPARE(m_lines.size(), 101);
        QVERIFY(m_lines.last().second.endsWith(QStringLiteral(": 99"))); // in order
    }

    void plainLines()
    {
        GMLog::plain(QStringLiteral("[error] plain"));
        // Counted without a flush, so a plain line tagged as an error has to be delivered before
        // plain() returns. It also arrives bare, with no file or function in front.
        QCOMPARE(m_lines.size(), 1);
        QCOMPARE(m_lines[0].second, QStringLiteral("[error] plain"));
    }

    // A plain line reaches the journal at the level its tag names.
    void plainLinesAtTheirLevel_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<int>("priority"); // -1: not written
        QTest::newRow("fatal") << "[fatal] gone" << quint32(GMLogLevelOff) << LOG_CRIT;
        QTest::newRow("error") << "[error] broken" << quint32(GMLogLevelOff) << LOG_ERR;
        QTest::newRow("warning") << "[warning] no lock beside the library" << quint32(GMLogLevelOff)
                                 << LOG_WARNING;
        QTest::newRow("info") << "[info] started" << quint32(GMLogLevelOff) << LOG_INFO;
        // Of the tagged rows only debug depends on the level. Fatal, error, warning and info are
        // expected even with the level off, and a line without a known tag goes out as a notice.
        QTest::newRow("debug hidden by the mask") << "[debug] tree" << quint32(GMLogLevelInfo) << -1;
        QTest::newRow("debug") << "[debug] tree" << quint32(GMLogLevelDebug) << LOG_DEBUG;
        QTest::newRow("untagged") << "Found 2 doubles" << quint32(GMLogLevelOff) << LOG_NOTICE;
        QTest::newRow("should not occur") << "!! could not save" << quint32(GMLogLevelOff) << LOG_NOTICE;
    }

    void plainLinesAtTheirLevel()
    {
        QFETCH(QString, line);
        QFETCH(quint32, mask);
        QFETCH(int, priority);
        GMDataSetLogLevel(mask);
        GMLog::plain(line);
        GMLog::flush();
        if (priority < 0) {
            QVERIFY(m_lines.isEmpty());
            return;
        }
        QCOMPARE(m_lines.size(), 1);
        QCOMPARE(m_lines[0].first, priority);
        QCOMPARE(m_lines[0].second, line);
    }

    // The one reading of the log-level setting, which the application uses too: names exactly
    // as written, anything else as a number of which only the five flags count.
    void levelNames_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<quint32>("level");
        QTest::addColumn<bool>("isName");
        // Each name includes the flags of the milder ones before it: error 1, warn 1+2 = 3, info
        // 7, debug 15, verbose 31.
        QTest::newRow("off") << QVariant("off") << quint32(0) << true;
        QTest::newRow("error") << QVariant("error") << quint32(1) << true;
        QTest::newRow("warn") << QVariant("warn") << quint32(3) << true;
        QTest::newRow("warning") << QVariant("warning") << quint32(3) << true;
        QTest::newRow("info") << QVariant("info") << quint32(7) << true;
        QTest::newRow("debug") << QVariant("debug") << quint32(15) << true;
        QTest::newRow("verbose") << QVariant("verbose") << quint32(31) << true;
        QTest::newRow("capitals are no name") << QVariant("WARN") << quint32(0) << false;
        QTest::newRow("capital initial") << QVariant("Warning") << quint32(0) << false;
        QTest::newRow("blanks are no name") << QVariant(" info ") << quint32(0) << false;
        QTest::newRow("number as text") << QVariant("9") << quint32(9) << false;
        QTest::newRow("number") << QVariant(15) << quint32(15) << false;
        // 100 is 64+32+4; the five flags cover 31, so only 4 remains.
        QTest::newRow("only the flags of a number") << QVariant("100") << quint32(4) << false;
        // No value and an empty text both give 1, the same level as "error", whereas text that is
        // neither name nor number gives 0.
        QTest::newRow("absent") << QVariant() << quint32(1) << false;
        QTest::newRow("empty") << QVariant("") << quint32(1) << false;
        QTest::newRow("unknown") << QVariant("loud") << quint32(0) << false;
    }

    void levelNames()
    {
        QFETCH(QVariant, stored);
        QFETCH(quint32, level);
        QFETCH(bool, isName);
        // Starts as the opposite of the expected answer, so the check fails if the function leaves
        // it unwritten.
        bool named = !isName;
        QCOMPARE(GMLogLevelFromValue(stored, &named), level);
        QCOMPARE(named, isName);
        // The number and the absent value hold no text, so those rows skip the string variant.
        if (stored.typeId() == QMetaType::QString)
            QCOMPARE(GMLogLevelFromString(stored.toString()), level);
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output has to be included after it.
GM_TEST_MAIN(TestGMLog)
#include "TestGMLog.moc"
