/*
 * Shows one slide with its texts stacked in horizontal regions and an optional picture or movie in
 * the region above them. The region layout depends on the widget's size and on which media are
 * present, so a change of either fits the texts again and places the movie again. Fitting works on
 * copies of the texts and leaves the results in lists that painting only reads. Texts after the
 * first stay hidden until the answer is shown. Keys and mouse presses are passed on as a signal.
 */
#include "training/windows/LernixSlideView.h"

#include "foundation/values/GMUserDefaults.h"
#include "kit/media/LernixMovieView.h"
#include "shell/GMApplication.h"
#include "training/windows/LernixMovieViewContainer.h"

#include <QKeyEvent>
#include <QMediaPlayer>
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

// Gives the whole text one size and centres it, while merging keeps other formatting such as bold
// or italic. fitTexts() calls it repeatedly on one copy; after the first call the runs have a
// colour, so later calls change only the size.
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

// Fitted into the place, never enlarged, centred.
QRect slideFittedRect(const QRect &place, QSizeF size)
{
    // Written as a negated comparison so that a NaN size is refused as well as zero and negative
    // ones.
    if (place.isEmpty() || !(size.width() > 0) || !(size.height() > 0))
        return {};
    // The smallest ratio wins: 600 by 200 in a place of 300 by 200 gives 0.5, hence 300 by 100,
    // set 50 below the top.
    const double scale = std::min({1.0, place.width() / size.width(), place.height() / size.height()});
    const int width = int(std::lround(size.width() * scale));
    const int height = int(std::lround(size.height() * scale));
    return QRect(int(std::lround(place.center().x() + 0.5 - width / 2.0)),
                 place.y() + int(std::lround((place.height() - height) / 2.0)), width, height);
}

} // namespace

