/*
 * Builds the one background on first request, and only if available.
 */
#include "kit/containers/LernixBackground.h"

LernixBackground *LernixBackground::sharedBackground()
{
    if (!isAvailable())
        return nullptr;
    static LernixBackground background;
    return &background;
}
