#include "companion/download/GMLernixDownloaderController.h"

#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "interchange/GMUnzipper.h"
#include "kit/GMAlertPresenter.h"
#include "languages/GMLanguagesManager.h"
#include "languages/GMSynonymData.h"
#include "model/GMData.h"
#include "network/GMServiceSettings.h"
#include "shell/GMApplicationLog.h"
#include "store/PredicateFunctions.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

GMLernixDownloaderController::DocumentImporter &importer()
{
    static GMLernixDownloaderController::DocumentImporter shared;
    return shared;
}

constexpr int kFileRole = Qt::UserRole;
constexpr int kCodeRole = Qt::UserRole + 1;

} // namespace

void GMLernixDownloaderController::setDocumentImporter(DocumentImporter documentImporter)
{
    importer() = std::move(documentImporter);
}

QUrl GMLernixDownloaderController::serviceURL()
{
    return GMServiceSettings::serviceBaseURL(GMServiceSettings::DownloadsBaseURLKey);
}

GMLernixDownloaderController *GMLernixDownloaderController::sharedInstance()
{
    static QPointer<GMLernixDownloaderController> shared;
    if (!shared)
        shared = new GMLernixDownloaderController;
    return shared;
}

QString GMLernixDownloaderController::mediaInfoString(const VocabularyFileInfo &file)
{
    QStringList parts;
    if (file.images > 0)
        parts << GMLocalizedFormat("%d images", {file.images});
    if (file.audio > 0)
        parts << GMLocalizedFormat("%d audio", {file.audio});
    return parts.join(QStringLiteral(", "));
}

QString GMLernixDownloaderController::timeValue()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return QString::number(double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0, 'f', 6);
}

GMLernixDownloaderController::GMLernixDownloaderController() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("GMLernixDownloaderController"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(GMLocalizedString("Download Vocabularies"));
    m_network = new QNetworkAccessManager(this);
    m_network->setTransferTimeout(kRequestTimeoutMilliseconds);

    m_languages = new QListWidget;
    m_languages->setObjectName(QStringLiteral("languages"));
    // Long language names are cut with "…" rather than scrolled sideways.
    m_languages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_languages->setTextElideMode(Qt::ElideRight);
    m_languages->setMinimumWidth(160);
    auto *all = new QListWidgetItem(GMLocalizedString("All Languages"), m_languages);
    all->setData(kCodeRole, QStringLiteral("all"));
    // The languages as the user's own language names them.
    QString locale = QLocale().name().section(u'_', 0, 0);
    GMLanguagesManager &catalogue = GMLanguagesManager::sharedInstance();
    QList<GMSynonymDataPtr> rows;
    for (int attempt = 0; attempt < 2 && rows.isEmpty(); ++attempt, locale = QStringLiteral("en"))
        for (const GMSynonymDataPtr &row : catalogue.synonyms())
            if (row->synonymCode() == locale)
                rows << row;
    QCollator collator;
    std::sort(rows.begin(), rows.end(), [&](const GMSynonymDataPtr &a, const GMSynonymDataPtr &b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    for (const GMSynonymDataPtr &row : rows) {
        auto *item = new QListWidgetItem(row->name(), m_languages);
        item->setData(kCodeRole, row->languageCode());
    }

    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("filter"));
    m_filter->setPlaceholderText(GMLocalizedString("Filter"));
    m_filter->setClearButtonEnabled(true);
    m_outline = new QTreeWidget;
    m_outline->setObjectName(QStringLiteral("files"));
    m_outline->setHeaderLabels({GMLocalizedString("Title"), GMLocalizedString("Author"),
                                GMLocalizedString("Words"), GMLocalizedString("Media")});
    m_outline->header()->setStretchLastSection(false);
    m_outline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        m_outline->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_indicator = new QProgressBar;
    m_indicator->setRange(0, 0);
    m_indicator->setMaximumHeight(6);
    m_indicator->setTextVisible(false);
    m_indicator->hide();
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_download = new QPushButton(GMLocalizedString("Download"));
    m_download->setObjectName(QStringLiteral("download"));
    m_download->setEnabled(false);
    auto *close = new QPushButton(GMLocalizedString("Close"));

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_filter);
    rightLayout->addWidget(m_indicator);
    rightLayout->addWidget(m_outline, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(close);
    buttons->addWidget(m_download);
    rightLayout->addLayout(buttons);
    auto *splitter = new QSplitter;
    splitter->addWidget(m_languages);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 520});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    resize(720, 460);

    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(kFilterDelayMilliseconds);
    connect(m_filterTimer, &QTimer::timeout, this, &GMLernixDownloaderController::runFilter);
    connect(m_filter, &QLineEdit::textChanged, this, &GMLernixDownloaderController::setFilterQuery);
    connect(m_languages, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            downloadXMLForSynonym(item->data(kCodeRole).toString());
    });
    connect(m_outline, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = m_outline->selectedItems();
        m_download->setEnabled(!selected.isEmpty() && selected.first()->data(0, kFileRole).isValid());
    });
    connect(m_outline, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        if (item && item->data(0, kFileRole).isValid() && m_download->isEnabled())
            downloadFile();
    });
    connect(m_download, &QPushButton::clicked, this, &GMLernixDownloaderController::downloadFile);
    connect(close, &QPushButton::clicked, this, &GMLernixDownloaderController::closeWindow);
}

