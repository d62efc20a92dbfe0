#include "shell/GMApplicationLog.h"

#include "foundation/GMUserDefaults.h"

#include <atomic>

namespace {

std::atomic<quint32> applicationLogLevel{GMLogLevelError};

} // namespace

quint32 GMApplicationLogLevel()
{
    return applicationLogLevel.load(std::memory_order_relaxed);
}

void GMApplicationSetLogLevel(quint32 level)
{
    applicationLogLevel.store(level, std::memory_order_relaxed);
}

quint32 GMLogLevelFromSetting(const QVariant &stored)
{
    const QVariant value = stored.isValid() && !stored.isNull() ? stored : QVariant(1);
    const QString text = GMUserDefaults::stringFromValue(value);
    struct Named
    {
        const char *text;
        quint32 mask;
        quint32 flag;
        const char *line;
    };
    static constexpr Named named[] = {
        {"off", GMLogLevelOff, 0, nullptr},
        {"error", GMLogLevelError, GMLogFlagError, "Log level: error"},
        {"warn", GMLogLevelWarn, GMLogFlagWarning, "Log level: warn"},
        {"warning", GMLogLevelWarn, GMLogFlagWarning, "Log level: warn"},
        {"info", GMLogLevelInfo, GMLogFlagInfo, "Log level: info"},
        {"debug", GMLogLevelDebug, GMLogFlagDebug, "Log level: debug"},
        {"verbose", GMLogLevelVerbose, GMLogFlagVerbose, "Log level: verbose"},
    };
    quint32 mask = 0;
    bool found = false;
    for (const Named &level : named) {
        if (text == QLatin1String(level.text)) {
            mask = level.mask;
            found = true;
            if (level.line)
                GM_LOG(mask, level.flag, QString::fromLatin1(level.line));
            break;
        }
    }
    // Only the five flags mean anything; other bits of a stored number are dropped.
    if (!found)
        mask = quint32(GMUserDefaults::integerFromValue(value)) & GMLogLevelVerbose;
    GMLog::plain(QStringLiteral("[info] log level setting %1, mask %2").arg(text).arg(mask));
    return mask;
}
