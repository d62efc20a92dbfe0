#pragma once

#include "foundation/color/GMColor.h"

#include <QByteArray>

// A colour in the platform's older non-keyed archive form (a little-endian typed stream), as
// stored colour settings keep it; GMColorFromTypedStreamData reads it back. An invalid colour
// gives empty data.
QByteArray GMTypedStreamDataFromColor(const GMColor &color);
