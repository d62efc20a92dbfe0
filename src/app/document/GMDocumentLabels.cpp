/*
 * Turns a label number into a colour, a title and small painted pictures, looking the label up
 * afresh in the "Labels" list of the document's settings. Only the pictures are kept: both picture
 * methods store them in one cache under text keys, so after a colour change the old ones are
 * served until labelColorsDidChange() drops them. Both build a picture from the same helpers, in
 * the order shadow, fill, outline, because each layer partly covers the one before. Label 0 stands
 * for no label and gets its white colour and its title without a look at the settings.
 */
#include "document/GMDocumentLabels.h"

#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "model/media/MediaImageFunctions.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Moves each channel, alpha included, the given fraction of the way towards the other colour: 0
// keeps the colour, 1 gives the other. Red (1, 0, 0) blended half with white gives (1, 0.5, 0.5).
QColor blended(const QColor &colour, const QColor &with, qreal fraction)
{
    return QColor::fromRgbF(float(colour.redF() + (with.redF() - colour.redF()) * fraction),
                            float(colour.greenF() + (with.greenF() - colour.greenF()) * fraction),
                            float(colour.blueF() + (with.blueF() - colour.blueF()) * fraction),
                            float(colour.alphaF() + (with.alphaF() - colour.alphaF()) * fraction));
}

QPainterPath roundRect(const QRectF &rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, 2, 2);
    return path;
}

// The grey shadow one point below, blurred by about two points.
void drawShadow(QPainter &painter, const QRectF &rect)
{
    // Two faint passes stand in for a blur: the first reaches 1 beyond the moved rectangle on each
    // side, the second 0.5, and where they overlap the grey is denser.
    for (int spread = 2; spread >= 1; --spread)
        painter.fillPath(roundRect(rect.translated(0, 1).adjusted(-spread * 0.5, -spread * 0.5, spread * 0.5,
                                                                  spread * 0.5)),
                         QColor(128, 128, 128, 40));
}

void strokeOutline(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    QColor outline = blended(colour, Qt::black, 0.5);
    // Set after the blend, which has also mixed the alpha; the outline is thus half opaque even
    // for a transparent colour.
    outline.setAlphaF(0.5f);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // Growing by half the pen's width puts the line just outside the fill: the swatch at x = 4 is
    // outlined at 3.5, and the pen covers 3 to 4.
    painter.drawPath(roundRect(rect.adjusted(-0.5, -0.5, 0.5, 0.5)));
}

} // namespace

// Labels count from 1 and the list from 0. Nothing comes back without a document, its settings or
// a single entry; a label beyond the list takes the last entry.
std::optional<QVariantMap> GMDocumentLabels::entry(int label) const
{
    GMSettings *settings = m_data ? m_data->settings() : nullptr;
    const QVariantList entries =
        settings ? settings->objectForKey(QStringLiteral("Labels")).toList() : QVariantList();
    if (entries.isEmpty())
        return std::nullopt;
    // Compared without sign: a negative label is beyond the list too.
    const auto index = quint32(label - 1);
    // With nine entries, label 1 reads index 0 and label 12 would read 11, so it gets index 8.
    // Label -1 becomes a huge unsigned number and ends at index 8 as well.
    return entries.at(index < quint32(entries.size()) ? qsizetype(index) : entries.size() - 1).toMap();
}

QColor GMDocumentLabels::colorForLabel(int label) const
{
    if (label == 0)
        return QColor::fromRgbF(1, 1, 1, 1);
    const auto found = entry(label);
    if (!found)
        return {};
    const QVariantList components = found->value(QStringLiteral("ColorData")).toList();
    // Red, green and blue are required; a fourth component is the alpha, and without it the colour
    // is opaque.
    if (components.size() < 3)
        return {};
    return QColor::fromRgbF(components.at(0).toFloat(), components.at(1).toFloat(),
                            components.at(2).toFloat(),
                            components.size() > 3 ? components.at(3).toFloat() : 1.0f);
}

QString GMDocumentLabels::stringForLabel(int label) const
{
    if (label == 0)
        return GMLocalizedString(QStringLiteral("None Label Title"));
    const auto found = entry(label);
    const QString title = found ? found->value(QStringLiteral("Title")).toString() : QString();
    if (!title.isEmpty())
        return title;
    // Reached when the entry is missing or its title is empty. The text has a %d mark, which
    // QString::arg() would not fill, so it is replaced by hand.
    return GMLocalizedString(QStringLiteral("Unnamed Label %d"))
        .replace(QStringLiteral("%d"), QString::number(label));
}

