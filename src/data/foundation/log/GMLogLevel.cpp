/*
 * Reads a log-level setting in three steps: nothing stored, a known name, then a number. The text
 * form wraps its string in a QVariant and takes the same steps.
 */
#include "foundation/log/GMLog.h"
#include "foundation/values/GMUserDefaults.h"

// Apart from the log itself, which the search-index importer compiles in without the defaults.

quint32 GMLogLevelFromValue(const QVariant &stored, bool *isName)
{
    if (isName)
        *isName = false;
    const QString text = GMUserDefaults::stringFromValue(stored);
    // An empty string counts as nothing stored, so it gives the error level and not 0.
    if (!stored.isValid() || stored.isNull() || (stored.typeId() == QMetaType::QString && text.isEmpty()))
        return GMLogLevelError;
    static constexpr std::pair<const char *, quint32> names[] = {
        {"off", GMLogLevelOff},         {"error", GMLogLevelError}, {"warn", GMLogLevelWarn},
        {"warning", GMLogLevelWarn},    {"info", GMLogLevelInfo},   {"debug", GMLogLevelDebug},
        {"verbose", GMLogLevelVerbose},
    };
    for (const auto &[name, mask] : names) {
        if (text == QLatin1String(name)) {
            if (isName)
                *isName = true;
            return mask;
        }
    }
    // The mask drops bits above the five flags: 35 is 32 + 3, so 3 is left, the warn level.
    return quint32(GMUserDefaults::integerFromValue(stored)) & GMLogLevelVerbose;
}

quint32 GMLogLevelFromString(const QString &text)
{
    return GMLogLevelFromValue(text);
}
