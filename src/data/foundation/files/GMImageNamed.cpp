/*
 * Turns an artwork name into a decoded image and keeps the result in a process-wide cache keyed by
 * name and pixel ratio. A lookup that misses decodes without the lock, then takes the lock again
 * to store.
 */
#include "foundation/files/GMImageNamed.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <cmath>

namespace {

QImage readImage(const QString &name, qreal ratio)
{
    // A name, never a path: nothing outside the artwork is read.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    for (const char *extension : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(extension);
        if (!QFile::exists(path))
            continue;
        QImageReader reader(path);
        const QSize size = reader.size();
        // The size is set before decoding, so SVG artwork is drawn at the target size, not
        // stretched afterwards. Rounding up keeps part pixels: 15 wide at ratio 1.5 is 22.5, so
        // 23.
        if (size.isValid() && ratio != 1.0)
            reader.setScaledSize(
                QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))));
        QImage image = reader.read();
        if (image.isNull())
            continue;
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        return image;
    }
    return {};
}

} // namespace

QImage GMImageNamed(const QString &name, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    const QString key = name + QLatin1Char('@') + QString::number(ratio);
    {
        QMutexLocker lock(&mutex);
        const auto found = cache.constFind(key);
        if (found != cache.constEnd())
            return found.value();
    }
    // Two threads that miss the same key both decode, and the later insert replaces an equal
    // image. Null results are stored too.
    const QImage image = readImage(name, ratio);
    QMutexLocker lock(&mutex);
    cache.insert(key, image);
    return image;
}
