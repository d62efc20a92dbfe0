#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class LernixIOSDevice;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

// The device browser: the companion devices found, the selected one's vocabulary files, and
// saving one of them as a zip archive.
class LernixGlossmereManager : public QWidget
{
    Q_OBJECT
public:
    static LernixGlossmereManager *sharedInstance();
    ~LernixGlossmereManager() override;

    void show();
    void reloadDevices();
    void reloadFiles();
    void downloadFile();

    // Where the download is saved; a save dialog by default. Tests answer it.
    using PathChooser = std::function<void(QWidget *window, const QString &suggested,
                                           std::function<void(const QString &path)> chosen)>;
    void setPathChooser(PathChooser chooser) { m_chooser = std::move(chooser); }

    QListWidget *devicesList() const { return m_devices; }
    QTreeWidget *filesList() const { return m_files; }
    LernixIOSDevice *selectedDevice() const;

signals:
    // After a download ended: an empty failure for success.
    void downloadFinished(const QString &path, const QString &failure);

private:
    LernixGlossmereManager();
    void updateDetails();

    QListWidget *m_devices = nullptr;
    QTreeWidget *m_files = nullptr;
    QLabel *m_details = nullptr;
    QPushButton *m_download = nullptr;
    PathChooser m_chooser;
    QPointer<LernixIOSDevice> m_shownDevice;
    quint64 m_resolved = 0;
    quint64 m_removed = 0;
};
