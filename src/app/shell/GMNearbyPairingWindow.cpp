/*
 * Builds the pairing window and keeps its two lists, code box, buttons and status line in step
 * with the peer manager. The manager's signals and the lists' selection changes lead to refresh(),
 * which rebuilds the widgets from the peer manager and from m_pairing, the fingerprint of the
 * pairing whose code is on show. An empty m_pairing means that no code is on show, which hides the
 * code box and frees the Pair button. showCode() fills that field, and pairingEnded() or attach()
 * empties it. confirm() and cancel() only pass it to the peer manager and leave it set until the
 * manager answers.
 */
#include "shell/GMNearbyPairingWindow.h"

#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "foundation/text/GMLocalizedString.h"
#include "sync/peers/GMDatabaseMultipeerManager.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kPeerKeyRole = Qt::UserRole;
// Paired entries are identified by these raw bytes, because their visible text may carry the
// connected mark and is no key.
constexpr int kPeerFingerprintRole = Qt::UserRole + 1;

} // namespace

// The QPointer turns null when the window is deleted, which closing does through WA_DeleteOnClose,
// so the next call builds a fresh one. The manager matters only to the call that builds the
// window; while one exists the argument is ignored.
GMNearbyPairingWindow *GMNearbyPairingWindow::shared(GMDatabaseAndSyncManagerCloudSync *manager)
{
    static QPointer<GMNearbyPairingWindow> window;
    if (!window)
        window = new GMNearbyPairingWindow(manager);
    return window;
}

// Hooks up the present peer manager and, through multipeerManagerChanged, each later one, so the
// window comes up even when none is open. Each call adds its own connections, so one call per
// manager is enough.
void GMNearbyPairingWindow::watch(GMDatabaseAndSyncManagerCloudSync *manager)
{
    if (!manager)
        return;
    const auto follow = [manager] {
        GMDatabaseMultipeerManager *peers = manager->multipeerManager();
        if (!peers)
            return;
        QObject::connect(peers, &GMDatabaseMultipeerManager::pairingCodeShown, manager, [manager] {
            GMNearbyPairingWindow *window = shared(manager);
            window->show();
            window->raise();
            window->activateWindow();
        });
    };
    QObject::connect(manager, &GMDatabaseAndSyncManagerCloudSync::multipeerManagerChanged, manager, follow);
    follow();
}

