/*
 * Turns icons into PNG or JPEG bytes, draws single-colour glyphs, and makes and caches the kit's
 * named images. A glyph is drawn from a font outline when a valid font is at hand, and otherwise
 * from an SVG resource of the same name. Named images are painted in logical points on canvases
 * that carry the pixel ratio, and some of them use the glyph drawing in turn. Names not handled
 * here are passed on to the data library, and the results are kept per name and ratio.
 */
#include "kit/drawing/ImageFunctions.h"

#include "foundation/files/GMImageNamed.h"
#include "kit/drawing/DrawingFunctions.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cmath>

namespace {

// A null image gives an empty array; a quality of -1 leaves the choice to the format's default.
QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray data;
    if (image.isNull())
        return data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return data;
}

// Does no range check: the caller must make sure that two bytes exist at the offset, as
// glyphIndexForName does by testing the table's size first.
quint16 read16(const QByteArray &table, qsizetype offset)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(table.constData()) + offset);
}

} // namespace

QImage largestBitmapImageRep(const QIcon &image)
{
    const QList<QSize> sizes = image.availableSizes();
    QSize largest;
    for (const QSize &size : sizes) {
        if (!largest.isValid() || size.width() >= largest.width())
            largest = size;
    }
    // Reached when the icon lists no sizes; 256 is the upper bound offered to it. An icon that
    // still has no usable size gives a null image, which encodes to an empty array.
    if (!largest.isValid())
        largest = image.actualSize(QSize(256, 256));
    if (!largest.isValid() || largest.isEmpty())
        return {};
    return image.pixmap(largest).toImage();
}

QByteArray KZAppKitPNGRepresentation(const QIcon &image)
{
    return encoded(largestBitmapImageRep(image), "PNG", -1);
}

QByteArray KZAppKitJPGRepresentation(const QIcon &image)
{
    // JPEG has no alpha channel, so the image is made opaque before it is encoded.
    return encoded(largestBitmapImageRep(image).convertToFormat(QImage::Format_RGB32), "JPEG", 80);
}

