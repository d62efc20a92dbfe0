/*
 * Shows the resolved companion devices, the files of the selected one and the details of the
 * selected file, and saves a file as a zip archive. Data flows one way: reloadDevices rebuilds the
 * device list and calls reloadFiles, which fills the file list and calls updateDetails.
 * Notifications from the device manager enter at the first step, a click on a device or a changed
 * file list at the second, and a click on a file at the third. Item data carries the device
 * pointer and the full file row, so later steps read the selection instead of keeping their own
 * copy.
 */
#include "companion/devices/LernixGlossmereManager.h"

#include "companion/devices/IPhoneManager.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMSavePanel.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

LernixGlossmereManager *LernixGlossmereManager::sharedInstance()
{
    // Should the window be deleted, the QPointer becomes null and the next call builds a new one.
    static QPointer<LernixGlossmereManager> shared;
    if (!shared)
        shared = new LernixGlossmereManager;
    return shared;
}

LernixGlossmereManager::LernixGlossmereManager() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("LernixGlossmereManager"));
    // Without this, an open device window would keep the application running after the last
    // document window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(GMLocalizedString("Companion Devices"));
    m_devices = new QListWidget;
    m_devices->setObjectName(QStringLiteral("devices"));
    m_devices->setIconSize(QSize(32, 32));
    m_files = new QTreeWidget;
    m_files->setObjectName(QStringLiteral("files"));
    m_files->setRootIsDecorated(false);
    m_files->setHeaderLabels(
        {GMLocalizedString("Title"), GMLocalizedString("Languages"), GMLocalizedString("Words")});
    // The last section would otherwise take up spare width. With it off, the title column gets
    // what the two content-sized columns leave over.
    m_files->header()->setStretchLastSection(false);
    m_files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_files->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_files->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_details = new QLabel;
    m_details->setObjectName(QStringLiteral("details"));
    m_details->setWordWrap(true);
    m_download = new QPushButton(GMLocalizedString("Download…"));
    m_download->setObjectName(QStringLiteral("download"));
    m_download->setEnabled(false);

    auto *splitter = new QSplitter;
    splitter->addWidget(m_devices);
    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_files, 1);
    rightLayout->addWidget(m_details);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_download);
    rightLayout->addLayout(buttons);
    splitter->addWidget(right);
    // Index 1 is the right-hand pane: it takes the extra width when the window grows, while the
    // device list keeps its size.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 440});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    resize(680, 400);

    // A chooser may answer long after it was called, and downloadFile reads an empty path as a
    // cancelled choice. A replacement set through setPathChooser must keep to the same contract.
    m_chooser = [](QWidget *window, const QString &suggested, std::function<void(const QString &)> chosen) {
        GMSavePanel::show(window, GMLocalizedString("Download…"), suggested,
                          {GMLocalizedString("Zip archives (*.zip)")}, QStringLiteral("zip"),
                          std::move(chosen));
    };
    connect(m_devices, &QListWidget::currentRowChanged, this, &LernixGlossmereManager::reloadFiles);
    connect(m_files, &QTreeWidget::itemSelectionChanged, this, &LernixGlossmereManager::updateDetails);
    connect(m_download, &QPushButton::clicked, this, &LernixGlossmereManager::downloadFile);
    auto &center = GMNotificationCenter::defaultCenter();
    // The handlers ignore what the notification carries and rebuild from the manager's list. They
    // capture this window, so the returned tokens are kept for the destructor to unregister them.
    m_resolved = center.addObserver(this, GlossmereServiceResolved, nullptr,
                                    [this](const GMNotification &) { reloadDevices(); });
    m_removed = center.addObserver(this, GlossmereServiceRemoved, nullptr,
                                   [this](const GMNotification &) { reloadDevices(); });
    // Devices that resolved before this window existed may send no further notification, so the
    // list is filled once here.
    reloadDevices();
}

LernixGlossmereManager::~LernixGlossmereManager()
{
    GMNotificationCenter::defaultCenter().removeObserver(m_resolved);
    GMNotificationCenter::defaultCenter().removeObserver(m_removed);
}

void LernixGlossmereManager::show()
{
    QWidget::show();
    raise();
    activateWindow();
}

// Devices are stored in the items as QObject pointers, hence the cast back. The result is null
// when no row is current.
LernixIOSDevice *LernixGlossmereManager::selectedDevice() const
{
    QListWidgetItem *item = m_devices->currentItem();
    return item ? qobject_cast<LernixIOSDevice *>(item->data(Qt::UserRole).value<QObject *>()) : nullptr;
}

