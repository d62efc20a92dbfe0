#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

class QPainter;

// Image encodings for stored word pictures, the symbol font's glyph images and the kit's
// named images.

// The representation with the greatest width (the later one on equal widths); an icon with
// only a vector form gives a bitmap rendered at its natural size.
QImage largestBitmapImageRep(const QIcon &image);
QByteArray KZAppKitPNGRepresentation(const QIcon &image);
// JPEG at compression factor 0.8, as word pictures are stored.
QByteArray KZAppKitJPGRepresentation(const QIcon &image);

// The application's symbol font, "GMSymbol-Regular", from the resources; invalid when absent.
QRawFont GMSymbolFont(qreal pointSize);
// The font's glyph of that PostScript name, 0 when it has none.
quint32 glyphIndexForName(const QRawFont &font, const QString &glyphName);

// Draws the named glyph of the symbol font centred in bounds; nothing for an empty name or
// a glyph the font lacks (the painter is then left untouched).
void drawGlyph(const QString &glyphName, QPainter &painter, const QColor &color, const QColor &shadowColor,
               qreal shadowRadius, const QPointF &shadowOffset, qreal pointSize, const QRectF &bounds,
               const QRawFont &font = QRawFont());
// A size x size image of the glyph, without shadow.
QImage imageWithGlyph(const QString &glyphName, qreal fontSize, const QColor &color,
                      const QRawFont &font = QRawFont());

// The kit's artwork by name at the device pixel ratio (the image carries it): "Button",
// "Button_pressed", "GMPathControl-ArrowRight", "SpeakerOn", "SpeakerOff" drawn here, every other name from
// the data library's named images ("stripe", "flagged", ...). A null image for an unknown name.
QImage GMNamedImage(const QString &name, qreal devicePixelRatio = 1.0);
