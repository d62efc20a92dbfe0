/*
 * Accepts pictures in two ways, as dropped files through the base class and as clipboard images
 * through paste. Each way uses its own delegate interface on the same QObject, so a delegate must
 * derive from both to receive both.
 */
#include "kit/media/LernixImageDropView.h"

#include "foundation/text/GMLocalizedString.h"
#include "kit/MenuExtensions.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>

namespace {

QImage clipboardImage()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->image() : QImage();
}

} // namespace

LernixImageDropView::LernixImageDropView(QWidget *parent) : KZUIDropView(parent)
{
    setText(GMLocalizedString("Image Drag Destination Placeholder"));
}

bool LernixImageDropView::canDropFile(const QString &path) const
{
    // Only the name is examined: "Photo.JPG" becomes "jpg", which is looked up in Qt's list of
    // readable formats.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

bool LernixImageDropView::validateMenuItem(const QAction *item) const
{
    return validateAction(actionOfItem(item));
}

bool LernixImageDropView::validateAction(const QByteArray &action) const
{
    return action == "paste" && !clipboardImage().isNull();
}

void LernixImageDropView::paste(QObject *)
{
    const QImage image = clipboardImage();
    if (image.isNull())
        return;
    // The new variable hides the method of the same name even in its own initializer, hence
    // "this->".
    if (auto *delegate = dynamic_cast<LernixImageDropViewDelegate *>(this->delegate()))
        delegate->setImage(image);
}

void LernixImageDropView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        // The key is consumed even when the clipboard holds no picture.
        paste(nullptr);
        event->accept();
        return;
    }
    KZUIDropView::keyPressEvent(event);
}
