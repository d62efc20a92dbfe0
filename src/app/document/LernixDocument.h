#pragma once

#include "foundation/log/GMError.h"
#include "foundation/threads/GMCancellationFlag.h"
#include "foundation/values/GMConstants.h"
#include "store/GMKeyValueObserving.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class GMData;
class GMDocumentLabels;
class GMDocumentMedia;
class GMFileCoordinator;
class GMManagedObjectContext;
class GMPersistentStoreCoordinator;
class GMRestartableTimer;
class GMUndoManager;
class QObject;

inline const QString kLernixNativeType = kGMNativeDocumentTypeIdentifier;
inline const QString kLernixOlderPackageType = QStringLiteral("org.glossmere.glossmere.lrnx");
inline const QString kLernixPredecessorType = QStringLiteral("org.lernix.lernix.vocabulary");
inline const QString kLernixPredecessorTypeName = QStringLiteral("LernixDocument");
inline const QString kLernixXordaType = QStringLiteral("org.glossmere.glossmere.xorda");
inline const QString kLernixFileStoreType = QStringLiteral("LernixFileStore");
inline const QString kXordaFileStoreType = QStringLiteral("XordaFileStore");

inline const QString kLernixDocumentErrorDomain = QStringLiteral("LernixDocument");
inline const QString kGMErrorDomain = QStringLiteral("GMErrorDomain");
inline const QString kGMWillChangeCurrentDocument = QStringLiteral("GMWillChangeCurrentDocument");
inline const QString kGMDidChangeCurrentDocument = QStringLiteral("GMDidChangeCurrentDocument");
// The user-info key of the new current document.
inline const QString kGMKeyValueChangeNewKey = QStringLiteral("new");
inline const QString kGMSettingUpdatedFontNotification = QStringLiteral("kGMSettingUpdatedFontNotification");

enum class LernixSaveOperation { Save, SaveAs, SaveTo, Autosave, AutosaveElsewhere, AutosaveInPlace };

// One open vocabulary document: a library document (its URL is the object URI of its data
// object, in the library's main context) or a file document (a native package with a store,
// context and undo manager of its own). Widgets bind to its properties, so it speaks in Qt
// signals; it listens to its context through the notification centre.
class LernixDocument : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString sourceFontFamilyName READ sourceFontFamilyName WRITE setSourceFontFamilyName NOTIFY
                   sourceFontFamilyNameChanged)
    Q_PROPERTY(QString targetFontFamilyName READ targetFontFamilyName WRITE setTargetFontFamilyName NOTIFY
                   targetFontFamilyNameChanged)
    Q_PROPERTY(QString commentFontFamilyName READ commentFontFamilyName WRITE setCommentFontFamilyName NOTIFY
                   commentFontFamilyNameChanged)
    Q_PROPERTY(float sourceFontSize READ sourceFontSize WRITE setSourceFontSize NOTIFY sourceFontSizeChanged)
    Q_PROPERTY(float targetFontSize READ targetFontSize WRITE setTargetFontSize NOTIFY targetFontSizeChanged)
    Q_PROPERTY(
        float commentFontSize READ commentFontSize WRITE setCommentFontSize NOTIFY commentFontSizeChanged)
    Q_PROPERTY(float sourceTestFontSize READ sourceTestFontSize WRITE setSourceTestFontSize NOTIFY
                   sourceTestFontSizeChanged)
    Q_PROPERTY(float targetTestFontSize READ targetTestFontSize WRITE setTargetTestFontSize NOTIFY
                   targetTestFontSizeChanged)
    Q_PROPERTY(float commentTestFontSize READ commentTestFontSize WRITE setCommentTestFontSize NOTIFY
                   commentTestFontSizeChanged)
    Q_PROPERTY(qint64 sourceWritingDirection READ sourceWritingDirection WRITE setSourceWritingDirection
                   NOTIFY sourceWritingDirectionChanged)
    Q_PROPERTY(qint64 targetWritingDirection READ targetWritingDirection WRITE setTargetWritingDirection
                   NOTIFY targetWritingDirectionChanged)
    Q_PROPERTY(qint64 commentWritingDirection READ commentWritingDirection WRITE setCommentWritingDirection
                   NOTIFY commentWritingDirectionChanged)
    Q_PROPERTY(QFont sourceFont READ sourceFont NOTIFY sourceFontChanged)
    Q_PROPERTY(QFont targetFont READ targetFont NOTIFY targetFontChanged)
    Q_PROPERTY(QFont commentFont READ commentFont NOTIFY commentFontChanged)
    Q_PROPERTY(float rowHeight READ rowHeight NOTIFY rowHeightChanged)

