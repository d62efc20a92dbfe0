/*
 * Paints the timer's frame, icon and time text from two stored values, the time and the counting
 * direction. The setters store their value and call update(), so the painting happens later and
 * changes made in a row can share one paint. paintEvent() gives a square at the left to the icon
 * and the remaining width to the text from timeText().
 */
#include "training/windows/LernixTimerView.h"

#include "foundation/files/GMImageNamed.h"
#include "foundation/values/TimerDurationTransformer.h"
#include "training/LernixTimer.h"

#include <QFontDatabase>
#include <QPainter>
#include <cmath>

namespace {

const QFont &timerFont()
{
    // Built once, at the first paint, because the search through the installed families need not
    // be repeated.
    static const QFont font = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSize(24);
        // The typewriter face where it is installed; the system face otherwise.
        const QString family = QStringLiteral("American Typewriter");
        if (QFontDatabase::families().contains(family))
            font.setFamily(family);
        return font;
    }();
    return font;
}

} // namespace

LernixTimerView::LernixTimerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void LernixTimerView::setTime(double seconds)
{
    m_time = LernixTimer::clampedTime(seconds);
    update();
}

void LernixTimerView::setCountingDown(bool countingDown)
{
    m_countingDown = countingDown;
    update();
}

QString LernixTimerView::timeText() const
{
    static const TimerDurationTransformer transformer;
    return transformer.transformedValue(m_time).toString();
}

void LernixTimerView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QRect bounds = rect();
    painter.setPen(Qt::white);
    // With a thin pen drawRect() reaches one pixel past the given width and height, so the
    // rectangle is shrunk to keep the right and bottom lines inside the widget.
    painter.drawRect(bounds.adjusted(0, 0, -1, -1));

    const QRect iconArea(bounds.left(), bounds.top(), bounds.height(), bounds.height());
    // At 130 by 40 the icon takes x 0 to 39 and the text starts at 40 with a width of 90.
    const QRect textArea(iconArea.right() + 1, bounds.top(), bounds.width() - iconArea.width(),
                         bounds.height());

    const QImage icon = GMImageNamed(m_countingDown ? QStringLiteral("Hourglass") : QStringLiteral("Clock"),
                                     devicePixelRatioF());
    if (!icon.isNull()) {
        const QSizeF size = icon.deviceIndependentSize();
        // Rounded to whole points: a 32-point icon in the 40-point square, whose centre is 19,
        // lands at x = 3 and, with the extra point down, y = 4.
        const QPointF origin(std::round(iconArea.center().x() - size.width() / 2),
                             std::round(iconArea.center().y() - size.height() / 2) + 1);
        painter.drawImage(origin, icon);
    }

    painter.setFont(timerFont());
    const QString text = timeText();
    const int height = painter.fontMetrics().boundingRect(textArea, Qt::TextWordWrap, text).height();
    // The text's centre sits 5 points above the middle.
    const int top = int(std::round(bounds.center().y() - height / 2.0 - 5));
    painter.drawText(QRect(textArea.left(), top, textArea.width(), height), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
}
