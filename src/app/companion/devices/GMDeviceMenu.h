#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class LernixIOSDevice;
class QAction;
class QMenu;

// The send-to-device menu: one item per resolved device, titled with its name, and a placeholder
// while there is none.
class GMDeviceMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPlaceholderTag = 999;

    GMDeviceMenu(QMenu *menu, std::function<void(LernixIOSDevice *)> send);
    ~GMDeviceMenu() override;

    QMenu *menu() const { return m_menu; }
    void didAddGlossmereService(LernixIOSDevice *device);
    void didRemoveGlossmereService(LernixIOSDevice *device);

private:
    QAction *itemTitled(const QString &title) const;

    QPointer<QMenu> m_menu;
    std::function<void(LernixIOSDevice *)> m_send;
    QPointer<QAction> m_placeholder;
    quint64 m_resolved = 0;
    quint64 m_removed = 0;
};
