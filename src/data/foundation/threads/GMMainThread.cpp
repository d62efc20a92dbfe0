/*
 * Moves blocks of work to the thread that owns the Qt application object by posting them to that
 * object's event loop.
 */
#include "foundation/threads/GMMainThread.h"

#include <QCoreApplication>
#include <QThread>

bool GMIsMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void GMPerformOnMainThread(std::function<void()> block)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(block), Qt::QueuedConnection);
}

void GMPerformOnMainThreadAndWait(const std::function<void()> &block)
{
    QCoreApplication *application = QCoreApplication::instance();
    // On the main thread a blocking queued call would wait for itself and deadlock, so the block
    // runs directly.
    if (!application || GMIsMainThread()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(application, block, Qt::BlockingQueuedConnection);
}
