#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QString>

class GMApplicationService;
class LernixServiceProvider;

inline const QString kGMServicesInterface = QStringLiteral("org.glossmere.Glossmere.Services");
inline const QString kGMServicesInvalidInputError =
    QStringLiteral("org.glossmere.Glossmere.Error.InvalidInput");
inline const QString kGMServicesNoTranslationError =
    QStringLiteral("org.glossmere.Glossmere.Error.NoTranslation");
inline const QString kGMServicesFailedError = QStringLiteral("org.glossmere.Glossmere.Error.Failed");

// The two services on the session bus, beside the application interface: what another
// program (or a desktop shortcut) sends them is the text the user chose there. The reply
// is sent once the request has run, in a later turn: the last step of a lookup shows a
// window of its own and may outlast a caller's default time-out.
class GMServicesAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.glossmere.Glossmere.Services")

public:
    // The adaptor belongs to the object offered on the bus; the provider must outlive it.
    GMServicesAdaptor(GMApplicationService *offeredObject, const LernixServiceProvider *provider);

public slots:
    // The request itself comes last: the bus hands it over, callers never see it.
    QString translate(const QString &text, const QDBusMessage &request);
    void addWord(const QString &text, const QDBusMessage &request);

private:
    GMApplicationService *m_service;
    const LernixServiceProvider *m_provider;
};
