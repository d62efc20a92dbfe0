/*
 * Holds the program's menu commands as one shared set of actions, builds each menu bar from them
 * and decides when a command is on. An action is registered under a command string, and that
 * string later finds it for the menus and tells the validation which rule applies. Nearly every
 * command looks up the current document or window when it runs and passes the work to the
 * delegate, the window's controller or the sync commands. Validation runs when a menu opens and
 * again just before a shortcut is matched, so the actions must be registered before a bar is
 * filled.
 */
#include "shell/GMApplicationActions.h"

#include "companion/devices/GMDeviceMenu.h"
#include "companion/devices/GMSendToDevice.h"
#include "companion/devices/LernixGlossmereManager.h"
#include "companion/devices/LernixSubmitter.h"
#include "companion/download/GMLernixDownloaderController.h"
#include "database/GMDatabaseAndSyncManager.h"
#include "database/GMDatabaseAndSyncManagerCloudSync.h"
#include "document/DocumentTypeFunctions.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/wordlist/GMWordsController.h"
#include "foundation/text/GMLocalizedString.h"
#include "kit/GMAlertPresenter.h"
#include "kit/GMOpenPanel.h"
#include "kit/fields/TextCommandFunctions.h"
#include "model/GMData.h"
#include "model/preset/GMPreset.h"
#include "shell/ForeignDocumentFunctions.h"
#include "shell/GMApplication.h"
#include "shell/GMNearbyPairingWindow.h"
#include "shell/GMSyncCommands.h"
#include "shell/HWAboutDialog.h"
#include "shell/LernixAppDelegate.h"
#include "shell/preferences/LernixPreferences.h"
#include "shell/startingpoint/LernixStartingPoint.h"
#include "shell/update/GMSoftwareUpdater.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QUrlQuery>
#include <optional>

namespace {

// Commands whose windows or operations live elsewhere and are not in the program yet.
const QStringList kUnavailableCommands = {};

// The Edit menu's commands that a text field being edited answers itself.
std::optional<GMTextCommand> textCommandOf(const QString &command)
{
    // Built once, on the first call. The keys are the object names of the actions, spelled with
    // the trailing colon. A command outside the table, such as "find:", gives an empty optional,
    // which callers read as "no text field can answer this".
    static const QHash<QString, GMTextCommand> commands = {
        {QStringLiteral("undo:"), GMTextCommand::Undo},
        {QStringLiteral("redo:"), GMTextCommand::Redo},
        {QStringLiteral("cut:"), GMTextCommand::Cut},
        {QStringLiteral("copy:"), GMTextCommand::Copy},
        {QStringLiteral("paste:"), GMTextCommand::Paste},
        {QStringLiteral("delete:"), GMTextCommand::Delete},
        {QStringLiteral("selectAll:"), GMTextCommand::SelectAll},
    };
    const auto found = commands.constFind(command);
    return found == commands.constEnd() ? std::nullopt : std::optional<GMTextCommand>(*found);
}

} // namespace

