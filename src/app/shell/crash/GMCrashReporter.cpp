/*
 * Writes a report file from a signal handler when the process crashes, then offers, keeps or
 * uploads such files on a later launch. installHandlers fills the static buffers that the handler
 * reads, so they must be complete before the first sigaction call. A report's state is its file
 * suffix: ".writing" while being written, ".crash" while waiting for an answer, ".kept" once set
 * aside; a successful upload deletes the file. start() prepares the folder and queues
 * offerPendingReports, whose confirmation hook leads to keepReports or sendReports. sendNext then
 * uploads one report at a time and passes its counts along until sendingFinished.
 */
#include "shell/crash/GMCrashReporter.h"

#include "foundation/files/GMRegularFile.h"
#include "network/GMURLConnection.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

#ifndef GM_CRASH_REPORT_URL
#define GM_CRASH_REPORT_URL ""
#endif

namespace {

// Everything the handler needs is made before any crash: it must not allocate or lock.
char crashFolderPath[4096];
char crashReportHeader[1024];
// The header is stored without a terminating zero, so this length is what tells the handler where
// it ends.
size_t crashReportHeaderLength = 0;
bool crashHandlersInstalled = false;
alignas(16) char crashSignalStack[64 * 1024];
// The position of a signal here is also its index in crashPreviousActions; the handler relies on
// that to restore the right action.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// What handled each signal before: it still gets the crash after the report is written.
struct sigaction crashPreviousActions[std::size(kCrashSignals)];
const QString kCrashReportSuffix = QStringLiteral(".crash");
const QString kKeptCrashReportSuffix = QStringLiteral(".kept");

void crashWrite(int fd, const char *text, size_t length)
{
    // write() may take only part of the text, so the loop advances by what was accepted. An
    // interrupted call is repeated; any other error, or zero bytes written, ends the attempt
    // silently and leaves the report shorter, since a crashing process has nobody to tell.
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void crashWriteText(int fd, const char *text)
{
    crashWrite(fd, text, std::strlen(text));
}

// Digits into the buffer's end; returns where they start.
char *crashFormatNumber(unsigned long long value, unsigned base, char *end)
{
    // Works backwards from one past the buffer's end: 255 in base 16 stores the zero byte, then
    // 'f', then 'f', and returns the start of "ff". The do-while makes 0 come out as "0" instead
    // of an empty text. The caller must leave room for the digits and the terminator; 64 bits in
    // base 10 need at most 21 bytes.
    char *digits = end;
    *--digits = '\0';
    do {
        const unsigned digit = unsigned(value % base);
        *--digits = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0);
    return digits;
}

void crashWriteNumber(int fd, unsigned long long value, unsigned base = 10)
{
    char buffer[32];
    crashWriteText(fd, crashFormatNumber(value, base, buffer + sizeof buffer));
}

// Appends text to a fixed buffer, always ending it.
void crashAppend(char *buffer, size_t size, const char *text)
{
    const size_t used = std::strlen(buffer);
    // The buffer must already hold a terminated text, or the subtraction wraps. Text that does not
    // fit is cut: with size 8 and "abcde" in the buffer, room is 2, so appending "xyz" gives
    // "abcdexy".
    size_t room = size - used - 1;
    size_t length = std::strlen(text);
    if (length > room)
        length = room;
    std::memcpy(buffer + used, text, length);
    buffer[used + length] = '\0';
}

const char *crashSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// A frame as its library's file name and offset: never the folder it was loaded from, which
// may name the user.
void crashWriteFrame(int fd, int index, void *address)
{
    crashWriteText(fd, "#");
    crashWriteNumber(fd, unsigned(index));
    crashWriteText(fd, " ");
    Dl_info info;
    // dladdr finds the loaded library around the address; without one the raw address is written.
    // For a library loaded at 0x7f0000000000, the address 0x7f0000001a2c is written as the file
    // name and "+0x1a2c", an offset that does not depend on where this run loaded it. When a
    // symbol is known, its name and the offset from its start follow.
    if (dladdr(address, &info) != 0 && info.dli_fname) {
        const char *name = std::strrchr(info.dli_fname, '/');
        crashWriteText(fd, name ? name + 1 : info.dli_fname);
        crashWriteText(fd, "+0x");
        crashWriteNumber(fd, quintptr(address) - quintptr(info.dli_fbase), 16);
        if (info.dli_sname) {
            crashWriteText(fd, " ");
            crashWriteText(fd, info.dli_sname);
            crashWriteText(fd, "+0x");
            crashWriteNumber(fd, quintptr(address) - quintptr(info.dli_saddr), 16);
        }
    } else {
        crashWriteText(fd, "0x");
        crashWriteNumber(fd, quintptr(address), 16);
    }
    crashWriteText(fd, "\n");
}

void crashSignalHandler(int signal, siginfo_t *info, void *)
{
    // The system calls below may change errno, so it is put back before the handler returns to the
    // interrupted code or to a previous handler.
    const int savedErrno = errno;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char digits[32];
    // The 64 extra bytes hold what is appended to the folder: "/crash-", up to 20 digits of time,
    // "-", up to 10 digits of process id and ".writing" come to 46. installHandlers accepts a
    // folder of at most 4095 bytes, so a name is never cut.
    char path[sizeof crashFolderPath + 64] = {};
    crashAppend(path, sizeof path, crashFolderPath);
    crashAppend(path, sizeof path, "/crash-");
    crashAppend(path, sizeof path,
                crashFormatNumber(static_cast<unsigned long long>(now.tv_sec), 10, digits + sizeof digits));
    crashAppend(path, sizeof path, "-");
    crashAppend(path, sizeof path, crashFormatNumber(unsigned(getpid()), 10, digits + sizeof digits));
    char finalPath[sizeof path];
    // Both names share the part built so far, for example "crash-1000-42" for second 1000 and
    // process 42; from here they differ in suffix alone. crashFilesIn looks for this "crash-"
    // prefix, so the two must change together.
    std::memcpy(finalPath, path, sizeof path);
    // Written under another name first, so that the next launch never offers half a report.
    crashAppend(path, sizeof path, ".writing");
    crashAppend(finalPath, sizeof finalPath, ".crash");
    // O_EXCL refuses a name that already exists instead of overwriting it, and mode 0600 limits
    // the file to its owner. If the file cannot be opened, the report is skipped but the signal is
    // still passed on below.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        crashWrite(fd, crashReportHeader, crashReportHeaderLength);
        crashWriteText(fd, "Time: ");
        crashWriteNumber(fd, static_cast<unsigned long long>(now.tv_sec));
        crashWriteText(fd, "\nSignal: ");
        crashWriteNumber(fd, unsigned(signal));
        crashWriteText(fd, " (");
        crashWriteText(fd, crashSignalName(signal));
        crashWriteText(fd, "), code ");
        crashWriteNumber(fd, unsigned(info ? info->si_code : 0));
        crashWriteText(fd, ", address 0x");
        crashWriteNumber(fd, quintptr(info ? info->si_addr : nullptr), 16);
        crashWriteText(fd, "\nBacktrace:\n");
        void *frames[64];
        // The list starts with this handler's own frame and stops after 64 entries, so a deep
        // recursion shows its innermost calls and not how it began.
        const int count = backtrace(frames, 64);
        for (int index = 0; index < count; ++index)
            crashWriteFrame(fd, index, frames[index]);
        ::close(fd);
        ::rename(path, finalPath);
    }
    errno = savedErrno;
    // The signal, blocked until we return, then reaches whatever handled it before (a test
    // runner's report, else the default: the end of the process, with its core dump).
    for (size_t index = 0; index < std::size(kCrashSignals); ++index)
        if (kCrashSignals[index] == signal)
            sigaction(signal, &crashPreviousActions[index], nullptr);
    // The signal is blocked while its handler runs, so raise() leaves it pending and it is
    // delivered on return, by which time the previous action is back in place.
    raise(signal);
}

QByteArray crashReportHeaderText()
{
    // The five values are filled in by one arg() call, so a percent sign inside a value is not
    // taken for a placeholder. The closing newline matters: the handler writes its "Time: " line
    // straight after this text.
    return QStringLiteral("Glossmere crash report\nVersion: %1\nQt: %2\nSystem: %3 %4, %5\n")
        .arg(QStringLiteral(GLOSSMERE_VERSION), QString::fromLatin1(qVersion()), QSysInfo::productType(),
             QSysInfo::productVersion(), QSysInfo::currentCpuArchitecture())
        .toUtf8();
}

QList<QFileInfo> crashFilesIn(const QString &folder, const QString &suffix)
{
    // QDir::Time alone sorts the newest first; Reversed turns that into oldest first, which the
    // pruning in offerPendingReports depends on. A folder that does not exist gives an empty list.
    QList<QFileInfo> files = QDir(folder).entryInfoList({QStringLiteral("crash-*") + suffix}, QDir::Files,
                                                        QDir::Time | QDir::Reversed);
    return files;
}

} // namespace