void GMLernixDownloaderController::show()
{
    QWidget::show();
    raise();
    activateWindow();
    if (!serviceURL().isValid() || serviceURL().host().isEmpty())
        m_status->setText(GMLocalizedString("No download service is set up."));
    else if (!m_languages->currentItem())
        m_languages->setCurrentRow(0);
}

void GMLernixDownloaderController::closeWindow()
{
    close();
}

bool GMLernixDownloaderController::isLoading() const
{
    return m_indicator->isVisible();
}

void GMLernixDownloaderController::setLoading(bool loading)
{
    m_indicator->setVisible(loading);
}

void GMLernixDownloaderController::downloadXMLForSynonym(const QString &code)
{
    m_groups.clear();
    m_languageNames.clear();
    m_files.clear();
    m_finished = 0;
    reloadOutline();
    const QUrl service = serviceURL();
    if (!service.isValid() || service.host().isEmpty()) {
        m_status->setText(GMLocalizedString("No download service is set up."));
        return;
    }
    m_expected = 1;
    // A later choice makes the replies of an earlier one stale.
    const int generation = ++m_generation;
    QUrl url = service;
    url.setPath(url.path() + QStringLiteral("/downloads"));
    QUrlQuery query;
    if (code != QLatin1String("all"))
        query.addQueryItem(QStringLiteral("lang"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    query.addQueryItem(QStringLiteral("t"), timeValue());
    url.setQuery(query);
    setLoading(true);
    m_status->clear();
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    QPointer<GMLernixDownloaderController> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, generation] {
        reply->deleteLater();
        if (!self)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString failure =
            status == 0 && reply->error() != QNetworkReply::NoError ? reply->errorString() : QString();
        self->listReplyArrived(generation, reply->readAll(), status, failure);
    });
}

void GMLernixDownloaderController::listReplyArrived(int generation, const QByteArray &data, int status,
                                                    const QString &failure)
{
    if (generation != m_generation)
        return;
    if (!failure.isEmpty()) {
        setLoading(false);
        GMAlertPresenter::shared().beginSheetModal(
            {GMAlert::Critical,
             GMLocalizedString("The shared vocabularies could not be loaded."),
             failure,
             {GMLocalizedString("OK")},
             {}},
            this, {});
        return;
    }
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parsed);
    if (status != 200 || parsed.error != QJsonParseError::NoError) {
        setLoading(false);
        return;
    }
    for (const VocabularyFileInfo &file :
         VocabularyFileInfo::filesFromJSON(document.object().toVariantMap())) {
        if (file.sourceLanguage.toString().isEmpty() || file.targetLanguage.toString().isEmpty())
            continue;
        m_groups[file.languages()].append(file);
        m_files.append(file);
    }
    m_languageNames = m_groups.keys();
    std::sort(m_languageNames.begin(), m_languageNames.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    if (!m_filterQuery.isEmpty())
        runFilter();
    else
        reloadOutline();
    if (++m_finished == m_expected) {
        m_outline->expandAll();
        setLoading(false);
    }
}

void GMLernixDownloaderController::setFilterQuery(const QString &query)
{
    m_filterQuery = query;
    if (m_filter->text() != query)
        m_filter->setText(query);
    if (query.isEmpty()) {
        m_filterTimer->stop();
        m_filteredGroups.reset();
        m_filteredNames.reset();
        reloadOutline();
        return;
    }
    // The last change wins: a run for an older text never comes after a newer one.
    m_filterTimer->start();
}

void GMLernixDownloaderController::runFilter()
{
    if (m_filterQuery.isEmpty())
        return;
    constexpr int kFold = GMCaseInsensitive | GMDiacriticInsensitive;
    const QString needle = GMFoldString(m_filterQuery, kFold);
    QMap<QString, QList<VocabularyFileInfo>> groups;
    QStringList names;
    for (const VocabularyFileInfo &file : std::as_const(m_files)) {
        const QStringList texts{file.sourceLanguage.toString(), file.targetLanguage.toString(),
                                file.title.toString(), file.author.toString(), file.comments.toString()};
        const bool kept = std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) {
            return GMFoldString(text, kFold).contains(needle);
        });
        if (!kept)
            continue;
        if (!groups.contains(file.languages()))
            names << file.languages();
        groups[file.languages()].append(file);
    }
    m_filteredGroups = groups;
    m_filteredNames = names;
    reloadOutline();
}

