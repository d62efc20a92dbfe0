/*
 * Lets the user choose what the library synchronises through, and shows how that is going. The
 * pop-up and the row buttons lead to setSyncType(), which switches off a different running back
 * end before switchTo() enables the new one. refresh() draws the controls again from the manager
 * and the defaults, so the pane keeps no sync state of its own. The manager answers later through
 * callbacks, which hold a QPointer and stop if the pane is gone by then. Without a cloud sync
 * manager the pane still opens and shows synchronisation as off.
 */
#include "shell/preferences/GMSyncPreferencesPane.h"

#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "shell/GMNearbyPairingWindow.h"
#include "shell/GMSyncCommands.h"
#include "shell/preferences/GMSyncLogWindow.h"
#include "sync/GMSyncCredentials.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The type becomes the pop-up item's data and the title is a key to translate. An item that is not
// available is listed but cannot be chosen.
struct SyncBackendItem
{
    GMSyncBackendType type;
    const char *title;
    bool available;
};

// Items are found by their type and not by their row, so the order here can change freely. The
// rest of the pane writes None as plain 0.
constexpr SyncBackendItem kSyncBackendItems[] = {
    {GMSyncBackendType::None, GMLocalizedKey("Off"), true},
    {GMSyncBackendType::Folder, GMLocalizedKey("A folder"), true},
    {GMSyncBackendType::WebDAV, GMLocalizedKey("A WebDAV server"), true},
    {GMSyncBackendType::Dropbox, GMLocalizedKey("Dropbox"), true},
    {GMSyncBackendType::DatabaseService, GMLocalizedKey("An online database (not available yet)"), false},
    {GMSyncBackendType::NearbyPeers, GMLocalizedKey("Nearby computers"), true},
};

// The mask is handed to the manager as it stands and is also what refresh() looks up to find the
// current item.
struct SyncLogLevelItem
{
    quint32 mask;
    const char *title;
};

constexpr SyncLogLevelItem kSyncLogLevelItems[] = {
    {0, GMLocalizedKey("Nothing")},
    {GMLogLevelError, GMLocalizedKey("Errors")},
    {GMLogLevelWarn, GMLocalizedKey("Warnings")},
    {GMLogLevelInfo, GMLocalizedKey("Information")},
    {GMLogLevelDebug, GMLocalizedKey("Debugging")},
    {GMLogLevelVerbose, GMLocalizedKey("Everything")},
};

} // namespace

