#pragma once

#include "document/GMContentPathView.h"
#include "document/GMLanguageChooser.h"
#include "document/GMViewController.h"
#include "document/GMWindowController.h"
#include "foundation/values/PresetCodes.h"
#include "store/GMKeyValueObserving.h"
#include "store/GMSortDescriptor.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class GMAddWordController;
class GMDocumentMetadataWindowController;
class GMImportNeededBadgeView;
class GMMainWindow;
class GMPage;
class GMPageOutlineController;
class GMPreset;
class GMPresetEditorViewController;
class GMWord;
class GMWordsController;
class LernixHistoryView;
class LernixOutlineView;
class LernixTableView;
class QAction;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;

inline const QString kLXLanguageNamesDidChangeNotification =
    QStringLiteral("LXLanguageNamesDidChangeNotification");

// The window a document is shown in: the sidebar's place on the left, the content tabs on the
// right (0 editing, 1 training, 2 analysis), the toolbar with the content path and the
// language pop-ups, and the bottom bar that follows the content pane.
class GMMainWindowController : public GMWindowController, public GMContentPathViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(int mainTab READ mainTab WRITE setMainTab NOTIFY mainTabChanged)
    Q_PROPERTY(QString sourceLanguage READ sourceLanguage NOTIFY sourceLanguageChanged)
    Q_PROPERTY(QString targetLanguage READ targetLanguage NOTIFY targetLanguageChanged)
    Q_PROPERTY(bool canAddWord READ canAddWord NOTIFY canAddWordChanged)

