/*
 * This object owns its observation, so destroying it also ends the forwarding, with no call to
 * removeObserver needed.
 */
#include "foundation/events/GMNotificationSignal.h"

GMNotificationSignal::GMNotificationSignal(const QString &name, const QObject *sender, QObject *parent)
    : QObject(parent)
{
    GMNotificationCenter::defaultCenter().addObserver(
        this, name, sender, [this](const GMNotification &notification) {
            emit posted(notification.object, notification.userInfo);
        });
}
