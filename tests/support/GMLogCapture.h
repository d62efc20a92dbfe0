/*
 * Installs itself as the GMLog sink and gathers the lines under a mutex until it is destroyed.
 */
#pragma once

#include "foundation/log/GMLog.h"

#include <QStringList>
#include <mutex>

// Collects the plain log lines while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        GMLog::setSink([this](int, const QString &line) {
            std::lock_guard lock(m_mutex);
            m_lines << line;
        });
    }
    ~LogCapture() { GMLog::setSink({}); }
    // The sink holds this object's address, so a copy would not be the one being filled.
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
    QStringList lines()
    {
        // Flushed before locking, because the sink takes the same mutex to deliver pending lines.
        GMLog::flush();
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};
