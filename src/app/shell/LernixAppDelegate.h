#pragma once

#include "database/GMDatabaseAndSyncManagerDelegate.h"
#include "foundation/log/GMError.h"

#include <QCache>
#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <variant>

struct GMAlert;
class GMApplicationActions;
class GMApplicationService;
class GMSynonymEditor;
class LernixServiceProvider;
struct GMText;
class GMCSVImportWindowController;
class GMDatabaseAndSyncManager;
class GMMainWindowController;
class GMHTTPResponse;
class GMHTTPServer;
class GMMainWindow;
class LernixDocument;
class GMManagedObjectContext;
class GMUserDefaults;
class ImportDocumentOperation;
class LernixDocument;
struct GMCSVColumnMapping;
class LernixDocumentController;
class LernixStartingPoint;
class QLockFile;
struct GMNotification;

inline const QString kGMLogLevelKey = QStringLiteral("GMLogLevel");
inline const QString kGMResetUserDefaultsVariable = QStringLiteral("_gm_resetUserDefaults");
// The maker named by the crash-report consent dialog.
inline const QString kGMMakerName = QStringLiteral("the Glossmere project");

// The application's delegate: start-up in its fixed order, the library it hands out, the
// documents and addresses handed to the program, and quitting only once the library is safe.
// Steps whose subsystem is not here yet keep their place in the order and do nothing.
class LernixAppDelegate : public QObject, public GMDatabaseAndSyncManagerDelegate
{
    Q_OBJECT

public:
    using TerminateReply = std::function<void(bool terminate)>;

    explicit LernixAppDelegate(GMUserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~LernixAppDelegate() override;

    // The three stages of launching, in this order; the library is opened between the second
    // and the third.
    void awakeFromNib();
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    // Takes the lock beside the library and tries its store. A library in use by another copy
    // of the program is said so; one that cannot be opened is said so with the offer to move it
    // aside (kept) and start with a new one. then(true) goes on launching, then(false) ends it.
    void openLibrary(std::function<void(bool proceed)> then);
    // What openLibrary says of a store that did not open: a damaged one may be moved aside for
    // a new library, one only kept from us (in use, no rights, full disk) may only be left.
    static GMAlert libraryOpenFailureAlert(const GMError &error);
    // Whether openLibrary waits for the user's answer about the library.
    bool isAskingAboutLibrary() const { return m_libraryPending; }
    // 1 when the library was refused at launch (or is still being asked about), else 0.
    int exitCode() const { return m_libraryRefused || m_libraryPending ? 1 : 0; }

    // Waits for the end of launching and for running imports (at most the wait limit), then
    // saves the library; replies true when the program may quit. A failed save asks: try again,
    // stay open, or quit anyway and lose the unsaved changes.
    void applicationShouldTerminate(TerminateReply reply);
    void setBackgroundWaitLimit(int milliseconds) { m_backgroundWaitLimit = milliseconds; }

    // File paths and addresses from the command line, a later start or a drop: each path is
    // opened and displayed, in order; each failure is shown on its own.
    void openFiles(const QStringList &paths);

    // The shared document controller. Every request to open passes here and is decided by the
    // type of what it names: a document window, the CSV import, or an import into the library.
    // Failures are shown (one alert per URL) and handed to the completion; nothing is changed.
    using OpenCompletion =
        std::function<void(LernixDocument *document, bool alreadyOpen, const GMError &error)>;
    static QString defaultType();
    QString typeForContentsOfURL(const QUrl &url, GMError *error = nullptr) const;
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, const OpenCompletion &completion = {});
    LernixDocumentController *documentController();
    // A copy of a library document, with every chapter, page and word, opened and shown; titled
    // with the display name when one is given. File documents are not duplicated here.
    LernixDocument *duplicateDocumentWithContentsOfURL(const QUrl &url, bool copying,
                                                       const QString &displayName, GMError *error = nullptr);
    // The open command of the File menu.
    void openDocument(QWidget *window);
    // The File menu's commands on a document. Save writes the document where it is (a library
    // document: the library); Save As writes a package the user names (a library document stays
    // in the library, a file document goes on in the new package); Revert to Saved, asked
    // first, throws away a file document's changes since its last save.
    void saveDocument(LernixDocument *document);
    void saveDocumentAs(LernixDocument *document);
    bool writeDocumentAs(LernixDocument *document, const QUrl &url);
    void revertDocumentToSaved(LernixDocument *document);
    void closeFrontWindow();

