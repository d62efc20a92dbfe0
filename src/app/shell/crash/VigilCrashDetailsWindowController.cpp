/*
 * Shows a dialog that asks whether to send crash reports and collects an optional name, e-mail
 * address and comment. The constructor builds the widgets without their texts;
 * askCrashReportDetails fills them in, switches to a notice with a single button when a
 * kept-report folder is set, and shows the window without waiting for an answer. The answer
 * reaches the delegate through cancelReport or submitReport, and both finish in endCrashReporter,
 * which marks the dialog as ended and schedules its deletion.
 */
#include "shell/crash/VigilCrashDetailsWindowController.h"

#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A button as wide as its title and a margin on each side.
void sizeCrashDialogButton(QPushButton *button)
{
    // The 48 pixels give 24 on each side: a title 60 pixels wide asks for a button of at least
    // 108. The width follows the current text, so this must be called after the title is set.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 48);
}

} // namespace

// The parts that may be hidden sit in containers of their own, userDetails and m_details, so that
// one call hides a field together with its title.
VigilCrashDetailsWindowController::VigilCrashDetailsWindowController(
    const QList<GMCrashReport> &errorReports, const QString &companyName, const QString &applicationName,
    const QUrl &privacyPolicyURL, bool askUserDetails, GMUserDefaults *defaults, QWidget *parent)
    : QDialog(parent), m_errorReports(errorReports), m_companyName(companyName),
      m_applicationName(applicationName), m_privacyPolicyURL(privacyPolicyURL),
      m_showUserDetails(askUserDetails),
      m_urlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("VigilCrashDetailsWindowController"));
    // Without a store passed in, the application's standard defaults supply the name and address
    // that prefill the fields. The values are only read here, not written back.
    GMUserDefaults &settings = defaults ? *defaults : GMUserDefaults::standardUserDefaults();
    m_userName = settings.stringForKey(kVigilCrashUIUserNameKey);
    m_userEmail = settings.stringForKey(kVigilCrashUIEmailKey);

    auto *layout = new QVBoxLayout(this);
    m_introductionText = new QLabel(this);
    m_introductionText->setWordWrap(true);
    layout->addWidget(m_introductionText);

    auto *userDetails = new QWidget(this);
    auto *form = new QFormLayout(userDetails);
    form->setContentsMargins(0, 0, 0, 0);
    m_nameTextFieldTitle = new QLabel(userDetails);
    m_nameTextField = new QLineEdit(userDetails);
    m_nameTextField->setObjectName(QStringLiteral("nameTextField"));
    m_emailTextFieldTitle = new QLabel(userDetails);
    m_emailTextField = new QLineEdit(userDetails);
    m_emailTextField->setObjectName(QStringLiteral("emailTextField"));
    form->addRow(m_nameTextFieldTitle, m_nameTextField);
    form->addRow(m_emailTextFieldTitle, m_emailTextField);
    userDetails->setVisible(m_showUserDetails);
    layout->addWidget(userDetails);

    m_disclosureButton = new QToolButton(this);
    m_disclosureButton->setCheckable(true);
    m_disclosureButton->setChecked(true);
    m_disclosureButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosureButton->setArrowType(Qt::DownArrow);
    m_disclosureButton->setAutoRaise(true);
    // Connected after setChecked(true) above, because showComments uses m_details, which is not
    // created until further down.
    connect(m_disclosureButton, &QToolButton::toggled, this,
            &VigilCrashDetailsWindowController::showComments);
    layout->addWidget(m_disclosureButton);

    m_details = new QWidget(this);
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    m_descriptionTextField = new QPlainTextEdit(m_details);
    m_descriptionTextField->setObjectName(QStringLiteral("descriptionTextField"));
    // Tab moves on to the next control instead of putting a tab character into the comment.
    m_descriptionTextField->setTabChangesFocus(true);
    m_descriptionTextField->setMinimumHeight(105);
    details->addWidget(m_descriptionTextField);
    layout->addWidget(m_details);

    auto *privacy = new QHBoxLayout;
    m_noteText = new QLabel(this);
    m_noteText->setWordWrap(true);
    privacy->addWidget(m_noteText, 1);
    m_privacyPolicyButton = new QPushButton(this);
    m_privacyPolicyButton->setAutoDefault(false);
    connect(m_privacyPolicyButton, &QPushButton::clicked, this,
            &VigilCrashDetailsWindowController::showPrivacyPolicy);
    privacy->addWidget(m_privacyPolicyButton);
    layout->addLayout(privacy);
    // The note is about the policy, so without an address both it and its button disappear.
    if (m_privacyPolicyURL.isEmpty()) {
        m_noteText->hide();
        m_privacyPolicyButton->hide();
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(this);
    m_submitButton = new QPushButton(this);
    // Return in a field must not send: no button answers it.
    for (QPushButton *button : {m_cancelButton, m_submitButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_cancelButton, &QPushButton::clicked, this, &VigilCrashDetailsWindowController::cancelReport);
    connect(m_submitButton, &QPushButton::clicked, this, &VigilCrashDetailsWindowController::submitReport);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_submitButton);
    layout->addLayout(buttons);
}