// Registration comes first and validation last. Web pages and mail addresses go through
// m_urlOpener, which reports whether the platform opened the address; the Dropbox sign-in relies
// on that answer for its fallback.
GMApplicationActions::GMApplicationActions(LernixAppDelegate *delegate)
    : m_delegate(delegate), m_urlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    QAction *newDocument = addAction(QStringLiteral("newDocument:"), GMLocalizedString("New"),
                                     [this] { m_delegate->newDocument(); });
    newDocument->setShortcut(QKeySequence::New);
    // window() is asked when the command runs, not when the action is made, so the delegate gets
    // the window in front at that moment.
    addAction(QStringLiteral("newWithCSV:"), GMLocalizedString("New from Word List…"),
              [this] { m_delegate->newWithCSV(window()); });
    QAction *open = addAction(QStringLiteral("openDocument:"), GMLocalizedString("Open…"),
                              [this] { m_delegate->openDocument(window()); });
    open->setShortcut(QKeySequence::Open);
    addAction(QStringLiteral("import:"), GMLocalizedString("Import Word List…"),
              [this] { m_delegate->importWordListIntoCurrentDocument(window()); });
    addAction(QStringLiteral("exportWordList:"), GMLocalizedString("Export Word List…"),
              [this] { m_delegate->exportWordList(window()); });
    addAction(QStringLiteral("exportDocument:"), GMLocalizedString("Export…"),
              [this] { m_delegate->exportCurrentDocument(window()); });
    addAction(QStringLiteral("importDocumentToLibrary:"), GMLocalizedString("Import into Library"),
              [this] { m_delegate->importCurrentDocumentToLibrary(); });
    addAction(QStringLiteral("exportLibrary:"), GMLocalizedString("Export Library…"),
              [this] { m_delegate->exportLibrary(window()); });
    addAction(QStringLiteral("importLibrary:"), GMLocalizedString("Import Library…"),
              [this] { m_delegate->importLibrary(window()); });
    // The keys of the Linux desktops, whatever key scheme the platform theme reports.
    QAction *close = addAction(QStringLiteral("performClose:"), GMLocalizedString("Close"),
                               [this] { m_delegate->closeFrontWindow(); });
    close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W)});
    // The current document is read at the click and can be null. validateMenuItem turns Save and
    // Save As off in that case, and eventFilter repeats the check before a shortcut fires.
    QAction *save = addAction(QStringLiteral("saveDocument:"), GMLocalizedString("Save"),
                              [this] { m_delegate->saveDocument(LernixDocument::currentDocument()); });
    save->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_S)});
    QAction *saveAs = addAction(QStringLiteral("saveDocumentAs:"), GMLocalizedString("Save As…"),
                                [this] { m_delegate->saveDocumentAs(LernixDocument::currentDocument()); });
    saveAs->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    addAction(QStringLiteral("revertDocumentToSaved:"), GMLocalizedString("Revert to Saved"),
              [this] { m_delegate->revertDocumentToSaved(LernixDocument::currentDocument()); });
    // instance() casts the running application and gives null when that is not a GMApplication.
    // The plain quit is the fallback for such a host, which has no delegate to ask first.
    QAction *quit = addAction(QStringLiteral("terminate:"), GMLocalizedString("Quit Glossmere"), [] {
        if (GMApplication *application = GMApplication::instance())
            application->terminate();
        else
            QCoreApplication::quit();
    });
    quit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Q)});
    quit->setMenuRole(QAction::QuitRole);
    // Turns a member function of the window controller into a menu handler. The pointer is copied
    // into the inner lambda because the parameter is gone by the time of the click, and the
    // controller is looked up then too. With no current document or no window for it the command
    // does nothing.
    const auto onMainWindow = [](void (GMMainWindowController::*command)()) {
        return [command] {
            LernixDocument *document = LernixDocument::currentDocument();
            if (auto *controller = GMMainWindowController::of(document))
                (controller->*command)();
        };
    };
    QAction *print = addAction(QStringLiteral("printDocument:"), GMLocalizedString("Print…"),
                               onMainWindow(&GMMainWindowController::printDocument));
    print->setShortcut(QKeySequence::Print);
    addAction(QStringLiteral("printCards:"), GMLocalizedString("Print Learning Cards…"),
              onMainWindow(&GMMainWindowController::printCards));
    addAction(QStringLiteral("openFileInfo:"), GMLocalizedString("Document Info…"),
              onMainWindow(&GMMainWindowController::openFileInfo))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    // The start item reads as the window's start button: "Resume Test" while a test is held.
    addAction(QStringLiteral("startTest:"), GMLocalizedString("Start Test Button Title"),
              onMainWindow(&GMMainWindowController::startTest))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    addAction(QStringLiteral("startSlideshow:"), GMLocalizedString("Start Slideshow"),
              onMainWindow(&GMMainWindowController::startSlideshow));
    // New training modes: of a type with its defaults (the item's data), or a copy of the selected one.
    for (GMTrainingType type : {GMTrainingType::WrittenTest, GMTrainingType::MultipleChoice,
                                GMTrainingType::LearningCards, GMTrainingType::Slideshow}) {
        // The type's code becomes part of the command, so the four items have four different keys.
        // installInto finds them again by the "addPreset:" prefix, and validateMenuItem treats
        // them alike by the same prefix.
        const QString command = QStringLiteral("addPreset:%1").arg(GMCodeValue(type));
        // No handler is passed, since the one connected below needs the item itself: the
        // controller reads the wanted type from the item's data. The data therefore has to be set
        // before the item can be triggered.
        QAction *item = addAction(command, GMPreset::localizedNameForTrainingType(type), {});
        item->setData(qlonglong(GMCodeValue(type)));
        connect(item, &QAction::triggered, this, [item] {
            if (auto *controller = GMMainWindowController::of(LernixDocument::currentDocument()))
                controller->addPreset(item);
        });
    }
    // The null item is what tells addPreset to copy the selected training mode instead of making
    // one from a type.
    addAction(QStringLiteral("duplicatePreset:"), GMLocalizedString("Duplicate Training Mode"), [] {
        if (auto *controller = GMMainWindowController::of(LernixDocument::currentDocument()))
            controller->addPreset(nullptr);
    });
    addAction(QStringLiteral("deletePreset:"), GMLocalizedString("Remove Preset"),
              onMainWindow(&GMMainWindowController::deletePreset));
    addAction(QStringLiteral("importStudyArchive:"), GMLocalizedString("Import Study Archive…"),
              [this] { importStudyArchive(); });
    addAction(QStringLiteral("importTermshare:"), GMLocalizedString("Import by Sharing Code…"),
              [this] { m_delegate->importBySharingCode(window()); });
    addAction(QStringLiteral("importWordFiles:"), GMLocalizedString("Import Words…"),
              [this] { m_delegate->importWordFiles(window()); });
    addAction(QStringLiteral("showLibrary:"), GMLocalizedString("Library"),
              [this] { m_delegate->startingPoint()->idle(true); });
    // The local variable hides the member function of the same name, so the lambdas from here on
    // reach the preferences window through "this->".
    QAction *preferences = addAction(QStringLiteral("showPreferences:"), GMLocalizedString("Preferences…"),
                                     [this] { this->preferences()->showWindow(); });
    // The desktops' key for a program's preferences.
    preferences->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Comma)});
    preferences->setMenuRole(QAction::PreferencesRole);
    // This opener and the library importer below are static on the window controller and capture
    // this object, so the destructor has to take them back.
    GMMainWindowController::setLanguagePreferencesOpener([this] { this->preferences()->openLanguageView(); });
    // The first function does the import, the second answers whether the library synchronises. The
    // second tests m_sync because the sync commands are created later in this constructor, by
    // addSyncActions.
    GMMainWindowController::setLibraryImporter(
        [this](GMMainWindowController *controller) {
            m_delegate->importDocumentToLibrary(controller->document());
        },
        [this] { return m_sync && m_sync->isSyncEnabled(); });
    addAction(QStringLiteral("downloadDocuments:"), GMLocalizedString("Download Vocabularies…"),
              [] { GMLernixDownloaderController::sharedInstance()->show(); });
    GMLernixDownloaderController::setDocumentImporter([this](const QString &package, const QString &name,
                                                             QWidget *window,
                                                             std::function<void(LernixDocument *)> opened) {
        m_delegate->importDownloadedDocument(package, name, window, std::move(opened));
    });
    addAction(QStringLiteral("openSynonymEditor:"), GMLocalizedString("Synonym Editor"),
              [this] { m_delegate->openSynonymEditor(); });
    // The services on the text chosen in this program, as other programs reach them on the bus.
    addAction(QStringLiteral("translate:"), GMLocalizedString("Translate Selection"), [this] {
        m_delegate->translateSelection();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y));
    addAction(QStringLiteral("addWord:"), GMLocalizedString("Add Selection as Word"),
              [this] { m_delegate->addSelectionAsWord(); });
    // Offered once a submission server is set up; no server is built in.
    addAction(QStringLiteral("submitDocument:"), GMLocalizedString("Submit Document"), [this] {
        // Both the document and its window are needed: without a window controller nothing is
        // submitted. The work is given the database manager's background queue.
        LernixDocument *document = LernixDocument::currentDocument();
        GMMainWindowController *controller = GMMainWindowController::of(document);
        if (controller)
            GMSubmitDocument(document, controller->window(),
                             m_delegate->databaseManager()->backgroundQueue());
    });
    addAction(QStringLiteral("orderFrontStandardAboutPanel:"), GMLocalizedString("About Glossmere"), [] {
        // After the menu has closed: the credits hold the main thread until dismissed.
        QMetaObject::invokeMethod(
            qApp, [] { HWAboutDialog::sharedAboutDialog()->showAboutWindow(); }, Qt::QueuedConnection);
    });
    addAction(QStringLiteral("checkForUpdates:"), GMLocalizedString("Check for Updates…"),
              [this] { m_delegate->checkForUpdates(window()); });
    addAction(QStringLiteral("discoverLernix:"), GMLocalizedString("Discover Glossmere"),
              [this] { m_urlOpener(discoverURL(QCoreApplication::applicationVersion())); });
    addAction(QStringLiteral("visitHomepage:"), GMLocalizedString("Glossmere Website"),
              [this] { m_urlOpener(QUrl(kGMProductWebsite)); });
    addAction(QStringLiteral("reportBug:"), GMLocalizedString("Report a Bug…"),
              [this] { m_urlOpener(reportBugURL()); });
    // There is no sharing picker on this desktop: the page opens in the browser.
    addAction(QStringLiteral("openGlossmereITunes:"), GMLocalizedString("Glossmere for iPhone"),
              [this] { m_urlOpener(QUrl(kGMCompanionAppPage)); });
    // One item per companion device found, shared by every window's File menu.
    QAction *send = addAction(QStringLiteral("sendToiPhone:"), GMLocalizedString("Send to iPhone"), {});
    // The menu has no parent and QAction::setMenu takes no ownership, so the unique pointer keeps
    // it alive for as long as the shared action may show it in any menu bar.
    m_deviceMenu = std::make_unique<QMenu>();
    // The placeholder goes in before GMDeviceMenu is built on the menu, and it carries that
    // class's own tag so that it can be told from the device items. It is disabled because
    // choosing it means nothing.
    QAction *noDevice = m_deviceMenu->addAction(GMLocalizedString("No Device Found"));
    noDevice->setProperty("tag", GMDeviceMenu::kPlaceholderTag);
    noDevice->setEnabled(false);
    // The document is looked up when a device is chosen, not when the menu is filled. If that
    // document has no window of its own, the active or front window stands in as the parent.
    new GMDeviceMenu(m_deviceMenu.get(), [this](LernixIOSDevice *device) {
        LernixDocument *document = LernixDocument::currentDocument();
        GMMainWindowController *controller = GMMainWindowController::of(document);
        GMSendDocumentToDevice(document, device, controller ? controller->window() : window(),
                               m_delegate->databaseManager()->backgroundQueue());
    });
    send->setMenu(m_deviceMenu.get());
    addAction(QStringLiteral("showGlossmereManager:"), GMLocalizedString("Companion Devices"),
              [] { LernixGlossmereManager::sharedInstance()->show(); });
    // Until the preferences exist, the one switch for the companion server.
    QAction *serve = addAction(QStringLiteral("toggleCompanionServer:"),
                               GMLocalizedString("Serve Library to Companion Devices"), {});
    // Qt flips the check mark before it emits triggered, so the handler receives the state the
    // user wants. validateMenuItem later sets the mark from the server's real state, so a start
    // that did not succeed does not stay checked.
    serve->setCheckable(true);
    connect(serve, &QAction::triggered, this, [this](bool on) { m_delegate->setServesCompanionDevices(on); });
    // These three register the remaining commands. addSyncActions also creates m_sync.
    addEditActions();
    addWordListActions();
    addSyncActions();
    // Has to follow addSyncActions, because the rules for the sync items use m_sync without
    // testing it for null.
    validate();
    // Actions are validated when a menu opens; a shortcut may come long after.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

