#pragma once

#include "foundation/log/GMError.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

// One report a crash left: its file and its text (what is sent, when the user agrees).
struct GMCrashReport
{
    QString path;
    QString text;
};

// A text sent beside a report under a file name ("user", "description").
struct GMCrashAttachment
{
    QString fileName;
    QString text;
};

// The crash-reporting client. A crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes a local
// report from a signal handler that only calls async-signal-safe functions: the program's
// version, the system, the signal and the frames as library name and offset; no vocabulary, no
// path and nothing else of the user's. At the next launch the reports found are handed to the
// confirmation hook, and nothing is sent before its answer. Reports go only over HTTPS to the
// endpoint the build names (GM_CRASH_REPORT_URL); without one they stay where they are.
class GMCrashReporter : public QObject
{
    Q_OBJECT

public:
    struct Delegate
    {
        // The reports found at launch; true when the program will give the answer itself
        // (sendReports or keepReports).
        std::function<bool(const QList<GMCrashReport> &reports)> userConfirmation;
        std::function<bool(const GMCrashReport &report)> shouldProcess;
        std::function<QList<GMCrashAttachment>(const GMCrashReport &report)> attachments;
        std::function<void(const GMCrashReport &report)> willSend;
        std::function<void(const GMCrashReport &report)> didSend;
        std::function<void(const GMCrashReport &report, const GMError &error)> didFailToSend;
    };

    // Reports kept in the folder at most; the oldest kept ones go first.
    static constexpr int MaximumKeptReports = 20;
    static constexpr qint64 MaximumReportSize = 256 * 1024;

    // With the endpoint the build names.
    GMCrashReporter();

    static GMCrashReporter &shared();
    static QUrl builtInEndpoint();
    // "$XDG_STATE_HOME/Glossmere/CrashReports", or under "~/.local/state" without the variable.
    static QString defaultReportFolder();

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    // Only an HTTPS address counts; any other leaves the reports local.
    void setEndpoint(const QUrl &endpoint);
    QUrl endpoint() const { return m_endpoint; }
    bool canSend() const { return !m_endpoint.isEmpty(); }

    // Installs the handlers writing into the folder (made, owner only) and, once the event loop
    // runs, offers the reports found there. Handlers are installed once per process.
    bool start(const QString &folder, GMError *error = nullptr);
    QString reportFolder() const { return m_folder; }
    // The reports waiting for an answer, oldest first.
    QList<GMCrashReport> pendingReports() const;

    // The answer to the confirmation: send each report (kept when sending fails, for the next
    // launch), or keep them where they are without asking again.
    void sendReports(const QList<GMCrashReport> &reports);
    void keepReports(const QList<GMCrashReport> &reports);

    // Installs only the handlers: for a process that is about to crash on purpose.
    static bool installHandlers(const QString &folder);
    // False in a sanitizer build, whose own reports start() leaves in place.
    static bool handlersAreSupported();

signals:
    // Every report of a sendReports call has been sent or failed.
    void sendingFinished(int sent, int failed);

private:
    void offerPendingReports();
    void sendNext(QList<GMCrashReport> reports, int sent, int failed);

    Delegate m_delegate;
    QUrl m_endpoint;
    QString m_folder;
};
