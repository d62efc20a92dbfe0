/*
 * Shows a picture in a widget and, on request, reduced to fit the screen in a modal window. Keys
 * and double clicks lead to displayFullImage, which announces the request and then blocks until
 * the window closes. Removal and dropped files are only reported to the delegate; the view does
 * not change its own picture for them. The size rule is a separate function so that other
 * full-size windows can use it.
 */
#include "kit/media/LernixImageView.h"

#include "kit/drawing/DrawingFunctions.h"

#include <QApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace {

constexpr qreal kScreenMargin = 50;

// The picture over a half-transparent black backdrop that covers the screen, in one modal
// window: a click anywhere on the screen lands on it (no other window takes it while it is
// modal), and the first click or key ends it and does nothing else.
class FullSizeDisplay : public QDialog
{
public:
    FullSizeDisplay(const QPixmap &picture, const QRect &screenFrame)
        : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_picture(picture)
    {
        setObjectName(QStringLiteral("fullSizeImageDisplay"));
        setAttribute(Qt::WA_TranslucentBackground);
        setGeometry(screenFrame);
        // Filtering the application rather than this window catches clicks and keys meant for any
        // object. The destructor must take the filter out again.
        qApp->installEventFilter(this);
    }
    ~FullSizeDisplay() override { qApp->removeEventFilter(this); }

    QRect pictureFrame() const
    {
        const QSize size = m_picture.deviceIndependentSize().toSize();
        // On a 1920 by 1080 screen the centre is (959, 539), so an 800 by 600 picture starts at
        // (559, 239).
        return QRect(rect().center() - QPoint(size.width() / 2, size.height() / 2), size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 128));
        // Transparent parts of the picture show white instead of the dark backdrop.
        painter.fillRect(pictureFrame(), Qt::white);
        painter.drawPixmap(pictureFrame(), m_picture);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
            // A key press gives a null pointer here and closes the window at once; for the mouse
            // only the left and right buttons do. Returning true keeps the event from its
            // receiver.
            const auto *mouse = dynamic_cast<QMouseEvent *>(event);
            if (!mouse || mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
                accept();
                return true;
            }
        }
        return false;
    }

private:
    QPixmap m_picture;
};

bool isPictureFile(const QString &path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toUtf8();
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

} // namespace

QSize GMFullSizeWindowSize(const QSizeF &content, const QSizeF &screen)
{
    const qreal w = content.width();
    const qreal h = content.height();
    // Written as a negation so that NaN is refused as well as zero and negative sizes.
    if (!(w > 0) || !(h > 0))
        return {};
    // The floor of 1 keeps the scale positive on a screen smaller than the margin.
    const qreal maxW = std::max<qreal>(1, screen.width() - kScreenMargin);
    const qreal maxH = std::max<qreal>(1, screen.height() - kScreenMargin);
    // Content of 4000 by 3000 on a 1920 by 1080 screen has 1870 by 1030 to fit into. The ratios
    // are 0.4675 and about 0.3433; the smaller one gives 1373 by 1030. Content of 800 by 600 keeps
    // its size, as the factor stops at 1.
    const float factor = std::min(1.0f, float(std::min(maxW / w, maxH / h)));
    // The factor is a float, so its rounding could carry the width slightly past the limit.
    const qreal width = std::min(factor * w, maxW);
    return {int(std::round(width)), int(std::round(width / w * h))};
}

void GMDisplayImageInFullSize(QImage &image)
{
    // A picture without pixels would divide by zero in the size rule.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    // Changes the caller's object. A 600 by 400 picture marked with a ratio of 2 is then shown at
    // 600 by 400 points, not 300 by 200.
    image.setDevicePixelRatio(1);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect screenFrame = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QSize size = GMFullSizeWindowSize(image.size(), screenFrame.size());

    FullSizeDisplay display(
        QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)), screenFrame);
    display.exec();
}

LernixImageView::LernixImageView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

void LernixImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void LernixImageView::displayFullImage()
{
    if (m_image.isNull())
        return;
    // Sent first, because the next call returns only after the window has closed.
    emit fullImageRequested();
    GMDisplayImageInFullSize(m_image);
}

void LernixImageView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawScaledProportionallyInRect(painter, m_image, QRectF(rect()), 1.0f);
}

void LernixImageView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        displayFullImage();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ignoring the event passes it to the parent widget, and so on towards the window.
        if (m_tag == kTesterTag) {
            event->ignore();
            return;
        }
        displayFullImage();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (auto *delegate = dynamic_cast<LernixImageViewDelegate *>(m_delegate.data()))
            delegate->removeImage(this);
        return;
    default:
        // Typed text does nothing; other keys go on to the window.
        if (event->text().isEmpty() || !event->text().at(0).isPrint())
            QWidget::keyPressEvent(event);
        return;
    }
}

void LernixImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        displayFullImage();
}

void LernixImageView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_delegate) {
        event->ignore();
        return;
    }
    // Any drag is let in while there is a delegate; whether it holds a picture file is decided
    // only in dropEvent.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LernixImageView::dropEvent(QDropEvent *event)
{
    auto *delegate = dynamic_cast<LernixImageViewDelegate *>(m_delegate.data());
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    if (delegate) {
        // Takes one file, the last that fits: from a.png, b.txt and c.jpg the delegate gets c.jpg.
        for (auto it = urls.crbegin(); it != urls.crend(); ++it) {
            if (it->isLocalFile() && isPictureFile(it->toLocalFile())) {
                delegate->imageViewDidReceiveDraggedImageFile(this, it->toLocalFile());
                event->setDropAction(Qt::CopyAction);
                event->accept();
                return;
            }
        }
    }
    event->ignore();
}
