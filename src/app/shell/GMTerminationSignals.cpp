/*
 * Turns ending signals into a Qt signal. handleSignal() writes the signal number to one end of a
 * process-wide socket pair, a notifier watches the other end, and readSignal() emits
 * terminationRequested() from the event loop, where ordinary code may run.
 */
#include "shell/GMTerminationSignals.h"

#include "foundation/log/GMLog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write to the pipe; everything else happens in the event loop.
int signalSockets[2] = {-1, -1};

void handleSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

GMTerminationSignals::GMTerminationSignals(QObject *parent) : QObject(parent)
{
    // A second object gets no notifier, so isInstalled() is false and its destructor leaves the
    // first one's handlers in place.
    if (signalSockets[0] >= 0)
        return;
    // Non-blocking, so the handler cannot stall on a full buffer and the loop in readSignal() ends
    // once nothing is left.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        GMLog::plain(QStringLiteral("[error] ending signals will end the program at once: no socket pair"));
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &GMTerminationSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

GMTerminationSignals::~GMTerminationSignals()
{
    if (!m_notifier)
        return;
    // The default actions come back before the sockets close; otherwise a late signal would write
    // to a closed or reused descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kSignals)
        ::sigaction(signalNumber, &action, nullptr);
    m_notifier.reset();
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void GMTerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // One activation can stand for several signals, so the socket is emptied, with one request for
    // each byte.
    while (::read(signalSockets[1], &byte, 1) == 1) {
        GMLog::plain(QStringLiteral("[info] signal %1: quitting").arg(int(byte)));
        emit terminationRequested(int(byte));
    }
}