// Empty functions replace the two handlers that captured this object. The window controller's
// static handlers outlive it, and a later call would reach a destroyed object.
GMApplicationActions::~GMApplicationActions()
{
    GMMainWindowController::setLanguagePreferencesOpener({});
    GMMainWindowController::setLibraryImporter({}, {});
}

// The preferences window is made on first use and kept until this object goes. Callers may ask as
// often as they like and get the same window.
LernixPreferences *GMApplicationActions::preferences()
{
    if (!m_preferences) {
        // The preferences get functions rather than values, so they read the server's state from
        // the delegate at the time they ask. The same setter serves the menu's switch, and both
        // therefore act on one state.
        LernixPreferencesServices services;
        services.databaseManager = m_delegate->databaseManager();
        services.servesCompanionDevices = [this] { return m_delegate->isHttpServerRunning(); };
        services.setServesCompanionDevices = [this](bool on) { m_delegate->setServesCompanionDevices(on); };
        services.startingPointIdle = [this] { m_delegate->startingPoint()->idle(false); };
        m_preferences = std::make_unique<LernixPreferences>(services);
        // Quitting works from the preferences as from any window.
        m_preferences->window()->addAction(action(QStringLiteral("terminate:")));
    }
    return m_preferences.get();
}

// Registers the Edit menu's commands. Each goes either to a text field being edited or to the
// document window in front, and validateEditItem makes the same choice, so the two must be changed
// together.
void GMApplicationActions::addEditActions()
{
    // The text command is optional. When it is present and a text field has the focus, the field
    // gets the command and the document is left alone: Ctrl+Z while typing undoes typing. An empty
    // one, as for Find and Add Word, skips the field and goes straight to the window's controller.
    const auto onEdit = [this](std::optional<GMTextCommand> text, void (GMMainWindowController::*command)()) {
        return [this, text, command] {
            if (QWidget *editor = text ? focusedTextEditor() : nullptr)
                performTextCommand(editor, *text);
            else if (GMMainWindowController *controller = editWindow())
                (controller->*command)();
        };
    };
    addAction(QStringLiteral("undo:"), GMLocalizedString("Undo"),
              onEdit(GMTextCommand::Undo, &GMMainWindowController::undo))
        ->setShortcut(QKeySequence::Undo);
    // Both usual redo keys are set explicitly, so each works whatever the platform theme reports
    // for redo.
    addAction(QStringLiteral("redo:"), GMLocalizedString("Redo"),
              onEdit(GMTextCommand::Redo, &GMMainWindowController::redo))
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    addAction(QStringLiteral("cut:"), GMLocalizedString("Cut"),
              onEdit(GMTextCommand::Cut, &GMMainWindowController::cut))
        ->setShortcut(QKeySequence::Cut);
    addAction(QStringLiteral("copy:"), GMLocalizedString("Copy"),
              onEdit(GMTextCommand::Copy, &GMMainWindowController::copy))
        ->setShortcut(QKeySequence::Copy);
    addAction(QStringLiteral("paste:"), GMLocalizedString("Paste"),
              onEdit(GMTextCommand::Paste, &GMMainWindowController::paste))
        ->setShortcut(QKeySequence::Paste);
    // The views answer the Delete keys themselves.
    addAction(QStringLiteral("delete:"), GMLocalizedString("Delete"),
              onEdit(GMTextCommand::Delete, &GMMainWindowController::deleteSelection));
    addAction(QStringLiteral("selectAll:"), GMLocalizedString("Select All"),
              onEdit(GMTextCommand::SelectAll, &GMMainWindowController::selectAll))
        ->setShortcut(QKeySequence::SelectAll);
    addAction(QStringLiteral("find:"), GMLocalizedString("Find"), onEdit({}, &GMMainWindowController::find))
        ->setShortcut(QKeySequence::Find);
    addAction(QStringLiteral("showAddWordHUD:"), GMLocalizedString("Add Word"),
              onEdit({}, &GMMainWindowController::showAddWordHUD))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
}