// The cast gives null for a manager of another class, so m_manager is checked before use
// throughout the pane. The commands object gets the manager as it came and supplies the status
// text when the cast fails.
GMSyncPreferencesPane::GMSyncPreferencesPane(GMDatabaseAndSyncManager *manager, QWidget *parent)
    : QWidget(parent), m_manager(qobject_cast<GMDatabaseAndSyncManagerCloudSync *>(manager)),
      m_commands(new GMSyncCommands(manager, this))
{
    setObjectName(QStringLiteral("syncPreferences"));
    auto *layout = new QVBoxLayout(this);
    auto *choice = new QFormLayout;
    m_backend = new QComboBox(this);
    m_backend->setObjectName(QStringLiteral("syncBackend"));
    // A model of its own lets single items be disabled. The pop-up is its parent and deletes it.
    auto *items = new QStandardItemModel(m_backend);
    for (const SyncBackendItem &backend : kSyncBackendItems) {
        auto *item = new QStandardItem(GMLocalizedString(backend.title));
        item->setData(int(backend.type), Qt::UserRole);
        item->setEnabled(backend.available);
        items->appendRow(item);
    }
    m_backend->setModel(items);
    // activated reports the user's choices and not setCurrentIndex(), so refresh() cannot start a
    // switch. Off, a folder and nearby computers take effect at once, while WebDAV and Dropbox
    // merely uncover their rows.
    connect(m_backend, &QComboBox::activated, this, [this](int index) {
        const int type = m_backend->itemData(index).toInt();
        if (type == int(GMSyncBackendType::Folder)) {
            // A folder chosen earlier is used again without asking. The panel opens when none is
            // stored.
            const QString folder = GMUserDefaults::standardUserDefaults().stringForKey(kGMSyncFolderPathKey);
            if (folder.isEmpty())
                chooseFolder();
            else
                useFolder(folder);
        } else if (type == int(GMSyncBackendType::None)) {
            setSyncType(0);
        } else if (type == int(GMSyncBackendType::NearbyPeers) && syncType() != type) {
            // Choosing nearby computers while they already run does nothing, as enabling them
            // again would gain nothing.
            setSyncType(type);
        }
        // A WebDAV server waits for its address and password and the Connect button.
        refresh();
        if (type == int(GMSyncBackendType::WebDAV) || type == int(GMSyncBackendType::Dropbox)) {
            // The choice stays shown while it waits, not the back end that still runs.
            const QSignalBlocker blocker(m_backend);
            m_backend->setCurrentIndex(index);
        }
        // refresh() has just set the rows for the back end that runs, so they are set again for
        // the choice. With a folder running and Dropbox chosen, refresh() shows the folder row,
        // and these lines hide it and show the Dropbox row.
        m_webDAVRows->setVisible(type == int(GMSyncBackendType::WebDAV));
        m_folderRow->setVisible(type == int(GMSyncBackendType::Folder));
        // Dropbox waits for the Link button: the browser opens only when the user asks.
        m_dropboxRow->setVisible(type == int(GMSyncBackendType::Dropbox));
        m_nearbyRow->setVisible(type == int(GMSyncBackendType::NearbyPeers));
    });
    choice->addRow(GMLocalizedString("Synchronise the library through:"), m_backend);
    layout->addLayout(choice);

    // The controls of one back end share a parent widget, so that a single setVisible() shows or
    // hides them together.
    m_folderRow = new QWidget(this);
    auto *folderLayout = new QHBoxLayout(m_folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    m_folderPath = new QLabel(m_folderRow);
    m_folderPath->setObjectName(QStringLiteral("syncFolderPath"));
    m_folderPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderLayout->addWidget(m_folderPath, 1);
    auto *chooseButton = new QPushButton(GMLocalizedString("Choose Folder…"), m_folderRow);
    chooseButton->setObjectName(QStringLiteral("chooseSyncFolder"));
    connect(chooseButton, &QPushButton::clicked, this, &GMSyncPreferencesPane::chooseFolder);
    folderLayout->addWidget(chooseButton);
    layout->addWidget(m_folderRow);

    m_nearbyRow = new QWidget(this);
    auto *nearbyLayout = new QHBoxLayout(m_nearbyRow);
    nearbyLayout->setContentsMargins(0, 0, 0, 0);
    auto *nearbyText = new QLabel(
        GMLocalizedString("Computers on this network that you paired with exchange the library directly."),
        m_nearbyRow);
    nearbyText->setWordWrap(true);
    nearbyLayout->addWidget(nearbyText, 1);
    auto *pairButton = new QPushButton(GMLocalizedString("Pair with a Nearby Computer…"), m_nearbyRow);
    pairButton->setObjectName(QStringLiteral("pairNearbyComputer"));
    connect(pairButton, &QPushButton::clicked, this, &GMSyncPreferencesPane::showNearbyPairing);
    nearbyLayout->addWidget(pairButton);
    layout->addWidget(m_nearbyRow);

    m_webDAVRows = new QWidget(this);
    auto *webDAVForm = new QFormLayout(m_webDAVRows);
    webDAVForm->setContentsMargins(0, 0, 0, 0);
    m_address = new QLineEdit(m_webDAVRows);
    m_address->setObjectName(QStringLiteral("webDAVAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://"));
    m_user = new QLineEdit(m_webDAVRows);
    m_user->setObjectName(QStringLiteral("webDAVUser"));
    m_password = new QLineEdit(m_webDAVRows);
    m_password->setObjectName(QStringLiteral("webDAVPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_keepInFile = new QCheckBox(
        GMLocalizedString("Where no password store runs, keep the password in a file only you can read"),
        m_webDAVRows);
    m_keepInFile->setObjectName(QStringLiteral("webDAVKeepInFile"));
    auto *connectButton = new QPushButton(GMLocalizedString("Connect"), m_webDAVRows);
    connectButton->setObjectName(QStringLiteral("connectWebDAV"));
    connect(connectButton, &QPushButton::clicked, this, &GMSyncPreferencesPane::connectWebDAV);
    webDAVForm->addRow(GMLocalizedString("Address:"), m_address);
    webDAVForm->addRow(GMLocalizedString("User name:"), m_user);
    webDAVForm->addRow(GMLocalizedString("Password:"), m_password);
    webDAVForm->addRow(m_keepInFile);
    webDAVForm->addRow(QString(), connectButton);
    layout->addWidget(m_webDAVRows);

    m_dropboxRow = new QWidget(this);
    auto *dropboxLayout = new QHBoxLayout(m_dropboxRow);
    dropboxLayout->setContentsMargins(0, 0, 0, 0);
    m_dropboxState = new QLabel(m_dropboxRow);
    m_dropboxState->setObjectName(QStringLiteral("dropboxState"));
    m_dropboxState->setWordWrap(true);
    dropboxLayout->addWidget(m_dropboxState, 1);
    m_linkDropbox = new QPushButton(GMLocalizedString("Link Dropbox Account…"), m_dropboxRow);
    m_linkDropbox->setObjectName(QStringLiteral("linkDropbox"));
    connect(m_linkDropbox, &QPushButton::clicked, this, &GMSyncPreferencesPane::linkDropbox);
    dropboxLayout->addWidget(m_linkDropbox);
    m_unlinkDropbox = new QPushButton(GMLocalizedString("Unlink"), m_dropboxRow);
    m_unlinkDropbox->setObjectName(QStringLiteral("unlinkDropbox"));
    connect(m_unlinkDropbox, &QPushButton::clicked, this, &GMSyncPreferencesPane::unlinkDropbox);
    dropboxLayout->addWidget(m_unlinkDropbox);
    layout->addWidget(m_dropboxRow);
    // A link is authorised in the browser, outside this pane, so this signal is how the row learns
    // that it was made or removed.
    if (m_manager)
        connect(m_manager, &GMDatabaseAndSyncManagerCloudSync::dropboxLinkChanged, this,
                &GMSyncPreferencesPane::refresh);

    auto *state = new QGroupBox(GMLocalizedString("State"), this);
    auto *stateForm = new QFormLayout(state);
    m_status = new QLabel(state);
    m_status->setObjectName(QStringLiteral("syncStatus"));
    m_status->setWordWrap(true);
    stateForm->addRow(GMLocalizedString("Now:"), m_status);
    m_lastSync = new QLabel(state);
    m_lastSync->setObjectName(QStringLiteral("lastSyncDate"));
    stateForm->addRow(GMLocalizedString("Last synchronised:"), m_lastSync);
    auto *buttons = new QHBoxLayout;
    m_syncNow = new QPushButton(GMLocalizedString("Synchronise Now"), state);
    m_syncNow->setObjectName(QStringLiteral("syncNow"));
    connect(m_syncNow, &QPushButton::clicked, this, &GMSyncPreferencesPane::syncNow);
    m_showLog = new QPushButton(GMLocalizedString("Recent Errors…"), state);
    m_showLog->setObjectName(QStringLiteral("showSyncLog"));
    connect(m_showLog, &QPushButton::clicked, this, &GMSyncPreferencesPane::showSyncLog);
    m_reset = new QPushButton(GMLocalizedString("Reset Cloud Data…"), state);
    m_reset->setObjectName(QStringLiteral("resetCloudData"));
    connect(m_reset, &QPushButton::clicked, this, &GMSyncPreferencesPane::resetCloudData);
    buttons->addWidget(m_syncNow);
    buttons->addWidget(m_showLog);
    buttons->addStretch(1);
    buttons->addWidget(m_reset);
    stateForm->addRow(buttons);
    m_logLevel = new QComboBox(state);
    m_logLevel->setObjectName(QStringLiteral("syncLogLevel"));
    // The mask is stored as a quint32, and refresh() casts to the same type when it searches for
    // it.
    for (const SyncLogLevelItem &level : kSyncLogLevelItems)
        m_logLevel->addItem(GMLocalizedString(level.title), level.mask);
    // The level goes straight to the manager. Without one the choice has no effect, and the next
    // refresh() returns to the first item.
    connect(m_logLevel, &QComboBox::activated, this, [this](int index) {
        if (m_manager)
            m_manager->setLogLevel(m_logLevel->itemData(index).toUInt());
    });
    stateForm->addRow(GMLocalizedString("The engine logs:"), m_logLevel);
    layout->addWidget(state);
    layout->addStretch(1);

    // Each of these signals redraws the whole pane, which keeps the controls consistent with one
    // another at the cost of setting some that did not change.
    if (m_manager) {
        connect(m_manager, &GMDatabaseAndSyncManager::syncStateChanged, this,
                &GMSyncPreferencesPane::refresh);
        connect(m_manager, &GMDatabaseAndSyncManagerCloudSync::syncEnabledChanged, this,
                &GMSyncPreferencesPane::refresh);
        connect(m_manager, &GMDatabaseAndSyncManagerCloudSync::lastSyncDateChanged, this,
                &GMSyncPreferencesPane::refresh);
        connect(m_manager, &GMDatabaseAndSyncManagerCloudSync::descriptionOfCurrentPhaseChanged, this,
                &GMSyncPreferencesPane::refresh);
    }
    // The address comes from the defaults and the user name from the kept credentials. The
    // password is not put back into its field.
    const GMSyncCredentials known = GMSyncCredentials::webDAV();
    m_address->setText(GMUserDefaults::standardUserDefaults().stringForKey(kGMSyncWebDAVURLKey));
    m_user->setText(known.user);
    // This comes last because refresh() touches widgets from all the sections above, and they must
    // exist by then.
    refresh();
}

GMSyncPreferencesPane::~GMSyncPreferencesPane() = default;

// 0 means off, even when the manager still names a back end while synchronisation is disabled.
// Code that needs that remembered back end asks the manager itself, as the reset button does.
int GMSyncPreferencesPane::syncType() const
{
    return m_manager && m_manager->isSyncEnabled() ? m_manager->syncBackendType() : 0;
}

void GMSyncPreferencesPane::showEvent(QShowEvent *event)
{
    // Folder and state may have changed while the pane was hidden, so they are read again before
    // it appears.
    refresh();
    QWidget::showEvent(event);
}

// Safe to call at any time after construction, as it reads state and switches nothing. It puts the
// pop-up back to the back end that runs, so a WebDAV or Dropbox choice still waiting for its
// button gives way to that one.
void GMSyncPreferencesPane::refresh()
{
    const int type = syncType();
    {
        const QSignalBlocker blocker(m_backend);
        m_backend->setCurrentIndex(m_backend->findData(type, Qt::UserRole));
    }
    // Read back from the pop-up instead of using type: a type without an item selects -1, whose
    // empty data reads as 0, and then no back end's row is shown.
    const int shown = m_backend->currentData(Qt::UserRole).toInt();
    m_folderRow->setVisible(shown == int(GMSyncBackendType::Folder));
    m_webDAVRows->setVisible(shown == int(GMSyncBackendType::WebDAV));
    m_dropboxRow->setVisible(shown == int(GMSyncBackendType::Dropbox));
    const bool linked = m_manager && m_manager->isDropboxLinked();
    const bool linking = m_manager && m_manager->hasPendingDropboxLink();
    // Linked wins over linking, so the waiting text appears only while there is no link yet.
    m_dropboxState->setText(linked    ? GMLocalizedString("Linked to a Dropbox account.")
                            : linking ? GMLocalizedString("Waiting for the authorisation in the browser…")
                                      : GMLocalizedString("No Dropbox account linked."));
    // The link button also stays visible while an authorisation is pending, so the user can start
    // it again.
    m_linkDropbox->setVisible(!linked);
    m_unlinkDropbox->setVisible(linked);
    m_nearbyRow->setVisible(shown == int(GMSyncBackendType::NearbyPeers));
    const QString folder = GMUserDefaults::standardUserDefaults().stringForKey(kGMSyncFolderPathKey);
    m_folderPath->setText(folder.isEmpty() ? GMLocalizedString("No folder chosen") : folder);
    // What the File menu shows: the manager's description of its phase.
    m_status->setText(m_manager ? m_manager->localizedDescriptionOfCurrentPhase() : m_commands->statusText());
    const QDateTime last = m_manager ? m_manager->lastSyncDate() : QDateTime();
    m_lastSync->setText(last.isValid() ? QLocale().toString(last.toLocalTime(), QLocale::ShortFormat)
                                       : GMLocalizedString("Never"));
    // Synchronising needs a running back end, so type decides and not the one the manager
    // remembers.
    m_syncNow->setEnabled(type != 0);
    // Reset is offered while synchronisation is off too, as long as the manager still names a back
    // end whose data could be reset.
    m_reset->setEnabled(m_manager && m_manager->syncBackendType() != 0);
    const quint64 level = m_manager ? m_manager->logLevel() : 0;
    const QSignalBlocker blocker(m_logLevel);
    // A level that matches none of the masks exactly gives -1, and the maximum turns it into 0,
    // the "Nothing" item. The level is cut to 32 bits to match the items' data.
    m_logLevel->setCurrentIndex(std::max(0, m_logLevel->findData(quint32(level))));
}

// The empty handler ignores the button pressed: callers do not wait for it and go on to refresh()
// or to a fallback themselves.
void GMSyncPreferencesPane::presentError(const QString &message, const GMError &error)
{
    GMAlertPresenter::shared().beginSheetModal(GMAlertForError(message, error, {GMLocalizedString("OK")}),
                                               window(), {});
}

// The entry for a change of back end. With a folder running and WebDAV asked for, the folder is
// switched off and its answer leads to switchTo(). When nothing runs, the same back end runs or 0
// is asked for, switchTo() is called directly.
void GMSyncPreferencesPane::setSyncType(int type)
{
    if (!m_manager)
        return;
    // A new back end starts from nothing: what runs is switched off first.
    if (type != 0 && m_manager->isSyncEnabled() && m_manager->syncBackendType() != type) {
        // The answer can come after the preferences are closed, and the QPointer is null then.
        QPointer<GMSyncPreferencesPane> pane(this);
        m_manager->setSyncEnabled(false, [pane, type](const GMError &error) {
            if (!pane)
                return;
            if (error.isValid()) {
                // If the old back end cannot be switched off, the new one is not tried, and
                // refresh() returns the pop-up to what the manager reports.
                pane->presentError(GMLocalizedString("Synchronisation could not be switched off"), error);
                pane->refresh();
                return;
            }
            pane->switchTo(type, false);
        });
        return;
    }
    switchTo(type, false);
}

// Does the actual switch, to off as well, where type is 0. It uses m_manager without a check, so
// callers must make sure it is there. A failed switch to a back end leads to one more call with
// type 0, and a failure of that one is only reported, so the calls cannot go round in circles.
void GMSyncPreferencesPane::switchTo(int type, bool afterFailure)
{
    QPointer<GMSyncPreferencesPane> pane(this);
    // The pointer, the type and the error are copied into the functions, because the inner one may
    // run after this call and the manager's callback have returned.
    m_manager->enableSyncWithBackendType(type, [pane, type, afterFailure](const GMError &error) {
        // The manager may answer on any thread; the pane is the main thread's.
        GMPerformOnMainThread([pane, type, afterFailure, error] {
            if (!pane)
                return;
            if (error.isValid()) {
                // The wording follows the direction of the switch that failed. When the fallback
                // to off fails as well, the user gets a second message.
                pane->presentError(type == 0 ? GMLocalizedString("Synchronisation could not be switched off")
                                             : GMLocalizedString("Synchronisation could not be switched on"),
                                   error);
                // A failed switch goes back to off, once.
                if (type != 0 && !afterFailure)
                    pane->switchTo(0, true);
                pane->refresh();
                return;
            }
            pane->refresh();
            // The hint follows a successful switch to a back end and not a switch to off.
            if (type != 0)
                pane->showSlowSyncHint();
        });
    });
}

// Shown once for this user's defaults. The flag is stored before the alert appears, so a second
// switch that finishes meanwhile does not show it again.
void GMSyncPreferencesPane::showSlowSyncHint()
{
    GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kGMHintForSlowSyncShownKey))
        return;
    defaults.setBool(true, kGMHintForSlowSyncShownKey);
    GMAlert alert;
    alert.style = GMAlert::Informational;
    alert.informativeText = GMLocalizedString(
        "Please note that it can take a long time to transfer the data between the devices over iCloud.");
    alert.buttonTitles = {GMLocalizedString("OK")};
    GMAlertPresenter::shared().beginSheetModal(alert, window(), {});
}

