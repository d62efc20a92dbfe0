#pragma once

#include "foundation/threads/KZOperation.h"
#include "store/GMManagedObjectID.h"

#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class GMChapter;
class GMData;
class GMDatabaseAndSyncManager;
class GMManagedObjectContext;
class GMPersistentStoreCoordinator;
class GMSource;
class QTemporaryDir;

// Copies one vocabulary document into the library: a file (native ".glosm" package, older
// ".lrnx" package or ".xorda" XML) or the document of an open file. The copy is made in a
// child of the library's main context and saved once, so a failed or stopped import leaves
// the library as it was. documentManagedObjectID() names the new document afterwards.
class ImportDocumentOperation : public KZOperation
{
public:
    // Asked between the steps (opened, copied, saved); answering false stops the import.
    using ProgressHandler = std::function<bool(int step, int steps)>;

    explicit ImportDocumentOperation(const QUrl &documentURL, const QVariantMap &fileInfo = {},
                                     GMDatabaseAndSyncManager *manager = nullptr);
    explicit ImportDocumentOperation(GMData *data, GMDatabaseAndSyncManager *manager = nullptr);
    ~ImportDocumentOperation() override;

    bool isConcurrent() const override { return false; }
    void setProgressHandler(ProgressHandler handler) { m_progressHandler = std::move(handler); }
    void main() override;

    QUrl importDocumentURL() const { return m_importDocumentURL; }
    QVariantMap fileInfo() const { return m_fileInfo; }
    GMManagedObjectID documentManagedObjectID() const { return m_documentManagedObjectID; }

    // "DocumentMetadata.plist" of a native package; nothing when it has none.
    static std::optional<QVariantMap> loadMetadataOfDocumentAtURL(const QUrl &url);
    // Sets the document of an outline node and, for a chapter, of everything below it. False,
    // and stopped, when a node is met twice: the outline is then a cycle, not a tree.
    static bool fixRelationshipOfSource(GMSource *source, GMData *document);

private:
    bool run(GMError *error);
    bool openSource(GMData **source, GMError *error);
    bool step(int number, GMError *error);

    QUrl m_importDocumentURL;
    QVariantMap m_fileInfo;
    GMManagedObjectID m_sourceDocumentManagedObjectID;
    GMManagedObjectContext *m_sourceDocumentManagedObjectContext = nullptr;
    GMDatabaseAndSyncManager *m_manager;
    ProgressHandler m_progressHandler;
    GMManagedObjectID m_documentManagedObjectID;
    std::unique_ptr<QTemporaryDir> m_privateCopy;
    std::unique_ptr<GMPersistentStoreCoordinator> m_sourceCoordinator;
    std::unique_ptr<GMManagedObjectContext> m_sourceManagedObjectContext;
};

extern const QString LernixDocumentErrorDomain; // "LernixDocumentErrorDomain"
