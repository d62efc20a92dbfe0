/*
 * Answers the two bus requests with delayed replies. Each slot marks its message as delayed, hands
 * the work to the main thread and returns; the step run there asks the provider and sends either a
 * reply or a named error on the same connection. The provider decides success and words the error,
 * while this code picks the error name.
 */
#include "shell/services/GMServicesAdaptor.h"

#include "foundation/threads/GMMainThread.h"
#include "shell/GMApplicationService.h"
#include "shell/services/LernixServiceProvider.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>

namespace {

// A peer on the user's own bus, but still no reason to take an unbounded text.
constexpr qsizetype kMaximumServiceTextLength = 100000;

} // namespace

GMServicesAdaptor::GMServicesAdaptor(GMApplicationService *offeredObject,
                                     const LernixServiceProvider *provider)
    : QDBusAbstractAdaptor(offeredObject), m_service(offeredObject), m_provider(provider)
{}

QString GMServicesAdaptor::translate(const QString &text, const QDBusMessage &request)
{
    // Without this Qt would answer with the slot's return value, an empty string, as soon as the
    // slot returned.
    request.setDelayedReply(true);
    // The connection, message and shortened text are captured by value, since the slot's
    // references end before the step may run.
    GMPerformOnMainThread([self = QPointer<GMServicesAdaptor>(this), bus = m_service->connection(), request,
                           text = text.left(kMaximumServiceTextLength)] {
        // The program may have let go of its services by then.
        if (!self)
            return;
        QString translations;
        QString errorText;
        if (self->m_provider->translate(text, &translations, &errorText)) {
            bus.send(request.createReply(translations));
            return;
        }
        // The provider reports failure without its kind, so its blank test is repeated here: "  "
        // gives InvalidInput, an unknown word NoTranslation.
        const QString name =
            text.trimmed().isEmpty() ? kGMServicesInvalidInputError : kGMServicesNoTranslationError;
        bus.send(request.createErrorReply(name, errorText));
    });
    return {};
}

void GMServicesAdaptor::addWord(const QString &text, const QDBusMessage &request)
{
    // Otherwise the caller would be told of success on return, before the provider had tried to
    // add the word.
    request.setDelayedReply(true);
    GMPerformOnMainThread([self = QPointer<GMServicesAdaptor>(this), bus = m_service->connection(), request,
                           text = text.left(kMaximumServiceTextLength)] {
        if (!self)
            return;
        QString errorText;
        if (self->m_provider->addWord(text, &errorText)) {
            bus.send(request.createReply());
            return;
        }
        const QString name = text.trimmed().isEmpty() ? kGMServicesInvalidInputError : kGMServicesFailedError;
        bus.send(request.createErrorReply(name, errorText));
    });
}
