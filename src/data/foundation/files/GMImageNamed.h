#pragma once

#include <QImage>
#include <QString>

// The one source of named images for the data library and the application: the artwork
// compiled into the data library (":/images/<name>.svg", or ".png"). SVG artwork is rendered
// at its own size times the device pixel ratio, and the image carries that ratio, so it draws
// at the same logical size and sharp on every screen. A null image for an unknown name.
// Safe from any thread.
QImage GMImageNamed(const QString &name, qreal devicePixelRatio = 1.0);
