#pragma once

#include "foundation/log/GMError.h"
#include "foundation/threads/GMCancellationFlag.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class GMOperationQueue;
class GMPersistentStoreCoordinator;
class GMUserDefaults;
class LernixDocument;
class QWidget;

// The open documents of the program: untitled library documents, documents opened by URL (a
// library document's object URI or a file), the recent documents, and the open panel.
class LernixDocumentController : public QObject
{
    Q_OBJECT

public:
    // Shows a chooser and hands back what the user picked (nothing when cancelled). Returns
    // at once; tests answer at once instead of showing a dialog.
    using OpenPanel = std::function<void(QWidget *window, std::function<void(const QList<QUrl> &urls)> done)>;

    explicit LernixDocumentController(GMUserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~LernixDocumentController() override;

    QList<LernixDocument *> documents() const;
    LernixDocument *documentForURL(const QUrl &url) const;
    // Null with the error when the document cannot be made or read; the error is also shown.
    LernixDocument *openUntitledDocument(GMError *error = nullptr);
    LernixDocument *openDocumentWithContentsOfURL(const QUrl &url, GMError *error = nullptr);
    void closeDocument(LernixDocument *document);
    // How the user's requests open a document. A file that is read whole first (an older
    // package, zipped or not, an XML vocabulary) is read on a worker under a progress sheet on
    // the window, which keeps answering meanwhile; Cancel there opens nothing and keeps nothing
    // of the read. Anything else opens at once, as above. The completion runs once, on the main
    // thread; after a cancel with neither a document nor an error. Failures are also shown.
    using OpenCompletion =
        std::function<void(LernixDocument *document, bool alreadyOpen, const GMError &error)>;
    void beginOpeningDocumentWithContentsOfURL(const QUrl &url, QWidget *window, OpenCompletion completion);
    // Reads begun and not yet ended on the main thread, cancelled ones included.
    int readsUnderWay() const { return int(m_reads.size()); }
    GMOperationQueue *readQueue() const { return m_readQueue.get(); }

    // The type of a URL: the native type for object URIs, else by the file's content; empty
    // with the error for anything that cannot be read or is of no known kind.
    static QString typeForContentsOfURL(const QUrl &url, GMError *error = nullptr);
    // A file inside a package stands for its package: packages are folders here.
    static QUrl packageURLForChosenURL(const QUrl &url);

    static constexpr int kMaximumRecentDocuments = 10;
    QList<QUrl> recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QUrl &url);
    void clearRecentDocuments();

    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }
    static void runOpenPanel(QWidget *window, std::function<void(const QList<QUrl> &urls)> done);
    // Who opens what the user chose (the application decides by type); without one, this
    // controller opens it as a document.
    void setOpenHandler(std::function<void(const QUrl &url)> handler) { m_openHandler = std::move(handler); }
    // The open command: the chosen documents are opened, each failure shown.
    void openDocument(QWidget *window);

signals:
    void documentsChanged();

private:
    void presentError(const QUrl &url, const GMError &error) const;
    void finishRead(const QUrl &url, const QString &type, std::unique_ptr<GMPersistentStoreCoordinator> read,
                    const GMError &readError, const OpenCompletion &completion);

    GMUserDefaults *m_defaults;
    std::vector<std::unique_ptr<LernixDocument>> m_documents;
    OpenPanel m_openPanel;
    std::function<void(const QUrl &url)> m_openHandler;
    // The stop flags of the reads under way, so that none outlives the controller long.
    std::map<quint64, GMCancellationFlag> m_reads;
    quint64 m_lastReadID = 0;
    // Last, so that it is gone first: it waits for the reads still running.
    std::unique_ptr<GMOperationQueue> m_readQueue;
};