GMCrashReporter::GMCrashReporter()
{
    // The address from the build passes the same check as one set later.
    setEndpoint(builtInEndpoint());
}

GMCrashReporter &GMCrashReporter::shared()
{
    static GMCrashReporter reporter;
    return reporter;
}

QUrl GMCrashReporter::builtInEndpoint()
{
    return QUrl(QStringLiteral(GM_CRASH_REPORT_URL));
}

QString GMCrashReporter::defaultReportFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG base directory rules say that a relative path in this variable is to be ignored, so
    // it is treated like a missing one.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Glossmere/CrashReports");
}

void GMCrashReporter::setEndpoint(const QUrl &endpoint)
{
    const bool secure = endpoint.isValid() && endpoint.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                        !endpoint.host().isEmpty();
    m_endpoint = secure ? endpoint : QUrl();
}

// GCC announces these sanitizers through macros and Clang through __has_feature. That test needs
// an #if of its own, since a preprocessor that does not know __has_feature cannot parse the call
// even behind a defined() check.
bool GMCrashReporter::handlersAreSupported()
{
    // The sanitizers report crashes themselves, and better.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

bool GMCrashReporter::installHandlers(const QString &folder)
{
    // A later call reports success but changes nothing: the handler goes on writing into the
    // folder of the first successful call. Installing twice would also record this handler as its
    // own predecessor.
    if (crashHandlersInstalled)
        return true;
    const QByteArray path = QFile::encodeName(folder);
    // The size excludes the terminating zero that the copy below adds, so a path of 4095 bytes
    // just fits and one of 4096 is refused.
    if (path.isEmpty() || size_t(path.size()) >= sizeof crashFolderPath)
        return false;
    std::memcpy(crashFolderPath, path.constData(), size_t(path.size()) + 1);
    const QByteArray header = crashReportHeaderText();
    crashReportHeaderLength = std::min(size_t(header.size()), sizeof crashReportHeader);
    std::memcpy(crashReportHeader, header.constData(), crashReportHeaderLength);
    // The first backtrace loads the unwinder, which allocates: never inside the handler.
    void *frames[4];
    Dl_info info;
    // dladdr is called once here for the same reason, as crashWriteFrame uses it on the frames.
    if (backtrace(frames, 4) > 0)
        dladdr(frames[0], &info);
    // A stack of its own: a crash from running out of stack has none left to run on.
    stack_t stack{};
    stack.ss_sp = crashSignalStack;
    stack.ss_size = sizeof crashSignalStack;
    // An alternate stack belongs to the thread that registers it, so this one serves the thread
    // that calls installHandlers.
    sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = crashSignalHandler;
    // SA_SIGINFO selects the handler form that receives the code and fault address, and SA_ONSTACK
    // moves it to the stack registered above. SA_RESETHAND restores the default action on entry,
    // so the same signal does not come back to this handler.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // Comes last because a crash may reach the handler as soon as the first signal is set; by then
    // the folder, header and stack are ready.
    for (size_t index = 0; index < std::size(kCrashSignals); ++index)
        sigaction(kCrashSignals[index], &action, &crashPreviousActions[index]);
    crashHandlersInstalled = true;
    return true;
}

bool GMCrashReporter::start(const QString &folder, GMError *error)
{
    // mkpath also succeeds for a folder that exists, and the permissions are then set again, so an
    // older folder with wider access is narrowed as well.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        GMError::set(error, QStringLiteral("GMCrashReporter"), 1,
                     QStringLiteral("the folder for crash reports cannot be made: %1").arg(folder));
        return false;
    }
    m_folder = folder;
    // An unsupported build skips the handlers but still goes on to offer reports that an earlier
    // run left in the folder.
    if (handlersAreSupported() && !installHandlers(folder)) {
        GMError::set(error, QStringLiteral("GMCrashReporter"), 2,
                     QStringLiteral("the crash handlers cannot write into %1").arg(folder));
        return false;
    }
    // After launching, so that the question comes with the program's windows.
    QTimer::singleShot(0, this, &GMCrashReporter::offerPendingReports);
    return true;
}

