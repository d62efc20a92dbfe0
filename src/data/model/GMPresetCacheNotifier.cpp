#include "GMPresetCacheNotifier.h"

GMPresetCacheNotifier::GMPresetCacheNotifier(GMPreset *preset) : m_preset(preset) {}
