#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class LernixImageView;

// What an image well hands on: a dropped picture file and the request to remove its picture.
// The delegate is a QObject that also derives from this; the well holds it weakly.
class LernixImageViewDelegate
{
public:
    virtual ~LernixImageViewDelegate() = default;
    virtual void imageViewDidReceiveDraggedImageFile(LernixImageView *imageView, const QString &path) = 0;
    virtual void removeImage(QObject *sender) = 0;
};

// The full-size rule: content is never enlarged, only reduced to fit the screen less 50 points
// each way; the height follows the width. An empty content gives an empty size.
QSize GMFullSizeWindowSize(const QSizeF &content, const QSizeF &screen);

// Shows the picture at one point per pixel (or reduced to fit) centred over a half-transparent
// black backdrop until the next click or key, which does nothing else. A picture without
// pixels opens nothing. The picture's size becomes its pixel size, as the caller sees.
void GMDisplayImageInFullSize(QImage &image);

// A picture well: double click, Space or Return show the picture full size; Delete and
// Backspace ask the delegate to remove it; a dropped picture file goes to the delegate.
class LernixImageView : public QWidget
{
    Q_OBJECT

public:
    // The tester's media views: Return is left to the window (its default button).
    static constexpr int kTesterTag = 314;

    explicit LernixImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }

    // Nothing without a picture.
    virtual void displayFullImage();
    bool canDisplayFullImage() const { return !m_image.isNull(); }

signals:
    void fullImageRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QImage m_image;
    int m_tag = 0;
    QPointer<QObject> m_delegate;
};
