#pragma once

#include <QObject>
#include <QString>

class GMDatabaseAndSyncManager;
class GMError;
class QWidget;

// The File menu's synchronisation commands, until the preferences' sync pane takes them over:
// the switch, a folder, a WebDAV server (its password asked in a dialog) or Dropbox as the back end,
// synchronising at once, the state and the recent errors.
class GMSyncCommands : public QObject
{
    Q_OBJECT

public:
    explicit GMSyncCommands(GMDatabaseAndSyncManager *manager, QObject *parent = nullptr);

    // The state in the user's words, as the status transformer gives it.
    QString statusText() const;
    bool isSyncEnabled() const;
    // Whether a back end is chosen, so that the switch has something to switch on.
    bool hasBackend() const;
    bool hasErrors() const;

    void setSyncEnabled(bool enabled, QWidget *window);
    void chooseFolder(QWidget *window);
    void askForWebDAVServer(QWidget *window);
    // Dropbox as the back end: the user links an account in the browser first.
    void linkDropbox(QWidget *window);
    // Nearby computers as the back end, switched on, and the pairing window.
    void useNearbyComputers(QWidget *window);
    void synchronizeNow();
    void showErrors(QWidget *window);

private:
    // A new back end starts from nothing: what runs is switched off first.
    void switchTo(int backendType, QWidget *window);
    static void presentError(const QString &message, const GMError &error, QWidget *window);

    GMDatabaseAndSyncManager *m_manager;
};