public:
    using ErrorHandler = std::function<void(const GMError &error)>;
    // Writes the predecessor's format; answers whether it did.
    using Exporter = std::function<bool(GMData *data, const QUrl &destination, GMError *error)>;

    explicit LernixDocument(QObject *parent = nullptr);
    ~LernixDocument() override;

    // The current document (the one whose window is main).
    static LernixDocument *currentDocument();
    static void setCurrentDocument(LernixDocument *document);
    bool isCurrentDocument() const { return currentDocument() == this; }

    static QStringList writableTypes();
    static bool isNativeType(const QString &type) { return type == kLernixNativeType; }
    static bool autosavesInPlace() { return true; }
    static bool preservesVersions() { return false; }
    static bool usesUbiquitousStorage() { return false; }
    static QString persistentStoreTypeForFileType(const QString &type);
    QStringList writableTypesForSaveOperation(LernixSaveOperation operation) const;

    // The library's main context (the database manager's unless one is set: tests and the
    // shell's own stacks). The context stays the caller's.
    static GMManagedObjectContext *libraryContext();
    static void setLibraryContext(GMManagedObjectContext *context);
    // How Save As writes the predecessor's format; without one that save fails and says so.
    static void setPredecessorExporter(Exporter exporter);

    // A new, untitled library document.
    bool initWithType(const QString &type, GMError *error = nullptr);
    bool readFromURL(const QUrl &url, const QString &type, GMError *error = nullptr);
    // Reading a file document in two halves, so that the slow one can run on a worker: the
    // reader, made on the main thread, reads the file's store whole (unzipped, decoded) on any
    // thread and touches no context; readFromURL then makes the document from what it read, on
    // the main thread. Worth it for the types read whole before anything shows.
    using StoreReader = std::function<std::unique_ptr<GMPersistentStoreCoordinator>(GMError *error)>;
    static bool readsWholeFileFirst(const QString &type);
    // A set stop flag ends the reading early, with GMUserCancelledError().
    static StoreReader storeReaderForURL(const QUrl &url, const QString &type,
                                         const GMCancellationFlag &stop = GMCancellationFlag());
    bool readFromURL(const QUrl &url, const QString &type, std::unique_ptr<GMPersistentStoreCoordinator> read,
                     GMError *error = nullptr);
    bool configurePersistentStoreCoordinatorForURL(const QUrl &url, const QString &type,
                                                   const QString &configuration,
                                                   const QVariantMap &storeOptions, GMError *error = nullptr);

    // Saving. The handler runs later on the main thread with an invalid error on success.
    void saveToURL(const QUrl &url, const QString &type, LernixSaveOperation operation,
                   ErrorHandler completion);
    bool writeSafelyToURL(const QUrl &url, const QString &type, LernixSaveOperation operation,
                          GMError *error = nullptr);
    void autosaveWithImplicitCancellability(bool cancellable, ErrorHandler completion);
    void flushUnsavedChanges(ErrorHandler completion);
    bool flushUnsavedChanges(GMError *error = nullptr);
    // Autosave in place: a flush this long after the last change of the context; 0 turns it off.
    void setAutosaveDelay(int milliseconds) { m_autosaveDelay = milliseconds; }
    int autosaveDelay() const { return m_autosaveDelay; }

    // Throws away the changes since the last save of a file document; a library document
    // shares its context with every other library document and cannot revert alone.
    bool revertToContentsOfURL(const QUrl &url, const QString &type, GMError *error = nullptr);
    // Renames: the title becomes the URL's last component; no file moves.
    void moveToURL(const QUrl &url, const ErrorHandler &completion);
    // Documents are not moved: the handler hears NO at once.
    void moveDocument(const std::function<void(bool moved)> &completion)
    {
        if (completion)
            completion(false);
    }
    void close();
    bool isClosed() const { return m_closed; }

    QUrl fileURL() const { return m_fileURL; }
    QString fileType() const;
    QString displayName() const { return m_displayName; }
    // The display name read again from the title: an undo puts the stored title back without
    // the key's observers hearing of it.
    void refreshDisplayName();
    bool isInLibrary() const { return m_fileURL.scheme() == QLatin1String("x-coredata"); }
    bool hasUndoManager() const { return true; }
    GMUndoManager *undoManager() const;

    GMData *gmData() const { return m_gmData; }
    void setGmData(GMData *data);
    GMManagedObjectContext *managedObjectContext() const { return m_context; }
    GMPersistentStoreCoordinator *persistentStoreCoordinator() const { return m_coordinator.get(); }
    // The media of a file document beside its store; null for a library document.
    GMDocumentMedia *media() const { return m_media.get(); }
    // Reads and writes of the package and its media go through it; null for a library document.
    GMFileCoordinator *fileCoordinator() const { return m_fileCoordinator.get(); }
    // The labels of the data object, with their pictures; made on first use.
    GMDocumentLabels *labels();

    // The window controllers, the main window's first; made by the factory the windows set.
    using WindowControllerFactory = std::function<QObject *(LernixDocument *document)>;
    static void setWindowControllerFactory(WindowControllerFactory factory);
    void makeWindowControllers();
    void addWindowController(QObject *controller);
    QList<QObject *> windowControllers() const;
    QObject *mainWindowController() const;

    bool useCustomEncoding() const;
    quint32 stringEncoding() const;
    void checkWidgetLog() {}

    // Package metadata and store options of a native package.
    static std::optional<QVariantMap> loadMetadataOfDocumentAtURL(const QUrl &url);
    static QVariantMap persistentStoreOptions(const QVariantMap &options, const QString &contentName,
                                              const QUrl &fileURL);

    // Per-document text display settings.
    QString sourceFontFamilyName() const;
    QString targetFontFamilyName() const;
    QString commentFontFamilyName() const;
    void setSourceFontFamilyName(const QString &name);
    void setTargetFontFamilyName(const QString &name);
    void setCommentFontFamilyName(const QString &name);
    float sourceFontSize() const;
    float targetFontSize() const;
    float commentFontSize() const;
    void setSourceFontSize(float size);
    void setTargetFontSize(float size);
    void setCommentFontSize(float size);
    float sourceTestFontSize() const;
    float targetTestFontSize() const;
    float commentTestFontSize() const;
    void setSourceTestFontSize(float size);
    void setTargetTestFontSize(float size);
    void setCommentTestFontSize(float size);
    qint64 sourceWritingDirection() const;
    qint64 targetWritingDirection() const;
    qint64 commentWritingDirection() const;
    void setSourceWritingDirection(qint64 direction);
    void setTargetWritingDirection(qint64 direction);
    void setCommentWritingDirection(qint64 direction);
    // A global font preference written into this document: one of the twelve font keys with
    // its new value. False for any other key.
    bool takeFontPreference(const QString &key, const QVariant &value);
    // The part a font key belongs to, as the font-changed notification names it: 1 source,
    // 2 target, 10 comment; 0 for any other key.
    static int partForFontKey(const QString &key);
    QFont sourceFont();
    QFont targetFont();
    QFont commentFont();
    float rowHeight() const;
    static float rowHeightForFontFamilyName(const QString &family, float size);

