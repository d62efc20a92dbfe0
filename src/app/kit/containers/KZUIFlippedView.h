#pragma once

#include <QPointer>
#include <QWidget>

// Hosts one view and follows its height; only the height, the width stays its own.
class KZUIFlippedView : public QWidget
{
    Q_OBJECT

public:
    explicit KZUIFlippedView(QWidget *parent = nullptr);

    QWidget *hostedView() const { return m_hosted; }
    void setHostedView(QWidget *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_hosted;
};
