/*
 * Decodes and encodes pictures and keeps a stack of drawing contexts. A begin call pushes a
 * transparent image with an open painter, draw calls paint on the top one, and the end call pops
 * it and hands out its image. The stack exists once per thread, so begin, draw and end must run on
 * the same thread.
 */
#include "model/media/MediaImageFunctions.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <memory>
#include <vector>

namespace {

struct ImageContext
{
    // Declared before the painter and so destroyed after it: a painter must not outlive the image
    // it paints on.
    QImage image;
    std::unique_ptr<QPainter> painter;
};

std::vector<std::unique_ptr<ImageContext>> &contextStack()
{
    thread_local std::vector<std::unique_ptr<ImageContext>> stack;
    return stack;
}

} // namespace

QImage GMImageCreateWithData(const QByteArray &data)
{
    if (data.isEmpty())
        return {};
    return QImage::fromData(data);
}

QByteArray GMImagePNGRepresentation(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

QImage GMBeginImageContextWithSize(int width, int height)
{
    auto context = std::make_unique<ImageContext>();
    // A size below 1 becomes 1, since a painter cannot begin on an empty image.
    context->image = QImage(qMax(width, 1), qMax(height, 1), QImage::Format_ARGB32_Premultiplied);
    context->image.fill(Qt::transparent);
    context->painter = std::make_unique<QPainter>(&context->image);
    context->painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    context->painter->setOpacity(1.0);
    const QImage empty = context->image.copy();
    contextStack().push_back(std::move(context));
    return empty;
}

void GMEndImageContextAndGetImage(QImage &image)
{
    auto &stack = contextStack();
    if (stack.empty())
        return;
    std::unique_ptr<ImageContext> context = std::move(stack.back());
    stack.pop_back();
    // With the painter ended, the assignment below can share the pixels; QImage makes a deep copy
    // while painting is active.
    context->painter->end();
    image = context->image;
}

void GMDrawImageAtPoint(const QImage &image, qreal x, qreal y)
{
    auto &stack = contextStack();
    if (stack.empty() || image.isNull())
        return;
    stack.back()->painter->drawImage(QPointF(x, y), image);
}
