#include "GMSettingsNotifier.h"

GMSettingsNotifier &GMSettingsNotifier::instance()
{
    static GMSettingsNotifier notifier;
    return notifier;
}

QMetaObject::Connection GMSettingsNotifier::observe(QObject *receiver, const KZManagedObject *object,
                                                    const QString &key,
                                                    const std::function<void(const QString &key)> &handler)
{
    // The object is only compared, never touched: it may be gone by the time a queued call runs.
    return connect(&instance(), &GMSettingsNotifier::didChangeValueForKey, receiver,
                   [object, key, handler](KZManagedObject *changed, const QString &changedKey) {
                       if (changed == object && (key.isEmpty() || key == changedKey))
                           handler(changedKey);
                   });
}
