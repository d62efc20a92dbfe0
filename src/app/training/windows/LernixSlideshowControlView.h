#pragma once

#include <QTimer>
#include <QWidget>

// The heads-up panel of a slideshow: whether it advances by itself ("Play") or waits for the
// user ("Pause"), shown for a moment after each change.
class LernixSlideshowControlView : public QWidget
{
    Q_OBJECT

public:
    explicit LernixSlideshowControlView(QWidget *parent = nullptr);

    // "Play" or "Pause"; shows the panel and hides it again after 1.5 s.
    void highlightControl(const QString &name);
    QString highlightedControl() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_highlight;
    QTimer m_fadeOut;
};
