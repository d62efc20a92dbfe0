#pragma once

#include "foundation/log/GMError.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>

// The one way to ask a long read on another thread to stop: whoever may cancel keeps a copy
// and calls cancel(); the reader looks at isCancelled() in its loops and ends with
// GMUserCancelledError(), which callers do not show, as a user's cancel is no failure. Copies
// share one flag; a flag made by default is never set by anyone else.
class GMCancellationFlag
{
public:
    GMCancellationFlag() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

    // A store reads the flag its opener put in its options; without one, a flag never set.
    static GMCancellationFlag fromOptions(const QVariantMap &options)
    {
        const QVariant value = options.value(optionKey());
        return value.canConvert<GMCancellationFlag>() ? value.value<GMCancellationFlag>()
                                                      : GMCancellationFlag();
    }
    void addToOptions(QVariantMap *options) const
    {
        options->insert(optionKey(), QVariant::fromValue(*this));
    }
    static QString optionKey() { return QStringLiteral("GMCancellationFlagOption"); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

Q_DECLARE_METATYPE(GMCancellationFlag)

// The platform's error for a user's cancel (the Cocoa domain's 3072).
constexpr int GMUserCancelledErrorCode = 3072;
inline GMError GMUserCancelledError()
{
    return GMError(QStringLiteral("NSCocoaErrorDomain"), GMUserCancelledErrorCode,
                   QStringLiteral("The operation was cancelled."));
}
inline bool GMIsUserCancelledError(const GMError &error)
{
    return error.domain() == QLatin1String("NSCocoaErrorDomain") && error.code() == GMUserCancelledErrorCode;
}
