#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// The signals that ask a process to end (SIGTERM from the session or the system, SIGINT from a
// terminal, SIGHUP) become one request in the event loop, so that they quit like any other way
// of quitting: only once the library is saved. One per process.
class GMTerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit GMTerminationSignals(QObject *parent = nullptr);
    ~GMTerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
