#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>

// Delayed actions of the synchronisation on the calling thread's event loop. Tests hand in
// their own scheduler and move time on by hand, so delays are checked without sleeping.
class GMSyncScheduler
{
public:
    virtual ~GMSyncScheduler() = default;
    // A token for cancel(); never 0.
    virtual quint64 schedule(int milliseconds, std::function<void()> action) = 0;
    // Unknown or spent tokens are ignored.
    virtual void cancel(quint64 token) = 0;

    // Single-shot timers on the thread that calls schedule.
    static std::shared_ptr<GMSyncScheduler> makeDefault();
};