public:
    explicit GMMainWindowController(QObject *parent = nullptr);
    ~GMMainWindowController() override;
    // Documents make their main window with this class from now on.
    static void registerWindowControllerFactory();
    // The main window of a document, or of the window a view controller is in; null when none.
    static GMMainWindowController *of(const LernixDocument *document);
    static GMMainWindowController *of(const GMViewController *controller);

    GMMainWindow *window() const { return m_window.get(); }
    void setDocument(LernixDocument *document);

    int mainTab() const { return m_mainTab; }
    void setMainTab(int tab);
    bool isMainTabEditing() const { return m_mainTab == 0; }
    bool isMainTabTraining() const { return m_mainTab == 1; }
    bool isMainTabAnalysis() const { return m_mainTab == 2; }
    void selectView(int tag) { setMainTab(tag); }

    // In the editing tab, the word table takes the keyboard focus a moment later.
    void makeContentFirstResponder();

    // The window title is the document's display name; the content path follows it.
    void updateWindowTitle();

    // The places of the sidebar and the word list; the controllers point back to this one
    // until the window closes. The widgets become the window's.
    void setPageOutlineController(GMPageOutlineController *controller, QWidget *view);
    GMPageOutlineController *pageOutlineController() const;
    void setWordsController(GMWordsController *controller, QWidget *view);
    GMWordsController *wordsController() const;
    QWidget *sidebarPlace() const { return m_sidebarPlace; }
    QWidget *wordListPlace() const { return m_wordListPlace; }
    QWidget *presetEditorContentView() const { return m_presetEditorContentView; }
    QWidget *historyViewPlace() const { return m_historyViewPlace; }
    // The analysis tab's chart of the document's tests; the sidebar's history items and the
    // bottom bar's pop-up choose its display.
    LernixHistoryView *historyView() const { return m_historyView; }
    // The training tab's editor, made on first use and shown in presetEditorContentView.
    GMPresetEditorViewController *presetEditorViewController();

    // Sidebar delegate: the selection as the sidebar gives it (sources, a preset, a history
    // view name, or none).
    void pageOutlineControllerDidChangeSelectionTo(const QVariantList &items);
    QVariantList selectedItems() const { return m_selectedItems; }
    // The sidebar's current page (the last of its selected pages), where new words go.
    GMPage *currentPage() const;
    bool canAddWord() const;
    void contentPathViewDidSelectItem(GMContentPathView *view, const QVariant &item) override;

    GMContentPathView *contentPathView() const { return m_contentPathView; }
    QToolBar *toolbar() const { return m_toolbar; }
    QSplitter *mainSplitView() const { return m_mainSplitView; }
    QStackedWidget *tabView() const { return m_tabView; }
    QAbstractButton *toggleWordInputButton() const;
    QLabel *selectionInfoLabel() const { return m_selectionInfoLabel; }
    QComboBox *historyTypeControl() const { return m_historyTypeControl; }
    void setSelectionInfo(const QString &text);

    // Languages: the library's names, with the document's own when the library lacks it.
    static QStringList languageNames();
    static QStringList languageNamesIncluding(const QString &name);
    QComboBox *sourceLanguagePopup() const { return m_sourceLanguagePopup; }
    QComboBox *targetLanguagePopup() const { return m_targetLanguagePopup; }
    void updateLanguagePopUp(QComboBox *popUp, qint64 part, const QString &selectedLanguage);
    void updateSourceLanguagePopUp();
    void updateTargetLanguagePopUp();
    void updateLanguagePopUps();
    // The chosen index of the pop-up: a language becomes the document's, one undo step;
    // the item after the names opens the language preferences.
    void sourcePopUpAction(int index);
    void targetPopUpAction(int index);
    void languagesDidChange();
    QString sourceLanguage() const;
    QString targetLanguage() const;
    // Opens the preferences on their language pane; the shell sets it. Without one, the
    // item after the names offers the catalogue's languages in a chooser.
    static void setLanguagePreferencesOpener(std::function<void()> opener);
    // The catalogue's language names (the catch-all entry left out), sorted for reading.
    static QStringList catalogueLanguageNames();
    void openLanguageChooser(qint64 part);
    GMLanguageChooser *languageChooser() const { return m_languageChooser; }
    // The name becomes a language of the library and the document's language of that part,
    // one undo step; every window's pop-ups then list it.
    void chooseLanguage(qint64 part, const QString &name);
    // Starts or resumes a test of the window's document with a preset; the shell sets it.
    // Without one the window offers no test.
    using TestStarter = std::function<void(GMMainWindowController *controller, GMPreset *preset)>;
    static void setTestStarter(TestStarter starter);
    // The start action: a test with the document's selected preset.
    void startTest();
    QAction *startTestAction() const { return m_startTestAction; }
    // A slideshow of the words the word list shows, in its order; the shell sets the starter.
    using SlideshowStarter =
        std::function<void(GMMainWindowController *controller, const QList<GMWord *> &words)>;
    static void setSlideshowStarter(SlideshowStarter starter);
    static bool hasSlideshowStarter();
    void startSlideshow();
    // A test's panel closed: the word list scales its difficulty column anew and sorts again,
    // since the test changed the words' difficulties.
    void testPanelDidClose();
    // A training-mode row's start button: the words the selected preset picks, tested with the
    // row's settings.
    void startTraining(GMPreset *preset);
    // The test ended for good: the training tab's preset tells again what can be tested now.
    void testDidFinish();
    // Whether a test is held (running or paused); the starter tells the window.
    bool canResumeTest() const { return m_canResumeTest; }
    void setCanResumeTest(bool held) { m_canResumeTest = held; }
    bool canModifyTestParameters() const { return !m_canResumeTest; }

    // New training modes, each one undo step, shown in the training tab. The name counts the
    // document's presets: "Training Mode 4" when it has three.
    QString nameForNewPreset() const;
    // With the defaults of that training type.
    GMPreset *createPresetOfType(GMTrainingType trainingType, const QString &name);
    // A copy of the selected preset's settings; while a test is held only a beep.
    GMPreset *createPresetWithName(const QString &name);
    // A menu item makes one of the type in its data, anything else a copy.
    void addPreset(const QAction *menuItem);
    // Asks, then deletes the presets of the sidebar's selected rows; the last one stays.
    void deletePreset();

    // The window's frame and split under "NSWindow frame <title>" in the user defaults.
    QString frameAutosaveName() const;
    void saveWindowState() const;
    void restoreWindowState();
    // Widens a window without a kept frame to what its content asks for.
    void fitDefaultWidth();

    // The pages under the sidebar's selection, which printing and exporting read.
    QList<GMPage *> selectedPages() const;

    // The print commands on the window's document, as sheets on the window: learning cards of
    // the words (in the list's order) after the card dialog, and the word list of the pages.
    void printLearningCards(const QList<GMWord *> &words);
    void printWordList(const QList<GMPage *> &pages, const QList<GMSortDescriptor> &sortDescriptors);
    // The File menu's print commands: the word list of the sidebar's selected pages in the
    // list's sort order, and learning cards of the list's words in their shown order.
    void printDocument();
    void printCards();

    // The document info sheet on the window, made on first use; confirmed, its edits are one
    // undo step and the window takes the new title.
    void openFileInfo();
    GMDocumentMetadataWindowController *documentMetadataWindowController() const;

    // The toolbar's "Not in library" badge, shown while the window's document is a file document
    // and the library is synchronised: clicking it asks, then copies the document into the
    // library the way the shell sets (no badge without one). While the copy is made the loading
    // view covers the window's content. When synchronisation was switched on after the window
    // was made, becoming main shows the badge and asks a moment later.
    using LibraryImporter = std::function<void(GMMainWindowController *controller)>;
    static void setLibraryImporter(LibraryImporter importer, std::function<bool()> isSyncEnabled);
    static constexpr int kImportPromptDelay = 5000;
    void setImportNeededBadgeVisible(bool visible);
    bool isImportNeededBadgeVisible() const;
    GMImportNeededBadgeView *importNeededBadgeView() const { return m_importNeededBadgeView; }
    void importDocumentToLibrary();
    void setLoadingViewVisible(bool visible);
    QWidget *loadingView() const { return m_loadingView; }

    // The Edit menu's Add Word: the add-word panel, made on first use and kept for the window.
    void showAddWordHUD();
    // The panel with the text in its source field (none leaves the field as it is), the window
    // brought forward; false when the window has no word list to add to.
    bool openAddWordPanelWithText(const QString &text);
    GMAddWordController *addWordController() const;
    // The bottom bar's button: a new word at the end of the current page, its source cell
    // being edited.
    void addWordInList();

    // The Edit menu's commands on this window: undo and redo of the document's undo manager,
    // the pasteboard commands of the word table or the sidebar outline that has the focus,
    // and the word list's search. A text field being edited keeps its own (the menu sees to it).
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    void find();
    // Enables and titles the items of these commands ("undo:", "redo:", "cut:", "copy:",
    // "paste:", "delete:", "selectAll:", "find:", "showAddWordHUD:" by object name); true for
    // an enabled item. An item of another command is left alone and answers true.
    bool validateMenuItem(QAction *item) const;

    void showWindow();
    void windowDidBecomeMain();
    void windowWillClose();
    // Keeps the bottom bar's controls aligned with the content pane.
    void splitViewDidResizeSubviews();

