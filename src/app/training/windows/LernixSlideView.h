#pragma once

#include "text/WordMarkupFunctions.h"

#include <QList>
#include <QWidget>

// One word's slide, full screen: the question on top, the answer and the comment in the
// regions below, which stay empty until the answer is on show. Each text is set at eight times
// the user's size for its region (48 to 180 points) and shrunk until it fits.
class LernixSlideView : public QWidget
{
    Q_OBJECT

public:
    // texts: question, answer and, when there is one, the comment.
    LernixSlideView(const QList<GMAttributedString> &texts, const QColor &background,
                    QWidget *parent = nullptr);

    void setShowsAnswer(bool shows);
    bool showsAnswer() const { return m_showsAnswer; }
    int numberOfRegions() const { return int(m_texts.size()); }
    QRect rectForRegionAtIndex(int index) const;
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

    QList<GMAttributedString> m_texts;
    QList<GMAttributedString> m_fitted;
    QList<double> m_sizes;
    QColor m_background;
    QColor m_textColor;
    bool m_showsAnswer = false;
};