    // A word list opened for import: the import window shows it, and confirming it imports the
    // rows into a new library document under the progress sheet. Cancelling there keeps nothing.
    void importTextDocumentAtURL(const QUrl &url);
    // The command that asks for a word list to import.
    void newWithCSV(QWidget *window);
    GMCSVImportWindowController *importController() const { return m_importController.get(); }
    using FileChooser =
        std::function<void(QWidget *window, std::function<void(const QList<QUrl> &urls)> done)>;
    void setTextFileChooser(FileChooser chooser) { m_textFileChooser = std::move(chooser); }
    // Exports the pages selected in the sidebar of the current document's window as a word
    // list, with the options of the export sheet, to a file the user names.
    void exportWordList(QWidget *window);
    using SaveChooser = std::function<void(QWidget *window, const QString &suggestedName,
                                           std::function<void(const QString &path)> done)>;
    void setSaveChooser(SaveChooser chooser) { m_saveChooser = std::move(chooser); }
    // The File menu's word-list import into the current document: the import window shows the
    // chosen file, and confirming it adds the rows to the sidebar's current page (a new page when
    // none is chosen) under the progress sheet; Cancel there keeps nothing. A picture folder the
    // program may not read is named, with the offer to choose another.
    void importWordListIntoCurrentDocument(QWidget *window);
    void openImportCSVWindowWithURL(const QUrl &url, GMMainWindowController *controller);
    // The File menu's library commands, each under a progress sheet whose Cancel keeps nothing:
    // the current file document copied into the library (it then opens from there), the
    // document as an older package, and the whole library written to an export or read from one.
    void importCurrentDocumentToLibrary();
    // The file document copied into the library, its window covered meanwhile; it then opens
    // from there in place of the file document.
    void importDocumentToLibrary(LernixDocument *document);
    void exportCurrentDocument(QWidget *window);
    // A downloaded package taken into the library as a new document and opened; opened gets
    // the document, or null when that failed.
    void importDownloadedDocument(const QString &package, const QString &name, QWidget *window,
                                  std::function<void(LernixDocument *)> opened);
    void exportLibrary(QWidget *window);
    void importLibrary(QWidget *window);
    // Asks for a sharing code and downloads its words into a new library document.
    void importBySharingCode(QWidget *window);
    // Word files (text, older CSV lists, older packages) chosen by the user become pages of the
    // current document.
    void importWordFiles(QWidget *window);
    // A study archive becomes a new library document, shown when it is made.
    void importStudyArchiveAtURL(const QUrl &url, QWidget *window = nullptr);
    // How the library import asks for an export folder (the open panel unless set).
    void setFolderChooser(FileChooser chooser) { m_folderChooser = std::move(chooser); }
    // The window that long operations and alerts of no document sit on: the active one, else
    // the current document's, else the starting point's.
    QWidget *frontWindow() const;
    // The window that stands in for a document when none is open.
    LernixStartingPoint *startingPoint();

    // The commands that belong to no document, with their validation; owned here.
    GMApplicationActions *actions();

    // Synchronisation could not start: it is switched off and the user may turn it on again.
    void databaseSyncDidFailToRegister(const GMNotification &notification);
    void handleGetURL(const QUrl &url);
    // A new library document, shown in its window.
    void newDocument();

    // The software updater: set up at launch when the build names an update feed, then asked
    // to check by the menu command; without a feed neither does anything.
    void setupUpdater();
    void checkForUpdates(QWidget *window);
    // No extra parameters go with a check.
    QList<QPair<QString, QString>> feedParametersForUpdater(bool sendingSystemProfile);

    GMDatabaseAndSyncManager *databaseManager();
    GMManagedObjectContext *managedObjectContext();
    QCache<QString, QImage> *wordsImagesCache() const { return m_wordsImagesCache.get(); }
    void syncManagerIsActiveSynchronizing(GMDatabaseAndSyncManager *manager, bool active) override;

    // The names of the launch steps taken so far, in order.
    QStringList launchSteps() const { return m_launchSteps; }
    // The companion's HTTP server (companion/LernixAppDelegateHTTPServer.cpp). It runs only when
    // the user turned it on ("startHttpServer"); a server object that exists counts as running.
    void setupHTTPServerRoutes();
    void checkStartHttpServer();
    void startHttpServer();
    void stopHttpServer();
    bool isHttpServerRunning() const { return m_httpServer != nullptr; }
    GMHTTPServer *httpServer() const { return m_httpServer.get(); }
    // "http://<address>:<port>" on the primary interface, else "Wifi: No Connection!".
    QString serverInfo() const;
    // The same address, or nothing without one.
    QString serverBaseURL() const;
    // Interface name to IPv4 address, read once per process.
    static QMap<QString, QString> ipAddresses();
    // The interface that stands for the machine's network: the default route's, else the first
    // one up with an IPv4 address.
    static QString primaryInterfaceName();
    static QString machineType();
    LernixDocument *documentWithFilename(const QString &fileName) const;
    std::shared_ptr<GMHTTPResponse> fileResponseForFilePath(const QString &filePath) const;
    void bonjourDidChange(const GMNotification &notification);
    // The user's switch: stored in "startHttpServer" and applied at once.
    void setServesCompanionDevices(bool on);
    // The first port tried (8000) and what the server listens on and announces, for tests.
    void setHttpServerBasePort(quint16 port) { m_httpServerBasePort = port; }
    void setHttpServerForTesting(const QString &listenAddress, bool publishes);

