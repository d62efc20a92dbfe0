#include "training/windows/LernixSlideView.h"

#include "foundation/values/GMUserDefaults.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace {

// The size key follows the region, not the side of the word.
QString slideSizeKey(int region)
{
    if (region == 1)
        return QStringLiteral("targetFontSize");
    if (region == 2)
        return QStringLiteral("commentFontSize");
    return QStringLiteral("sourceFontSize");
}

void setSlideTextSize(QTextDocument *text, double size, const QColor &color)
{
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFontPointSize(size);
    cursor.mergeCharFormat(format);
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(block);
    // Runs without a colour of their own take the slide's.
    for (QTextBlock b = text->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(QTextFormat::ForegroundBrush))
                continue;
            QTextCursor run(text);
            run.setPosition(fragment.position());
            run.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat colored;
            colored.setForeground(color);
            run.mergeCharFormat(colored);
        }
    }
}

} // namespace

LernixSlideView::LernixSlideView(const QList<GMAttributedString> &texts, const QColor &background,
                                 QWidget *parent)
    : QWidget(parent), m_texts(texts), m_background(background)
{
    setObjectName(QStringLiteral("slideView"));
    setFocusPolicy(Qt::StrongFocus);
    const QColor rgb = background.toRgb();
    m_textColor =
        (rgb.redF() + rgb.greenF() + rgb.blueF()) / 3 >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void LernixSlideView::setShowsAnswer(bool shows)
{
    m_showsAnswer = shows;
    update();
}

QRect LernixSlideView::rectForRegionAtIndex(int index) const
{
    const int count = std::max(1, numberOfRegions());
    const int h = int(std::lround(double(height()) / count));
    return QRect(0, index * h, width(), h).adjusted(10, 50, -10, -50);
}

QStringList LernixSlideView::shownTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_texts.size(); ++i)
        texts.append(m_texts.at(i) && (i == 0 || m_showsAnswer) ? m_texts.at(i)->toPlainText() : QString());
    return texts;
}

double LernixSlideView::fittedSize(int index) const
{
    return m_sizes.value(index);
}

void LernixSlideView::fitTexts()
{
    m_fitted.clear();
    m_sizes.clear();
    for (int i = 0; i < m_texts.size(); ++i) {
        const GMAttributedString &text = m_texts.at(i);
        if (!text) {
            m_fitted.append(nullptr);
            m_sizes.append(0);
            continue;
        }
        const QRect place = rectForRegionAtIndex(i);
        double size = std::clamp(8.0 * GMUserDefaults::standardUserDefaults().doubleForKey(slideSizeKey(i)),
                                 48.0, 180.0);
        GMAttributedString fitted(text->clone());
        fitted->setTextWidth(std::max(1, place.width()));
        setSlideTextSize(fitted.get(), size, m_textColor);
        // No size below one point: a region too small for any text shows it cut, not endlessly shrunk.
        while (fitted->size().height() > place.height() && size > 1) {
            size -= size > 20 ? 10 : 1;
            setSlideTextSize(fitted.get(), size, m_textColor);
        }
        m_fitted.append(fitted);
        m_sizes.append(size);
    }
}

void LernixSlideView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTexts();
}

void LernixSlideView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    for (int i = 0; i < m_fitted.size(); ++i) {
        if (!m_fitted.at(i) || (i > 0 && !m_showsAnswer))
            continue;
        const QRect place = rectForRegionAtIndex(i);
        const double textHeight = m_fitted.at(i)->size().height();
        const int drop = std::max(0, int(std::lround((place.height() - textHeight) / 3)));
        painter.save();
        painter.translate(place.left(), place.top() + drop);
        m_fitted.at(i)->drawContents(&painter);
        painter.restore();
    }
}

void LernixSlideView::keyPressEvent(QKeyEvent *event)
{
    emit userInput(event);
}

void LernixSlideView::mousePressEvent(QMouseEvent *event)
{
    emit userInput(event);
}