signals:
    void displayNameChanged();
    void documentWillClose();
    // The document's data object is gone from the library.
    void dataWasDeleted();
    void sourceFontFamilyNameChanged();
    void targetFontFamilyNameChanged();
    void commentFontFamilyNameChanged();
    void sourceFontSizeChanged();
    void targetFontSizeChanged();
    void commentFontSizeChanged();
    void sourceTestFontSizeChanged();
    void targetTestFontSizeChanged();
    void commentTestFontSizeChanged();
    void sourceWritingDirectionChanged();
    void targetWritingDirectionChanged();
    void commentWritingDirectionChanged();
    void sourceFontChanged();
    void targetFontChanged();
    void commentFontChanged();
    void rowHeightChanged();

private:
    enum class Part { Source, Target, Comment };
    struct PartKeys;
    static const PartKeys &keysOf(Part part);
    QVariant setting(const QString &key) const;
    void storeSetting(const QVariant &value, const QString &key);
    QString fontFamilyName(Part part) const;
    float floatSetting(const QString &key) const;
    QFont font(Part part);
    void emitFontChanged(Part part);
    void emitRowHeightChanged() { emit rowHeightChanged(); }

    bool readLibraryDocument(const QUrl &url, GMError *error);
    bool preparePackage(const QUrl &url, QVariantMap *options, QUrl *storeURL, GMError *error);
    bool adoptStore(std::unique_ptr<GMPersistentStoreCoordinator> coordinator, const QUrl &url,
                    const QString &type, GMError *error);
    void didLoadData();
    void observeDeletion();
    void removeObservers();
    void contextDidChange();
    bool hasChangesToWrite();
    bool writePackage(const QUrl &url, GMError *error);
    bool writeLibraryPackage(const QUrl &url, GMError *error);
    bool isOwnPackage(const QUrl &url, const QString &type) const;
    bool exportPredecessor(const QUrl &url, GMError *error);
    void setFileURL(const QUrl &url) { m_fileURL = url; }
    void setDisplayName(const QString &name);

    GMData *m_gmData = nullptr;
    GMManagedObjectContext *m_context = nullptr;
    std::unique_ptr<GMPersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<GMManagedObjectContext> m_ownContext;
    std::unique_ptr<GMUndoManager> m_ownUndoManager;
    std::unique_ptr<GMFileCoordinator> m_fileCoordinator;
    std::unique_ptr<GMDocumentMedia> m_media;
    std::unique_ptr<GMDocumentLabels> m_labels;
    std::unique_ptr<GMRestartableTimer> m_autosaveTimer;
    GMKeyValueObservation m_titleObservation;
    QList<quint64> m_notificationObservers;
    QList<QPointer<QObject>> m_windowControllers;
    QUrl m_fileURL;
    QString m_fileType;
    QString m_displayName;
    int m_autosaveDelay = 5000;
    bool m_closed = false;
    // A file of an older format is the user's own: it is written only once the user changed
    // it, never for what opening and closing work out (language codes, paths, counts).
    bool m_writesOnlyWhenEdited = false;
    bool m_edited = false;
    std::optional<QFont> m_sourceFont;
    std::optional<QFont> m_targetFont;
    std::optional<QFont> m_commentFont;
    std::shared_ptr<bool> m_alive;
};
