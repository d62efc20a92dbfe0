/*
 * Holds the process-wide log mask and turns a stored setting into such a mask. Reading a setting
 * does not apply it: the caller passes the result to GMApplicationSetLogLevel.
 */
#include "shell/GMApplicationLog.h"

#include "foundation/values/GMUserDefaults.h"

#include <atomic>

namespace {

std::atomic<quint32> applicationLogLevel{GMLogLevelError};

} // namespace

quint32 GMApplicationLogLevel()
{
    // Relaxed order is enough, since the mask guards no other data.
    return applicationLogLevel.load(std::memory_order_relaxed);
}

void GMApplicationSetLogLevel(quint32 level)
{
    applicationLogLevel.store(level, std::memory_order_relaxed);
}

quint32 GMLogLevelFromSetting(const QVariant &stored)
{
    bool isName = false;
    const quint32 mask = GMLogLevelFromValue(stored, &isName);
    // For a mask of binary 111, 31 - 29 gives bit 2, so the flag is 4.
    if (isName && mask != GMLogLevelOff) {
        // The highest flag of a named mask is the level it names.
        const quint32 flag = 1u << (31 - qCountLeadingZeroBits(mask));
        GM_LOG(mask, flag, QStringLiteral("Log level: %1").arg(GMLogLevelName(mask)));
    }
    // The fallback of 1 affects only the logged text; the mask is already computed.
    const QVariant value = stored.isValid() && !stored.isNull() ? stored : QVariant(1);
    GMLog::plain(QStringLiteral("[info] log level setting %1, mask %2")
                     .arg(GMUserDefaults::stringFromValue(value))
                     .arg(mask));
    return mask;
}