void GMLernixDownloaderController::reloadOutline()
{
    m_outline->clear();
    const auto &groups = m_filteredGroups ? *m_filteredGroups : m_groups;
    for (const QString &name : languageNames()) {
        auto *group = new QTreeWidgetItem(m_outline, {name});
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setFirstColumnSpanned(true);
        group->setFlags(Qt::ItemIsEnabled);
        for (const VocabularyFileInfo &file : groups.value(name)) {
            auto *item = new QTreeWidgetItem(group, {file.title.toString(), file.author.toString(),
                                                     QString::number(file.words), mediaInfoString(file)});
            item->setToolTip(0, file.comments.toString());
            item->setData(0, kFileRole, file.asDictionary());
        }
    }
    m_outline->expandAll();
    m_download->setEnabled(false);
}

void GMLernixDownloaderController::alert(const QString &message)
{
    GMAlertPresenter::shared().beginSheetModal(
        {GMAlert::Warning, GMLocalizedString("Error"), message, {GMLocalizedString("OK")}, {}}, this, {});
}

void GMLernixDownloaderController::downloadFile()
{
    const QList<QTreeWidgetItem *> selected = m_outline->selectedItems();
    if (selected.isEmpty() || !selected.first()->data(0, kFileRole).isValid())
        return;
    const VocabularyFileInfo file(selected.first()->data(0, kFileRole).toMap());
    QUrl url;
    if (file.url.toString().startsWith(QLatin1String("http://")) ||
        file.url.toString().startsWith(QLatin1String("https://"))) {
        url = QUrl(file.url.toString());
    } else {
        url = serviceURL();
        url.setPath(url.path() + QStringLiteral("/files/") + QFileInfo(file.url.toString()).fileName());
    }
    m_download->setEnabled(false);
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    QPointer<GMLernixDownloaderController> self(this);
    connect(reply, &QNetworkReply::finished, this, [self, reply, file] {
        reply->deleteLater();
        if (!self)
            return;
        self->m_download->setEnabled(!self->m_outline->selectedItems().isEmpty());
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        auto folder = std::make_shared<QTemporaryDir>();
        const QString archive = folder->filePath(QStringLiteral("download.zip"));
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            GMLogError(QStringLiteral("[error] Error loading file: %1").arg(reply->errorString()));
            self->alert(GMLocalizedString("Failed to download file."));
        } else {
            QFile out(archive);
            if (out.open(QIODevice::WriteOnly))
                out.write(reply->readAll());
        }
        // Unpacked away from the main thread; what failed above then fails here too.
        QThreadPool::globalInstance()->start([self, folder, archive, file] {
            auto unzipper = std::make_shared<GMUnzipper>();
            const bool unpacked = QFileInfo::exists(archive) && unzipper->unzipZipFile(archive);
            GMPerformOnMainThread([self, folder, unzipper, unpacked, file] {
                if (!self)
                    return;
                if (!unpacked || unzipper->lernixPath().isEmpty() || !importer()) {
                    if (!unzipper->destinationPath().isEmpty())
                        QDir(unzipper->destinationPath()).removeRecursively();
                    self->alert(GMLocalizedString("Failed to process downloaded file."));
                    emit self->downloadFinished(false);
                    return;
                }
                const QString name = QFileInfo(file.url.toString()).fileName();
                importer()(unzipper->lernixPath(), name.isEmpty() ? file.title.toString() : name, self,
                           [self, unzipper, folder, file](LernixDocument *document) {
                               QDir(unzipper->destinationPath()).removeRecursively();
                               if (!self)
                                   return;
                               GMData *data = document ? document->gmData() : nullptr;
                               if (!data) {
                                   self->alert(GMLocalizedString("Failed to process downloaded file."));
                                   emit self->downloadFinished(false);
                                   return;
                               }
                               // What the package lacks, the list says.
                               if (data->sourceLanguage().isEmpty())
                                   data->setSourceLanguage(file.sourceLanguage.toString());
                               if (data->targetLanguage().isEmpty())
                                   data->setTargetLanguage(file.targetLanguage.toString());
                               if (data->title().isEmpty())
                                   data->setTitle(file.title.toString());
                               if (data->author().isEmpty())
                                   data->setAuthor(file.author.toString());
                               if (data->comments().isEmpty())
                                   data->setComments(file.comments.toString());
                               emit self->downloadFinished(true);
                           });
            });
        });
    });
}