void VigilCrashDetailsWindowController::askCrashReportDetails()
{
    setWindowTitle(GMLocalizedFormat("WindowTitle", {m_applicationName}));
    m_nameTextFieldTitle->setText(GMLocalizedString("NameTextTitle"));
    m_emailTextFieldTitle->setText(GMLocalizedString("EmailTextTitle"));
    m_nameTextField->setText(m_userName);
    m_emailTextField->setText(m_userEmail);
    m_introductionText->setText(GMLocalizedFormat("IntroductionText", {m_applicationName, m_companyName}));
    m_disclosureButton->setText(GMLocalizedString("CommentsDisclosureTitle"));
    m_descriptionTextField->setPlaceholderText(GMLocalizedString("UserDescriptionPlaceholder"));
    m_noteText->setText(GMLocalizedString("PrivacyNote"));
    m_privacyPolicyButton->setText(GMLocalizedString("Privacy Policy"));
    m_cancelButton->setText(GMLocalizedString("CancelButtonTitle"));
    m_submitButton->setText(GMLocalizedString("SendButtonTitle"));
    // Runs after the normal texts are set, since it replaces the introduction and the cancel
    // title. The one button left still calls cancelReport, so the delegate hears a cancel here
    // too.
    if (!m_keptReportFolder.isEmpty()) {
        // Nothing can be sent from this copy: the dialog only says where the reports are.
        m_introductionText->setText(GMLocalizedFormat(
            "%@ quit unexpectedly. This copy of %@ sends no problem reports; the report stays on "
            "this computer, in %@.",
            {m_applicationName, m_applicationName, QDir::toNativeSeparators(m_keptReportFolder)}));
        // Lets the user select and copy the folder's path from the message.
        m_introductionText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The container of the name and address fields was a local variable of the constructor, so
        // it is reached as the parent of the name field.
        for (QWidget *widget :
             {static_cast<QWidget *>(m_nameTextField->parentWidget()),
              static_cast<QWidget *>(m_disclosureButton), m_details, static_cast<QWidget *>(m_noteText),
              static_cast<QWidget *>(m_privacyPolicyButton), static_cast<QWidget *>(m_submitButton)})
            widget->hide();
        m_cancelButton->setText(GMLocalizedString("OK"));
    }
    // Follows the branch above because the cancel button may have become "OK"; adjustSize in turn
    // needs the final widths and hidden widgets.
    sizeCrashDialogButton(m_submitButton);
    sizeCrashDialogButton(m_cancelButton);
    setMinimumWidth(460);
    adjustSize();
    QApplication::beep();
    // Set before show(), because Qt does not apply a change of modality to a window that is
    // already visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void VigilCrashDetailsWindowController::showComments(bool show)
{
    m_showComments = show;
    m_disclosureButton->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    m_details->setVisible(show);
    // The window grows and shrinks downwards; the desktop keeps its top where it is.
    adjustSize();
}

void VigilCrashDetailsWindowController::cancelReport()
{
    // A dialog that has ended lives on until the event loop deletes it, so a late click could
    // still arrive; this check keeps the delegate from being told twice.
    if (m_ended)
        return;
    // The window is hidden before the delegate runs. Deletion is only scheduled, so m_delegate can
    // still be used on the next line.
    endCrashReporter();
    if (m_delegate)
        m_delegate->vigilCrashUIDidCancel();
}

void VigilCrashDetailsWindowController::submitReport()
{
    if (m_ended)
        return;
    // Disabled before the delegate is called, because m_ended is set only afterwards: a second
    // click while the delegate works must not submit again.
    m_cancelButton->setEnabled(false);
    m_submitButton->setEnabled(false);
    const QString comment = m_descriptionTextField->toPlainText();
    // Details that were not asked for go out as empty texts, even if the hidden fields were
    // prefilled from the stored defaults.
    const QString name = m_showUserDetails ? m_nameTextField->text() : QString();
    const QString eMail = m_showUserDetails ? m_emailTextField->text() : QString();
    if (m_delegate)
        m_delegate->vigilCrashUIShouldSendUserName(name, eMail, comment);
    endCrashReporter();
}

void VigilCrashDetailsWindowController::showPrivacyPolicy()
{
    if (!m_privacyPolicyURL.isEmpty())
        m_urlOpener(m_privacyPolicyURL);
}

void VigilCrashDetailsWindowController::endCrashReporter()
{
    m_ended = true;
    hide();
    // deleteLater requires a dialog created with new, and it lets the button click that led here
    // finish first. Callers must not use the pointer once an answer has been given.
    deleteLater();
}
