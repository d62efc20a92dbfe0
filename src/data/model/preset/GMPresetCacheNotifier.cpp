/*
 * Keeps a plain, non-owning pointer to the preset until forgetPreset clears it.
 */
#include "model/preset/GMPresetCacheNotifier.h"

GMPresetCacheNotifier::GMPresetCacheNotifier(GMPreset *preset) : m_preset(preset) {}
