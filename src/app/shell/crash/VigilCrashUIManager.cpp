/*
 * Puts a consent step between the crash reporter and the sending of its reports. Setup installs
 * callbacks on the reporter; a batch that arrives through the confirmation callback waits in
 * m_reports while the dialog is open, and the dialog's answer comes back through the delegate
 * methods, which take the batch out and either keep or send it. Setup has to run first, since the
 * other steps reach the reporter through the pointer it stores.
 */
#include "shell/crash/VigilCrashUIManager.h"

#include "foundation/values/GMUserDefaults.h"

#include <QApplication>

VigilCrashUIManager &VigilCrashUIManager::shared()
{
    static VigilCrashUIManager manager;
    return manager;
}

void VigilCrashUIManager::setupWithCompanyName(const QString &companyName, const QUrl &privacyPolicyURL,
                                               GMCrashReporter *reporter, GMUserDefaults *defaults)
{
    m_companyName = companyName;
    m_privacyPolicyURL = privacyPolicyURL;
    m_reporter = reporter ? reporter : &GMCrashReporter::shared();
    m_defaults = defaults;
    GMCrashReporter::Delegate delegate;
    // The callbacks hold a bare this, so the manager has to live as long as the reporter may call
    // them.
    delegate.userConfirmation = [this](const QList<GMCrashReport> &reports) {
        return userConfirmationHandler(reports);
    };
    delegate.shouldProcess = [](const GMCrashReport &) { return true; };
    delegate.attachments = [this](const GMCrashReport &report) { return attachmentsForReport(report); };
    m_reporter->setDelegate(delegate);
}

bool VigilCrashUIManager::userConfirmationHandler(const QList<GMCrashReport> &reports)
{
    m_reports = reports;
    auto *dialog = new VigilCrashDetailsWindowController(
        reports, m_companyName, QApplication::applicationName(), m_privacyPolicyURL, true, m_defaults);
    if (!m_reporter->canSend())
        dialog->setKeptReportFolder(m_reporter->reportFolder());
    dialog->setDelegate(this);
    m_detailsWindow = dialog;
    dialog->askCrashReportDetails();
    return true;
}

QList<GMCrashAttachment> VigilCrashUIManager::attachmentsForReport(const GMCrashReport &)
{
    return std::exchange(m_attachments, {});
}

void VigilCrashUIManager::vigilCrashUIDidCancel()
{
    m_reporter->keepReports(std::exchange(m_reports, {}));
}

void VigilCrashUIManager::vigilCrashUIShouldSendUserName(const QString &name, const QString &eMail,
                                                         const QString &comment)
{
    QList<GMCrashAttachment> attachments;
    // One filled field is enough: the name "Ann" without an address gives "Ann ()".
    if (!name.isEmpty() || !eMail.isEmpty())
        attachments.append({QStringLiteral("user"), QStringLiteral("%1 (%2)").arg(name, eMail)});
    if (!comment.isEmpty())
        attachments.append({QStringLiteral("description"), comment});
    // Stored before the send, because the reporter collects attachments through the callback
    // installed at setup.
    m_attachments = attachments;
    m_reporter->sendReports(std::exchange(m_reports, {}));
}
