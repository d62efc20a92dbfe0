#include "document/LernixDocumentController.h"

#include "document/DocumentPackageFunctions.h"
#include "document/DocumentTypeFunctions.h"
#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "shell/LernixActionController.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPointer>
#include <atomic>
#include <limits>
#include <memory>

namespace {

const QString kRecentDocumentsKey = QStringLiteral("NSRecentDocuments");

// One file read on a worker. The cancelled flag is set and read on the main thread. A user's
// cancel also sets stop, which the reader looks at in its loops, so that a read under way
// ends early.
struct DocumentRead
{
    std::atomic<bool> cancelled = false;
    GMCancellationFlag stop;
    std::unique_ptr<GMPersistentStoreCoordinator> read;
    GMError error;
};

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
      m_openPanel(showFileDialog), m_readQueue(std::make_unique<GMOperationQueue>(2))
{
    m_readQueue->setName(QStringLiteral("document reads"));
}

LernixDocumentController::~LernixDocumentController()
{
    // A read still running ends unseen: the documents go, and its result has no one to go to.
    for (const auto &[id, stop] : m_reads)
        stop.cancel();
    m_readQueue->cancelAllOperations();
    m_readQueue->waitUntilAllOperationsAreFinished();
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

void LernixDocumentController::beginOpeningDocumentWithContentsOfURL(const QUrl &chosen, QWidget *window,
                                                                     OpenCompletion completion)
{
    const QUrl url = packageURLForChosenURL(chosen);
    if (LernixDocument *open = documentForURL(url)) {
        completion(open, true, {});
        return;
    }
    const QString type = typeForContentsOfURL(url);
    if (!LernixDocument::readsWholeFileFirst(type)) {
        GMError error;
        LernixDocument *document = openDocumentWithContentsOfURL(url, &error);
        completion(document, false, error);
        return;
    }
    auto job = std::make_shared<DocumentRead>();
    const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString();
    // The completion is told once: by Cancel, or by the end of the read.
    QPointer<LernixActionController> sheet = LernixActionController::actionControllerWithTitle(
        GMLocalizedFormat("Opening “%@”…", {name}), window, [job, completion](LernixActionController *) {
            if (job->cancelled.exchange(true))
                return;
            job->stop.cancel();
            completion(nullptr, false, {});
        });
    // The reader cannot tell how far it is.
    sheet->setProgress(std::numeric_limits<float>::quiet_NaN());
    const quint64 id = ++m_lastReadID;
    m_reads.emplace(id, job->stop);
    QPointer<LernixDocumentController> self(this);
    const auto finish = [self, id, job, sheet, url, type, completion] {
        // What was read goes with the job when no one takes it, its unpacked files with it.
        std::unique_ptr<GMPersistentStoreCoordinator> read = std::move(job->read);
        if (!self)
            return;
        self->m_reads.erase(id);
        // A cancelled read ends without an alert: the user asked for it.
        if (job->cancelled)
            return;
        job->cancelled = true;
        if (sheet)
            sheet->finish();
        self->finishRead(url, type, std::move(read), job->error, completion);
    };
    m_readQueue->addOperationWithBlock(
        [job, reader = LernixDocument::storeReaderForURL(url, type, job->stop), finish] {
            // A read cancelled before it began stops at once, by the stop flag.
            job->read = reader(&job->error);
            GMPerformOnMainThread(finish);
        });
}

void LernixDocumentController::finishRead(const QUrl &url, const QString &type,
                                          std::unique_ptr<GMPersistentStoreCoordinator> read,
                                          const GMError &readError, const OpenCompletion &completion)
{
    // Opened meanwhile by a call that does not wait.
    if (LernixDocument *open = documentForURL(url)) {
        completion(open, true, {});
        return;
    }
    GMError error = readError;
    auto document = std::make_unique<LernixDocument>();
    if (read && document->readFromURL(url, type, std::move(read), &error)) {
        noteNewRecentDocumentURL(url);
        m_documents.push_back(std::move(document));
        emit documentsChanged();
        completion(m_documents.back().get(), false, {});
        return;
    }
    presentError(url, error);
    completion(nullptr, false, error);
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
    QPointer<QWidget> parent(window);
    m_openPanel(window, [self, parent](const QList<QUrl> &urls) {
        for (const QUrl &url : urls) {
            if (!self)
                return;
            if (self->m_openHandler)
                self->m_openHandler(url);
            else
                self->beginOpeningDocumentWithContentsOfURL(url, parent,
                                                            [](LernixDocument *, bool, const GMError &) {});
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