namespace {

// The Words menu's items: the word list's command, its tag and what it does on the list; an
// empty command is a separator.
struct WordsMenuItem
{
    // Points to a literal and is not null, even for a separator, so the loops test its first
    // character to recognise an empty command.
    const char *command;
    // Tells apart entries that share a command, and is passed to perform. The difficulty entries
    // use 1, -1 and 0, so it must be signed.
    qint64 tag;
    // A plain function pointer, which is why the lambdas in the tables capture nothing. It is null
    // for separators, so they must be skipped before anything is registered.
    void (*perform)(GMWordsController *list, qint64 tag);
};

// The order of the entries is the order in the menu. The table is read twice, once to register the
// actions and once to fill a menu bar, and both passes must see the same command and tag pairs.
const QList<WordsMenuItem> &wordsMenuItems()
{
    using L = GMWordsController;
    // A command and tag pair may appear once across both tables, since the pair is the action's
    // key. The three swap entries differ only by the tags 0, 1 and 2.
    static const QList<WordsMenuItem> items = {
        {"flag:", 0, [](L *list, qint64) { list->flag(); }},
        {"unflag:", 0, [](L *list, qint64) { list->unflag(); }},
        {"", 0, nullptr},
        {"swapSourceAndTarget:", 0, [](L *list, qint64 tag) { list->swapSourceAndTarget(tag); }},
        {"swapSourceAndTarget:", 1, [](L *list, qint64 tag) { list->swapSourceAndTarget(tag); }},
        {"swapSourceAndTarget:", 2, [](L *list, qint64 tag) { list->swapSourceAndTarget(tag); }},
        {"removeAccents:", 0, [](L *list, qint64) { list->removeAccents(); }},
        {"", 0, nullptr},
        {"modifyDifficulty:", 1, [](L *list, qint64 tag) { list->modifyDifficulty(tag); }},
        {"modifyDifficulty:", -1, [](L *list, qint64 tag) { list->modifyDifficulty(tag); }},
        {"modifyDifficulty:", 0, [](L *list, qint64 tag) { list->modifyDifficulty(tag); }},
        {"resetDifficulty:", 0, [](L *list, qint64) { list->resetDifficulty(); }},
        {"", 0, nullptr},
        {"revealSelectedWordsInPages:", 0, [](L *list, qint64) { list->revealSelectedWordsInPages(); }},
        {"findDoubles:", 0, [](L *list, qint64) { (void)list->findDoubles(); }},
        {"", 0, nullptr},
        {"startSpeakingSourceWord:", 0, [](L *list, qint64) { list->startSpeakingSourceWord(); }},
        {"startSpeakingTargetWord:", 0, [](L *list, qint64) { list->startSpeakingTargetWord(); }},
        {"stopSpeaking:", 0, [](L *list, qint64) { list->stopSpeaking(); }},
    };
    return items;
}

// The Words menu's Media submenu: the selected words' sounds, pictures and movies.
const QList<WordsMenuItem> &wordsMediaMenuItems()
{
    using L = GMWordsController;
    // The sound commands come in two groups with the tags 0 and 1, and most pass their tag on to
    // the list. removeAudio is the exception: the entry tagged 0 calls it with 1 and the entry
    // tagged 1 calls it with 2, so the tag cannot simply be handed through there.
    static const QList<WordsMenuItem> items = {
        {"playSound:", 0, [](L *list, qint64 tag) { list->playSound(tag); }},
        {"recordSound:", 0, [](L *list, qint64 tag) { list->recordSound(tag); }},
        {"importAudio:", 0, [](L *list, qint64 tag) { list->importAudio(tag); }},
        {"exportAudio:", 0, [](L *list, qint64 tag) { list->exportAudio(tag); }},
        {"removeAudio:", 0, [](L *list, qint64) { list->removeAudio(1); }},
        {"", 0, nullptr},
        {"playSound:", 1, [](L *list, qint64 tag) { list->playSound(tag); }},
        {"recordSound:", 1, [](L *list, qint64 tag) { list->recordSound(tag); }},
        {"importAudio:", 1, [](L *list, qint64 tag) { list->importAudio(tag); }},
        {"exportAudio:", 1, [](L *list, qint64 tag) { list->exportAudio(tag); }},
        {"removeAudio:", 1, [](L *list, qint64) { list->removeAudio(2); }},
        {"", 0, nullptr},
        {"importImage:", 0, [](L *list, qint64) { list->importImage(); }},
        {"exportImage:", 0, [](L *list, qint64) { list->exportImage(); }},
        {"removeImage:", 0, [](L *list, qint64) { list->removeImage(); }},
        {"", 0, nullptr},
        {"importMovie:", 0, [](L *list, qint64) { list->importMovie(); }},
        {"exportMovie:", 0, [](L *list, qint64) { list->exportMovie(); }},
        {"removeMovie:", 0, [](L *list, qint64) { list->removeMovie(); }},
    };
    return items;
}

// Makes one key from a command and its tag: "swapSourceAndTarget:" with 2 becomes
// "swapSourceAndTarget:2", and "modifyDifficulty:" with -1 becomes "modifyDifficulty:-1". The
// colon that ends each command keeps the two parts distinct.
QString wordsMenuKey(const QString &command, qint64 tag)
{
    return command + QString::number(tag);
}

} // namespace

