/*
 * The constructor only stores the preset pointer and calls nothing on it.
 */
#include "model/GMPresetCacheNotifier.h"

GMPresetCacheNotifier::GMPresetCacheNotifier(GMPreset *preset) : m_preset(preset) {}
