#include "document/LernixDocumentController.h"

#include "document/DocumentPackageFunctions.h"
#include "document/DocumentTypeFunctions.h"
#include "document/LernixDocument.h"
#include "foundation/GMLocalizedString.h"
#include "foundation/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPointer>
#include <memory>

namespace {

const QString kRecentDocumentsKey = QStringLiteral("NSRecentDocuments");

// The standard chooser. Packages are folders, which a file chooser enters rather than picks:
// entering one picks it.
void showFileDialog(QWidget *window, std::function<void(const QList<QUrl> &)> done)
{
    const GMOpenPanel panel = GMOpenPanel::show(
        window, QString(),
        {GMLocalizedString("Vocabularies and word lists (*.glosm *.lrnx *.zip *.vocabulary *.xorda "
                           "*.glosm3export *.csv *.tsv *.txt)"),
         GMLocalizedString("All files (*)")},
        QFileDialog::ExistingFiles, std::move(done));
    QFileDialog *dialog = panel.dialog;
    const auto pickPackage = [dialog, answer = panel.answer](const QString &folder) {
        if (!GMIsDocumentPackageFolder(folder))
            return;
        answer({QUrl::fromLocalFile(folder)});
        dialog->close();
    };
    // Not inside the package picked last time, which would pick it again at once.
    const QString start = dialog->directory().absolutePath();
    if (GMIsDocumentPackageFolder(start))
        dialog->setDirectory(QFileInfo(start).path());
    // However the chooser goes into a folder (a double click, Open, a typed path), its model
    // shows that folder next.
    if (auto *model = dialog->findChild<QFileSystemModel *>())
        QObject::connect(model, &QFileSystemModel::rootPathChanged, dialog, pickPackage);
    QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, pickPackage);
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
        presentError(QUrl(), initError);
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
        readError =
            GMError(kLernixDocumentErrorDomain, 510, GMLocalizedString("The document could not be opened."));
    else if (document->readFromURL(url, type, &readError)) {
        noteNewRecentDocumentURL(url);
        m_documents.push_back(std::move(document));
        emit documentsChanged();
        return m_documents.back().get();
    }
    presentError(url, readError);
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

QString LernixDocumentController::typeForContentsOfURL(const QUrl &url, GMError *error)
{
    const QString type = GMTypeForContentsOfURL(url, error);
    if (!type.isEmpty() || !url.isLocalFile() || QFileInfo::exists(url.toLocalFile()))
        return type;
    // A path that names nothing is typed by its name, so that reading it says what is missing.
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    for (const GMDocumentTypeInfo &info : GMDocumentTypes())
        if (info.extensions.contains(suffix))
            return info.identifier;
    return type;
}

QUrl LernixDocumentController::packageURLForChosenURL(const QUrl &url)
{
    return GMPackageURLForChosenURL(url);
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
        for (const QUrl &url : urls) {
            if (!self)
                return;
            if (self->m_openHandler)
                self->m_openHandler(url);
            else
                self->openDocumentWithContentsOfURL(url);
        }
    });
}

void LernixDocumentController::presentError(const QUrl &url, const GMError &error) const
{
    if (url.isEmpty()) {
        GMAlert alert;
        alert.style = GMAlert::Critical;
        alert.messageText = error.localizedDescription();
        alert.informativeText = error.localizedFailureReason();
        alert.buttonTitles = {GMLocalizedString("OK")};
        GMAlertPresenter::shared().beginSheetModal(alert, nullptr, {});
        return;
    }
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString();
    // A store that could not be made says what was wrong with the file; the document only
    // that it has no store.
    const GMError underlying = error.userInfo().value(GMError::UnderlyingErrorKey).value<GMError>();
    const bool storeSaidWhy = underlying.isValid() && !underlying.localizedDescription().isEmpty();
    GMAlertPresenter::shared().beginSheetModal(
        GMAlertForError(GMLocalizedFormat("The document “%@” could not be opened.", {name}),
                        storeSaidWhy ? underlying : error, {GMLocalizedString("OK")}),
        nullptr, {});
}

void LernixDocumentController::runOpenPanel(QWidget *window,
                                            std::function<void(const QList<QUrl> &urls)> done)
{
    showFileDialog(window, std::move(done));
}