// Registers the commands of the Words menu, its Media submenu and the labels. Their titles come
// from the word list's controller, so the same command and tag read alike wherever that controller
// names them.
void GMApplicationActions::addWordListActions()
{
    const auto add = [this](const QString &command, qint64 tag,
                            void (*perform)(GMWordsController *, qint64)) {
        // The handler looks for the list when it runs. If another window is in front, or the
        // window has no word list, the command does nothing.
        QAction *item = addAction(
            wordsMenuKey(command, tag), GMWordsController::menuItemTitle(command, tag), [this, tag, perform] {
                GMMainWindowController *controller = editWindow();
                if (GMWordsController *list = controller ? controller->wordsController() : nullptr)
                    perform(list, tag);
            });
        // addAction has just set the combined key as the name; the bare command replaces it. The
        // action stays registered under "flag:0", for example, but is named "flag:", which is the
        // form validateMenuItem and the word list compare. The tag remains readable from the data.
        item->setObjectName(command);
        item->setData(tag);
    };
    for (const WordsMenuItem &entry : wordsMenuItems())
        if (*entry.command)
            add(QString::fromLatin1(entry.command), entry.tag, entry.perform);
    for (const WordsMenuItem &entry : wordsMediaMenuItems())
        if (*entry.command)
            add(QString::fromLatin1(entry.command), entry.tag, entry.perform);
    // Ten labels, 0 to 9, registered as "setLabel:0" to "setLabel:9". They are in neither table
    // because installWordsMenu puts them into a submenu of their own.
    for (qint64 label = 0; label <= 9; ++label)
        add(QStringLiteral("setLabel:"), label,
            [](GMWordsController *list, qint64 tag) { list->setLabelOnSelectedWords(tag); });
    // Looked up by the combined key, so it has to come after the loops: value() gives a null
    // pointer for a key that is not registered yet.
    m_actions.value(wordsMenuKey(QStringLiteral("flag:"), 0))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
}

// Adds the Words menu to one menu bar. The menus are new for each bar, while the actions in them
// are the shared ones and stay owned by this object.
void GMApplicationActions::installWordsMenu(QMenuBar *menuBar)
{
    QMenu *words = menuBar->addMenu(GMLocalizedString("Words"));
    words->setObjectName(QStringLiteral("wordsMenu"));
    for (const WordsMenuItem &entry : wordsMenuItems()) {
        if (!*entry.command) {
            words->addSeparator();
            continue;
        }
        words->addAction(m_actions.value(wordsMenuKey(QString::fromLatin1(entry.command), entry.tag)));
        // The Label submenu has no entry in the table. It is placed by its neighbour, right after
        // "unflag:", so removing or renaming that entry would drop the submenu as well.
        if (QLatin1String(entry.command) == QLatin1String("unflag:")) {
            QMenu *labels = words->addMenu(GMLocalizedString("Label"));
            for (qint64 label = 0; label <= 9; ++label)
                labels->addAction(m_actions.value(wordsMenuKey(QStringLiteral("setLabel:"), label)));
            // The submenus ask for validation themselves as well as the menu that holds them, so
            // check marks and enabled states are fresh at the moment each one opens.
            connect(labels, &QMenu::aboutToShow, this, &GMApplicationActions::validate);
        }
    }
    words->addSeparator();
    QMenu *media = words->addMenu(GMLocalizedString("Media"));
    media->setObjectName(QStringLiteral("wordsMediaMenu"));
    for (const WordsMenuItem &entry : wordsMediaMenuItems()) {
        if (!*entry.command)
            media->addSeparator();
        else
            media->addAction(m_actions.value(wordsMenuKey(QString::fromLatin1(entry.command), entry.tag)));
    }
    connect(media, &QMenu::aboutToShow, this, &GMApplicationActions::validate);
    connect(words, &QMenu::aboutToShow, this, &GMApplicationActions::validate);
}

// Creates the sync commands and registers their menu items. m_sync comes first because the
// handlers and the validation use it; as a child of this object it is deleted along with it.
void GMApplicationActions::addSyncActions()
{
    m_sync = new GMSyncCommands(m_delegate->databaseManager(), this);
    // The state, read each time the menu opens.
    addAction(QStringLiteral("syncStatus:"), QString(), {});
    addAction(QStringLiteral("synchronizeNow:"), GMLocalizedString("Synchronise Now"),
              [this] { m_sync->synchronizeNow(); });
    // Registered without a handler, since addAction drops the checked state that this switch
    // needs. The mark shown at the next opening comes from isSyncEnabled, so a change that did not
    // take effect is not shown as one.
    QAction *toggle = addAction(QStringLiteral("toggleSync:"), GMLocalizedString("Synchronise Library"), {});
    toggle->setCheckable(true);
    connect(toggle, &QAction::triggered, this, [this](bool on) { m_sync->setSyncEnabled(on, window()); });
    addAction(QStringLiteral("syncThroughFolder:"), GMLocalizedString("Synchronise Through a Folder…"),
              [this] { m_sync->chooseFolder(window()); });
    addAction(QStringLiteral("syncThroughWebDAV:"), GMLocalizedString("Synchronise Through a WebDAV Server…"),
              [this] { m_sync->askForWebDAVServer(window()); });
    addAction(QStringLiteral("syncThroughDropbox:"), GMLocalizedString("Synchronise Through Dropbox…"),
              [this] { m_sync->linkDropbox(window()); });
    // The Dropbox sign-in exists only on the cloud-sync kind of database manager. With another
    // kind the cast gives null and neither the presenter nor the redirect is connected.
    if (auto *cloud = qobject_cast<GMDatabaseAndSyncManagerCloudSync *>(m_delegate->databaseManager())) {
        // Called with the sign-in page. The preferences are shown first, then the browser is
        // opened.
        cloud->setDropboxAuthorizationPresenter([this](const QUrl &page) {
            preferences()->showWindow();
            // A desktop whose platform opens no addresses still has the desktop's opener.
            if (!m_urlOpener(page))
                QProcess::startDetached(QStringLiteral("xdg-open"), {page.toString(QUrl::FullyEncoded)});
        });
        // When the sign-in has come back from the browser, the preferences are brought up again so
        // that the user returns to where it began.
        connect(cloud, &GMDatabaseAndSyncManagerCloudSync::dropboxRedirectReceived, this,
                [this] { preferences()->showWindow(); });
    }
    addAction(QStringLiteral("syncWithNearbyComputers:"),
              GMLocalizedString("Synchronise With Nearby Computers…"),
              [this] { m_sync->useNearbyComputers(window()); });
    // A pairing started on another computer brings its window forward here.
    GMNearbyPairingWindow::watch(
        qobject_cast<GMDatabaseAndSyncManagerCloudSync *>(m_delegate->databaseManager()));
    addAction(QStringLiteral("showSyncErrors:"), GMLocalizedString("Recent Synchronisation Errors…"),
              [this] { m_sync->showErrors(window()); });
}

