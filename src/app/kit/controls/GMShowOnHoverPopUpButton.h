#pragma once

#include <QComboBox>

class QGraphicsOpacityEffect;

// A pop-up button that shows itself only when the mouse enters with the Alt (Option) key
// held, and hides when the mouse leaves. It is fully visible until the mouse first leaves.
class GMShowOnHoverPopUpButton : public QComboBox
{
    Q_OBJECT

public:
    explicit GMShowOnHoverPopUpButton(QWidget *parent = nullptr);
    ~GMShowOnHoverPopUpButton() override;

    qreal layerOpacity() const;

    void mouseEnteredWithModifiers(Qt::KeyboardModifiers modifiers);
    void mouseExited();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QGraphicsOpacityEffect *m_opacity = nullptr;
};
