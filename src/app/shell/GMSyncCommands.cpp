/*
 * Carries out the synchronisation commands on top of the sync manager and the user defaults. The
 * commands that pick a back end store its settings first, where it has any, and then meet in
 * switchTo(), which turns off what is running before it enables the new type. The manager answers
 * through callbacks that may come after a window has closed, so windows are held in QPointer and
 * errors are shown as sheets when the answer arrives.
 */
#include "shell/GMSyncCommands.h"

#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "database/GMDatabaseSyncStatusReadableValueTransformer.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "shell/GMNearbyPairingWindow.h"
#include "sync/GMSyncCredentials.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QUrl>

// The manager is not owned. It must not be null and must outlive this object, since the methods
// use it without a check.
GMSyncCommands::GMSyncCommands(GMDatabaseAndSyncManager *manager, QObject *parent)
    : QObject(parent), m_manager(manager)
{}

QString GMSyncCommands::statusText() const
{
    // The transformer is looked up by name; when none is found the status is an empty text.
    const auto transformer =
        GMValueTransformer::valueTransformerForName(GMDatabaseSyncStatusReadableValueTransformer::Name);
    return transformer ? transformer->transformedValue(m_manager->syncState()).toString() : QString();
}

bool GMSyncCommands::isSyncEnabled() const
{
    return m_manager->isSyncEnabled();
}

// Reads the stored choice rather than the manager, so the answer does not depend on whether
// synchronisation is on. Zero counts as no back end.
bool GMSyncCommands::hasBackend() const
{
    return GMUserDefaults::standardUserDefaults().integerForKey(kGMSyncBackendTypeKey) != 0;
}

bool GMSyncCommands::hasErrors() const
{
    return !m_manager->lastLogErrors().isEmpty();
}

// Being static, it can be called from callbacks that do not capture this object, which may be gone
// when they run.
void GMSyncCommands::presentError(const QString &message, const GMError &error, QWidget *window)
{
    QPointer<QWidget> guard(window);
    GMAlertPresenter::shared().beginSheetModal(GMAlertForError(message, error, {GMLocalizedString("OK")}),
                                               guard.data(), {});
}

void GMSyncCommands::setSyncEnabled(bool enabled, QWidget *window)
{
    // If the window closes before the manager answers, this yields null instead of a dangling
    // pointer.
    QPointer<QWidget> guard(window);
    m_manager->setSyncEnabled(enabled, [guard](const GMError &error) {
        if (error.isValid())
            presentError(GMLocalizedString("Synchronisation could not be switched"), error, guard.data());
    });
}

// May return before the switch is done. With synchronisation on, the path is
// setSyncEnabled(false), its callback, then enable(); with it off, enable() runs directly. A
// failed switch-off is reported and ends the matter, so the new back end is not enabled on top of
// the old one. A manager of another class is left alone.
void GMSyncCommands::switchTo(int backendType, QWidget *window)
{
    auto *manager = qobject_cast<GMDatabaseAndSyncManagerCloudSync *>(m_manager);
    if (!manager)
        return;
    QPointer<QWidget> guard(window);
    QPointer<GMDatabaseAndSyncManagerCloudSync> target(manager);
    // Captures guards and a number but not this object, so it can still run from the switch-off
    // callback after the commands or the window have gone.
    const auto enable = [target, guard, backendType] {
        if (!target)
            return;
        target->enableSyncWithBackendType(backendType, [guard](const GMError &error) {
            if (error.isValid())
                presentError(GMLocalizedString("Synchronisation could not be switched on"), error,
                             guard.data());
        });
    };
    if (!manager->isSyncEnabled()) {
        enable();
        return;
    }
    manager->setSyncEnabled(false, [enable, guard](const GMError &error) {
        if (error.isValid()) {
            presentError(GMLocalizedString("Synchronisation could not be switched off"), error, guard.data());
            return;
        }
        enable();
    });
}

void GMSyncCommands::chooseFolder(QWidget *window)
{
    QPointer<QWidget> guard(window);
    GMOpenPanel::show(window, GMLocalizedString("Choose the Folder to Synchronise Through"), {},
                      QFileDialog::Directory, [this, guard](const QList<QUrl> &urls) {
                          // No choice, or a place that is not a local path, leaves the stored
                          // folder and the running back end untouched.
                          if (urls.isEmpty() || !urls.first().isLocalFile())
                              return;
                          // Has to come before switchTo(), which hands over only the type; the
                          // folder travels through the user defaults.
                          GMUserDefaults::standardUserDefaults().setString(urls.first().toLocalFile(),
                                                                           kGMSyncFolderPathKey);
                          switchTo(int(GMSyncBackendType::Folder), guard.data());
                      });
}

void GMSyncCommands::linkDropbox(QWidget *window)
{
    // Switching off forgets the link: the running Dropbox synchronisation only synchronises.
    if (m_manager->isSyncEnabled() && GMUserDefaults::standardUserDefaults().integerForKey(
                                          kGMSyncBackendTypeKey) == int(GMSyncBackendType::Dropbox)) {
        m_manager->synchronizeNow();
        return;
    }
    // Reached when synchronisation is off or runs through another back end, which switchTo() turns
    // off first.
    switchTo(int(GMSyncBackendType::Dropbox), window);
}

