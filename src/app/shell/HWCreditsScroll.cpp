/*
 * Works out the credits' scroll offset tick by tick.
 */
#include "shell/HWCreditsScroll.h"

#include <algorithm>

void HWCreditsScroll::setModifiers(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ControlModifier)
        step = 0.0f;
    else if (modifiers & Qt::AltModifier)
        step = -1.0f;
    else
        step = 1.0f;
    if (modifiers & Qt::ShiftModifier)
        step *= 2.0f;
}

float HWCreditsScroll::tick()
{
    // From -40 with step 1, ticks 1 to 41 show 0 and tick 42 shows 1.
    const float shown = std::max(position, 0.0f);
    position += step;
    return shown;
}