QList<GMCrashReport> GMCrashReporter::pendingReports() const
{
    QList<GMCrashReport> reports;
    // QDir takes an empty path for the current directory, so without this check a call before
    // start() would search there.
    if (m_folder.isEmpty())
        return reports;
    for (const QFileInfo &file : crashFilesIn(m_folder, kCrashReportSuffix)) {
        QByteArray bytes;
        // A file that does not come back as Read is left out of the list but stays on disk, so the
        // next launch looks at it again.
        if (GMReadRegularFile(file.filePath(), MaximumReportSize, &bytes) == GMRegularFileRead::Read)
            reports.append({file.filePath(), QString::fromUtf8(bytes)});
    }
    return reports;
}

void GMCrashReporter::offerPendingReports()
{
    // Reports the user did not send stay for a while, not for ever.
    const QList<QFileInfo> kept = crashFilesIn(m_folder, kKeptCrashReportSuffix);
    // The list runs from oldest to newest, so the front goes first: with 23 kept files, indexes 0,
    // 1 and 2 are removed and 20 remain. Reports kept later in this run are counted at the next
    // launch.
    for (qsizetype index = 0; index + MaximumKeptReports < kept.size(); ++index)
        QFile::remove(kept.at(index).filePath());
    const QList<GMCrashReport> reports = pendingReports();
    if (reports.isEmpty())
        return;
    // Without a hook, or when it answers false, the reports are kept. After true they stay as they
    // are until the program calls sendReports or keepReports.
    if (!m_delegate.userConfirmation || !m_delegate.userConfirmation(reports))
        keepReports(reports);
}