// The path is stored before the switch, because setSyncType() passes on just the type and carries
// no folder.
void GMSyncPreferencesPane::useFolder(const QString &path)
{
    GMUserDefaults::standardUserDefaults().setString(path, kGMSyncFolderPathKey);
    // The same folder again while it runs: nothing to switch.
    if (m_manager && m_manager->isSyncEnabled() &&
        m_manager->syncBackendType() == int(GMSyncBackendType::Folder)) {
        refresh();
        return;
    }
    setSyncType(int(GMSyncBackendType::Folder));
}

void GMSyncPreferencesPane::showNearbyPairing()
{
    // The window is shared, so a further click brings the open one to the front instead of making
    // another.
    GMNearbyPairingWindow *pairing = GMNearbyPairingWindow::shared(m_manager);
    pairing->show();
    pairing->raise();
    pairing->activateWindow();
}

// Used by the button and by the pop-up when no folder is stored. The panel answers through a
// callback, so this returns before a folder is known.
void GMSyncPreferencesPane::chooseFolder()
{
    QPointer<GMSyncPreferencesPane> pane(this);
    GMOpenPanel::show(window(), GMLocalizedString("Choose the Folder to Synchronise Through"), {},
                      QFileDialog::Directory, [pane](const QList<QUrl> &urls) {
                          if (!pane)
                              return;
                          // A cancelled panel gives an empty list, and a remote place has no local
                          // path. Both leave the stored folder alone, and refresh() returns the
                          // pop-up to the back end that runs.
                          if (urls.isEmpty() || !urls.first().isLocalFile()) {
                              pane->refresh();
                              return;
                          }
                          pane->useFolder(urls.first().toLocalFile());
                      });
}

