#pragma once

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QWidget>

// Renders the widget at scales 1 and 2 into the folder GM_SCREENSHOT_DIR names, as
// "<name>@<scale>x.png"; true when no folder is named or every image was written.
inline bool GMSaveScreenshotsAtScales(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("GM_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return true;
    for (qreal ratio : {1.0, 2.0}) {
        QImage shot(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(widget->palette().color(QPalette::Window));
        widget->render(&shot);
        if (!shot.save(QDir(folder).filePath(QStringLiteral("%1@%2x.png").arg(name).arg(ratio))))
            return false;
    }
    return true;
}
