#pragma once

#include "foundation/files/GMImageNamed.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures as the importers, the preset icons and the export use them.

// Nothing (a null image) when the bytes are no image.
QImage GMImageCreateWithData(const QByteArray &data);
// PNG bytes of the bitmap, no extra text chunks; empty for a null image.
QByteArray GMImagePNGRepresentation(const QImage &image);

// Drawing into a new transparent image on the calling thread; contexts nest.
QImage GMBeginImageContextWithSize(int width, int height);
// Ends the innermost context and hands its drawing to the image the begin call filled.
void GMEndImageContextAndGetImage(QImage &image);
// The whole image at the point (top-left origin), source over, fully opaque; nothing without a context.
void GMDrawImageAtPoint(const QImage &image, qreal x, qreal y);
