#pragma once

#include "text/WordMarkupFunctions.h"

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

class LernixMovieViewContainer;

// One word's slide, full screen: the word's picture and movie on top, then the question, the
// answer and the comment in the regions below, which stay empty until the answer is on show.
// Each text is set at eight times the user's size for its region (48 to 180 points) and shrunk
// until it fits. A picture takes three quarters of each text region's height for itself.
class LernixSlideView : public QWidget
{
    Q_OBJECT

public:
    // texts: question, answer and, when there is one, the comment.
    LernixSlideView(const QList<GMAttributedString> &texts, const QColor &background,
                    QWidget *parent = nullptr);
    ~LernixSlideView() override;

    // Before the slide is shown.
    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    // The movie plays from when it is set, where movies can be played.
    void setMovieURL(const QUrl &url);
    bool hasMovie() const { return !m_movieURL.isEmpty(); }
    LernixMovieViewContainer *movieContainer() const { return m_movie; }
    // Space on a slide with a movie: from the start again.
    void restartMovie();

    void setShowsAnswer(bool shows);
    bool showsAnswer() const { return m_showsAnswer; }
    int numberOfRegions() const;
    // Region 0 on top; a picture or a movie is region 0, the texts the ones below it.
    QRect fullRectForRegionAtIndex(int index) const;
    // Inset by 10 points at the sides and 50 above and below, or a quarter of a low region's
    // height.
    QRect rectForRegionAtIndex(int index) const;
    QRect rectForWordAtIndex(int index) const;
    // Fitted into the top region (its left half beside a movie), never enlarged, centred.
    QRect rectForImage() const;
    // The top region's right half beside a picture; a small movie is first enlarged to fill
    // 320 x 240.
    QRect rectForMovie() const;
    // The texts as the user reads them, the hidden ones empty.
    QStringList shownTexts() const;
    // The point size a text was fitted at.
    double fittedSize(int index) const;

signals:
    // A click or a key: the slideshow's wait ends with it.
    void userInput(QEvent *event);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void fitTexts();
    bool hasMedia() const { return !m_image.isNull() || hasMovie(); }
    void placeMovie();

    QList<GMAttributedString> m_texts;
    QList<GMAttributedString> m_fitted;
    QList<double> m_sizes;
    QColor m_background;
    QColor m_textColor;
    QImage m_image;
    QUrl m_movieURL;
    LernixMovieViewContainer *m_movie = nullptr;
    bool m_showsAnswer = false;
};
