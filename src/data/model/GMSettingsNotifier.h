#pragma once

#include "KZManagedObject.h"

#include <QObject>
#include <QString>
#include <functional>

// Announces writes of document settings, the way bindings and window controllers observe a
// document's "settings.<key>": a settings object announces the key it writes, a stored row
// announces "value". Signals come on the thread of the writing context.
class GMSettingsNotifier : public QObject
{
    Q_OBJECT

public:
    static GMSettingsNotifier &instance();

    // Calls the handler after every write of the key on the object (every key when empty),
    // until the receiver goes or the connection is broken.
    static QMetaObject::Connection observe(QObject *receiver, const KZManagedObject *object,
                                           const QString &key,
                                           const std::function<void(const QString &key)> &handler);

    void announceWillChange(KZManagedObject *object, const QString &key)
    {
        emit willChangeValueForKey(object, key);
    }
    void announceDidChange(KZManagedObject *object, const QString &key)
    {
        emit didChangeValueForKey(object, key);
    }

signals:
    void willChangeValueForKey(KZManagedObject *object, const QString &key);
    void didChangeValueForKey(KZManagedObject *object, const QString &key);
};
