#pragma once

#include "foundation/log/GMError.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

inline const QString kGMApplicationServiceName = QStringLiteral("org.glossmere.Glossmere");
inline const QString kGMApplicationObjectPath = QStringLiteral("/org/glossmere/Glossmere");
inline const QString kGMApplicationInterface = QStringLiteral("org.freedesktop.Application");
inline const QString kGMNewDocumentAction = QStringLiteral("new-document");
inline const QString kGMQuitAction = QStringLiteral("quit");

// The program's presence on the session bus (the desktop's application interface): the
// first instance claims the name; later starts hand their documents and addresses to it,
// and the desktop asks it for its actions.
class GMApplicationService : public QObject
{
    Q_OBJECT

public:
    enum Registration { Registered, AlreadyRunning, NoBus };

    explicit GMApplicationService(QObject *parent = nullptr);
    ~GMApplicationService() override;

    Registration registerService(QDBusConnection connection);
    // The bus the object is offered on (none before it is registered).
    QDBusConnection connection() const { return m_connection; }
    // Hands the URLs to the instance that holds the name (with none, just brings it forward);
    // false with the error when it did not answer.
    static bool forwardToRunningInstance(const QList<QUrl> &urls, QDBusConnection connection,
                                         GMError *error = nullptr);

signals:
    void activateRequested();
    void openRequested(const QList<QUrl> &urls);
    void actionRequested(const QString &name);

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};
