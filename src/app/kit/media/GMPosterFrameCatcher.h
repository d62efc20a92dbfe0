#pragma once

#include <QImage>
#include <QObject>

class QVideoFrame;
class QVideoSink;

// Catches the first frame a sink shows at one second or later (or at an unknown time, after a
// seek); the image has the frame's own pixel size. Later frames leave it as it is.
class GMPosterFrameCatcher : public QObject
{
    Q_OBJECT

public:
    explicit GMPosterFrameCatcher(QVideoSink *sink, QObject *parent = nullptr);
    QImage image() const { return m_image; }

signals:
    void caught();

private:
    void frameChanged(const QVideoFrame &frame);
    QImage m_image;
};
