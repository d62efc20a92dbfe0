#pragma once

#include <QString>
#include <QVariant>
#include <functional>

// Levelled logging to the system log (the journal). Errors are written at once; the other
// levels go through a background writer so that a log call never waits on the log.

enum GMLogFlag : quint32 {
    GMLogFlagError = 1,
    GMLogFlagWarning = 2,
    GMLogFlagInfo = 4,
    GMLogFlagDebug = 8,
    GMLogFlagVerbose = 16,
};

enum GMLogLevel : quint32 {
    GMLogLevelOff = 0,
    GMLogLevelError = 1,
    GMLogLevelWarn = 3,
    GMLogLevelInfo = 7,
    GMLogLevelDebug = 15,
    GMLogLevelVerbose = 31,
};

// The data library's own mask: everything off until the application sets it at launch.
quint32 GMDataLogLevel();
void GMDataSetLogLevel(quint32 level);

// The one reading of a stored log-level setting, for the application and the data library:
// "off", "error", "warn", "warning", "info", "debug" or "verbose" exactly as written, else the
// value read as a number (only the five flags count, so "WARN" is 0); 1 when nothing is stored.
// isName tells whether one of the names matched.
quint32 GMLogLevelFromValue(const QVariant &stored, bool *isName = nullptr);
quint32 GMLogLevelFromString(const QString &text);
// The name of one of the usual masks ("error" for 1 ... "verbose" for 31), else nothing.
QString GMLogLevelName(quint32 mask);

class GMLog
{
public:
    // A line as it reaches the system log, with its syslog priority (0 to 7).
    using Sink = std::function<void(int priority, const QString &line)>;

    static void write(quint32 flag, const char *file, const char *function, int line, const QString &message);
    // A plain line that begins with its tag ("[error] ...", "!! ...", ">>> ..."), written at once.
    // The tag gives its priority: "[fatal]" critical, "[error]" error, "[warning]" warning,
    // "[info]" info, "[debug]" debug, others notice. "[debug]" lines pass only the data
    // library's debug flag, which the application sets to its own mask at launch.
    static void plain(const QString &line);
    // Waits until every line handed to the background writer is written.
    static void flush();
    // Replaces the system log, for tests; an empty sink restores it.
    static void setSink(Sink sink);
};

#define GM_LOG(mask, flag, message)                                                                          \
    do {                                                                                                     \
        if ((mask) & (flag))                                                                                 \
            GMLog::write((flag), __FILE__, __func__, __LINE__, (message));                                   \
    } while (0)

#define GMDataLogError(message) GM_LOG(GMDataLogLevel(), GMLogFlagError, message)
#define GMDataLogWarn(message) GM_LOG(GMDataLogLevel(), GMLogFlagWarning, message)
#define GMDataLogInfo(message) GM_LOG(GMDataLogLevel(), GMLogFlagInfo, message)
#define GMDataLogDebug(message) GM_LOG(GMDataLogLevel(), GMLogFlagDebug, message)
#define GMDataLogVerbose(message) GM_LOG(GMDataLogLevel(), GMLogFlagVerbose, message)
