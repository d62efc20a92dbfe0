#pragma once

#include "shell/GMApplicationService.h"

#include <QApplication>
#include <QList>
#include <QUrl>
#include <memory>

class GMTerminationSignals;
class LernixAppDelegate;

// The application object. Key presses go to the running testers before anything else, and
// every way of quitting (the desktop, the last window, the quit action) goes through the
// delegate, which lets the program end only once the library is saved.
class GMApplication : public QApplication
{
    Q_OBJECT

public:
    GMApplication(int &argc, char **argv);
    ~GMApplication() override;

    static GMApplication *instance() { return qobject_cast<GMApplication *>(QCoreApplication::instance()); }

    // Hands the command line to an instance that already runs, or launches and runs the
    // event loop. The exit code.
    int run();

    // Claims the program's name on the bus and takes what later starts hand over.
    GMApplicationService::Registration listen(QDBusConnection bus);

    LernixAppDelegate *delegate() const { return m_delegate.get(); }
    // The object the program offers on the session bus; the services join it there.
    GMApplicationService *service() const { return m_service.get(); }
    // Asks the delegate; quits when it agrees.
    void terminate();

    // Whether the test panel has a movie view and question movies play by themselves: Qt
    // Multimedia plays movies wherever one of its back ends loads. Without one it has none,
    // and a video view would end the program.
    static bool hasQTKit();

    bool notify(QObject *receiver, QEvent *event) override;

signals:
    // The delegate agreed; the event loop ends next.
    void terminationConfirmed();

protected:
    bool event(QEvent *event) override;

private:
    void open(const QList<QUrl> &urls);
    void activate();
    void performAction(const QString &name);

    std::unique_ptr<LernixAppDelegate> m_delegate;
    std::unique_ptr<GMApplicationService> m_service;
    std::unique_ptr<GMTerminationSignals> m_terminationSignals;
    // A key press travels to its window and then to the focus widget; the testers see it once.
    QList<const QEvent *> m_keyPressesInDelivery;
    // A key the testers were asked about before the shortcuts, and their answer: the press that
    // follows is the same key and is not offered again.
    struct OfferedKey
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool consumed = false;
        bool valid = false;
    };
    OfferedKey m_offeredKey;
    bool m_terminationPending = false;
    bool m_terminationConfirmed = false;
};
