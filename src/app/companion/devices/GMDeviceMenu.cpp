/*
 * Keeps a menu in step with the devices announced by two notifications, one for a resolved service
 * and one for a removed one. Items are matched by device title, and each carries its device as
 * data, which is read when the item is clicked. The placeholder leaves the menu when a device is
 * added and returns once the menu is empty.
 */
#include "companion/devices/GMDeviceMenu.h"

#include "companion/devices/IPhoneManager.h"
#include "foundation/events/GMNotificationCenter.h"

#include <QAction>
#include <QMenu>

GMDeviceMenu::GMDeviceMenu(QMenu *menu, std::function<void(LernixIOSDevice *)> send)
    : QObject(menu), m_menu(menu), m_send(std::move(send))
{
    auto &center = GMNotificationCenter::defaultCenter();
    // Gives null when the notification carries no such device, and the observers then ignore it.
    const auto deviceOf = [](const GMNotification &n) {
        return qobject_cast<LernixIOSDevice *>(n.userInfo.value(QStringLiteral("device")).value<QObject *>());
    };
    m_resolved = center.addObserver(this, GlossmereServiceResolved, nullptr,
                                    [this, deviceOf](const GMNotification &n) {
                                        if (LernixIOSDevice *device = deviceOf(n))
                                            didAddGlossmereService(device);
                                    });
    m_removed =
        center.addObserver(this, GlossmereServiceRemoved, nullptr, [this, deviceOf](const GMNotification &n) {
            if (LernixIOSDevice *device = deviceOf(n))
                didRemoveGlossmereService(device);
        });
}

GMDeviceMenu::~GMDeviceMenu()
{
    GMNotificationCenter::defaultCenter().removeObserver(m_resolved);
    GMNotificationCenter::defaultCenter().removeObserver(m_removed);
}

QAction *GMDeviceMenu::itemTitled(const QString &title) const
{
    // Both callers check m_menu first. The placeholder is skipped, so a device with the same title
    // can't match it.
    for (QAction *action : m_menu->actions())
        if (action->property("tag").toInt() != kPlaceholderTag && action->text() == title)
            return action;
    return nullptr;
}

void GMDeviceMenu::didAddGlossmereService(LernixIOSDevice *device)
{
    if (!m_menu || !device)
        return;
    for (QAction *action : m_menu->actions()) {
        if (action->property("tag").toInt() == kPlaceholderTag) {
            if (!m_placeholder)
                m_placeholder = action;
            // Only taken out of the menu, not deleted, so it can be put back later.
            m_menu->removeAction(action);
        }
    }
    QAction *item = itemTitled(device->title());
    if (!item) {
        item = m_menu->addAction(device->title());
        connect(item, &QAction::triggered, this, [this, item] {
            if (auto *target = qobject_cast<LernixIOSDevice *>(item->data().value<QObject *>());
                target && m_send)
                m_send(target);
        });
    }
    // Also runs for an existing item: a device resolved again under the same title replaces the
    // old target without adding a second entry.
    item->setData(QVariant::fromValue<QObject *>(device));
}

void GMDeviceMenu::didRemoveGlossmereService(LernixIOSDevice *device)
{
    if (!m_menu || !device)
        return;
    if (QAction *item = itemTitled(device->title())) {
        // deleteLater acts only later, so the item must leave the menu now for the empty test
        // below to be right.
        m_menu->removeAction(item);
        item->deleteLater();
    }
    if (m_menu->actions().isEmpty() && m_placeholder)
        m_menu->addAction(m_placeholder);
}