void GMCrashReporter::keepReports(const QList<GMCrashReport> &reports)
{
    for (const GMCrashReport &report : reports) {
        QString kept = report.path;
        // Expects a path ending in ".crash", as pendingReports delivers: "crash-1000-42.crash"
        // becomes "crash-1000-42.kept", which the search for pending reports no longer matches.
        kept.chop(kCrashReportSuffix.size());
        QFile::rename(report.path, kept + kKeptCrashReportSuffix);
    }
}

void GMCrashReporter::sendReports(const QList<GMCrashReport> &reports)
{
    if (!canSend()) {
        keepReports(reports);
        // Without an endpoint the whole list counts as failed, and the signal is emitted before
        // this call returns, so listeners must be connected beforehand.
        emit sendingFinished(0, int(reports.size()));
        return;
    }
    sendNext(reports, 0, 0);
}

void GMCrashReporter::sendNext(QList<GMCrashReport> reports, int sent, int failed)
{
    if (reports.isEmpty()) {
        emit sendingFinished(sent, failed);
        return;
    }
    const GMCrashReport report = reports.takeFirst();
    // A report the delegate declines counts as neither sent nor failed, so the two totals can add
    // up to less than the list. Its file keeps the ".crash" suffix and is offered again at the
    // next launch.
    if (m_delegate.shouldProcess && !m_delegate.shouldProcess(report)) {
        sendNext(reports, sent, failed);
        return;
    }
    const QList<GMCrashAttachment> attachments =
        m_delegate.attachments ? m_delegate.attachments(report) : QList<GMCrashAttachment>();
    // The random part, 32 hexadecimal digits, keeps the boundary from turning up inside a report's
    // text, where it would end the part early.
    const QByteArray boundary = "GlossmereCrashReport" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body;
    const auto addPart = [&](const QString &name, const QString &text) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
                "\"; filename=\"" + name.toUtf8() + "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                text.toUtf8() + "\r\n";
    };
    addPart(QStringLiteral("report"), report.text);
    for (const GMCrashAttachment &attachment : std::as_const(attachments)) {
        // A name is ours ("user", "description"); anything else could break the part's header.
        static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
        // An attachment whose name does not match is dropped without notice; the report itself is
        // still sent.
        if (plainName.match(attachment.fileName).hasMatch())
            addPart(attachment.fileName, attachment.text);
    }
    body += "--" + boundary + "--\r\n";
    GMURLRequest request(m_endpoint, GMURLRequest::ReloadIgnoringLocalCacheData, 30.0);
    request.setHTTPMethod(QStringLiteral("POST"));
    request.setHTTPBody(body);
    request.setValue(QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary),
                     QStringLiteral("Content-Type"));
    if (m_delegate.willSend)
        m_delegate.willSend(report);
    // Shared by two callbacks: the response stores the status and the end of loading judges it. If
    // no response was seen it is still 0, which counts as a failure.
    auto status = std::make_shared<int>(0);
    // The callbacks must be able to stop a connection that is created only after them, so they
    // share this holder, which is filled at the end.
    auto connection = std::make_shared<GMURLConnection *>(nullptr);
    // Both outcomes end here: the connection is stopped, and the remaining reports, without the
    // one just handled, go to the next sendNext call from the event loop.
    const auto next = [this, reports, connection](int sentNow, int failedNow) {
        GMURLConnection::stopAndDeleteLater(*connection);
        *connection = nullptr;
        QList<GMCrashReport> rest = reports;
        // Not from inside the connection's own callback.
        QTimer::singleShot(0, this, [this, rest, sentNow, failedNow] { sendNext(rest, sentNow, failedNow); });
    };
    GMURLConnection::Delegate delegate;
    delegate.didReceiveResponse = [status](const GMHTTPURLResponse &response) {
        *status = response.statusCode;
    };
    delegate.didFinishLoading = [this, report, status, next, sent, failed] {
        // Loading also finishes normally for an answer such as 404, so the status decides. The
        // file is deleted only after a 2xx status; otherwise it stays pending for the next launch.
        if (*status >= 200 && *status < 300) {
            QFile::remove(report.path);
            if (m_delegate.didSend)
                m_delegate.didSend(report);
            next(sent + 1, failed);
            return;
        }
        if (m_delegate.didFailToSend)
            m_delegate.didFailToSend(report, GMError(QStringLiteral("GMCrashReporter"), *status,
                                                     QStringLiteral("HTTP status %1").arg(*status)));
        next(sent, failed + 1);
    };
    delegate.didFailWithError = [this, report, next, sent, failed](const GMError &error) {
        if (m_delegate.didFailToSend)
            m_delegate.didFailToSend(report, error);
        next(sent, failed + 1);
    };
    // Ended with the application, not with this process-wide object after it.
    *connection = new GMURLConnection(request, delegate, QCoreApplication::instance());
    (*connection)->setMaximumContentLength(64 * 1024);
    (*connection)->start();
}
