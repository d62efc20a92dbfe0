/*
 * Watches a video sink and keeps one picture from it, announcing it once.
 */
#include "kit/media/GMPosterFrameCatcher.h"

#include <QVideoFrame>
#include <QVideoSink>

GMPosterFrameCatcher::GMPosterFrameCatcher(QVideoSink *sink, QObject *parent) : QObject(parent)
{
    connect(sink, &QVideoSink::videoFrameChanged, this, &GMPosterFrameCatcher::frameChanged);
}

void GMPosterFrameCatcher::frameChanged(const QVideoFrame &frame)
{
    constexpr qint64 oneSecond = 1'000'000; // frame times are in microseconds
    if (!m_image.isNull() || !frame.isValid())
        return;
    // An unknown time is -1 and passes; 999,999 is still too early.
    if (frame.startTime() >= 0 && frame.startTime() < oneSecond)
        return;
    const QImage image = frame.toImage();
    // Nothing is stored, so the next frame gets its chance.
    if (image.isNull())
        return;
    m_image = image;
    emit caught();
}