GMNearbyPairingWindow::GMNearbyPairingWindow(GMDatabaseAndSyncManagerCloudSync *manager, QWidget *parent)
    : QWidget(parent, Qt::Window), m_manager(manager)
{
    setObjectName(QStringLiteral("nearbyPairingWindow"));
    setWindowTitle(GMLocalizedString("Pair with a Nearby Computer"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);

    auto *found = new QGroupBox(GMLocalizedString("Computers nearby that run Glossmere"), this);
    auto *foundLayout = new QVBoxLayout(found);
    m_found = new QListWidget(found);
    m_found->setObjectName(QStringLiteral("nearbyPeers"));
    foundLayout->addWidget(m_found);
    auto *foundButtons = new QHBoxLayout;
    foundButtons->addStretch(1);
    m_pair = new QPushButton(GMLocalizedString("Pair"), found);
    m_pair->setObjectName(QStringLiteral("pairNearbyPeer"));
    connect(m_pair, &QPushButton::clicked, this, &GMNearbyPairingWindow::pairSelected);
    foundButtons->addWidget(m_pair);
    foundLayout->addLayout(foundButtons);
    layout->addWidget(found);

    m_codeBox = new QGroupBox(GMLocalizedString("Pairing"), this);
    auto *codeLayout = new QVBoxLayout(m_codeBox);
    m_codeTitle = new QLabel(m_codeBox);
    m_codeTitle->setWordWrap(true);
    codeLayout->addWidget(m_codeTitle);
    m_code = new QLabel(m_codeBox);
    m_code->setObjectName(QStringLiteral("pairingCode"));
    QFont big = m_code->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    m_code->setFont(big);
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    codeLayout->addWidget(m_code);
    auto *codeButtons = new QHBoxLayout;
    codeButtons->addStretch(1);
    m_cancel = new QPushButton(GMLocalizedString("Cancel"), m_codeBox);
    m_cancel->setObjectName(QStringLiteral("cancelPairing"));
    connect(m_cancel, &QPushButton::clicked, this, &GMNearbyPairingWindow::cancel);
    m_confirm = new QPushButton(GMLocalizedString("Confirm"), m_codeBox);
    m_confirm->setObjectName(QStringLiteral("confirmPairing"));
    connect(m_confirm, &QPushButton::clicked, this, &GMNearbyPairingWindow::confirm);
    codeButtons->addWidget(m_cancel);
    codeButtons->addWidget(m_confirm);
    codeLayout->addLayout(codeButtons);
    layout->addWidget(m_codeBox);

    auto *paired = new QGroupBox(GMLocalizedString("Paired computers"), this);
    auto *pairedLayout = new QVBoxLayout(paired);
    m_paired = new QListWidget(paired);
    m_paired->setObjectName(QStringLiteral("pairedPeers"));
    pairedLayout->addWidget(m_paired);
    auto *pairedButtons = new QHBoxLayout;
    pairedButtons->addStretch(1);
    m_remove = new QPushButton(GMLocalizedString("Remove"), paired);
    m_remove->setObjectName(QStringLiteral("removePairedPeer"));
    connect(m_remove, &QPushButton::clicked, this, &GMNearbyPairingWindow::removeSelected);
    pairedButtons->addWidget(m_remove);
    pairedLayout->addLayout(pairedButtons);
    layout->addWidget(paired);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("pairingStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(close);

    // refresh() rebuilds the lists as well as the buttons; its signal blockers keep these two
    // connections from calling it again.
    connect(m_found, &QListWidget::itemSelectionChanged, this, &GMNearbyPairingWindow::refresh);
    connect(m_paired, &QListWidget::itemSelectionChanged, this, &GMNearbyPairingWindow::refresh);
    // The sync manager can replace its peer manager while the window is open, so attach() has to
    // run again at each change.
    if (m_manager)
        connect(m_manager, &GMDatabaseAndSyncManagerCloudSync::multipeerManagerChanged, this,
                &GMNearbyPairingWindow::attach);
    // Comes after all the widgets are made, because attach() ends in refresh(), which uses the
    // lists, buttons and labels.
    attach();
    resize(460, 560);
}

// Moves the window's connections from the former peer manager to the present one, which may be
// null. A former one that has been deleted already reads as null through the QPointer and needs no
// disconnecting.
void GMNearbyPairingWindow::attach()
{
    // Without this a former manager that is still alive would go on driving the window, and
    // attaching the same one again would double each connection.
    if (m_peers)
        m_peers->disconnect(this);
    m_peers = m_manager ? m_manager->multipeerManager() : nullptr;
    if (m_peers) {
        connect(m_peers, &GMDatabaseMultipeerManager::canFindPeersChanged, this,
                &GMNearbyPairingWindow::refresh);
        connect(m_peers, &GMDatabaseMultipeerManager::foundPeersChanged, this,
                &GMNearbyPairingWindow::refresh);
        connect(m_peers, &GMDatabaseMultipeerManager::connectedPeersChanged, this,
                &GMNearbyPairingWindow::refresh);
        connect(m_peers, &GMDatabaseMultipeerManager::pairingCodeShown, this,
                &GMNearbyPairingWindow::showCode);
        connect(m_peers, &GMDatabaseMultipeerManager::pairingEnded, this,
                &GMNearbyPairingWindow::pairingEnded);
    }
    // A pairing belongs to the manager that reported it, so a change of manager drops it and
    // refresh() hides its code.
    m_pairing.clear();
    refresh();
}

// Rebuilds both lists, then derives the buttons, the code box and the status from them. The
// selection is carried over by key or fingerprint, because clear() deletes the items; an entry
// that has gone is simply not restored.
void GMNearbyPairingWindow::refresh()
{
    const QString selectedFound =
        m_found->currentItem() ? m_found->currentItem()->data(kPeerKeyRole).toString() : QString();
    const QByteArray selectedPaired = m_paired->currentItem()
                                          ? m_paired->currentItem()->data(kPeerFingerprintRole).toByteArray()
                                          : QByteArray();
    {
        // clear() and setCurrentItem() can emit itemSelectionChanged, which leads back here, so
        // without the blockers this method would re-enter itself with half-built lists. They end
        // with the braces, before the buttons are worked out.
        const QSignalBlocker blockFound(m_found);
        const QSignalBlocker blockPaired(m_paired);
        m_found->clear();
        m_paired->clear();
        const QStringList connected = m_peers ? m_peers->connectedPeers() : QStringList();
        if (m_peers) {
            for (const GMDatabaseMultipeerManager::FoundPeer &peer : m_peers->foundPeers()) {
                if (peer.paired)
                    continue;
                auto *item = new QListWidgetItem(peer.name, m_found);
                item->setData(kPeerKeyRole, peer.key);
                if (peer.key == selectedFound)
                    m_found->setCurrentItem(item);
            }
        }
        // pairedPeers() is static, so this list fills even when there is no peer manager; the
        // connected list is empty then and no entry gets the mark.
        for (const GMDatabaseMultipeerManager::PairedPeer &peer : GMDatabaseMultipeerManager::pairedPeers()) {
            // The connected peers are looked up as lowercase hex text while the fingerprint is raw
            // bytes: the two bytes 0x0A 0xFF are searched for as "0aff".
            const bool online = connected.contains(QString::fromLatin1(peer.fingerprint.toHex()));
            auto *item = new QListWidgetItem(
                online ? GMLocalizedFormat("%@ (connected)", {peer.name}) : peer.name, m_paired);
            item->setData(kPeerFingerprintRole, peer.fingerprint);
            if (peer.fingerprint == selectedPaired)
                m_paired->setCurrentItem(item);
        }
    }
    // Stays off while a code is on show, so that no second pairing is started from here meanwhile.
    m_pair->setEnabled(m_peers && m_found->currentItem() && m_pairing.isEmpty());
    m_remove->setEnabled(m_paired->currentItem() != nullptr);
    m_codeBox->setVisible(!m_pairing.isEmpty());
    // The first case that applies wins: no peer manager, then nothing found because discovery is
    // unavailable, then nothing found yet. While a code is on show and a peer manager exists, no
    // case applies, so the text set by confirm() survives a refresh.
    if (!m_peers)
        m_status->setText(GMLocalizedString("Synchronisation with nearby computers is off."));
    else if (m_found->count() == 0 && m_pairing.isEmpty() && !m_peers->canFindPeers())
        m_status->setText(
            GMLocalizedString("Computers nearby cannot be found: the service that finds them on "
                              "the network (Avahi) is not running on this computer."));
    else if (m_found->count() == 0 && m_pairing.isEmpty())
        m_status->setText(GMLocalizedString("Looking for computers nearby that run Glossmere…"));
    else if (m_pairing.isEmpty())
        m_status->setText(QString());
}

// Only asks for the pairing. m_pairing stays empty until pairingCodeShown arrives and showCode()
// stores the fingerprint.
void GMNearbyPairingWindow::pairSelected()
{
    if (!m_peers || !m_found->currentItem())
        return;
    m_status->setText(GMLocalizedString("Connecting…"));
    m_peers->pairWithPeer(m_found->currentItem()->data(kPeerKeyRole).toString());
}

// Keeps the fingerprint so that the user's answer and the ending can be matched to this pairing; a
// newer code replaces the former one. m_pairing has to be set before refresh(), which shows the
// code box only when it is not empty.
void GMNearbyPairingWindow::showCode(const QByteArray &fingerprint, const QString &name, const QString &code)
{
    m_pairing = fingerprint;
    m_pairingName = name;
    m_codeTitle->setText(
        GMLocalizedFormat("Check that “%@” shows the same code, then confirm it on both computers.", {name}));
    // Splits the text after three characters for reading: 123456 is shown as "123 456".
    m_code->setText(code.left(3) + QLatin1Char(' ') + code.mid(3));
    // confirm() switches the button off, so each new code has to switch it on again.
    m_confirm->setEnabled(true);
    m_status->setText(QString());
    refresh();
}

// Gives this side's consent only. The code stays on show until pairingEnded() arrives, and the
// disabled button keeps the consent from being sent twice.
void GMNearbyPairingWindow::confirm()
{
    if (!m_peers || m_pairing.isEmpty())
        return;
    m_confirm->setEnabled(false);
    m_status->setText(GMLocalizedString("Waiting for the other computer to confirm…"));
    m_peers->confirmPairing(m_pairing);
}

// Leaves m_pairing as it is: the code box goes only when pairingEnded() arrives.
void GMNearbyPairingWindow::cancel()
{
    if (m_peers && !m_pairing.isEmpty())
        m_peers->cancelPairing(m_pairing);
}

void GMNearbyPairingWindow::pairingEnded(const QByteArray &fingerprint, bool paired)
{
    // While the code of one computer is on show, the end of a pairing with another is ignored.
    // With no code on show every ending passes, such as that of an attempt that never got as far
    // as a code.
    if (fingerprint != m_pairing && !m_pairing.isEmpty())
        return;
    m_pairing.clear();
    m_status->setText(paired ? GMLocalizedFormat("Paired with “%@”.", {m_pairingName})
                             : GMLocalizedString("The pairing was cancelled."));
    refresh();
}

void GMNearbyPairingWindow::removeSelected()
{
    QListWidgetItem *item = m_paired->currentItem();
    if (!item)
        return;
    // Copied out first: should the removal raise connectedPeersChanged, refresh() would delete the
    // item.
    const QByteArray fingerprint = item->data(kPeerFingerprintRole).toByteArray();
    // A present peer manager handles the removal itself; without one, the static call still lets
    // the user forget a computer.
    if (m_peers) {
        m_peers->removePairedPeer(fingerprint);
    } else {
        GMDatabaseMultipeerManager::forgetPairedPeer(fingerprint);
    }
    // Without a peer manager no signal would bring the list up to date.
    refresh();
}
