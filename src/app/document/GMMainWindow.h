#pragma once

#include <QMainWindow>

// A document's main window. It tells its controller when it becomes the active window and
// when it closes; the document icon is the program's own whatever the document's URL.
class GMMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit GMMainWindow(QWidget *parent = nullptr);
    ~GMMainWindow() override;

signals:
    void windowDidBecomeMain();
    void windowWillClose();
    void windowDidResize();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
