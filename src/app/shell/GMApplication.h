#pragma once

#include <QApplication>
#include <memory>

class QMainWindow;

// The application object. Start-up steps of the shell plug in here.
class GMApplication : public QApplication
{
    Q_OBJECT

public:
    GMApplication(int &argc, char **argv);
    ~GMApplication() override;

    int run();

private:
    std::unique_ptr<QMainWindow> m_window;
};
