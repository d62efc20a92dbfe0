#pragma once

#include <QImage>
#include <QPushButton>
#include <QRect>

class QPainter;

// Draws a button's background from the three-part images "Button" and "Button_pressed"
// (ends 8 points wide, the middle stretched) at the fixed height of 44 points.
class GMButtonCell
{
public:
    static constexpr int kHeight = 44;

    QImage gmBackgroundImage() const;
    QImage gmBackgroundImagePressed() const;

    // Cuts the six pieces from the two images; the frame is not used.
    void setupImagesWithFrame(const QRect &frame);
    // Makes the control 44 points high, cuts the pieces on first use and draws across its bounds.
    void drawBezelWithFrame(QPainter &painter, const QRect &frame, QWidget *controlView, bool highlighted);

    QImage gmLeftImage() const { return m_leftImage; }
    QImage gmMiddleImage() const { return m_middleImage; }
    QImage gmRightImage() const { return m_rightImage; }
    QImage gmLeftImagePressed() const { return m_leftImagePressed; }
    QImage gmMiddleImagePressed() const { return m_middleImagePressed; }
    QImage gmRightImagePressed() const { return m_rightImagePressed; }
    void setGmLeftImage(const QImage &image) { m_leftImage = image; }
    void setGmMiddleImage(const QImage &image) { m_middleImage = image; }
    void setGmRightImage(const QImage &image) { m_rightImage = image; }
    void setGmLeftImagePressed(const QImage &image) { m_leftImagePressed = image; }
    void setGmMiddleImagePressed(const QImage &image) { m_middleImagePressed = image; }
    void setGmRightImagePressed(const QImage &image) { m_rightImagePressed = image; }

private:
    QImage m_leftImage;
    QImage m_middleImage;
    QImage m_rightImage;
    QImage m_leftImagePressed;
    QImage m_middleImagePressed;
    QImage m_rightImagePressed;
};

// A push button drawn by a GMButtonCell.
class GMCellButton : public QPushButton
{
    Q_OBJECT

public:
    explicit GMCellButton(const QString &title = QString(), QWidget *parent = nullptr);
    GMButtonCell &cell() { return m_cell; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GMButtonCell m_cell;
};