// The controller of the current document, but only while its window is the active one; otherwise
// null. The edit and word list commands use it both to run and to validate, so a command cannot
// act on a document behind another window.
GMMainWindowController *GMApplicationActions::editWindow() const
{
    LernixDocument *document = LernixDocument::currentDocument();
    auto *controller = GMMainWindowController::of(document);
    // Another window in front (a window of no document) has none of the document's commands.
    if (!controller || !controller->window() || QApplication::activeWindow() != controller->window())
        return nullptr;
    return controller;
}

// Decides whether an Edit command is on, and for whom, in the same order as the handlers in
// addEditActions: the focused text field first, then the document window.
bool GMApplicationActions::validateEditItem(QAction *action) const
{
    const QString command = action->objectName();
    const std::optional<GMTextCommand> text = textCommandOf(command);
    // The titles return to the plain words before anyone is asked. The action is shared, so a
    // title left from an earlier validation would otherwise still show when a text field answers.
    if (command == QLatin1String("undo:"))
        action->setText(GMLocalizedString("Undo"));
    else if (command == QLatin1String("redo:"))
        action->setText(GMLocalizedString("Redo"));
    // When a text field has the focus its answer is final, even if it is no: Paste is off when the
    // field cannot paste, and the document is not asked.
    if (QWidget *editor = text ? focusedTextEditor() : nullptr)
        return canPerformTextCommand(editor, *text);
    GMMainWindowController *controller = editWindow();
    return controller && controller->validateMenuItem(action);
}

// Refreshes the actions behind a key just before the key is used. Qt sends ShortcutOverride ahead
// of matching shortcuts, and a disabled action does not fire, so a state left from the last opened
// menu could swallow the key. Ctrl+S on a document opened since then works because "saveDocument:"
// is validated again here.
bool GMApplicationActions::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // One key with its modifiers makes a sequence of one step, which is compared for equality
        // with the actions' shortcuts. A shortcut of several steps would not be found this way.
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        for (QAction *action : std::as_const(m_actions))
            if (action->shortcuts().contains(pressed))
                action->setEnabled(validateMenuItem(action));
    }
    // The event is passed on unhandled; this filter changes enabled states and leaves the key
    // itself to its receiver.
    return QObject::eventFilter(watched, event);
}

// Creates an action, names it after its command and registers it. Each command is to be registered
// once, since a second action would take the first one's place in m_actions. An empty function
// leaves the action unconnected, for items that only show something, open a submenu or connect a
// handler of their own.
QAction *GMApplicationActions::addAction(const QString &command, const QString &title,
                                         std::function<void()> perform)
{
    auto *action = new QAction(title, this);
    action->setObjectName(command);
    // The wrapper drops the checked flag that triggered carries, so the functions given here need
    // no parameter.
    if (perform)
        connect(action, &QAction::triggered, this, [perform] { perform(); });
    m_actions.insert(command, action);
    // Keeps the order of registration, which installInto needs for the list of training modes.
    m_order.append(command);
    return action;
}

// The window that dialogs and panels belong to. No window is active while another program is in
// front, and then the delegate's front window is taken.
QWidget *GMApplicationActions::window() const
{
    QWidget *active = QApplication::activeWindow();
    return active ? active : m_delegate->frontWindow();
}

// Fills one menu bar. The actions are shared by all bars, so a title, check mark or enabled state
// set once shows in each of them. The strings here must match those given to addAction exactly, as
// value() gives a null action for an unknown command.
void GMApplicationActions::installInto(QMenuBar *menuBar)
{
    // Adds a menu of its own to the bar, with an empty string for a separator, and has it
    // validated each time it opens. The menu is returned so that submenus can be added to it.
    const auto addMenu = [this, menuBar](const QString &title, const QStringList &commands) {
        QMenu *menu = menuBar->addMenu(title);
        for (const QString &command : commands) {
            if (command.isEmpty())
                menu->addSeparator();
            else
                menu->addAction(m_actions.value(command));
        }
        connect(menu, &QMenu::aboutToShow, this, &GMApplicationActions::validate);
        return menu;
    };
    addMenu(GMLocalizedString("Glossmere"),
            {QStringLiteral("orderFrontStandardAboutPanel:"), QStringLiteral("checkForUpdates:"), QString(),
             QStringLiteral("showPreferences:"), QString(), QStringLiteral("terminate:")});
    QMenu *file = addMenu(GMLocalizedString("File"), {QStringLiteral("newDocument:"),
                                                      QStringLiteral("newWithCSV:"),
                                                      QStringLiteral("openDocument:"),
                                                      QString(),
                                                      QStringLiteral("performClose:"),
                                                      QStringLiteral("saveDocument:"),
                                                      QStringLiteral("saveDocumentAs:"),
                                                      QStringLiteral("revertDocumentToSaved:"),
                                                      QString(),
                                                      QStringLiteral("openFileInfo:"),
                                                      QStringLiteral("import:"),
                                                      QStringLiteral("exportWordList:"),
                                                      QStringLiteral("exportDocument:"),
                                                      QStringLiteral("importDocumentToLibrary:"),
                                                      QString(),
                                                      QStringLiteral("exportLibrary:"),
                                                      QStringLiteral("importLibrary:"),
                                                      QString(),
                                                      QStringLiteral("printDocument:"),
                                                      QStringLiteral("printCards:"),
                                                      QString(),
                                                      QStringLiteral("importStudyArchive:"),
                                                      QStringLiteral("importTermshare:"),
                                                      QStringLiteral("importWordFiles:"),
                                                      QStringLiteral("downloadDocuments:"),
                                                      QStringLiteral("submitDocument:"),
                                                      QStringLiteral("sendToiPhone:"),
                                                      QStringLiteral("toggleCompanionServer:")});
    // The File menu's recent documents, read each time it opens.
    auto *recent = new QMenu(GMLocalizedString("Open Recent"), file);
    // The submenu goes before the item that follows Open…. In the list above Open… has index 2, so
    // it is inserted before index 3, the separator. If nothing followed, value() would give null
    // and insertMenu would append it.
    const QList<QAction *> fileItems = file->actions();
    file->insertMenu(fileItems.value(fileItems.indexOf(m_actions.value(QStringLiteral("openDocument:"))) + 1),
                     recent);
    // Filled by its own function rather than validated, because its items are made anew at each
    // opening and are not among the registered actions.
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentMenu(recent); });
    file->addSeparator();
    QMenu *sync = file->addMenu(GMLocalizedString("Synchronisation"));
    // The helper above adds to the menu bar, so a submenu fills itself with the same convention of
    // an empty string for a separator.
    for (const QString &command :
         {QStringLiteral("syncStatus:"), QString(), QStringLiteral("toggleSync:"),
          QStringLiteral("synchronizeNow:"), QString(), QStringLiteral("syncThroughFolder:"),
          QStringLiteral("syncThroughWebDAV:"), QStringLiteral("syncThroughDropbox:"),
          QStringLiteral("syncWithNearbyComputers:"), QString(),
          QStringLiteral("showSyncErrors:")}) {
        if (command.isEmpty())
            sync->addSeparator();
        else
            sync->addAction(m_actions.value(command));
    }
    connect(sync, &QMenu::aboutToShow, this, &GMApplicationActions::validate);
    addMenu(GMLocalizedString("Edit"),
            {QStringLiteral("undo:"), QStringLiteral("redo:"), QString(), QStringLiteral("cut:"),
             QStringLiteral("copy:"), QStringLiteral("paste:"), QStringLiteral("delete:"),
             QStringLiteral("selectAll:"), QString(), QStringLiteral("find:"), QString(),
             QStringLiteral("showAddWordHUD:")});
    // Edit was added just before, so it is the last menu in the bar. A menu added between the two
    // statements would receive the Services submenu instead.
    QMenu *edit = menuBar->actions().constLast()->menu();
    edit->addSeparator();
    QMenu *services = edit->addMenu(GMLocalizedString("Services"));
    services->addAction(m_actions.value(QStringLiteral("translate:")));
    services->addAction(m_actions.value(QStringLiteral("addWord:")));
    installWordsMenu(menuBar);
    QMenu *training = addMenu(GMLocalizedString("Training"),
                              {QStringLiteral("startTest:"), QStringLiteral("startSlideshow:"), QString()});
    QMenu *newPreset = training->addMenu(GMLocalizedString("New Training Mode"));
    // Goes through m_order so that the modes appear as they were registered: written test,
    // multiple choice, learning cards, slideshow. A type added to the constructor's loop appears
    // here without further change.
    for (const QString &command : std::as_const(m_order))
        if (command.startsWith(QLatin1String("addPreset:")))
            newPreset->addAction(m_actions.value(command));
    connect(newPreset, &QMenu::aboutToShow, this, &GMApplicationActions::validate);
    training->addAction(m_actions.value(QStringLiteral("duplicatePreset:")));
    training->addAction(m_actions.value(QStringLiteral("deletePreset:")));
    addMenu(GMLocalizedString("Window"),
            {QStringLiteral("showLibrary:"), QStringLiteral("openSynonymEditor:"),
             QStringLiteral("showGlossmereManager:")});
    addMenu(GMLocalizedString("Help"),
            {QStringLiteral("discoverLernix:"), QStringLiteral("visitHomepage:"),
             QStringLiteral("reportBug:"), QStringLiteral("openGlossmereITunes:")});
}

