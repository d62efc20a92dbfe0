#pragma once

#include "interchange/VocabularyFileInfo.h"

#include <QMap>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class LernixDocument;
class QLabel;
class QLineEdit;
class QListWidget;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The download window: the vocabulary files others have shared on the download service, by
// language pair, narrowed by a filter text; one is fetched, unpacked and taken into the library.
class GMLernixDownloaderController : public QWidget
{
    Q_OBJECT
public:
    static GMLernixDownloaderController *sharedInstance();

    // Takes an unpacked package into the library and opens it; opened gets the document, or
    // null when that failed.
    using DocumentImporter = std::function<void(const QString &package, const QString &name, QWidget *window,
                                                std::function<void(LernixDocument *)> opened)>;
    static void setDocumentImporter(DocumentImporter importer);

    // The service setting "Downloads/baseURL"; none is built in.
    static QUrl serviceURL();

    void show();
    void closeWindow();
    void downloadXMLForSynonym(const QString &code);
    void setFilterQuery(const QString &query);
    QString filterQuery() const { return m_filterQuery; }
    void downloadFile();

    QListWidget *languagesList() const { return m_languages; }
    QTreeWidget *filesOutline() const { return m_outline; }
    QLineEdit *filterField() const { return m_filter; }
    QPushButton *downloadButton() const { return m_download; }
    bool isLoading() const;
    QStringList languageNames() const { return m_filteredNames.value_or(m_languageNames); }
    const QList<VocabularyFileInfo> &files() const { return m_files; }

    // "%d images, %d audio", either part only when there are any.
    static QString mediaInfoString(const VocabularyFileInfo &file);
    // The time value of a list address: seconds since 1 January 2001, six decimals.
    static QString timeValue();

    static constexpr int kRequestTimeoutMilliseconds = 30000;
    static constexpr int kFilterDelayMilliseconds = 400;

signals:
    // After a fetched file was taken into the library, or failed.
    void downloadFinished(bool succeeded);

private:
    GMLernixDownloaderController();
    void listReplyArrived(int generation, const QByteArray &data, int status, const QString &failure);
    void reloadOutline();
    void runFilter();
    void setLoading(bool loading);
    void alert(const QString &message);
    void processDownload(const QString &archive, const VocabularyFileInfo &file);

    QListWidget *m_languages = nullptr;
    QTreeWidget *m_outline = nullptr;
    QLineEdit *m_filter = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_indicator = nullptr;
    QPushButton *m_download = nullptr;
    QTimer *m_filterTimer = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QList<VocabularyFileInfo> m_files;
    QMap<QString, QList<VocabularyFileInfo>> m_groups;
    QStringList m_languageNames;
    std::optional<QMap<QString, QList<VocabularyFileInfo>>> m_filteredGroups;
    std::optional<QStringList> m_filteredNames;
    QString m_filterQuery;
    int m_expected = 0;
    int m_finished = 0;
    int m_generation = 0;
};
