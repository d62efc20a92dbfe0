#include "GMApplication.h"

#include <QLabel>
#include <QMainWindow>

GMApplication::GMApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Glossmere"));
    setOrganizationName(QStringLiteral("Glossmere"));
    setApplicationVersion(QStringLiteral(GLOSSMERE_VERSION));
}

GMApplication::~GMApplication() = default;

int GMApplication::run()
{
    // Until the starting point window exists, a plain window shows that the program is up.
    m_window = std::make_unique<QMainWindow>();
    m_window->setWindowTitle(QStringLiteral("Glossmere"));
    auto *label = new QLabel(tr("Glossmere"), m_window.get());
    label->setAlignment(Qt::AlignCenter);
    m_window->setCentralWidget(label);
    m_window->resize(480, 320);
    m_window->show();
    return exec();
}