void LernixGlossmereManager::reloadDevices()
{
    // The selection must be read before clear(), which deletes the items that hold the device
    // pointers. selected is only compared from here on.
    LernixIOSDevice *selected = selectedDevice();
    // Clearing and selecting would each emit currentRowChanged and reload the files midway. With
    // the signals blocked, the call at the end is the only reload.
    const QSignalBlocker blocker(m_devices);
    m_devices->clear();
    int row = -1;
    for (LernixIOSDevice *device : IPhoneManager::sharedManager()->services()) {
        // A device is usable once it has an address.
        if (!device->service().isResolved())
            continue;
        auto *item = new QListWidgetItem(device->icon(), device->title(), m_devices);
        item->setData(Qt::UserRole, QVariant::fromValue<QObject *>(device));
        // The item was just appended by its constructor, so its row is count() - 1. With devices A
        // and B listed and B selected before, row becomes 1. If B is gone, row stays -1 and the
        // first device is selected.
        if (device == selected)
            row = m_devices->count() - 1;
    }
    if (m_devices->count() > 0)
        m_devices->setCurrentRow(row >= 0 ? row : 0);
    reloadFiles();
}

// Only the shown device is connected to this method. The comparison with m_shownDevice prevents a
// second connection when the same device is reloaded, which would run this method twice for each
// change.
void LernixGlossmereManager::reloadFiles()
{
    LernixIOSDevice *device = selectedDevice();
    if (m_shownDevice && m_shownDevice != device)
        disconnect(m_shownDevice, &LernixIOSDevice::filesChanged, this, &LernixGlossmereManager::reloadFiles);
    if (device && m_shownDevice != device)
        connect(device, &LernixIOSDevice::filesChanged, this, &LernixGlossmereManager::reloadFiles);
    m_shownDevice = device;
    m_files->clear();
    if (device) {
        // The first call to files() starts a request and returns what is held so far. The reply
        // emits filesChanged, which leads back here, so the connection has to be made before this
        // loop. The second pass starts no new request.
        for (const QVariant &value : device->files()) {
            const QVariantMap row = value.toMap();
            const QString title = row.value(QStringLiteral("title")).toString();
            auto *item = new QTreeWidgetItem(
                m_files, {title.isEmpty() ? row.value(QStringLiteral("fileName")).toString() : title,
                          row.value(QStringLiteral("languages")).toString(),
                          row.value(QStringLiteral("words")).toString()});
            // The whole row is kept in the first column, because details and download need entries
            // that no column shows, such as "fileId" and "comments".
            item->setData(0, Qt::UserRole, row);
        }
    }
    updateDetails();
}

void LernixGlossmereManager::updateDetails()
{
    const QList<QTreeWidgetItem *> selected = m_files->selectedItems();
    // Downloading needs both a file and its device. Every path that changes either selection ends
    // here, so the button follows them.
    m_download->setEnabled(!selected.isEmpty() && selectedDevice());
    if (selected.isEmpty()) {
        m_details->setText(selectedDevice() ? GMLocalizedFormat("%@ files", {m_files->topLevelItemCount()})
                                            : GMLocalizedString("No Device Found"));
        return;
    }
    const QVariantMap row = selected.last()->data(0, Qt::UserRole).toMap();
    m_details->setText(GMLocalizedFormat("Details Of A Device File (%@, %@, %@)",
                                         {row.value(QStringLiteral("author")).toString(),
                                          row.value(QStringLiteral("comments")).toString(),
                                          row.value(QStringLiteral("date")).toString()}));
}

void LernixGlossmereManager::downloadFile()
{
    const QList<QTreeWidgetItem *> selected = m_files->selectedItems();
    // The save dialog is answered later, when the lists may have been rebuilt or the device may be
    // gone. All values are therefore taken from the row now, and the pointers are checked again in
    // the callback.
    QPointer<LernixIOSDevice> device(selectedDevice());
    if (selected.isEmpty() || !device)
        return;
    const QVariantMap row = selected.last()->data(0, Qt::UserRole).toMap();
    const int fileId = row.value(QStringLiteral("fileId")).toInt();
    const QString name = row.value(QStringLiteral("fileName")).toString();
    const QString title = row.value(QStringLiteral("title")).toString();
    // The title only shapes the suggested file name: "Travel" suggests "Travel.zip" in the
    // downloads folder. The request itself uses the file name and id.
    const QString suggested = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) +
                              QLatin1Char('/') + (title.isEmpty() ? name : title) + QStringLiteral(".zip");
    QPointer<LernixGlossmereManager> self(this);
    m_chooser(this, suggested, [self, device, fileId, name](const QString &path) {
        if (!self || !device || path.isEmpty())
            return;
        device->downloadFileWithId(fileId, name, path, [self, path](const QString &failure) {
            // The download takes time as well, so the window is checked once more before it is
            // used as the alert's parent.
            if (!self)
                return;
            if (!failure.isEmpty())
                GMAlertPresenter::shared().beginSheetModal(
                    {GMAlert::Warning,
                     GMLocalizedString("The file could not be downloaded."),
                     failure,
                     {GMLocalizedString("OK")},
                     {}},
                    self, {});
            // Emitted after success and failure alike, with the failure text telling them apart.
            emit self->downloadFinished(path, failure);
        });
    });
}