QRawFont GMSymbolFont(qreal pointSize)
{
    QFile file(QStringLiteral(":/fonts/GMSymbol-Regular.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QRawFont(file.readAll(), pointSize);
}

quint32 glyphIndexForName(const QRawFont &font, const QString &glyphName)
{
    // 0 is the font's "missing glyph" index, so it can stand for "not found" throughout.
    if (!font.isValid() || glyphName.isEmpty())
        return 0;
    // Names from the "post" table (version 2), the custom ones past the 258 standard names.
    const QByteArray post = font.fontTable("post");
    if (post.size() >= 34 && read16(post, 0) == 2 && read16(post, 2) == 0) {
        const quint16 numberOfGlyphs = read16(post, 32);
        // One 16-bit name index per glyph follows the 34 bytes read so far: with 10 glyphs the
        // names start at 34 + 20 = 54.
        const qsizetype namesStart = 34 + qsizetype(numberOfGlyphs) * 2;
        if (namesStart <= post.size()) {
            QList<QByteArray> customNames;
            // Each name is a length byte followed by that many characters. A name running past the
            // table's end stops the reading, and the names before it stay usable.
            for (qsizetype offset = namesStart; offset < post.size();) {
                const int length = uchar(post.at(offset));
                if (offset + 1 + length > post.size())
                    break;
                customNames.append(post.mid(offset + 1, length));
                offset += 1 + length;
            }
            const QByteArray wanted = glyphName.toLatin1();
            for (quint16 glyph = 0; glyph < numberOfGlyphs; ++glyph) {
                const quint16 nameIndex = read16(post, 34 + qsizetype(glyph) * 2);
                // Index 258 is the first custom name, so 260 means customNames.at(2). Glyphs with
                // a standard name are passed over here and can only be found by the "uni" form
                // below.
                if (nameIndex >= 258 && nameIndex - 258 < customNames.size() &&
                    customNames.at(nameIndex - 258) == wanted)
                    return glyph;
            }
        }
    }
    // "uniXXXX" names a character: its glyph through the character map.
    if (glyphName.size() == 7 && glyphName.startsWith(QLatin1String("uni"))) {
        // For example, "uni0041" is read as hexadecimal 41, the character "A", and gives that
        // letter's glyph.
        bool ok = false;
        const uint code = glyphName.mid(3).toUInt(&ok, 16);
        if (ok) {
            const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            const auto glyphs = font.glyphIndexesForString(character);
            if (glyphs.size() == 1)
                return glyphs.first();
        }
    }
    return 0;
}

namespace {

// Without a symbol font the glyphs are the SVG set ":/glyphs/<name>.svg", drawn as a
// pointSize square in one colour (the artwork's shapes, its own colours ignored) at the
// painter's pixel ratio.
void drawGlyphArtwork(const QString &glyphName, QPainter &painter, const QColor &color,
                      const QColor &shadowColor, const QPointF &shadowOffset, qreal pointSize,
                      const QRectF &bounds)
{
    // A name holding a slash is refused below, so the path stays directly inside the glyph folder.
    const QString path = QStringLiteral(":/glyphs/") + glyphName + QStringLiteral(".svg");
    // A glyph the set lacks draws nothing, without a complaint from the SVG reader.
    if (glyphName.contains(QLatin1Char('/')) || !QFile::exists(path))
        return;
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || pointSize <= 0)
        return;
    const qreal ratio = GMDevicePixelRatio(painter);
    // Counted in device pixels and rounded up: 18 points at ratio 1.5 make 27 pixels, and a tiny
    // size still makes one.
    const int side = std::max(1, int(std::ceil(pointSize * ratio)));
    // SourceIn keeps the coverage of the rendered artwork and replaces its colours with the tint.
    // The ratio is set only after painting; set earlier, it would scale the painter and push the
    // artwork, sized in pixels, beyond the image.
    const auto tinted = [&](const QColor &tint) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&imagePainter, QRectF(0, 0, side, side));
        imagePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        imagePainter.fillRect(image.rect(), tint);
        imagePainter.end();
        image.setDevicePixelRatio(ratio);
        return image;
    };
    // Centred in bounds on whole points, as the font's glyphs are.
    const QPointF origin(std::round(bounds.center().x() - pointSize * 0.5),
                         std::round(bounds.center().y() - pointSize * 0.5));
    // The shadow goes first so that the glyph covers it; an invalid shadow colour means no shadow.
    painter.save();
    if (shadowColor.isValid())
        painter.drawImage(origin + shadowOffset, tinted(shadowColor));
    painter.drawImage(origin, tinted(color));
    painter.restore();
}

} // namespace

