/*
 * Sends log lines to syslog or a replacement sink along two paths: errors and plain lines are
 * written on the calling thread, other levels are queued for one background thread. Both paths
 * meet in writeNow, which lets one line through at a time. An error can therefore come out ahead
 * of less severe lines logged before it.
 */
#include "foundation/log/GMLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <syslog.h>
#include <thread>

namespace {

std::atomic<quint32> g_dataLogLevel{GMLogLevelOff};

int priorityForFlag(quint32 flag)
{
    switch (flag) {
    case GMLogFlagError:
        return LOG_ERR;
    case GMLogFlagWarning:
        return LOG_WARNING;
    case GMLogFlagInfo:
        return LOG_INFO;
    default:
        return LOG_DEBUG;
    }
}

// m_mutex guards the queue and its flags, m_sinkMutex the sink and the syslog state. The two are
// never held together, so a slow write does not hold up enqueue. Keep it that way when adding
// methods.
class LogWriter
{
public:
    ~LogWriter()
    {
        {
            // Set under the lock, so the writer thread cannot miss the flag between testing it and
            // going to sleep. The join then waits for the queue to drain, as run() empties it
            // before it looks at m_stopping.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void setSink(GMLog::Sink sink)
    {
        // Queued lines still go to the old sink. This must come before m_sinkMutex is taken: the
        // writer thread needs that lock to finish a line, so flushing under it could wait forever.
        flush();
        std::lock_guard lock(m_sinkMutex);
        m_sink = std::move(sink);
    }

    void writeNow(int priority, const QString &line)
    {
        std::lock_guard lock(m_sinkMutex);
        // The sink runs under m_sinkMutex, so it must not log an error or plain line or replace
        // the sink itself.
        if (m_sink) {
            m_sink(priority, line);
            return;
        }
        openSyslog();
        // The fixed "%s" format keeps percent signs in the line as plain text.
        syslog(priority, "%s", line.toUtf8().constData());
    }

    void enqueue(int priority, const QString &line)
    {
        {
            std::lock_guard lock(m_mutex);
            // The thread starts with the first queued line; testing under the lock keeps two
            // callers from starting two.
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
            m_pending.emplace_back(priority, line);
        }
        m_wake.notify_all();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        // m_busy covers a line taken off the queue but not yet written; an empty queue alone would
        // end the wait too early.
        m_idle.wait(lock, [this] { return m_pending.empty() && !m_busy; });
    }

private:
    void openSyslog()
    {
        if (m_syslogOpen)
            return;
        const QString name = QCoreApplication::applicationName();
        // openlog keeps the pointer, not a copy, so the bytes must live in a member.
        m_ident = (name.isEmpty() ? QStringLiteral("Glossmere") : name).toUtf8();
        openlog(m_ident.constData(), LOG_PID, LOG_USER);
        m_syslogOpen = true;
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            while (!m_pending.empty()) {
                auto [priority, line] = std::move(m_pending.front());
                m_pending.pop_front();
                m_busy = true;
                lock.unlock();
                writeNow(priority, line);
                lock.lock();
                m_busy = false;
            }
            m_idle.notify_all();
            if (m_stopping)
                return;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<int, QString>> m_pending;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;

    std::mutex m_sinkMutex;
    GMLog::Sink m_sink;
    QByteArray m_ident;
    bool m_syslogOpen = false;
};

LogWriter &writer()
{
    static LogWriter instance;
    return instance;
}

} // namespace

quint32 GMDataLogLevel()
{
    return g_dataLogLevel.load(std::memory_order_relaxed);
}

void GMDataSetLogLevel(quint32 level)
{
    g_dataLogLevel.store(level, std::memory_order_relaxed);
}

QString GMLogLevelName(quint32 mask)
{
    switch (mask) {
    case GMLogLevelError:
        return QStringLiteral("error");
    case GMLogLevelWarn:
        return QStringLiteral("warn");
    case GMLogLevelInfo:
        return QStringLiteral("info");
    case GMLogLevelDebug:
        return QStringLiteral("debug");
    case GMLogLevelVerbose:
        return QStringLiteral("verbose");
    default:
        return {};
    }
}

void GMLog::write(quint32 flag, const char *file, const char *function, int line, const QString &message)
{
    // Function and message go in together in the last call, so a "%1" inside the message is not
    // taken for a placeholder.
    const QString text = QStringLiteral("%1:%2 %3: %4")
                             .arg(QFileInfo(QString::fromUtf8(file)).fileName())
                             .arg(line)
                             .arg(QString::fromUtf8(function), message);
    if (flag == GMLogFlagError)
        writer().writeNow(priorityForFlag(flag), text);
    else
        writer().enqueue(priorityForFlag(flag), text);
}

void GMLog::plain(const QString &line)
{
    int priority = LOG_NOTICE;
    if (line.startsWith(QLatin1String("[fatal]")))
        priority = LOG_CRIT;
    else if (line.startsWith(QLatin1String("[error]")))
        priority = LOG_ERR;
    else if (line.startsWith(QLatin1String("[warning]")))
        priority = LOG_WARNING;
    else if (line.startsWith(QLatin1String("[info]")))
        priority = LOG_INFO;
    else if (line.startsWith(QLatin1String("[debug]"))) {
        // Only this tag depends on the mask; other plain lines are written even when the level is
        // off.
        if (!(GMDataLogLevel() & GMLogFlagDebug))
            return;
        priority = LOG_DEBUG;
    }
    writer().writeNow(priority, line);
}

void GMLog::flush()
{
    writer().flush();
}

void GMLog::setSink(Sink sink)
{
    writer().setSink(std::move(sink));
}
