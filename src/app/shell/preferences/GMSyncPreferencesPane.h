#pragma once

#include <QPointer>
#include <QWidget>

class GMDatabaseAndSyncManager;
class GMDatabaseAndSyncManagerCloudSync;
class GMSyncCommands;
class GMSyncLogWindow;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline const QString kGMHintForSlowSyncShownKey = QStringLiteral("_gm_hintForSlowSyncShown");

// The Synchronisation pane: how the library is synchronised (off, a folder, a WebDAV server,
// Dropbox; nearby computers with their pairing window; the other back ends shown but not offered yet),
// its state and last synchronisation, a synchronisation at once, the recent errors, removing the
// synchronised data, and how much the engine logs. The manager does the work; the pane asks it and
// shows its answers.
class GMSyncPreferencesPane : public QWidget
{
    Q_OBJECT

public:
    explicit GMSyncPreferencesPane(GMDatabaseAndSyncManager *manager, QWidget *parent = nullptr);
    ~GMSyncPreferencesPane() override;

    // The manager's back end (0 when off).
    int syncType() const;
    // Switches to back end t; a failure goes back to off and is shown.
    void setSyncType(int type);
    // The folder back end on that folder, switched on.
    void useFolder(const QString &path);
    void chooseFolder();
    // The WebDAV back end with the address, user and password of the fields, switched on.
    void connectWebDAV();
    // Dropbox as the back end, after the user links an account in the browser.
    void linkDropbox();
    // Synchronisation through Dropbox off and the account forgotten.
    void unlinkDropbox();
    // The pairing window of the nearby-computers back end.
    void showNearbyPairing();
    void syncNow();
    // Asks first; removes the synchronised data and switches synchronisation off.
    void resetCloudData();
    // The latest errors in the log window (empty without any).
    void showSyncLog();
    // Reads the manager's state again.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void switchTo(int type, bool afterFailure);
    void showSlowSyncHint();
    void presentError(const QString &message, const class GMError &error);

    QPointer<GMDatabaseAndSyncManagerCloudSync> m_manager;
    GMSyncCommands *m_commands;
    QComboBox *m_backend;
    QWidget *m_folderRow;
    QLabel *m_folderPath;
    QWidget *m_webDAVRows;
    QWidget *m_nearbyRow;
    QLineEdit *m_address;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QCheckBox *m_keepInFile;
    QWidget *m_dropboxRow;
    QLabel *m_dropboxState;
    QPushButton *m_linkDropbox;
    QPushButton *m_unlinkDropbox;
    QLabel *m_status;
    QLabel *m_lastSync;
    QPushButton *m_syncNow;
    QPushButton *m_showLog;
    QPushButton *m_reset;
    QComboBox *m_logLevel;
    GMSyncLogWindow *m_log = nullptr;
};
