#pragma once

#include "shell/crash/GMCrashReporter.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <functional>

class GMUserDefaults;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// What the consent dialog tells whoever asked.
class VigilCrashUIDelegate
{
public:
    virtual ~VigilCrashUIDelegate() = default;
    virtual void vigilCrashUIDidCancel() = 0;
    virtual void vigilCrashUIShouldSendUserName(const QString &name, const QString &eMail,
                                                const QString &comment) = 0;
};

inline const QString kVigilCrashUIUserNameKey = QStringLiteral("VigilCrashUI.username");
inline const QString kVigilCrashUIEmailKey = QStringLiteral("VigilCrashUI.email");

// The crash-report consent dialog: the user may add a name, an e-mail address and a comment,
// then send the reports or not. Application-modal, but it does not hold the caller: the answer
// reaches the delegate. When this build sends no reports the dialog only says where they are.
// Return in any field never sends: there is no default button.
class VigilCrashDetailsWindowController : public QDialog
{
    Q_OBJECT

public:
    using URLOpener = std::function<bool(const QUrl &url)>;

    VigilCrashDetailsWindowController(const QList<GMCrashReport> &errorReports, const QString &companyName,
                                      const QString &applicationName, const QUrl &privacyPolicyURL,
                                      bool askUserDetails, GMUserDefaults *defaults = nullptr,
                                      QWidget *parent = nullptr);

    void setDelegate(VigilCrashUIDelegate *delegate) { m_delegate = delegate; }
    // Where the reports stay when they cannot be sent; empty when they can.
    void setKeptReportFolder(const QString &folder) { m_keptReportFolder = folder; }
    void setURLOpener(URLOpener opener) { m_urlOpener = std::move(opener); }

    // Fills in the texts, sizes the buttons and shows the dialog.
    void askCrashReportDetails();
    void showComments(bool show);
    void cancelReport();
    void submitReport();
    void showPrivacyPolicy();
    void endCrashReporter();

    QList<GMCrashReport> errorReports() const { return m_errorReports; }
    QLineEdit *nameTextField() const { return m_nameTextField; }
    QLineEdit *emailTextField() const { return m_emailTextField; }
    QPlainTextEdit *descriptionTextField() const { return m_descriptionTextField; }
    QLabel *introductionText() const { return m_introductionText; }
    QLabel *noteText() const { return m_noteText; }
    QPushButton *privacyPolicyButton() const { return m_privacyPolicyButton; }
    QToolButton *disclosureButton() const { return m_disclosureButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *submitButton() const { return m_submitButton; }

protected:
    // Escape and the window's close box decline, as the cancel button does.
    void reject() override { cancelReport(); }

private:
    QList<GMCrashReport> m_errorReports;
    QString m_companyName;
    QString m_applicationName;
    QUrl m_privacyPolicyURL;
    QString m_userName;
    QString m_userEmail;
    bool m_showUserDetails = true;
    bool m_showComments = true;
    bool m_ended = false;
    QString m_keptReportFolder;
    VigilCrashUIDelegate *m_delegate = nullptr;
    URLOpener m_urlOpener;
    QLabel *m_nameTextFieldTitle = nullptr;
    QLabel *m_emailTextFieldTitle = nullptr;
    QLineEdit *m_nameTextField = nullptr;
    QLineEdit *m_emailTextField = nullptr;
    QPlainTextEdit *m_descriptionTextField = nullptr;
    QLabel *m_introductionText = nullptr;
    QLabel *m_noteText = nullptr;
    QPushButton *m_privacyPolicyButton = nullptr;
    QToolButton *m_disclosureButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_submitButton = nullptr;
    QWidget *m_details = nullptr;
};