QImage GMDocumentLabels::imageForLabel(int label)
{
    // Asked before the cache, so a label without a colour gives a null image even if a picture of
    // it is still stored.
    const QColor colour = colorForLabel(label);
    if (!colour.isValid())
        return {};
    const QString key = QStringLiteral("imageForLabel-%1").arg(label);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        return *cached;
    QImage image(16, 12, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        GMLog::plain(QStringLiteral("!!! error: image is nil for label: %1").arg(label));
        return {};
    }
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is shared with the cache.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF swatch(4, 2, 8, 8);
        drawShadow(painter, swatch);
        // A white base keeps the shadow from showing through a translucent colour.
        painter.fillPath(roundRect(swatch), Qt::white);
        // Bottom to top: the colour lightens upwards, as the design's 90 degree gradient.
        QLinearGradient gradient(swatch.bottomLeft(), swatch.topLeft());
        gradient.setColorAt(0, colour);
        gradient.setColorAt(1, blended(colour, Qt::white, 0.5));
        painter.fillPath(roundRect(swatch), gradient);
        strokeOutline(painter, swatch, colour);
    }
    m_cache.insert(key, image);
    return image;
}

QImage GMDocumentLabels::imageForLabel(int label, bool flagged, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // Flag and scale are part of the key: label 3 with a flag is "imageForLabel-3-1" at scale 1
    // and "imageForLabel-3-1@2" at scale 2.
    QString key = QStringLiteral("imageForLabel-%1-%2").arg(label).arg(flagged ? 1 : 0);
    if (ratio != 1.0)
        key += QLatin1Char('@') + QString::number(ratio);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.cend())
        return *cached;
    // Without an entry for the label the square stays clear; only its outline shows.
    const QColor colour = colorForLabel(label);
    // Rounded up so that no part of the 16 points is cut off: scale 1.1 needs 17.6 pixels and gets
    // 18. With the ratio set on the image, all drawing below stays in points.
    QImage image(QSize(int(std::ceil(16 * ratio)), int(std::ceil(16 * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF square(1, 0, 14, 14);
        drawShadow(painter, square);
        painter.fillPath(roundRect(square), colour.isValid() ? colour : QColor(Qt::transparent));
        strokeOutline(painter, square, colour.isValid() ? colour : QColor(Qt::gray));
        if (flagged)
            painter.drawImage(QPointF(0, 0), flaggedImage(ratio));
    }
    m_cache.insert(key, image);
    return image;
}

void GMDocumentLabels::labelColorsDidChange()
{
    // The pictures of other scales go with those of scale 1.
    m_cache.removeIf([](const QHash<QString, QImage>::iterator entry) {
        return entry.key().startsWith(QLatin1String("imageForLabel-"));
    });
}

QList<LernixLabel *> GMDocumentLabels::labels()
{
    // The list owns the labels and the caller gets plain pointers, which are good only as long as
    // this object lives.
    if (m_labels.empty())
        for (int index = -1; index <= 9; ++index)
            m_labels.push_back(std::make_unique<LernixLabel>(this, index));
    QList<LernixLabel *> result;
    for (const auto &label : m_labels)
        result.append(label.get());
    return result;
}

QImage GMDocumentLabels::flaggedImage(qreal devicePixelRatio)
{
    // A picture for the exact scale is looked up at each call; when there is none, the one for
    // scale 1 serves.
    if (devicePixelRatio != 1.0) {
        const QImage named = GMImageNamed(QStringLiteral("flagged"), devicePixelRatio);
        if (!named.isNull())
            return named;
    }
    // Made at the first use and kept for the whole run, whichever of the two pictures it turned
    // out to be.
    static const QImage image = [] {
        QImage named = GMImageNamed(QStringLiteral("flagged"));
        if (!named.isNull())
            return named;
        // Until the resource bundle has the picture: a small red flag on its pole.
        QImage drawn(16, 16, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(80, 80, 80), 1.2));
        painter.drawLine(QPointF(4, 2), QPointF(4, 14));
        QPainterPath flag;
        flag.moveTo(4.5, 2.5);
        flag.lineTo(13, 5);
        flag.lineTo(4.5, 8.5);
        flag.closeSubpath();
        painter.fillPath(flag, QColor(220, 40, 30));
        return drawn;
    }();
    return image;
}
