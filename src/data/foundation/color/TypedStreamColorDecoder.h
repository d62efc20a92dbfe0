#pragma once

#include "foundation/color/GMColor.h"
#include "foundation/log/GMError.h"

#include <QByteArray>

// Reads a colour stored in the platform's older non-keyed archive form (a typed stream), as
// older settings keep it under "ColorData". Only a colour is ever read from it: anything else
// is an error, never a general object graph.
GMColor GMColorFromTypedStreamData(const QByteArray &data, GMError *error = nullptr);