// Rebuilds the recent documents from the controller's list. Two kinds of address are offered:
// local files, titled by file name, and library documents, titled from their data. Any other
// address ends up without a title and is left out.
void GMApplicationActions::fillRecentMenu(QMenu *menu)
{
    // Clearing also deletes the items, as the menu owns those it made itself. Their connections go
    // with them, so repeated openings do not add up.
    menu->clear();
    LernixDocumentController *controller = m_delegate->documentController();
    // The library context may be missing, and then there is no coordinator either. Library
    // documents get no title in that case and are skipped, while files are still listed.
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    GMPersistentStoreCoordinator *coordinator = library ? library->persistentStoreCoordinator() : nullptr;
    for (const QUrl &url : controller->recentDocumentURLs()) {
        // A file that is gone is no longer offered.
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
            continue;
        QString title = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : QString();
        if (url.scheme() == QLatin1String("x-coredata") && coordinator) {
            // The address is turned back into an object ID and the object is fetched. An invalid
            // ID, an object that no longer exists and one that is not a GMData all end as null and
            // are skipped.
            const GMManagedObjectID objectID = coordinator->managedObjectIDForURIRepresentation(url);
            auto *data = objectID.isValid() ? dynamic_cast<GMData *>(library->existingObjectWithID(objectID))
                                            : nullptr;
            // A library document deleted since is no longer offered.
            if (!data || data->isDeleted())
                continue;
            title = data->title();
        }
        if (title.isEmpty())
            continue;
        QAction *item = menu->addAction(title);
        item->setData(url);
        // The address is captured by value, because the loop's reference is gone when the item is
        // chosen.
        connect(item, &QAction::triggered, this,
                [this, url] { m_delegate->openDocumentWithContentsOfURL(url, true); });
    }
    // No separator when nothing was listed, so that Clear Menu does not stand below a lone line.
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction *clear = menu->addAction(GMLocalizedString("Clear Menu"));
    // Asks the controller's list, not the items shown. If the list holds two files and both are
    // gone, the menu shows no document but can still be cleared.
    clear->setEnabled(!controller->recentDocumentURLs().isEmpty());
    connect(clear, &QAction::triggered, controller, &LernixDocumentController::clearRecentDocuments);
}

// Validates the whole set, not just the menu that is opening. That also brings the items of the
// other menus up to date.
void GMApplicationActions::validate()
{
    for (QAction *action : std::as_const(m_actions))
        action->setEnabled(validateMenuItem(action));
}

