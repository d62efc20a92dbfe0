#pragma once

#include <QPushButton>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// A button that fades in while the mouse is over it and back to 0.4 when it leaves.
class GMMouseOverButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(qreal alphaValue READ alphaValue WRITE setAlphaValue)

public:
    explicit GMMouseOverButton(QWidget *parent = nullptr);
    explicit GMMouseOverButton(const QString &title, QWidget *parent = nullptr);
    ~GMMouseOverButton() override;

    qreal alphaValue() const;
    void setAlphaValue(qreal alpha);
    // The alpha the button is fading to (its alpha when no fade runs).
    qreal targetAlphaValue() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void animateAlpha(qreal alpha);

    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPropertyAnimation *m_animation = nullptr;
};
