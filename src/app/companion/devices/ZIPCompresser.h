#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

// Packs a file or a folder into a zip archive that holds it under its own name, on a worker
// thread, and reports the outcome on the main thread. Links are stored as nothing: what they
// point at may lie anywhere on the machine.
class ZIPCompresser : public QObject
{
    Q_OBJECT
public:
    // Null when nothing is at the path.
    static ZIPCompresser *make(const QString &file, const QString &destination, QObject *parent = nullptr);
    ~ZIPCompresser() override;

    void startCompress();
    void cancelCompress();
    bool isRunning() const { return m_running; }

    // The work itself, on the calling thread: 0 when the archive is complete.
    static int compress(const QString &file, const QString &destination, const std::atomic_bool &cancelled);

signals:
    // 0 for a complete archive; the archive is removed otherwise.
    void didFinishWithCode(int code);

private:
    ZIPCompresser(const QString &file, const QString &destination, QObject *parent);

    QString m_file;
    QString m_destination;
    std::shared_ptr<std::atomic_bool> m_cancelled = std::make_shared<std::atomic_bool>(false);
    bool m_running = false;
};
