#include "document/LernixDocumentController.h"

#include "document/DocumentPackageFunctions.h"
#include "document/LernixDocument.h"
#include "foundation/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString kRecentDocumentsKey = QStringLiteral("NSRecentDocuments");

// The standard chooser: window-modal and opened with open(), so nothing waits on it.
void showFileDialog(QWidget *window, std::function<void(const QList<QUrl> &)> done)
{
    auto *dialog = new QFileDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QObject::tr("Vocabularies (*.glosm *.lrnx *.vocabulary *.xorda)"));
    QObject::connect(dialog, &QFileDialog::urlsSelected, dialog,
                     [done](const QList<QUrl> &urls) { done(urls); });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [done] { done({}); });
    dialog->open();
}

} // namespace

LernixDocumentController::LernixDocumentController(GMUserDefaults *defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults ? defaults : &GMUserDefaults::standardUserDefaults()),
      m_openPanel(showFileDialog)
{}

LernixDocumentController::~LernixDocumentController()
{
    for (const auto &document : m_documents)
        document->close();
}

QList<LernixDocument *> LernixDocumentController::documents() const
{
    QList<LernixDocument *> result;
    for (const auto &document : m_documents)
        result.append(document.get());
    return result;
}

LernixDocument *LernixDocumentController::documentForURL(const QUrl &url) const
{
    for (const auto &document : m_documents)
        if (document->fileURL() == url)
            return document.get();
    return nullptr;
}

LernixDocument *LernixDocumentController::openUntitledDocument(GMError *error)
{
    auto document = std::make_unique<LernixDocument>();
    GMError initError;
    if (!document->initWithType(kLernixNativeType, &initError)) {
        presentError(initError);
        GMError::set(error, initError);
        return nullptr;
    }
    m_documents.push_back(std::move(document));
    emit documentsChanged();
    return m_documents.back().get();
}

LernixDocument *LernixDocumentController::openDocumentWithContentsOfURL(const QUrl &chosen, GMError *error)
{
    const QUrl url = packageURLForChosenURL(chosen);
    if (LernixDocument *open = documentForURL(url))
        return open;
    const QString type = typeForContentsOfURL(url);
    GMError readError;
    auto document = std::make_unique<LernixDocument>();
    if (type.isEmpty())
        readError = GMError(kLernixDocumentErrorDomain, 510, tr("The document could not be opened."));
    else if (document->readFromURL(url, type, &readError)) {
        noteNewRecentDocumentURL(url);
        m_documents.push_back(std::move(document));
        emit documentsChanged();
        return m_documents.back().get();
    }
    presentError(readError);
    GMError::set(error, readError);
    return nullptr;
}

void LernixDocumentController::closeDocument(LernixDocument *document)
{
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        if (it->get() != document)
            continue;
        document->close();
        m_documents.erase(it);
        emit documentsChanged();
        return;
    }
}

QString LernixDocumentController::typeForContentsOfURL(const QUrl &url)
{
    if (url.scheme() == QLatin1String("x-coredata"))
        return kLernixNativeType;
    if (!url.isLocalFile())
        return {};
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (suffix == kGMDocumentPackageExtension)
        return kLernixNativeType;
    if (suffix == QLatin1String("lrnx"))
        return kLernixOlderPackageType;
    if (suffix == QLatin1String("vocabulary"))
        return kLernixPredecessorType;
    if (suffix == QLatin1String("xorda"))
        return kLernixXordaType;
    return {};
}

QUrl LernixDocumentController::packageURLForChosenURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    QString path = QDir::cleanPath(url.toLocalFile());
    for (QString candidate = path; !candidate.isEmpty() && candidate != QLatin1String("/");
         candidate = QFileInfo(candidate).path()) {
        if (QFileInfo(candidate).suffix().toLower() == kGMDocumentPackageExtension)
            return QUrl::fromLocalFile(candidate);
    }
    return QUrl::fromLocalFile(path);
}

QList<QUrl> LernixDocumentController::recentDocumentURLs() const
{
    QList<QUrl> urls;
    for (const QVariant &value : m_defaults->objectForKey(kRecentDocumentsKey).toList())
        urls.append(QUrl(value.toString()));
    return urls;
}

void LernixDocumentController::noteNewRecentDocumentURL(const QUrl &url)
{
    QList<QUrl> urls = recentDocumentURLs();
    urls.removeAll(url);
    urls.prepend(url);
    QVariantList stored;
    for (const QUrl &recent : urls.mid(0, kMaximumRecentDocuments))
        stored.append(recent.toString());
    m_defaults->setObject(stored, kRecentDocumentsKey);
}

void LernixDocumentController::clearRecentDocuments()
{
    m_defaults->setObject(QVariantList(), kRecentDocumentsKey);
}

void LernixDocumentController::openDocument(QWidget *window)
{
    QPointer<LernixDocumentController> self(this);
    m_openPanel(window, [self](const QList<QUrl> &urls) {
        for (const QUrl &url : urls)
            if (self)
                self->openDocumentWithContentsOfURL(url);
    });
}

void LernixDocumentController::presentError(const GMError &error) const
{
    GMAlert alert;
    alert.style = GMAlert::Critical;
    alert.messageText = error.localizedDescription();
    alert.informativeText = error.localizedFailureReason();
    alert.buttonTitles = {tr("OK")};
    GMAlertPresenter::shared().beginSheetModal(alert, nullptr, {});
}
