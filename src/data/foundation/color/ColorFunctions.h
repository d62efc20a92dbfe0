#pragma once

#include "foundation/color/GMColor.h"

#include <QString>

// Colours from hex and CSS colour texts and back. All colours are device RGB.

GMColor GMColorWithRedGreenBlueAlpha(double red, double green, double blue);
// The text read as a hexadecimal unsigned 32-bit number, as "%x" reads it; 0 when nothing is read.
quint32 IntegerValueFromHex(const QString &text);
// "rrggbb" or "rgb"; any other length gives an invalid colour.
GMColor GMColorWithHexString(const QString &text);
// "#hex", bare hex, "rgb(r,g,b)", "rgba(r,g,b,a)" or one of the 147 CSS colour keywords.
GMColor GMColorWithHTMLName(const QString &text);
// "rrggbb" in lower case, without "#"; empty for a colour without RGB or white components.
QString GMHtmlHexStringFromColor(const GMColor &color);
