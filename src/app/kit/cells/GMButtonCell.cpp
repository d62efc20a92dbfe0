/*
 * Paints a push button from images cut into two fixed ends and a stretchable middle. The first
 * drawing cuts the pieces for both states and keeps them; later drawings just choose the normal or
 * pressed set. GMCellButton owns a cell, lets it paint the background and then has the style add
 * the label on top.
 */
#include "kit/cells/GMButtonCell.h"

#include "kit/drawing/ImageFunctions.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

QImage piece(const QImage &source, const QRect &sourceRect, const QSize &size)
{
    // Negative sizes become 0 and give a null image. That happens to the middle when the source is
    // missing, as its width would be 0 - 16.
    QImage image(size.expandedTo(QSize(0, 0)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    // A missing source still gives a transparent piece of the full size, so the left end is not
    // null afterwards and the cutting isn't repeated at every paint.
    if (source.isNull())
        return image;
    QPainter painter(&image);
    // Copies the pixels with their alpha as they are, instead of blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), source, sourceRect);
    return image;
}

} // namespace

QImage GMButtonCell::gmBackgroundImage() const
{
    return GMNamedImage(QStringLiteral("Button"));
}

QImage GMButtonCell::gmBackgroundImagePressed() const
{
    return GMNamedImage(QStringLiteral("Button_pressed"));
}

void GMButtonCell::setupImagesWithFrame(const QRect &)
{
    const QImage normal = gmBackgroundImage();
    const QImage pressed = gmBackgroundImagePressed();
    // The two ends take 8 each: an image 40 wide leaves a middle of 24.
    const int middle = normal.width() - 16;
    m_leftImage = piece(normal, QRect(0, 0, 8, kHeight), QSize(8, kHeight));
    m_middleImage = piece(normal, QRect(8, 0, middle, kHeight), QSize(middle, kHeight));
    m_rightImage = piece(normal, QRect(normal.width() - 8, 0, 8, kHeight), QSize(8, kHeight));
    m_leftImagePressed = piece(pressed, QRect(0, 0, 8, kHeight), QSize(8, kHeight));
    // The pressed middle is cut by its own image's width but stored at the normal one's, so both
    // states have middles of equal size.
    m_middleImagePressed = piece(pressed, QRect(8, 0, pressed.width() - 16, kHeight), QSize(middle, kHeight));
    m_rightImagePressed = piece(pressed, QRect(pressed.width() - 8, 0, 8, kHeight), QSize(8, kHeight));
}

void GMButtonCell::drawBezelWithFrame(QPainter &painter, const QRect &frame, QWidget *controlView,
                                      bool highlighted)
{
    // This runs during painting, so the height is touched only when it differs; minimum and
    // maximum together keep layouts from changing it again.
    if (controlView && controlView->height() != kHeight) {
        controlView->setMinimumHeight(kHeight);
        controlView->setMaximumHeight(kHeight);
        controlView->resize(controlView->width(), kHeight);
    }
    // The left piece doubles as the "already cut" mark. Setting it by hand before the first
    // drawing skips the cutting, so the other five must then be set as well; setting it to null
    // makes the next drawing cut all six anew.
    if (m_leftImage.isNull())
        setupImagesWithFrame(frame);
    const QImage &left = highlighted ? m_leftImagePressed : m_leftImage;
    const QImage &middle = highlighted ? m_middleImagePressed : m_middleImage;
    const QImage &right = highlighted ? m_rightImagePressed : m_rightImage;
    // With a control the frame is ignored and the drawing starts at the control's own origin.
    const QRect bounds = controlView ? QRect(QPoint(0, 0), QSize(controlView->width(), kHeight)) : frame;
    painter.save();
    // Paints only where the target already has pixels and keeps the target's alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.drawImage(QRect(bounds.left(), bounds.top(), left.width(), bounds.height()), left);
    // QRect::right() is left + width - 1, hence the + 1: in bounds 100 wide from 0, the right end
    // starts at 99 + 1 - 8 = 92.
    painter.drawImage(QRect(bounds.right() + 1 - right.width(), bounds.top(), right.width(), bounds.height()),
                      right);
    // At 100 wide the middle is stretched to 84; at 16 or less it is left out.
    const int middleWidth = bounds.width() - left.width() - right.width();
    if (middleWidth > 0)
        painter.drawImage(QRect(bounds.left() + left.width(), bounds.top(), middleWidth, bounds.height()),
                          middle);
    painter.restore();
}

GMCellButton::GMCellButton(const QString &title, QWidget *parent) : QPushButton(title, parent) {}

void GMCellButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    m_cell.drawBezelWithFrame(painter, rect(), this, isDown());
    QStyleOptionButton option;
    initStyleOption(&option);
    // Draws only the label, since the style's own bezel would cover the background just painted.
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}
