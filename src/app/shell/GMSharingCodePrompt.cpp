/*
 * Builds and opens the sharing code dialog and returns at once. The typed text reaches the
 * callback only when the dialog is accepted; cancelling or closing it calls nothing.
 */
#include "shell/GMSharingCodePrompt.h"

#include "foundation/text/GMLocalizedString.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The returned pointer is good only until the dialog closes, since closing deletes it; a caller
// that keeps it needs a QPointer.
GMSharingCodePrompt *GMSharingCodePrompt::show(QWidget *window, Done done)
{
    auto *prompt = new GMSharingCodePrompt(window, std::move(done));
    prompt->open();
    prompt->m_field->setFocus();
    return prompt;
}

GMSharingCodePrompt::GMSharingCodePrompt(QWidget *window, Done done)
    : QDialog(window ? window->window() : nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("sharingCodePrompt"));
    setWindowTitle(QCoreApplication::applicationName());
    // Window modality needs a parent to block, so without a window the dialog blocks the whole
    // application.
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    auto *message = new QLabel(GMLocalizedString("import.termshare.description"), this);
    message->setWordWrap(true);
    layout->addWidget(message);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("sharingCodeField"));
    m_field->setMinimumWidth(200);
    layout->addWidget(m_field);
    auto *buttons = new QDialogButtonBox(this);
    m_import = buttons->addButton(GMLocalizedString("Import"), QDialogButtonBox::AcceptRole);
    m_import->setDefault(true);
    buttons->addButton(GMLocalizedString("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The connection owns the callback, so it lives as long as the dialog. The field can still be
    // read here because WA_DeleteOnClose defers the deletion to the event loop.
    connect(this, &QDialog::accepted, this, [this, done = std::move(done)] {
        if (done)
            done(m_field->text());
    });
}