LernixSlideView::LernixSlideView(const QList<GMAttributedString> &texts, const QColor &background,
                                 QWidget *parent)
    : QWidget(parent), m_texts(texts), m_background(background)
{
    setObjectName(QStringLiteral("slideView"));
    setFocusPolicy(Qt::StrongFocus);
    // The text contrasts with the mean of the three colour parts: yellow has about 0.67 and takes
    // black text, blue has about 0.33 and takes white.
    const QColor rgb = background.toRgb();
    m_textColor =
        (rgb.redF() + rgb.greenF() + rgb.blueF()) / 3 >= 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// A repaint is enough, because hidden texts are fitted and have their room from the start; showing
// the answer moves nothing.
void LernixSlideView::setShowsAnswer(bool shows)
{
    m_showsAnswer = shows;
    update();
}

LernixSlideView::~LernixSlideView() = default;

void LernixSlideView::setImage(const QImage &image)
{
    // A picture changes the number and height of the regions, so the texts must be fitted anew.
    m_image = image;
    fitTexts();
    placeMovie();
    update();
}

void LernixSlideView::setMovieURL(const QUrl &url)
{
    m_movieURL = url;
    // The container is made at the first real movie, so slides without one carry no player.
    if (!m_movie && !url.isEmpty()) {
        m_movie = new LernixMovieViewContainer(GMApplication::hasQTKit(), this);
        m_movie->setObjectName(QStringLiteral("slideMovie"));
    }
    if (m_movie) {
        // A changed URL makes the container replace its player, so the player is fetched only
        // after this call.
        m_movie->setMovieURL(url);
        m_movie->setVisible(!url.isEmpty());
        // The movie's own size is known once it is loaded.
        if (QMediaPlayer *player = m_movie->player())
            connect(player, &QMediaPlayer::metaDataChanged, this, &LernixSlideView::placeMovie);
        m_movie->play();
    }
    fitTexts();
    placeMovie();
    update();
}

void LernixSlideView::restartMovie()
{
    if (QMediaPlayer *player = m_movie ? m_movie->player() : nullptr) {
        player->setPosition(0);
        player->play();
    }
}

// A picture and a movie together take one region, which they share side by side.
int LernixSlideView::numberOfRegions() const
{
    return int(m_texts.size()) + (hasMedia() ? 1 : 0);
}

// A picture takes a quarter of the height from each text region and adds it to its own. With a
// height of 800, a picture and two texts, a third is 267, a text region gets 200 and the picture
// 400, so the regions start at 0, 400 and 600. A movie alone leaves all regions equal.
QRect LernixSlideView::fullRectForRegionAtIndex(int index) const
{
    const int count = std::max(1, numberOfRegions());
    int h = int(std::lround(double(height()) / count));
    if (!m_image.isNull())
        h = int(std::lround(h * 0.75));
    // From the bottom up, as the regions give up their room to a picture above them.
    if (index == 0 && !m_image.isNull()) {
        const int top = int(std::lround(((count - 1) * 0.25 + 1) * h / 0.75));
        return QRect(0, height() - (count - 1) * h - top, width(), top);
    }
    return QRect(0, height() - (count - index) * h, width(), h);
}

QRect LernixSlideView::rectForRegionAtIndex(int index) const
{
    // On a small screen 50 points above and below would leave a text no room at all.
    const QRect full = fullRectForRegionAtIndex(index);
    // The cap leaves a text at least about half its region: a height of 120 gives an inset of 30
    // and 60 for the text.
    const int inset = std::min(50, full.height() / 4);
    return full.adjusted(10, inset, -10, -inset);
}

// Maps a text's index to its region, which is one further down when media hold region 0.
QRect LernixSlideView::rectForWordAtIndex(int index) const
{
    return rectForRegionAtIndex(hasMedia() ? index + 1 : index);
}

QRect LernixSlideView::rectForImage() const
{
    if (m_image.isNull())
        return {};
    // Beside a movie the picture gets the left half, and rectForMovie() takes the right.
    QRect place = rectForRegionAtIndex(0);
    if (hasMovie())
        place.setWidth(place.width() / 2);
    return slideFittedRect(place, m_image.deviceIndependentSize());
}

QRect LernixSlideView::rectForMovie() const
{
    if (!hasMovie())
        return {};
    QRect place = rectForRegionAtIndex(0);
    if (!m_image.isNull())
        place.setLeft(place.left() + place.width() / 2);
    QSizeF size = m_movie && m_movie->movieView() ? QSizeF(m_movie->movieView()->imageSize()) : QSizeF();
    // Until the movie says its size it takes the room it has.
    if (size.isEmpty())
        return place;
    // A small movie grows until it reaches 320 or 240, and a larger one keeps its size before
    // fitting: 160 by 120 doubles, while 640 by 480 stays. The fitting may still shrink either.
    const double enlarge = std::max(1.0, std::min(320.0 / size.width(), 240.0 / size.height()));
    return slideFittedRect(place, size * enlarge);
}

void LernixSlideView::placeMovie()
{
    if (m_movie)
        m_movie->setGeometry(rectForMovie());
}

QStringList LernixSlideView::shownTexts() const
{
    QStringList texts;
    // Hidden and missing texts give empty strings, so an index here still matches the one in the
    // texts.
    for (int i = 0; i < m_texts.size(); ++i)
        texts.append(m_texts.at(i) && (i == 0 || m_showsAnswer) ? m_texts.at(i)->toPlainText() : QString());
    return texts;
}

double LernixSlideView::fittedSize(int index) const
{
    return m_sizes.value(index);
}

// Finds the largest tried size at which each wrapped text fits its region. It must run after every
// change of layout, since painting uses its results unchecked.
void LernixSlideView::fitTexts()
{
    m_fitted.clear();
    m_sizes.clear();
    for (int i = 0; i < m_texts.size(); ++i) {
        const GMAttributedString &text = m_texts.at(i);
        if (!text) {
            // Placeholders keep both lists in step with the texts, whose index also picks the
            // region.
            m_fitted.append(nullptr);
            m_sizes.append(0);
            continue;
        }
        const QRect place = rectForWordAtIndex(i);
        // Eight times the user's font size, kept within 48 and 180: 12 starts at 96, 30 at 180,
        // and a missing value of 0 at 48.
        double size = std::clamp(8.0 * GMUserDefaults::standardUserDefaults().doubleForKey(slideSizeKey(i)),
                                 48.0, 180.0);
        // A copy is resized so that the original keeps its own sizes and colours for the next
        // fitting.
        GMAttributedString fitted(text->clone());
        // The width comes before any measuring, because line wrapping decides the height.
        fitted->setTextWidth(std::max(1, place.width()));
        setSlideTextSize(fitted.get(), size, m_textColor);
        // No size below one point: a region too small for any text shows it cut, not endlessly shrunk.
        while (fitted->size().height() > place.height() && size > 1) {
            // Large sizes fall in steps of 10 to save layouts, small ones by 1 for a closer fit:
            // 96 goes down through 36, 26 and 16, then to 15.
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
    placeMovie();
}

void LernixSlideView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    if (!m_image.isNull())
        painter.drawImage(rectForImage(), m_image);
    for (int i = 0; i < m_fitted.size(); ++i) {
        if (!m_fitted.at(i) || (i > 0 && !m_showsAnswer))
            continue;
        const QRect place = rectForWordAtIndex(i);
        const double textHeight = m_fitted.at(i)->size().height();
        // A third of the spare height goes above the text, so it sits a little over the middle:
        // 150 in a region of 300 starts 50 down. A text too tall for its region starts at the top.
        const int drop = std::max(0, int(std::lround((place.height() - textHeight) / 3)));
        painter.save();
        painter.translate(place.left(), place.top() + drop);
        m_fitted.at(i)->drawContents(&painter);
        painter.restore();
    }
}

void LernixSlideView::keyPressEvent(QKeyEvent *event)
{
    // The base handler is not called, so the event stays accepted unless a receiver ignores it.
    // The pointer is valid only during the emission, so receivers must be connected directly.
    emit userInput(event);
}

void LernixSlideView::mousePressEvent(QMouseEvent *event)
{
    emit userInput(event);
}