    // The services and the script commands (LernixAppDelegateServices.cpp), offered on the
    // object the program has on the session bus.
    void installServicesProvider(GMApplicationService *offeredObject);
    LernixServiceProvider *serviceProvider() const { return m_serviceProvider.get(); }
    // The Edit menu's services on the text chosen: the focused field's selection, else the
    // desktop's selection, else the clipboard. Translate puts the translations in the field's
    // selection and on the clipboard; a failure is said in an alert.
    void translateSelection();
    void addSelectionAsWord();
    // Words from files or texts, into the current document or a new library document (made
    // when asked for or when none is current; shown only when it got words).
    void importWordsFromFiles(const QList<std::variant<QString, GMText>> &items, bool inNewDocument);
    // The one synonym editor, made on first use and kept with its edits.
    GMSynonymEditor *synonymEditor();
    void openSynonymEditor();

signals:
    void filesOpenRequested(const QStringList &paths);
    // A word list was imported as a new library document, or the import ended without one.
    void textImportFinished(const QUrl &documentURL, const GMError &error);
    void urlOpenRequested(const QUrl &url);
    // Rows of a word list were imported into a page (the count of words), or the import ended
    // without them (an error when it failed, none when it was cancelled).
    void wordListImportFinished(qint64 wordCount, const GMError &error);

private:
    void step(const char *name, const std::function<void()> &action = {});

    void upgradeUserDefaults();
    void observeSyncRegistrationFailure();
    void setLogLevel();
    void seedRandomGenerator();
    void registerValueTransformers();
    void resetUserDefaultsWhenAsked();
    void moveDatabaseAndRegisterSync();
    void startingPointIdle();
    void presentOpenError(const QUrl &url, const GMError &error);
    // A whole-library export is taken into the library in the background.
    void importLibraryExport(const QUrl &url, QWidget *window = nullptr);
    // An export of the older database: every vocabulary in it goes into the library.
    void importOlderLibraryExport(const QUrl &url, QWidget *window = nullptr);
    void importDocumentIntoLibrary(const std::shared_ptr<ImportDocumentOperation> &operation,
                                   const QString &name, QWidget *window, LernixDocument *replaced);
    void presentLibraryFileError(const QString &message, const GMError &error, QWidget *window);
    void chooseSavePath(QWidget *window, const QString &title, const QString &suggested,
                        const QString &nameFilter, std::function<void(const QString &path)> done);
    void displayDocument(LernixDocument *document);
    void saveEveryLibraryEdit();
    void closeDocumentWhenItsWindowCloses(LernixDocument *document, GMMainWindow *window);
    void importCSVRows(const QUrl &url, QList<QStringList> rows, const GMCSVColumnMapping &mapping,
                       const QList<int> &rowLines);
    void choosePicturesFolderThenImport(GMMainWindowController *controller, const QUrl &url,
                                        const QString &folder, QList<QStringList> rows,
                                        const GMCSVColumnMapping &mapping, const QList<int> &rowLines);
    void importCSVRowsIntoPage(GMMainWindowController *controller, const QUrl &url, const QString &folder,
                               QList<QStringList> rows, const GMCSVColumnMapping &mapping,
                               const QList<int> &rowLines);
    void waitForBackgroundOperations(qint64 deadline, const std::function<void()> &then);
    void saveForTermination(TerminateReply reply);

    GMUserDefaults *m_defaults;
    QStringList m_launchSteps;
    bool m_launchPending = false;
    bool m_libraryRefused = false;
    bool m_libraryPending = false;
    std::unique_ptr<QLockFile> m_libraryLock;
    int m_backgroundWaitLimit = 10000;
    std::unique_ptr<QCache<QString, QImage>> m_wordsImagesCache;
    std::unique_ptr<LernixDocumentController> m_documentController;
    std::unique_ptr<GMCSVImportWindowController> m_importController;
    std::unique_ptr<GMApplicationActions> m_actions;
    std::unique_ptr<LernixStartingPoint> m_startingPoint;
    FileChooser m_textFileChooser;
    SaveChooser m_saveChooser;
    FileChooser m_folderChooser;
    std::unique_ptr<GMHTTPServer> m_httpServer;
    quint16 m_httpServerBasePort = 8000;
    QString m_httpServerListenAddress;
    bool m_httpServerPublishes = true;
    std::unique_ptr<LernixServiceProvider> m_serviceProvider;
    std::unique_ptr<GMSynonymEditor> m_synonymEditor;
};
