#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

class GMDatabaseAndSyncManagerCloudSync;
class GMDatabaseMultipeerManager;
class QLabel;
class QListWidget;
class QPushButton;

// Pair with a Nearby Computer: the computers found nearby that are not paired yet, a Pair
// button, the code both computers show with Confirm and Cancel, and the paired computers with
// Remove. A pairing that the other computer starts brings the window forward with its code.
class GMNearbyPairingWindow : public QWidget
{
    Q_OBJECT

public:
    // The one window, made on first use.
    static GMNearbyPairingWindow *shared(GMDatabaseAndSyncManagerCloudSync *manager);
    // Brings the window forward when the other computer starts a pairing.
    static void watch(GMDatabaseAndSyncManagerCloudSync *manager);

    explicit GMNearbyPairingWindow(GMDatabaseAndSyncManagerCloudSync *manager, QWidget *parent = nullptr);

    void pairSelected();
    void confirm();
    void cancel();
    void removeSelected();
    void refresh();

private:
    void attach();
    void showCode(const QByteArray &fingerprint, const QString &name, const QString &code);
    void pairingEnded(const QByteArray &fingerprint, bool paired);

    QPointer<GMDatabaseAndSyncManagerCloudSync> m_manager;
    QPointer<GMDatabaseMultipeerManager> m_peers;
    QListWidget *m_found;
    QPushButton *m_pair;
    QWidget *m_codeBox;
    QLabel *m_codeTitle;
    QLabel *m_code;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
    QListWidget *m_paired;
    QPushButton *m_remove;
    QLabel *m_status;
    QByteArray m_pairing;
    QString m_pairingName;
};