void GMSyncPreferencesPane::linkDropbox()
{
    // Linking starts by switching to the Dropbox back end, so a different one that runs is
    // switched off first.
    setSyncType(int(GMSyncBackendType::Dropbox));
    // The manager may not have answered yet. This shows the state in between, such as waiting for
    // the browser, and its answer refreshes the pane again.
    refresh();
}

// Hands the work to the manager and returns. The row changes when the answer arrives or the
// manager signals that the link changed.
void GMSyncPreferencesPane::unlinkDropbox()
{
    if (!m_manager)
        return;
    QPointer<GMSyncPreferencesPane> pane(this);
    m_manager->unlinkDropbox([pane](const GMError &error) {
        GMPerformOnMainThread([pane, error] {
            if (!pane)
                return;
            // The pane is refreshed after an error too, since the link may still be there and the
            // row must show what the manager reports.
            if (error.isValid())
                pane->presentError(GMLocalizedString("Synchronisation could not be switched off"), error);
            pane->refresh();
        });
    });
}

// Checks the address, stores it, stores the credentials and then switches, in this order. The
// switch passes on just the type, so address and password have to be in place before it.
void GMSyncPreferencesPane::connectWebDAV()
{
    const QUrl url(m_address->text().trimmed());
    // QUrl keeps the scheme in lower case, so "HTTPS" passes too. A host typed without a scheme
    // parses as a path with neither scheme nor host and is refused.
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) ||
        url.host().isEmpty()) {
        presentError(GMLocalizedString("Synchronisation could not be switched on"),
                     GMError(QStringLiteral("GMErrorDomain"), 501,
                             GMLocalizedString("The address of the WebDAV server is not valid.")));
        return;
    }
    // The password never goes into the address or the preferences.
    GMUserDefaults::standardUserDefaults().setString(url.adjusted(QUrl::RemoveUserInfo).toString(),
                                                     kGMSyncWebDAVURLKey);
    GMError error;
    // If the credentials cannot be kept, the running back end is left as it is, and the password
    // stays in its field for another try.
    if (!GMSyncCredentials::setWebDAV({m_user->text(), m_password->text()}, m_keepInFile->isChecked(),
                                      &error)) {
        presentError(GMLocalizedString("The password could not be kept"), error);
        return;
    }
    // Once stored, the password need not remain in the widget.
    m_password->clear();
    if (m_manager && m_manager->isSyncEnabled() &&
        m_manager->syncBackendType() == int(GMSyncBackendType::WebDAV)) {
        // New credentials for the server in use: it starts again with them.
        QPointer<GMSyncPreferencesPane> pane(this);
        // setSyncType() does not switch off a back end of the same type, so this is done here. The
        // server is enabled again after the answer and not before, or the two requests could
        // overlap.
        m_manager->setSyncEnabled(false, [pane](const GMError &) {
            if (pane)
                pane->switchTo(int(GMSyncBackendType::WebDAV), false);
        });
        return;
    }
    setSyncType(int(GMSyncBackendType::WebDAV));
}