void drawGlyph(const QString &glyphName, QPainter &painter, const QColor &color, const QColor &shadowColor,
               qreal shadowRadius, const QPointF &shadowOffset, qreal pointSize, const QRectF &bounds,
               const QRawFont &font)
{
    if (glyphName.isEmpty())
        return;
    QRawFont rawFont = font.isValid() ? font : GMSymbolFont(pointSize);
    if (!rawFont.isValid()) {
        drawGlyphArtwork(glyphName, painter, color, shadowColor, shadowOffset, pointSize, bounds);
        return;
    }
    // A font passed in may have any size, so the size is set on this local copy and the caller's
    // font keeps its own.
    rawFont.setPixelSize(pointSize);
    const quint32 glyph = glyphIndexForName(rawFont, glyphName);
    if (glyph == 0)
        return;
    // The outline is placed around the glyph's origin on the baseline, so its box seldom starts at
    // zero; subtracting the box's position below makes up for that.
    const QPainterPath outline = rawFont.pathForGlyph(glyph);
    const QRectF box = outline.boundingRect();
    const float gw = std::ceil(float(box.width()));
    const float gh = std::ceil(float(box.height()));
    // The glyph's box centred in bounds, on whole points.
    const float x = std::round(float(bounds.center().x()) - gw * 0.5f - float(box.x()));
    // For bounds 20 high from 0 and a box 12 high starting at -12, y is 10 - 6 + 12 = 16, and the
    // glyph covers 4 to 16.
    const float y = std::round(float(bounds.center().y()) - gh * 0.5f - float(box.y()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shadowColor.isValid()) {
        // The shadow without blur when the radius is 0; otherwise a soft copy under the glyph.
        const int radius = int(std::ceil(shadowRadius));
        const QRect area = bounds.toAlignedRect().adjusted(-radius - 2, -radius - 2, radius + 2, radius + 2);
        QImage shadow(area.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter shadowPainter(&shadow);
            shadowPainter.setRenderHint(QPainter::Antialiasing);
            // The shadow image has its own zero at the area's top left, so that corner is
            // subtracted from the glyph's position.
            shadowPainter.fillPath(
                outline.translated(x + shadowOffset.x() - area.x(), y + shadowOffset.y() - area.y()),
                shadowColor);
        }
        painter.drawImage(area.topLeft(), shadow);
    }
    painter.fillPath(outline.translated(x, y), color);
    painter.restore();
}

QImage imageWithGlyph(const QString &glyphName, qreal fontSize, const QColor &color, const QRawFont &font)
{
    // The image is made at pixel ratio 1, with the side rounded up: size 13.2 gives 14 x 14.
    const int side = std::max(1, int(std::ceil(fontSize)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawGlyph(glyphName, painter, color, QColor(), 0, QPointF(), fontSize, QRectF(0, 0, side, side), font);
    return image;
}

namespace {

// A transparent image of the logical size at the ratio, with a painter scaled to points.
QImage canvas(int width, int height, qreal ratio)
{
    // Rounded up so that no part of a point is lost: 6 x 14 at ratio 1.25 gives 8 x 18 pixels.
    QImage image(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it must be cleared before anything is painted over
    // it.
    image.fill(Qt::transparent);
    return image;
}

QImage buttonImage(bool pressed, qreal ratio)
{
    QImage image = canvas(32, 44, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset centres the one-pixel outline on whole pixels at ratio 1. The button
    // spans 6.5 to 37.5 of the 44 points, leaving equal clear bands above and below.
    const QPainterPath path = bezierPathWithRoundRectInRect(QRectF(0.5, 6.5, 31, 31), 6);
    if (pressed)
        fillWithColors(painter, path, {QColor(150, 150, 155), QColor(190, 190, 195)}, 90);
    else
        fillWithColors(painter, path, {QColor(225, 225, 230), QColor(252, 252, 252)}, 90);
    // The gradient runs upwards, so the first, darker colour lies at the bottom in both states.
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawPath(path);
    return image;
}

QImage makeNamedImage(const QString &name, qreal ratio)
{
    if (name == QLatin1String("Button"))
        return buttonImage(false, ratio);
    if (name == QLatin1String("Button_pressed"))
        return buttonImage(true, ratio);
    if (name == QLatin1String("GMPathControl-ArrowRight")) {
        QImage image = canvas(6, 14, ratio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(120, 120, 120), 1.2));
        painter.drawPolyline(QPolygonF({QPointF(1, 1), QPointF(5, 7), QPointF(1, 13)}));
        return image;
    }
    // The test panel's speaker: the program's own glyph, so that it shows without a desktop
    // icon theme; it takes the accent colour while the side sounds.
    if (name == QLatin1String("SpeakerOn") || name == QLatin1String("SpeakerOff")) {
        QImage image = canvas(20, 20, ratio);
        QPainter painter(&image);
        const bool on = name == QLatin1String("SpeakerOn");
        // An 18 point glyph in a 20 point canvas leaves a point free on each side.
        drawGlyph(QStringLiteral("speaker"), painter, on ? QColor(0, 122, 255) : QColor(128, 128, 128),
                  QColor(), 0, QPointF(), 18, QRectF(0, 0, 20, 20));
        return image;
    }
    // The artwork the data library holds ("flagged", "stripe", the preset icons).
    return GMImageNamed(name, ratio);
}

} // namespace

QImage GMNamedImage(const QString &name, qreal devicePixelRatio)
{
    // A ratio of zero or less counts as 1, which keeps the canvas sizes positive.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    static QHash<QString, QImage> cache;
    // The ratio is part of the key ("Button@2"), so screens with different ratios get separate
    // images. Entries stay for the life of the program, null images included, so an unknown name
    // is looked up only once per ratio. The cache has no lock: call this from one thread.
    const QString key = name + QLatin1Char('@') + QString::number(ratio);
    auto found = cache.find(key);
    if (found == cache.end())
        found = cache.insert(key, makeNamedImage(name, ratio));
    return found.value();
}