// Returns whether the command can run now, and on the way updates titles and check marks. It is
// called for menus and for shortcuts alike, so a rule here should stay cheap and change nothing
// but the action. The rules go by the object name and the first match decides.
bool GMApplicationActions::validateMenuItem(QAction *action)
{
    const QString command = action->objectName();
    // Find and Add Word have no text command, but they need the active document window just as the
    // others do, so they share the rule.
    if (textCommandOf(command) || command == QLatin1String("find:") ||
        command == QLatin1String("showAddWordHUD:"))
        return validateEditItem(action);
    if (GMWordsController::handlesCommand(command)) {
        GMMainWindowController *controller = editWindow();
        // The list counts only while the window's main tab is being edited. In other states it is
        // treated as absent and the items are turned off below.
        GMWordsController *list =
            controller && controller->isMainTabEditing() ? controller->wordsController() : nullptr;
        if (list)
            return list->validateMenuItem(action);
        // Without a list the items keep their titles and are off.
        if (command == QLatin1String("setLabel:"))
            action->setChecked(false);
        return false;
    }
    // Needs both a document with a window and an account in the settings. The settings are read at
    // each validation, so the item comes on without a restart once the account is entered.
    if (command == QLatin1String("submitDocument:")) {
        action->setText(GMLocalizedString("Submit Document"));
        return GMMainWindowController::of(LernixDocument::currentDocument()) &&
               GMSubmissionAccount::fromSettings().isSet();
    }
    // A build without an update feed gets its updates from elsewhere.
    if (command == QLatin1String("checkForUpdates:"))
        return GMSoftwareUpdater::sharedUpdater()->hasFeed();
    // Off until a function that reports found devices has been set and answers yes. The test
    // before the call matters, as calling an empty function would throw.
    if (command == QLatin1String("sendToiPhone:"))
        return m_foundDevice && m_foundDevice();
    // A line of information, not a command: the text is refreshed and the item stays disabled.
    if (command == QLatin1String("syncStatus:")) {
        action->setText(m_sync->statusText());
        return false;
    }
    // The mark shows whether synchronisation is on, while the enabled state depends on there being
    // a backend to switch on or off.
    if (command == QLatin1String("toggleSync:")) {
        action->setChecked(m_sync->isSyncEnabled());
        return m_sync->hasBackend();
    }
    if (command == QLatin1String("synchronizeNow:"))
        return m_sync->isSyncEnabled();
    if (command == QLatin1String("showSyncErrors:"))
        return m_sync->hasErrors();
    // Enabled in both states, since the same item starts and stops the server.
    if (command == QLatin1String("toggleCompanionServer:")) {
        action->setChecked(m_delegate->isHttpServerRunning());
        return true;
    }
    // Importing words needs the document's main window, not just a document as the group below
    // does.
    if (command == QLatin1String("import:"))
        return GMMainWindowController::of(LernixDocument::currentDocument()) != nullptr;
    if (command == QLatin1String("exportWordList:") || command == QLatin1String("exportDocument:") ||
        command == QLatin1String("openFileInfo:") || command == QLatin1String("printDocument:") ||
        command == QLatin1String("printCards:") || command == QLatin1String("saveDocument:") ||
        command == QLatin1String("saveDocumentAs:") || command == QLatin1String("importWordFiles:"))
        return LernixDocument::currentDocument() != nullptr;
    // Follows the window's own start button: its title is copied, and the command is on while the
    // button is visible. Without a window the title stays as it was and the item is off.
    if (command == QLatin1String("startTest:")) {
        GMMainWindowController *controller = GMMainWindowController::of(LernixDocument::currentDocument());
        QAction *button = controller ? controller->startTestAction() : nullptr;
        if (button)
            action->setText(button->text());
        return button && button->isVisible();
    }
    if (command.startsWith(QLatin1String("addPreset:")) || command == QLatin1String("duplicatePreset:"))
        return GMMainWindowController::of(LernixDocument::currentDocument()) != nullptr;
    if (command == QLatin1String("deletePreset:")) {
        // Named for the training mode the sidebar has selected; a document keeps one.
        GMMainWindowController *controller = GMMainWindowController::of(LernixDocument::currentDocument());
        GMPageOutlineController *sidebar = controller ? controller->pageOutlineController() : nullptr;
        const QList<GMPreset *> presets =
            sidebar ? sidebar->selectedPresetsForContextMenu() : QList<GMPreset *>();
        // With a mode called "Verbs" selected first, the English title reads Remove 'Verbs'; with
        // nothing selected it is the general one.
        action->setText(presets.isEmpty()
                            ? GMLocalizedString("Remove Preset")
                            : GMLocalizedFormat("Remove '%@'", {presets.first()->presetName()}));
        // Presets can be found only through a sidebar, and a sidebar only through a controller, so
        // the controller is not null once the first test has passed. Swapping the tests would lose
        // that guarantee.
        return !presets.isEmpty() && controller->data() && controller->data()->canRemovePreset();
    }
    // Besides a document window, this needs a slideshow starter to have been registered with the
    // window controller.
    if (command == QLatin1String("startSlideshow:"))
        return GMMainWindowController::of(LernixDocument::currentDocument()) &&
               GMMainWindowController::hasSlideshowStarter();
    // Off for library documents, which have no file of their own to go back to here.
    if (command == QLatin1String("revertDocumentToSaved:")) {
        LernixDocument *current = LernixDocument::currentDocument();
        return current && !current->isInLibrary();
    }
    if (command == QLatin1String("performClose:"))
        return QApplication::activeWindow() != nullptr;
    if (command == QLatin1String("importDocumentToLibrary:")) {
        LernixDocument *current = LernixDocument::currentDocument();
        return !current || !current->isInLibrary();
    }
    // Commands without a rule above, such as "newDocument:", are on unless they are listed as
    // unavailable. The list is empty now, so they are all on.
    return !kUnavailableCommands.contains(command);
}

// Builds the product page's address with the program's version. For version 2.1 the query is
// from=app&lang=en&version=2.1 and the fragment is features. Setting the query replaces one that
// the base address might carry.
QUrl GMApplicationActions::discoverURL(const QString &shortVersion)
{
    QUrl url(kGMProductWebsite);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), QStringLiteral("app"));
    query.addQueryItem(QStringLiteral("lang"), QStringLiteral("en"));
    query.addQueryItem(QStringLiteral("version"), shortVersion);
    url.setQuery(query);
    url.setFragment(QStringLiteral("features"));
    return url;
}

QUrl GMApplicationActions::reportBugURL()
{
    // The string is parsed as one address, so the space in the subject is already written in its
    // percent-encoded form.
    return QUrl(QStringLiteral("mailto:") + kGMSupportAddress + QStringLiteral("?subject=Glossmere%20Mac"));
}

// Asks for one archive and opens it through the same delegate call as a recent document, so what
// kind of document it becomes is decided there.
void GMApplicationActions::importStudyArchive()
{
    GMOpenPanel::show(window(), GMLocalizedString("Import Study Archive…"),
                      {GMLocalizedString("Study archives (*.studyarch)")}, QFileDialog::ExistingFile,
                      [this](const QList<QUrl> &urls) {
                          // An empty list means that nothing was chosen, and first() must not be
                          // called on it.
                          if (!urls.isEmpty())
                              m_delegate->openDocumentWithContentsOfURL(urls.first(), true);
                      });
}
