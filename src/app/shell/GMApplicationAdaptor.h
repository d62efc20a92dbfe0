/*
 * Turns D-Bus calls on the desktop's application interface into signals of the service that owns
 * the adaptor, queued so that no handler runs inside the bus call.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class GMApplicationService;

// The desktop's application interface on the bus, answered by the service.
class GMApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit GMApplicationAdaptor(GMApplicationService *service);

public slots:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &actionName, const QVariantList &parameter,
                        const QVariantMap &platformData);

private:
    // Also the QObject parent, which deletes this adaptor.
    GMApplicationService *m_service;
};
