#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <vector>

struct GMNotification
{
    QString name;
    QObject *object = nullptr; // the sender, may be null
    QVariantMap userInfo;
};

// Named notifications, delivered synchronously on the posting thread to every observer
// whose name and sender match. An observer goes away with its owner.
class GMNotificationCenter
{
public:
    using Handler = std::function<void(const GMNotification &notification)>;

    static GMNotificationCenter &defaultCenter();

    GMNotificationCenter();
    ~GMNotificationCenter();
    GMNotificationCenter(const GMNotificationCenter &) = delete;
    GMNotificationCenter &operator=(const GMNotificationCenter &) = delete;

    // An empty name matches every notification; a null sender matches every sender.
    // Returns a token for removeObserver(token).
    quint64 addObserver(QObject *owner, const QString &name, const QObject *sender, Handler handler);
    void removeObserver(quint64 token);
    // Removes every observation the owner made, optionally only those of one name.
    void removeObserver(const QObject *owner, const QString &name = {});

    void post(const GMNotification &notification);
    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

private:
    struct Observer
    {
        quint64 token = 0;
        const QObject *owner = nullptr;
        QPointer<QObject> guard;
        QString name;
        const QObject *sender = nullptr;
        std::shared_ptr<Handler> handler;
        QMetaObject::Connection destroyedConnection;
    };

    std::recursive_mutex m_mutex;
    std::vector<Observer> m_observers;
    quint64 m_nextToken = 1;
};
