#pragma once

#include <QtCore/qnamespace.h>

// How the credits move: they stand for the first two seconds, then scroll by one point a tick;
// the modifier keys held change the step (Ctrl stops, Alt runs back, Shift doubles).
struct HWCreditsScroll
{
    static constexpr int kTicksPerSecond = 20;
    float position = -40.0f;
    float step = 1.0f;

    void setModifiers(Qt::KeyboardModifiers modifiers);
    // The scroll offset to show for this tick; then moves on by the step.
    float tick();
};
