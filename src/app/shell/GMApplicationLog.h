#pragma once

#include "foundation/log/GMLog.h"

#include <QString>
#include <QVariant>

// The application's own log mask, read by every levelled log call of the application; set
// once at launch from the user defaults.
quint32 GMApplicationLogLevel();
void GMApplicationSetLogLevel(quint32 level);

// The mask for a stored log-level setting, read by GMLogLevelFromValue. Writes the "Log level"
// line of the named levels and a plain line with the stored value and the mask.
quint32 GMLogLevelFromSetting(const QVariant &stored);

#define GMLogError(message) GM_LOG(GMApplicationLogLevel(), GMLogFlagError, message)
#define GMLogWarn(message) GM_LOG(GMApplicationLogLevel(), GMLogFlagWarning, message)
#define GMLogInfo(message) GM_LOG(GMApplicationLogLevel(), GMLogFlagInfo, message)
#define GMLogDebug(message) GM_LOG(GMApplicationLogLevel(), GMLogFlagDebug, message)
#define GMLogVerbose(message) GM_LOG(GMApplicationLogLevel(), GMLogFlagVerbose, message)