signals:
    void mainTabChanged();
    void sourceLanguageChanged();
    void targetLanguageChanged();
    void canAddWordChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    bool documentNeedsImport() const;
    void askToImportIntoLibrary();
    void popUpAction(qint64 part, int index);
    void observeData();
    // Selects a new preset's row, which shows it in the training tab.
    void showNewPreset(GMPreset *preset);
    QWidget *makeSegmentedControl();
    // The word table or the sidebar outline when it has the keyboard focus.
    LernixTableView *focusedWordTable() const;
    LernixOutlineView *focusedOutline() const;

    std::unique_ptr<GMMainWindow> m_window;
    int m_mainTab = 0;
    QSplitter *m_mainSplitView = nullptr;
    QWidget *m_sidebarPlace = nullptr;
    QStackedWidget *m_tabView = nullptr;
    QWidget *m_wordListPlace = nullptr;
    QWidget *m_presetEditorContentView = nullptr;
    QWidget *m_historyViewPlace = nullptr;
    LernixHistoryView *m_historyView = nullptr;
    QPointer<GMPresetEditorViewController> m_presetEditorViewController;
    QButtonGroup *m_viewsSegmentedControl = nullptr;
    QToolBar *m_toolbar = nullptr;
    QAction *m_startTestAction = nullptr;
    QPointer<GMContentPathView> m_contentPathView;
    QComboBox *m_sourceLanguagePopup = nullptr;
    QComboBox *m_targetLanguagePopup = nullptr;
    QWidget *m_bottomBar = nullptr;
    QToolButton *m_toggleWordInputButton = nullptr;
    QComboBox *m_historyTypeControl = nullptr;
    QLabel *m_selectionInfoLabel = nullptr;
    QPointer<GMPageOutlineController> m_pageOutlineController;
    QPointer<GMWordsController> m_wordsController;
    QVariantList m_selectedItems;
    QPointer<GMLanguageChooser> m_languageChooser;
    QPointer<GMDocumentMetadataWindowController> m_documentMetadataWindowController;
    QPointer<GMAddWordController> m_addWordController;
    GMKeyValueObservation m_sourceLanguageObservation;
    GMKeyValueObservation m_targetLanguageObservation;
    GMKeyValueObservation m_historiesObservation;
    bool m_windowStateRestored = false;
    bool m_canResumeTest = false;
    QAction *m_importNeededBadgeItem = nullptr;
    // Once shown for the window's document, the badge is not offered with a question again.
    bool m_importNeededBadgeShown = false;
    GMImportNeededBadgeView *m_importNeededBadgeView = nullptr;
    QWidget *m_loadingView = nullptr;
};