// Opens a dialog filled with the stored address and credentials and returns at once. OK leads to
// the check below rather than straight to accept(), so an address that fails it leaves the dialog
// open for correction.
void GMSyncCommands::askForWebDAVServer(QWidget *window)
{
    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("webDAVServerDialog"));
    dialog->setWindowTitle(GMLocalizedString("Synchronise Through a WebDAV Server"));
    dialog->setWindowModality(Qt::WindowModal);
    auto *form = new QFormLayout(dialog);
    auto *address = new QLineEdit(GMUserDefaults::standardUserDefaults().stringForKey(kGMSyncWebDAVURLKey));
    address->setObjectName(QStringLiteral("webDAVAddress"));
    address->setPlaceholderText(QStringLiteral("https://"));
    const GMSyncCredentials known = GMSyncCredentials::webDAV();
    auto *user = new QLineEdit(known.user);
    user->setObjectName(QStringLiteral("webDAVUser"));
    auto *password = new QLineEdit(known.password);
    password->setObjectName(QStringLiteral("webDAVPassword"));
    password->setEchoMode(QLineEdit::Password);
    auto *keepInFile = new QCheckBox(
        GMLocalizedString("Where no password store runs, keep the password in a file only you can read"));
    keepInFile->setObjectName(QStringLiteral("webDAVKeepInFile"));
    form->addRow(GMLocalizedString("Address:"), address);
    form->addRow(GMLocalizedString("User name:"), user);
    form->addRow(GMLocalizedString("Password:"), password);
    form->addRow(keepInFile);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog,
            [this, dialog, address, user, password, keepInFile] {
                const QUrl url(address->text().trimmed());
                // Validity alone is not enough: "server/dav" parses as a valid relative path, but
                // it has neither scheme nor host and is turned down here.
                if (!url.isValid() ||
                    (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
                    url.host().isEmpty()) {
                    presentError(GMLocalizedString("Synchronisation could not be switched on"),
                                 GMError(QStringLiteral("GMErrorDomain"), 501,
                                         GMLocalizedString("The address of the WebDAV server is not valid.")),
                                 dialog);
                    return;
                }
                // The password never goes into the address or the preferences.
                GMUserDefaults::standardUserDefaults().setString(
                    url.adjusted(QUrl::RemoveUserInfo).toString(), kGMSyncWebDAVURLKey);
                GMError error;
                // The dialog closes below and would take a sheet of its own with it, so later
                // errors are shown on its parent.
                QWidget *window = dialog->parentWidget();
                // When the password cannot be kept, the user is told, but the dialog still closes
                // and the switch goes ahead.
                if (!GMSyncCredentials::setWebDAV({user->text(), password->text()}, keepInFile->isChecked(),
                                                  &error))
                    presentError(GMLocalizedString("The password could not be kept"), error, window);
                dialog->accept();
                switchTo(int(GMSyncBackendType::WebDAV), window);
            });
    dialog->open();
}

void GMSyncCommands::useNearbyComputers(QWidget *window)
{
    auto *manager = qobject_cast<GMDatabaseAndSyncManagerCloudSync *>(m_manager);
    if (!manager)
        return;
    // When nearby synchronisation already runs, switchTo() would needlessly stop and restart it.
    if (!manager->isSyncEnabled() || manager->syncBackendType() != int(GMSyncBackendType::NearbyPeers))
        switchTo(int(GMSyncBackendType::NearbyPeers), window);
    // The switch may still be under way here. The window can open early because it attaches again
    // on multipeerManagerChanged.
    GMNearbyPairingWindow *pairing = GMNearbyPairingWindow::shared(manager);
    pairing->show();
    pairing->raise();
    pairing->activateWindow();
}

void GMSyncCommands::synchronizeNow()
{
    m_manager->synchronizeNow();
}

void GMSyncCommands::showErrors(QWidget *window)
{
    QStringList lines;
    const QLocale locale;
    for (const GMError &error : m_manager->lastLogErrors()) {
        // The time is carried in the error's user info. An error without one gives an invalid
        // time, which prints as nothing, so its line holds just the message.
        const QDateTime time = error.userInfo().value(kGMSyncGlobalTimestampKey).toDateTime();
        // Both values go into a single arg() call, so a "%1" or "%2" inside an error text is not
        // taken for a placeholder.
        lines << QStringLiteral("%1  %2").arg(locale.toString(time.toLocalTime(), QLocale::ShortFormat),
                                              error.localizedDescription());
    }
    GMAlert alert;
    alert.style = GMAlert::Informational;
    alert.messageText = GMLocalizedString("Recent Synchronisation Errors");
    alert.informativeText = lines.isEmpty() ? GMLocalizedString("No errors") : lines.join(QLatin1Char('\n'));
    alert.buttonTitles = {GMLocalizedString("OK")};
    GMAlertPresenter::shared().beginSheetModal(alert, window, {});
}
