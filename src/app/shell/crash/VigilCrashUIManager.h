#pragma once

#include "shell/crash/GMCrashReporter.h"
#include "shell/crash/VigilCrashDetailsWindowController.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class GMUserDefaults;

// Connects the crash-reporting client to the consent dialog: each batch of reports found at
// launch is shown in the dialog, and only its Send sends them, with the user's name, e-mail
// address and comment attached to the first report.
class VigilCrashUIManager : public QObject, public VigilCrashUIDelegate
{
    Q_OBJECT

public:
    static VigilCrashUIManager &shared();

    // Becomes the client's delegate and confirmation hook.
    void setupWithCompanyName(const QString &companyName, const QUrl &privacyPolicyURL,
                              GMCrashReporter *reporter = nullptr, GMUserDefaults *defaults = nullptr);
    // Shows the dialog for the batch; the answer comes later.
    bool userConfirmationHandler(const QList<GMCrashReport> &reports);
    // Handed out once: only the first report asked about carries them.
    QList<GMCrashAttachment> attachmentsForReport(const GMCrashReport &report);

    void vigilCrashUIDidCancel() override;
    void vigilCrashUIShouldSendUserName(const QString &name, const QString &eMail,
                                        const QString &comment) override;

    // The dialog of the batch being asked about, while it is open.
    VigilCrashDetailsWindowController *detailsWindow() const { return m_detailsWindow; }

private:
    QString m_companyName;
    QUrl m_privacyPolicyURL;
    GMCrashReporter *m_reporter = nullptr;
    GMUserDefaults *m_defaults = nullptr;
    QList<GMCrashAttachment> m_attachments;
    QList<GMCrashReport> m_reports;
    QPointer<VigilCrashDetailsWindowController> m_detailsWindow;
};
