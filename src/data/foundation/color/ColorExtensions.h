#pragma once

#include "foundation/color/GMColor.h"

#include <QVariant>

// Colours as the data library and the application share them: from 0xRRGGBB, as component
// arrays and JSON, and the fixed colours of right and wrong answers.

GMColor colorWithHexColor(quint32 hexColor, double alpha = 1.0);
GMColor colorWithWhite(double white, double alpha);
// Red, green, blue and alpha (single precision) in device RGB; white gives white three
// times. Empty for a colour without components, with a log line.
QVariantList arrayFromRGBAComponents(const GMColor &color);
const GMColor &gmSuccessColor();
const GMColor &gmFailureColor();
// Four numbers, red, green, blue and alpha, in single precision.
QVariantList proxyForJson(const GMColor &color);
// A colour unchanged; data as a colour in the older archive form; four numbers as device RGB.
// Anything else gives an invalid colour.
GMColor colorFromJson(const QVariant &json);
