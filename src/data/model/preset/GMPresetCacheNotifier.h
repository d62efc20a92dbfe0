#pragma once

#include "foundation/threads/GMRestartableTimer.h"

#include <QObject>
#include <QString>

class GMPreset;

// The main-thread side of a preset's caches: it owns the delayed reset and the preset's
// notification observations (they go with it).
class GMPresetCacheNotifier : public QObject
{
    Q_OBJECT

public:
    explicit GMPresetCacheNotifier(GMPreset *preset);

    // Null once the preset is gone.
    GMPreset *preset() const { return m_preset; }
    void forgetPreset() { m_preset = nullptr; }
    GMRestartableTimer &resetTimer() { return m_resetTimer; }

private:
    GMPreset *m_preset = nullptr;
    GMRestartableTimer m_resetTimer;
};
