#pragma once

#include <QWidget>

// The toolbar's "Not in library" badge of a file document: a dark red lozenge that asks to be
// clicked. Each press is one click (a double click is two); Space and Return click it too.
class GMImportNeededBadgeView : public QWidget
{
    Q_OBJECT

public:
    explicit GMImportNeededBadgeView(QWidget *parent = nullptr);

    QString text() const;
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
