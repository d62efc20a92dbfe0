/*
 * Turns an alert description into a message box and reports the chosen button as a number counted
 * from 1000. Callers fill in a GMAlert and pass it, with a completion, to the presenter that
 * shared() returns. beginSheetModal returns while the box is still open, so whatever depends on
 * the answer belongs in the completion.
 */
#include "kit/GMAlertPresenter.h"

#include "foundation/log/GMError.h"
#include "foundation/text/GMLocalizedString.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Null selects the standard presenter. The pointer is not owned, so it has to be reset before the
// presenter it names is destroyed.
GMAlertPresenter *sharedPresenter = nullptr;

QMessageBox::Icon iconForStyle(GMAlert::Style style)
{
    switch (style) {
    case GMAlert::Informational:
        return QMessageBox::Information;
    case GMAlert::Critical:
        return QMessageBox::Critical;
    case GMAlert::Warning:
        break;
    }
    return QMessageBox::Warning;
}

} // namespace

void GMAlertPresenter::beginSheetModal(const GMAlert &alert, QWidget *window,
                                       std::function<void(int)> completion)
{
    // The message is the alert's bold text; the title bar only names the program.
    auto *box =
        new QMessageBox(iconForStyle(alert.style), QCoreApplication::applicationName(), alert.messageText,
                        QMessageBox::NoButton, window ? window->window() : nullptr);
    // The message reads as the alert's heading, as on the desktop the design came from.
    if (auto *message = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
    }
    box->setInformativeText(alert.informativeText);
    box->setDetailedText(alert.detailedText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Without a window there is nothing to attach the sheet to, so the box blocks the whole
    // application instead.
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < alert.buttonTitles.size(); ++i) {
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.append(box->addButton(alert.buttonTitles.at(i), role));
    }
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    // Escape answers as the second button (the cancel button), never as the default one.
    if (buttons.size() > 1)
        box->setEscapeButton(buttons.at(1));
    // The position in the list gives the answer: the third button has index 2 and returns 1002. A
    // button that is not in the list gives index -1 and counts as the second answer, 1001, so that
    // it never passes for consent.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, completion = std::move(completion)] {
        const int index = buttons.indexOf(box->clickedButton());
        if (completion)
            completion(index < 0 ? GMAlertSecondButtonReturn : GMAlertFirstButtonReturn + index);
    });
    box->open();
}

GMAlert GMAlertForError(const QString &messageText, const GMError &error, const QStringList &buttonTitles)
{
    GMAlert alert;
    alert.style = GMAlert::Critical;
    alert.messageText = messageText;
    alert.buttonTitles = buttonTitles;
    // An error that is not valid leaves the informative and detailed texts empty, and only the
    // message is shown.
    if (!error.isValid())
        return alert;
    const QString description = error.userInfo().value(GMError::DescriptionKey).toString();
    const QString reason = error.localizedFailureReason();
    QStringList sentences;
    if (!description.isEmpty())
        sentences << description;
    // Errors may give the same sentence as description and reason; it is then shown once.
    if (!reason.isEmpty() && reason != description)
        sentences << reason;
    alert.informativeText = sentences.join(QLatin1Char(' '));
    alert.detailedText = error.description();
    return alert;
}

GMAlertPresenter &GMAlertPresenter::shared()
{
    static GMAlertPresenter standardPresenter;
    return sharedPresenter ? *sharedPresenter : standardPresenter;
}

void GMAlertPresenter::setShared(GMAlertPresenter *presenter)
{
    sharedPresenter = presenter;
}

void checkDeletion(QWidget *controllerView, const QString &informativeText, const QString &deleteButtonTitle,
                   std::function<void()> then)
{
    GMAlert alert;
    alert.style = GMAlert::Warning;
    alert.messageText = GMLocalizedString("Confirm Deletion");
    alert.informativeText = informativeText;
    alert.buttonTitles = {deleteButtonTitle, GMLocalizedString("Cancel")};
    // The callback is moved into the completion because the answer comes after this function has
    // returned.
    GMAlertPresenter::shared().beginSheetModal(alert, controllerView, [then = std::move(then)](int response) {
        // Only the delete button deletes: a sheet closed any other way keeps everything.
        if (response == GMAlertFirstButtonReturn && then)
            then();
    });
}
