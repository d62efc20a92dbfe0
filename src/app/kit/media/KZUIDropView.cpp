/*
 * Draws a drop area and filters the files dragged onto it before handing one to a weakly held
 * delegate. A drag is judged on entry, which sets the highlight, and its files are judged again
 * when dropped; both steps ask the virtual canDropFile. Painting combines the prompt, the
 * highlight and the focus state, so each change to one of these has to request a repaint.
 */
#include "kit/media/KZUIDropView.h"

#include "kit/drawing/DrawingFunctions.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace {

QStringList localFiles(const QMimeData *mime)
{
    QStringList files;
    if (!mime)
        return files;
    // Links to anything but local files are left out, so one local file dragged together with a
    // web link counts as a single file.
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

KZUIDropView::KZUIDropView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

bool KZUIDropView::canDropFile(const QString &) const
{
    return false;
}

bool KZUIDropView::isSelectable() const
{
    return true;
}

bool KZUIDropView::isSelected() const
{
    return isSelectable() && isActiveWindow() && hasFocus();
}

void KZUIDropView::setText(const QString &text)
{
    // Qt treats null and empty strings as equal, but paintEvent does not: null draws nothing,
    // while empty still draws the outline. The second test lets a change between the two through.
    if (text == m_text && text.isNull() == m_text.isNull())
        return;
    m_text = text;
    update();
}

void KZUIDropView::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QFont KZUIDropView::textFont()
{
    QFont font = QApplication::font();
    font.setPointSize(18);
    font.setBold(true);
    return font;
}

QColor KZUIDropView::textColor()
{
    return QColor(Qt::lightGray);
}

void KZUIDropView::dropFile(const QString &path)
{
    // The cast gives null for a freed delegate and for an object without the interface. The path
    // is not checked here, so callers ask canDropFile first.
    if (auto *delegate = dynamic_cast<KZUIDropViewDelegate *>(m_delegate.data()))
        delegate->dropViewSetFilename(this, path);
}

void KZUIDropView::showEvent(QShowEvent *event)
{
    // Subclasses decide, which the constructor cannot ask yet.
    setFocusPolicy(isSelectable() ? Qt::StrongFocus : Qt::NoFocus);
    QWidget::showEvent(event);
}

void KZUIDropView::changeEvent(QEvent *event)
{
    // isSelected depends on the window being active, so the ring must be redrawn although the
    // focus has not moved.
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

void KZUIDropView::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void KZUIDropView::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void KZUIDropView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_delegate) {
        event->ignore();
        return;
    }
    const QStringList files = localFiles(event->mimeData());
    // The count is tested first, so first() is never called on an empty list.
    const bool accepted = files.size() == 1 && canDropFile(files.first());
    if (accepted) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    setHighlighted(accepted);
}

void KZUIDropView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHighlighted(false);
    QWidget::dragLeaveEvent(event);
}

void KZUIDropView::dropEvent(QDropEvent *event)
{
    // A drop ends the drag without a leave event, so the highlight must be cleared here too.
    setHighlighted(false);
    const QStringList files = localFiles(event->mimeData());
    // Searches from the end and hands over one file: if only the first and third of three are
    // acceptable, the third is taken.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        if (canDropFile(*it)) {
            dropFile(*it);
            event->setDropAction(Qt::CopyAction);
            event->accept();
            return;
        }
    }
    event->ignore();
}

void KZUIDropView::paintEvent(QPaintEvent *)
{
    const QString prompt = text();
    if (prompt.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // In an area of 200 by 100 the outline is 190 by 90 and the prompt gets 180 by 80, which keeps
    // the text clear of the 3-point pen.
    const QPainterPath outline = bezierPathWithRoundRectInRect(bounds.adjusted(5, 5, -5, -5), 5);
    if (m_highlighted)
        painter.fillPath(outline, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.5f));
    if (isSelected()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        // Drawn before the dashes, so they stay visible on top where the two strokes overlap.
        painter.drawPath(bezierPathWithRoundRectInRect(bounds.adjusted(4, 4, -4, -4), 7));
    }
    QPen pen(textColor(), 3);
    // Qt counts dashes in pen widths: 10 points on, 4 off.
    pen.setDashPattern({10.0 / 3, 4.0 / 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.setFont(textFont());
    painter.setPen(textColor());
    painter.drawText(bounds.adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, prompt);
}