// No completion is passed: progress and the new date reach the pane through the manager's signals.
void GMSyncPreferencesPane::syncNow()
{
    if (m_manager)
        m_manager->synchronizeWithCompletion({});
}

// Asks first, then resets through the manager, switches synchronisation off and reports the
// result. Each step starts in the answer to the one before, so this returns while the alert is
// still waiting.
void GMSyncPreferencesPane::resetCloudData()
{
    GMAlert alert;
    alert.style = GMAlert::Warning;
    alert.messageText = GMLocalizedString("Reset Cloud Data");
    alert.informativeText = GMLocalizedString("cloud.reset.infotext");
    // Cancel is the first button, so the reset needs the second one. The handler compares with
    // that button's code and treats other answers as a refusal.
    alert.buttonTitles = {GMLocalizedString("Cancel"), GMLocalizedString("Reset Data")};
    QPointer<GMSyncPreferencesPane> pane(this);
    GMAlertPresenter::shared().beginSheetModal(alert, window(), [pane](int response) {
        // The pane and the manager are checked when the answer comes, as either may be gone after
        // the alert has been open for a while.
        if (!pane || !pane->m_manager || response != GMAlertSecondButtonReturn)
            return;
        pane->m_manager->resetSyncData([pane](const GMError &error) {
            GMPerformOnMainThread([pane, error] {
                if (!pane || !pane->m_manager)
                    return;
                // Synchronisation is switched off after a failed reset as well as after a good
                // one. switchTo() with 0 then sets the back end to none, which disables the reset
                // button at the next refresh().
                pane->m_manager->setSyncEnabled(false, [pane](const GMError &) {
                    if (pane)
                        pane->switchTo(0, true);
                });
                // Returning here keeps the message of success from following an error.
                if (error.isValid()) {
                    pane->presentError(GMLocalizedString("Reset Cloud Data"), error);
                    return;
                }
                GMAlert done;
                done.style = GMAlert::Informational;
                done.informativeText = QStringLiteral("Reset successful");
                done.buttonTitles = {QStringLiteral("OK")};
                GMAlertPresenter::shared().beginSheetModal(done, pane->window(), {});
            });
        });
    });
}

void GMSyncPreferencesPane::showSyncLog()
{
    // Made at the first use and kept as a child of the pane, so it is destroyed with it. Later
    // calls reuse the same window.
    if (!m_log)
        m_log = new GMSyncLogWindow(this);
    // The errors are fetched at each opening, so a reused window does not show old ones. Without a
    // manager the log is empty.
    m_log->showErrors(m_manager ? m_manager->lastLogErrors() : QList<GMError>());
    // open() returns at once and leaves the event loop running, unlike exec().
    m_log->open();
}
