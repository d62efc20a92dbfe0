/*
 * Runs the main window of one document: it builds the toolbar, the split view with its three tabs
 * and the bottom bar, and keeps them in step with the document's data. setDocument() swaps the
 * observers and passes the document on to the sidebar, word list and path view. The selection
 * comes from the sidebar and decides what the path view shows and whether a word can be added.
 * Languages go from the pop-ups into the data and come back through observers. Tests, slideshows
 * and library import are started through static hooks that all windows share.
 */
#include "document/GMMainWindowController.h"
#include "document/GMDocumentMetadataWindowController.h"
#include "document/addword/GMAddWordController.h"
#include "document/wordlist/GMWordsController.h"

#include "document/GMLanguageChooser.h"
#include "document/GMMainWindow.h"
#include "document/GMPresetEditorViewController.h"
#include "document/GMViewController.h"
#include "document/LernixDocument.h"
#include "document/LernixHistoryView.h"
#include "document/printing/LernixPrintCommands.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/controls/GMImportNeededBadgeView.h"
#include "kit/tables/GMWordsTableView.h"
#include "kit/tables/LernixOutlineView.h"
#include "kit/tables/LernixTableView.h"
#include "languages/GMLanguagesManager.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMLanguage.h"
#include "model/GMPage.h"
#include "model/GMSource.h"
#include "model/history/GMHistory.h"
#include "model/preset/GMPreset.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPredicate.h"
#include "store/GMUndoGroup.h"
#include "store/GMUndoManager.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

namespace {

// While this is empty, the "More" item of the language pop-ups opens the document's own language
// chooser instead.
std::function<void()> s_languagePreferencesOpener;

// A local static is made on its first use, so the hook can be set at any time during start-up,
// whatever the order in which files initialise their globals. The hooks below work the same way.
GMMainWindowController::TestStarter &testStarter()
{
    static GMMainWindowController::TestStarter starter;
    return starter;
}

GMMainWindowController::SlideshowStarter &slideshowStarter()
{
    static GMMainWindowController::SlideshowStarter starter;
    return starter;
}

GMMainWindowController::LibraryImporter &libraryImporter()
{
    static GMMainWindowController::LibraryImporter importer;
    return importer;
}

// Set together with the importer by setLibraryImporter(). It is a question and not a stored flag,
// so switching synchronisation on or off takes effect at the next call.
std::function<bool()> &librarySyncQuery()
{
    static std::function<bool()> query;
    return query;
}

// Object names by which toolbar items are recognised; buildWindow() looks for the path view's item
// under the first one.
const QString kSelectionPathIdentifier = QStringLiteral("selectionPath");
const QString kImportIntoLibraryIdentifier = QStringLiteral("importIntoLibrary");
constexpr int kDefaultWindowWidth = 1024;
constexpr int kSidebarWidth = 220;

QWidget *makePlace(const QString &name, QWidget *parent, QPalette::ColorRole background = QPalette::Base)
{
    auto *place = new QWidget(parent);
    place->setObjectName(name);
    // Until their views arrive the panes still read as panes.
    place->setBackgroundRole(background);
    place->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return place;
}

// Replaces whatever the place holds. The layout gives up each item it is asked to take, so the
// item is deleted here, while its widget is deleted later, once control is back in the event loop.
// The view passed in must not be the one already there, as that one is deleted. A null view leaves
// the place empty.
void putIntoPlace(QWidget *place, QWidget *view)
{
    QLayout *layout = place->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (view)
        layout->addWidget(view);
}

} // namespace

GMMainWindowController::GMMainWindowController(QObject *parent) : GMWindowController(parent)
{
    // Has to come first: the callbacks registered below refill the language pop-ups, which
    // buildWindow() makes.
    buildWindow();
    GMNotificationCenter::defaultCenter().addObserver(
        this, kLXLanguageNamesDidChangeNotification, nullptr,
        [this](const GMNotification &) { updateLanguagePopUps(); });
    // A global font preference reaches every open document.
    GMUserDefaults *defaults = &GMUserDefaults::standardUserDefaults();
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMUserDefaults::DidChangeNotification, defaults,
        [this, defaults](const GMNotification &notification) {
            // The notification names the changed preference. Keys for which partForFontKey() gives
            // 0 are passed over, as is any change while the window has no document.
            const QString key = notification.userInfo.value(QStringLiteral("key")).toString();
            const QVariant value = defaults->objectForKey(key);
            // A preference taken away leaves the documents' own values alone.
            if (document() && value.isValid() && LernixDocument::partForFontKey(key) != 0)
                document()->takeFontPreference(key, value);
        });
}

void GMMainWindowController::registerWindowControllerFactory()
{
    // The sidebar is attached before the document and the word list after it. Both orders work:
    // setDocument() passes the document to the controllers already attached, and the two setters
    // pass on the document already set.
    LernixDocument::setWindowControllerFactory([](LernixDocument *document) -> QObject * {
        auto *controller = new GMMainWindowController(document);
        auto *sidebar = new GMPageOutlineController(controller);
        controller->setPageOutlineController(sidebar, sidebar->view());
        controller->setDocument(document);
        auto *words = new GMWordsController(controller);
        controller->setWordsController(words, words->view());
        return controller;
    });
}

GMPresetEditorViewController *GMMainWindowController::presetEditorViewController()
{
    // Made on first need, which is the first visit to the training tab or a new preset the sidebar
    // did not select. Code that must not create the editor, such as testDidFinish(), reads the
    // member instead of calling this.
    if (!m_presetEditorViewController) {
        m_presetEditorViewController = new GMPresetEditorViewController(this);
        m_presetEditorViewController->setRepresentedObject(document());
        m_presetEditorViewController->setMainWindowController(this);
        m_presetEditorViewController->setPreset(data() ? data()->selectedPreset() : nullptr);
        putIntoPlace(m_presetEditorContentView, m_presetEditorViewController->view());
    }
    return m_presetEditorViewController;
}

GMMainWindowController *GMMainWindowController::of(const LernixDocument *document)
{
    // Null when there is no document, when it has no window controller, or when that controller is
    // of another class.
    return document ? qobject_cast<GMMainWindowController *>(document->mainWindowController()) : nullptr;
}

GMMainWindowController *GMMainWindowController::of(const GMViewController *controller)
{
    return controller ? qobject_cast<GMMainWindowController *>(controller->mainWindowController()) : nullptr;
}

GMMainWindowController::~GMMainWindowController()
{
    // The callbacks capture this object, so they are cut off before its members go. The sidebar
    // and the word list may live on for a while and are told that their window controller is gone.
    GMNotificationCenter::defaultCenter().removeObserver(this);
    m_sourceLanguageObservation.invalidate();
    m_targetLanguageObservation.invalidate();
    if (m_pageOutlineController)
        m_pageOutlineController->setMainWindowController(nullptr);
    if (m_wordsController)
        m_wordsController->setMainWindowController(nullptr);
}

QWidget *GMMainWindowController::makeSegmentedControl()
{
    auto *control = new QWidget;
    control->setObjectName(QStringLiteral("viewsSegmentedControl"));
    auto *layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The id of a button is also the number of its tab: 0 for editing, 1 for training, 2 for
    // analysis. setMainTab() finds the button to check by that number.
    m_viewsSegmentedControl = new QButtonGroup(control);
    m_viewsSegmentedControl->setExclusive(true);
    const char *titles[] = {GMLocalizedKey("Editing"), GMLocalizedKey("Training"),
                            GMLocalizedKey("Analysis")};
    for (int tag = 0; tag < 3; ++tag) {
        auto *button = new QToolButton(control);
        button->setText(GMLocalizedString(titles[tag]));
        button->setCheckable(true);
        button->setChecked(tag == m_mainTab);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_viewsSegmentedControl->addButton(button, tag);
        layout->addWidget(button);
    }
    // idClicked reports clicks by the user, so the setChecked() call in setMainTab() does not lead
    // back here.
    connect(m_viewsSegmentedControl, &QButtonGroup::idClicked, this, [this](int tag) { selectView(tag); });
    return control;
}

void GMMainWindowController::buildWindow()
{
    m_window = std::make_unique<GMMainWindow>();
    m_window->setObjectName(QStringLiteral("MainWindowController"));
    m_window->resize(kDefaultWindowWidth, 680);
    m_window->setUnifiedTitleAndToolBarOnMac(true);

    m_toolbar = new QToolBar(m_window.get());
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->addWidget(makeSegmentedControl());
    m_startTestAction = m_toolbar->addAction(GMLocalizedString("Start Test Button Title"), this,
                                             &GMMainWindowController::startTest);
    m_startTestAction->setObjectName(QStringLiteral("startTestAction"));
    // Decided once, while the window is built: the test starter has to be set before the first
    // window is made for the button to show.
    m_startTestAction->setVisible(bool(testStarter()));
    m_toolbar->addSeparator();
    // Neither the view nor the badge below needs a parent here: a QWidgetAction takes ownership of
    // its default widget. m_contentPathView is filled at the end of this method, when the item is
    // looked up by name.
    auto *pathView = new GMContentPathView;
    auto *pathItem = new QWidgetAction(m_toolbar);
    pathItem->setObjectName(kSelectionPathIdentifier);
    pathItem->setDefaultWidget(pathView);
    m_toolbar->addAction(pathItem);
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(spacer);
    // After the flexible space, before the language pop-ups: the content path keeps its room.
    m_importNeededBadgeView = new GMImportNeededBadgeView;
    auto *badgeItem = new QWidgetAction(m_toolbar);
    badgeItem->setObjectName(kImportIntoLibraryIdentifier);
    badgeItem->setDefaultWidget(m_importNeededBadgeView);
    m_toolbar->addAction(badgeItem);
    // The action is kept besides the view because a widget in a toolbar is shown and hidden
    // through its action.
    m_importNeededBadgeItem = badgeItem;
    m_importNeededBadgeItem->setVisible(false);
    connect(m_importNeededBadgeView, &GMImportNeededBadgeView::clicked, this,
            &GMMainWindowController::importDocumentToLibrary);
    m_sourceLanguagePopup = new QComboBox;
    m_sourceLanguagePopup->setObjectName(QStringLiteral("sourceLanguagePopup"));
    m_targetLanguagePopup = new QComboBox;
    m_targetLanguagePopup->setObjectName(QStringLiteral("targetLanguagePopup"));
    for (QComboBox *popUp : {m_sourceLanguagePopup, m_targetLanguagePopup})
        popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_toolbar->addWidget(m_sourceLanguagePopup);
    auto *arrow = new QLabel(QStringLiteral("→"));
    arrow->setContentsMargins(4, 0, 4, 0);
    m_toolbar->addWidget(arrow);
    m_toolbar->addWidget(m_targetLanguagePopup);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
    // activated is sent for a choice by the user and not for setCurrentIndex(), so refilling a
    // pop-up is not mistaken for a change of language.
    connect(m_sourceLanguagePopup, &QComboBox::activated, this, &GMMainWindowController::sourcePopUpAction);
    connect(m_targetLanguagePopup, &QComboBox::activated, this, &GMMainWindowController::targetPopUpAction);

    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_mainSplitView = new QSplitter(Qt::Horizontal, central);
    m_mainSplitView->setObjectName(QStringLiteral("mainSplitView"));
    m_mainSplitView->setChildrenCollapsible(false);
    m_sidebarPlace = makePlace(QStringLiteral("sidebarPlace"), m_mainSplitView, QPalette::AlternateBase);
    m_sidebarPlace->setMinimumWidth(120);
    m_tabView = new QStackedWidget(m_mainSplitView);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    m_wordListPlace = makePlace(QStringLiteral("wordListPlace"), m_tabView);
    m_presetEditorContentView = makePlace(QStringLiteral("presetEditorContentView"), m_tabView);
    m_historyViewPlace = makePlace(QStringLiteral("historyViewPlace"), m_tabView);
    // The order of the pages has to match the tab numbers, since setMainTab() uses the tab as the
    // page index.
    m_tabView->addWidget(m_wordListPlace);
    m_tabView->addWidget(m_presetEditorContentView);
    m_tabView->addWidget(m_historyViewPlace);
    // The sidebar is index 0 and the tabs are index 1. The collapse and stretch settings, the
    // double click on the divider and the layout of the bottom bar depend on this order.
    m_mainSplitView->addWidget(m_sidebarPlace);
    m_mainSplitView->addWidget(m_tabView);
    // Only the sidebar collapses; a resize of the window goes to the content.
    m_mainSplitView->setCollapsible(0, true);
    m_mainSplitView->setCollapsible(1, false);
    m_mainSplitView->setStretchFactor(0, 0);
    m_mainSplitView->setStretchFactor(1, 1);
    // Starts with 220 for the sidebar and 1024 - 220 = 804 for the content; the splitter scales
    // the two to the width it really gets.
    m_mainSplitView->setSizes({kSidebarWidth, kDefaultWindowWidth - kSidebarWidth});
    column->addWidget(m_mainSplitView, 1);

    // The bar has no layout of its own. Its controls are placed by splitViewDidResizeSubviews(),
    // so a control added here needs its position set there too.
    m_bottomBar = new QWidget(central);
    m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
    m_bottomBar->setFixedHeight(26);
    m_toggleWordInputButton = new QToolButton(m_bottomBar);
    m_toggleWordInputButton->setObjectName(QStringLiteral("toggleWordInputButton"));
    m_toggleWordInputButton->setText(QStringLiteral("+"));
    m_toggleWordInputButton->setFixedSize(26, 22);
    // Disabled until a selection offers a page; canAddWordChanged makes the button ask
    // canAddWord() again.
    m_toggleWordInputButton->setEnabled(false);
    connect(m_toggleWordInputButton, &QToolButton::clicked, this, &GMMainWindowController::addWordInList);
    connect(this, &GMMainWindowController::canAddWordChanged, m_toggleWordInputButton,
            [this] { m_toggleWordInputButton->setEnabled(canAddWord()); });
    m_historyTypeControl = new QComboBox(m_bottomBar);
    m_historyTypeControl->setObjectName(QStringLiteral("historyTypeControl"));
    m_historyTypeControl->setVisible(false);
    m_historyTypeControl->addItems(GMPageOutlineModel::historyTitles());
    m_historyView = new LernixHistoryView;
    // Asked whenever the chart loads, so it follows a change of document by itself. Without a
    // document the list is empty, and entries already deleted but still in the relationship are
    // left out.
    m_historyView->setDataSource([this] {
        QList<const GMHistoryProtocol *> histories;
        if (GMData *gmData = data()) {
            for (GMHistory *history : gmData->orderedHistories()) {
                if (!history->isDeleted())
                    histories.append(history);
            }
        }
        return histories;
    });
    putIntoPlace(m_historyViewPlace, m_historyView);
    m_historyTypeControl->setCurrentIndex(int(m_historyView->display()));
    // Control and chart follow each other without a loop: the control reports only what the user
    // picks, so setting its index in answer to displayChanged sends nothing back.
    connect(m_historyTypeControl, &QComboBox::activated, m_historyView, &LernixHistoryView::setDisplay);
    connect(m_historyView, &LernixHistoryView::displayChanged, this,
            [this] { m_historyTypeControl->setCurrentIndex(int(m_historyView->display())); });
    m_selectionInfoLabel = new QLabel(m_bottomBar);
    m_selectionInfoLabel->setObjectName(QStringLiteral("selectionInfoLabel"));
    m_selectionInfoLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_bottomBar);
    m_window->setCentralWidget(central);

    // Handle 1 is the divider between the sidebar and the tabs; eventFilter() watches it for
    // double clicks.
    m_mainSplitView->handle(1)->installEventFilter(this);
    connect(m_mainSplitView, &QSplitter::splitterMoved, this, [this] { splitViewDidResizeSubviews(); });
    connect(m_window.get(), &GMMainWindow::windowDidResize, this, [this] { splitViewDidResizeSubviews(); });
    connect(m_window.get(), &GMMainWindow::windowDidBecomeMain, this,
            &GMMainWindowController::windowDidBecomeMain);
    connect(m_window.get(), &GMMainWindow::windowWillClose, this, &GMMainWindowController::windowWillClose);

    // The toolbar item "selectionPath" holds the content path view; without it there is none.
    for (QAction *action : m_toolbar->actions()) {
        if (action->objectName() != kSelectionPathIdentifier)
            continue;
        // An item of another kind gives null and leaves the window without a path view, which is
        // why the later uses of m_contentPathView test it.
        auto *widgetAction = qobject_cast<QWidgetAction *>(action);
        m_contentPathView =
            widgetAction ? qobject_cast<GMContentPathView *>(widgetAction->defaultWidget()) : nullptr;
        if (m_contentPathView) {
            m_contentPathView->setToolbarItem(action);
            m_contentPathView->setDelegate(this);
        }
    }
    // The window has no document yet: the controls are placed from the splitter's sizes, and the
    // pop-ups list the library's languages with none selected.
    splitViewDidResizeSubviews();
    updateLanguagePopUps();
}

void GMMainWindowController::setDocument(LernixDocument *document)
{
    // Setting the same document again does nothing, so the selection and the observers survive.
    if (document == this->document())
        return;
    // Drops the old document's signals before the base class changes what document() returns;
    // afterwards the old one could no longer be reached from here.
    if (LernixDocument *old = this->document())
        disconnect(old, nullptr, this, nullptr);
    // Removes this one notification by name. The observers registered in the constructor belong to
    // the window, whatever its document, and have to stay.
    GMNotificationCenter::defaultCenter().removeObserver(this,
                                                         GMManagedObjectContextObjectsDidChangeNotification);
    m_sourceLanguageObservation.invalidate();
    m_targetLanguageObservation.invalidate();
    m_historiesObservation.invalidate();
    // From here on document() and data() speak of the new document. observeData() and the updates
    // below read it through them, so they must not move above this line.
    GMWindowController::setDocument(document);
    if (document) {
        connect(document, &LernixDocument::displayNameChanged, this,
                &GMMainWindowController::updateWindowTitle);
        observeData();
    }
    if (m_pageOutlineController)
        m_pageOutlineController->setRepresentedObject(document);
    if (m_wordsController)
        m_wordsController->setRepresentedObject(document);
    if (m_contentPathView)
        m_contentPathView->setDocument(document);
    // The items belonged to the previous document. With the list empty, canAddWord() is false
    // until the sidebar reports a selection again.
    m_selectedItems.clear();
    // A document that needs the import right away gets the badge without a question. The
    // remembered state lets windowDidBecomeMain() recognise a need that arises later.
    m_importNeededBadgeShown = documentNeedsImport();
    setImportNeededBadgeVisible(m_importNeededBadgeShown);
    updateLanguagePopUps();
    updateWindowTitle();
    // Sent last, so listeners find the window, its pop-ups and its title already showing the new
    // document.
    emit sourceLanguageChanged();
    emit targetLanguageChanged();
    emit canAddWordChanged();
}

void GMMainWindowController::setLibraryImporter(LibraryImporter importer, std::function<bool()> isSyncEnabled)
{
    // Both are needed: with either of them empty, documentNeedsImport() answers false and no badge
    // or question appears.
    libraryImporter() = std::move(importer);
    librarySyncQuery() = std::move(isSyncEnabled);
}

bool GMMainWindowController::documentNeedsImport() const
{
    // Only the library is synchronised: without synchronisation a file document misses nothing.
    LernixDocument *shown = document();
    // The hook itself is tested before it is called, because calling an empty std::function
    // throws. Its answer is fetched afresh each time.
    return shown && !shown->isInLibrary() && !shown->isClosed() && libraryImporter() && librarySyncQuery() &&
           librarySyncQuery()();
}

void GMMainWindowController::askToImportIntoLibrary()
{
    // Reached through a timer started by windowDidBecomeMain(). By the time it fires the document
    // may have been imported or closed, so the need is checked again before the user is asked.
    if (!documentNeedsImport())
        return;
    GMAlert alert;
    alert.style = GMAlert::Informational;
    alert.messageText = GMLocalizedString("Import into library?");
    alert.informativeText = GMLocalizedString(
        "The document was of an old file format. It needs to be imported into your library so "
        "that you can edit it and sync it to your other devices via iCloud.");
    alert.buttonTitles = {GMLocalizedString("Import"), GMLocalizedString("Cancel")};
    // The answer comes long after this method has returned, and the controller may be gone by
    // then; the guarded pointer turns null in that case.
    QPointer<GMMainWindowController> self(this);
    GMAlertPresenter::shared().beginSheetModal(alert, m_window.get(), [self](int response) {
        // The window may have lost its document in the meantime: then nothing is imported.
        if (response == GMAlertFirstButtonReturn && self && self->documentNeedsImport())
            libraryImporter()(self);
    });
}

void GMMainWindowController::setImportNeededBadgeVisible(bool visible)
{
    if (m_importNeededBadgeItem)
        m_importNeededBadgeItem->setVisible(visible);
}

bool GMMainWindowController::isImportNeededBadgeVisible() const
{
    return m_importNeededBadgeItem && m_importNeededBadgeItem->isVisible();
}

void GMMainWindowController::importDocumentToLibrary()
{
    // Runs when the badge is clicked. The question is asked at once and the conditions are tested
    // on the answer, since the document can change while the sheet is open.
    GMAlert alert;
    alert.style = GMAlert::Informational;
    alert.messageText = GMLocalizedString("Import into library");
    alert.informativeText = GMLocalizedString(
        "The document will be imported into your library and can then be modified and even synced.");
    alert.buttonTitles = {GMLocalizedString("Import"), GMLocalizedString("Cancel")};
    QPointer<GMMainWindowController> self(this);
    GMAlertPresenter::shared().beginSheetModal(alert, m_window.get(), [self](int response) {
        if (response != GMAlertFirstButtonReturn || !self || !self->document())
            return;
        // The document may have reached the library while the sheet was open; importing it again
        // is avoided and the log notes it.
        if (self->document()->isInLibrary()) {
            GMLog::plain(QStringLiteral("[info] no import neccessery (possible)"));
            return;
        }
        // Without an importer the answer has no effect.
        if (const LibraryImporter &importer = libraryImporter())
            importer(self);
    });
}

void GMMainWindowController::setLoadingViewVisible(bool visible)
{
    QWidget *content = m_window ? m_window->centralWidget() : nullptr;
    if (!content)
        return;
    // Hiding keeps the view for the next time; if it was never made, there is nothing to hide.
    if (!visible) {
        if (m_loadingView)
            m_loadingView->hide();
        return;
    }
    // Made on the first call and reused after that, so the event filter at the end of this block
    // is installed once.
    if (!m_loadingView) {
        // A child of the content, but not part of its layout, so that it can lie over the panes.
        // For the same reason its size is set by hand here and in eventFilter().
        m_loadingView = new QWidget(content);
        m_loadingView->setObjectName(QStringLiteral("loadingView"));
        m_loadingView->setAutoFillBackground(true);
        QPalette shade = m_loadingView->palette();
        QColor veil = shade.color(QPalette::Window);
        // 215 of 255 is about 84 per cent opaque: the panes stay faintly visible underneath.
        veil.setAlpha(215);
        shade.setColor(QPalette::Window, veil);
        m_loadingView->setPalette(shade);
        auto *column = new QVBoxLayout(m_loadingView);
        column->addStretch(1);
        auto *indicator = new QProgressBar(m_loadingView);
        indicator->setObjectName(QStringLiteral("loadingIndicator"));
        // Busy: the sheet above says how far the copy is.
        indicator->setRange(0, 0);
        indicator->setTextVisible(false);
        indicator->setFixedWidth(220);
        column->addWidget(indicator, 0, Qt::AlignHCenter);
        auto *label = new QLabel(GMLocalizedString("Importing into the library…"), m_loadingView);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 0, Qt::AlignHCenter);
        column->addStretch(1);
        content->installEventFilter(this);
    }
    m_loadingView->setGeometry(content->rect());
    // Brings the view above widgets that were added to the content after it was made.
    m_loadingView->raise();
    m_loadingView->show();
}

void GMMainWindowController::observeData()
{
    // Expects the document to be set already. Without data nothing is observed.
    GMData *gmData = data();
    if (!gmData)
        return;
    // Undo puts stored values back without announcing the keys; the context's change
    // notification covers it.
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextObjectsDidChangeNotification, managedObjectContext(),
        [this](const GMNotification &) {
            if (!data())
                return;
            // The title may be among the values an undo has put back.
            document()->refreshDisplayName();
            // The notification comes with any change in the context, so a pop-up is refilled only
            // when it differs from what is stored. Its item data holds the plain name. With
            // nothing selected the data reads as an empty string, which equals an unset language,
            // so that case causes no refill.
            if (m_sourceLanguagePopup->currentData().toString() != data()->sourceLanguage()) {
                updateSourceLanguagePopUp();
                emit sourceLanguageChanged();
            }
            if (m_targetLanguagePopup->currentData().toString() != data()->targetLanguage()) {
                updateTargetLanguagePopUp();
                emit targetLanguageChanged();
            }
        });
    // Other windows change the languages too; the pop-ups show what is stored.
    m_sourceLanguageObservation = GMObserveKey(gmData, QStringLiteral("sourceLanguage"),
                                               [this](KZManagedObject *, const QString &, bool) {
                                                   // The stored value is read again rather than taken
                                                   // from the call, so the pop-up and the data cannot
                                                   // drift apart here.
                                                   updateSourceLanguagePopUp();
                                                   emit sourceLanguageChanged();
                                               });
    m_targetLanguageObservation = GMObserveKey(gmData, QStringLiteral("targetLanguage"),
                                               [this](KZManagedObject *, const QString &, bool) {
                                                   updateTargetLanguagePopUp();
                                                   emit targetLanguageChanged();
                                               });
    // A test's new entry, a cleared history, another device's tests.
    m_historiesObservation = GMObserveKey(gmData, QStringLiteral("histories"),
                                          [this](KZManagedObject *, const QString &, bool prior) {
                                              // Calls marked as prior are passed over; the chart
                                              // reloads on the others.
                                              if (!prior && m_historyView)
                                                  m_historyView->reloadData();
                                          });
    // The observer tells of changes alone; the entries the document already has are loaded here.
    m_historyView->reloadData();
}

bool GMMainWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The loading view keeps covering the content as the window is resized.
    if (event->type() == QEvent::Resize && m_loadingView && m_window && watched == m_window->centralWidget())
        m_loadingView->setGeometry(m_window->centralWidget()->rect());
    // A double click on the divider collapses the sidebar.
    if (event->type() == QEvent::MouseButtonDblClick && watched == m_mainSplitView->handle(1)) {
        // Sizes of 220 and 800 become 0 and 1020: the content takes over the sidebar's width. A
        // second double click finds the sidebar at 0 and changes nothing.
        const QList<int> sizes = m_mainSplitView->sizes();
        m_mainSplitView->setSizes({0, sizes.value(0) + sizes.value(1)});
        // setSizes() does not send splitterMoved, so the bottom bar is realigned by hand.
        // Returning true keeps the double click from reaching the divider itself.
        splitViewDidResizeSubviews();
        return true;
    }
    return GMWindowController::eventFilter(watched, event);
}

void GMMainWindowController::setMainTab(int tab)
{
    // Choosing the current tab or a number outside 0 to 2 has no effect and sends no signal.
    if (tab == m_mainTab || tab < 0 || tab > 2)
        return;
    // Stored before the widgets change and the signal goes out, so whoever reacts already reads
    // the new tab.
    m_mainTab = tab;
    m_tabView->setCurrentIndex(tab);
    if (QAbstractButton *button = m_viewsSegmentedControl->button(tab))
        button->setChecked(true);
    // The analysis tab's bottom bar is the chart type's; the word list's controls would lie
    // under its pop-up.
    m_historyTypeControl->setVisible(tab == 2);
    m_toggleWordInputButton->setVisible(tab != 2);
    m_selectionInfoLabel->setVisible(tab != 2);
    // Entering the analysis loads the chart anew, whatever it last showed.
    if (tab == 2)
        m_historyView->reloadData();
    // The call is made for its side effect: it creates the editor and puts it into the tab. This
    // happens before mainTabChanged, so listeners find it in place.
    if (tab == 1)
        presetEditorViewController();
    emit mainTabChanged();
}

void GMMainWindowController::makeContentFirstResponder()
{
    if (m_mainTab != 0)
        return;
    // The focus is set a tenth of a second later. The tab is checked again then, as the user may
    // have switched in the meantime. With this object as its context, the timer does nothing once
    // the controller is gone.
    QTimer::singleShot(100, this, [this] {
        auto *list = m_wordsController.data();
        if (m_mainTab == 0 && list && list->wordTableView())
            list->wordTableView()->setFocus(Qt::OtherFocusReason);
    });
}

void GMMainWindowController::updateWindowTitle()
{
    m_window->setWindowTitle(document() ? document()->displayName() : QString(QLatin1String("")));
    if (m_contentPathView)
        m_contentPathView->updatePathViews();
}

void GMMainWindowController::setPageOutlineController(GMPageOutlineController *controller, QWidget *view)
{
    // The controller being replaced is told that it has no window any more; setting the same one
    // again skips this.
    if (m_pageOutlineController && m_pageOutlineController != controller)
        m_pageOutlineController->setMainWindowController(nullptr);
    m_pageOutlineController = controller;
    if (controller) {
        // The document comes first, so the controller already has it when it learns of its window.
        // A null controller detaches the sidebar, and its place takes whatever view is passed.
        controller->setRepresentedObject(document());
        controller->setMainWindowController(this);
    }
    putIntoPlace(m_sidebarPlace, view);
}

GMPageOutlineController *GMMainWindowController::pageOutlineController() const
{
    return m_pageOutlineController;
}

void GMMainWindowController::setWordsController(GMWordsController *controller, QWidget *view)
{
    if (m_wordsController && m_wordsController != controller)
        m_wordsController->setMainWindowController(nullptr);
    m_wordsController = controller;
    if (controller) {
        // The same order as for the sidebar: first the document, then the window.
        controller->setRepresentedObject(document());
        controller->setMainWindowController(this);
    }
    putIntoPlace(m_wordListPlace, view);
}

GMWordsController *GMMainWindowController::wordsController() const
{
    return m_wordsController;
}

void GMMainWindowController::pageOutlineControllerDidChangeSelectionTo(const QVariantList &items)
{
    // Kept because canAddWord() judges the selection by these items. They are stored before the
    // signal goes out, which makes the add button ask for them.
    m_selectedItems = items;
    if (m_contentPathView)
        m_contentPathView->setSelectedItems(items);
    emit canAddWordChanged();
}

GMPage *GMMainWindowController::currentPage() const
{
    auto *outline = m_pageOutlineController.data();
    return outline ? outline->currentPage() : nullptr;
}

bool GMMainWindowController::canAddWord() const
{
    // A chapter without pages is selected, but gives no page to add to.
    for (const QVariant &item : m_selectedItems) {
        // An item of another type counts as null, and dynamic_cast passes null through, so it is
        // simply skipped. One fitting item is enough: a selected preset together with a chapter of
        // three pages gives true, a chapter with no pages alone gives false.
        KZManagedObject *object =
            item.canConvert<KZManagedObject *>() ? item.value<KZManagedObject *>() : nullptr;
        if (dynamic_cast<GMPage *>(object))
            return true;
        if (auto *chapter = dynamic_cast<GMChapter *>(object); chapter && !chapter->allPages().isEmpty())
            return true;
    }
    return false;
}

void GMMainWindowController::contentPathViewDidSelectItem(GMContentPathView *, const QVariant &item)
{
    // The choice goes to the sidebar, which owns the selection; m_selectedItems is not touched
    // here.
    if (m_pageOutlineController)
        m_pageOutlineController->selectItem(item);
}

QAbstractButton *GMMainWindowController::toggleWordInputButton() const
{
    return m_toggleWordInputButton;
}

void GMMainWindowController::setSelectionInfo(const QString &text)
{
    m_selectionInfoLabel->setText(text);
}

void GMMainWindowController::splitViewDidResizeSubviews()
{
    // The bottom bar's controls start at the content pane and span it.
    const QList<int> sizes = m_mainSplitView->sizes();
    // Before the window is shown the tabs have no valid geometry, so the position is worked out
    // from the splitter: a sidebar of 220 and a handle of 5 give x = 225. Once they are visible,
    // their real frame is used, which also holds while the sidebar is collapsed.
    const int x = m_tabView->isVisible() ? m_tabView->geometry().left()
                                         : (sizes.value(0) + m_mainSplitView->handleWidth());
    const int w = m_tabView->isVisible() ? m_tabView->width() : sizes.value(1);
    const int b = m_toggleWordInputButton->width();
    // Centres the button in the bar: (26 - 22) / 2 = 2.
    const int y = (m_bottomBar->height() - m_toggleWordInputButton->height()) / 2;
    m_toggleWordInputButton->move(x, y);
    m_historyTypeControl->move(x + 10,
                               (m_bottomBar->height() - m_historyTypeControl->sizeHint().height()) / 2);
    m_historyTypeControl->resize(m_historyTypeControl->sizeHint());
    // The label takes what the button leaves, with a gap of 5: at x = 225, w = 800 and b = 26 it
    // starts at 256 and is 769 wide. A pane narrower than the button would give a negative width,
    // hence the limit at 0.
    m_selectionInfoLabel->setGeometry(x + b + 5, 0, std::max(0, w - b - 5), m_bottomBar->height());
}

// Languages

QStringList GMMainWindowController::languageNames()
{
    // Reads the languages stored in the library, not the catalogue. Unnamed ones and the one with
    // the code "all" are left out, and no order is asked for. Without a library the list is empty.
    QStringList names;
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    if (!library)
        return names;
    GMFetchRequest request(GMLanguage::classEntityName());
    request.setPredicate(
        GMPredicate::format(QStringLiteral("name != nil && name != '' && languageCode != 'all'")));
    for (KZManagedObject *object : library->executeFetchRequest(request))
        if (auto *language = dynamic_cast<GMLanguage *>(object))
            names.append(language->name());
    return names;
}

QStringList GMMainWindowController::languageNamesIncluding(const QString &name)
{
    // A document can use a language the library does not know; it is added at the end so the
    // pop-up can show it. A null name means that no language is set and adds nothing, and a name
    // already listed is not repeated.
    QStringList names = languageNames();
    if (!name.isNull() && !names.contains(name))
        names.append(name);
    return names;
}

void GMMainWindowController::updateLanguagePopUp(QComboBox *popUp, qint64 part,
                                                 const QString &selectedLanguage)
{
    const QStringList names = languageNamesIncluding(selectedLanguage);
    // Clearing and filling would otherwise send index changes that nobody chose.
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    popUp->setAccessibleName(GMLocalizedString(part == 1 ? "Source" : "Target"));
    // The text is formatted for display while the item data keeps the plain name, which
    // observeData() compares with the stored language.
    for (const QString &name : names)
        popUp->addItem(GMLocalizedFormat("Language PopUp Item Format (%@)", {name}), name);
    // The names come first, then the separator and the "More" item: with three names they are at 0
    // to 2, the separator at 3 and "More" at 4. popUpAction() tells a language from "More" by this
    // order.
    popUp->insertSeparator(popUp->count());
    popUp->addItem(GMLocalizedString("More Language Item"));
    // Without a language nothing is selected. Otherwise the name is found, as
    // languageNamesIncluding() has made sure that it is listed.
    popUp->setCurrentIndex(selectedLanguage.isNull() ? -1 : int(names.indexOf(selectedLanguage)));
}

void GMMainWindowController::updateSourceLanguagePopUp()
{
    updateLanguagePopUp(m_sourceLanguagePopup, 1, data() ? data()->sourceLanguage() : QString());
}

void GMMainWindowController::updateTargetLanguagePopUp()
{
    updateLanguagePopUp(m_targetLanguagePopup, 2, data() ? data()->targetLanguage() : QString());
}

void GMMainWindowController::updateLanguagePopUps()
{
    updateSourceLanguagePopUp();
    updateTargetLanguagePopUp();
}

QString GMMainWindowController::sourceLanguage() const
{
    return data() ? data()->sourceLanguage() : QString();
}

QString GMMainWindowController::targetLanguage() const
{
    return data() ? data()->targetLanguage() : QString();
}

void GMMainWindowController::sourcePopUpAction(int index)
{
    popUpAction(1, index);
}

void GMMainWindowController::targetPopUpAction(int index)
{
    popUpAction(2, index);
}

void GMMainWindowController::popUpAction(qint64 part, int index)
{
    GMData *gmData = data();
    // Part 1 is the source language; another value means the target.
    const QString current = !gmData     ? QString()
                            : part == 1 ? gmData->sourceLanguage()
                                        : gmData->targetLanguage();
    // Builds the list by the same call that filled the pop-up, so the index points to the same
    // name. This relies on the pop-ups being refilled when the library's languages change, which
    // the observer from the constructor does.
    const QStringList names = languageNamesIncluding(current);
    if (gmData && index >= 0 && index < names.size()) {
        // Choosing the language already set makes no undo step.
        if (names.at(index) != current) {
            // The group covers the rest of this block, so the change can be undone as one named
            // step.
            const GMUndoGroup step(managedObjectContext(), GMLocalizedString("Change Language"));
            if (part == 1)
                gmData->setSourceLanguage(names.at(index));
            else
                gmData->setTargetLanguage(names.at(index));
        }
        languagesDidChange();
        return;
    }
    // The pop-up now shows "More" as its choice. Refilling it brings the stored language back
    // before the preferences or the chooser open, and it stays right if the user cancels there.
    part == 1 ? updateSourceLanguagePopUp() : updateTargetLanguagePopUp();
    if (s_languagePreferencesOpener)
        s_languagePreferencesOpener();
    else
        openLanguageChooser(part);
}

QStringList GMMainWindowController::catalogueLanguageNames()
{
    QStringList names;
    // Takes the names from the built-in catalogue instead of the library, without empty names, the
    // code "all" or repeats.
    for (const GMLanguageDataPtr &language : GMLanguagesManager::sharedInstance().languages())
        if (language && !language->name().isEmpty() && language->languageCode() != QLatin1String("all") &&
            !names.contains(language->name()))
            names.append(language->name());
    // Sorted by the user's locale, so accented names stand where a reader looks for them and not
    // behind Z.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    return names;
}

void GMMainWindowController::openLanguageChooser(qint64 part)
{
    if (!data())
        return;
    // At most one chooser is open for a window: one left from the other pop-up is closed without a
    // choice, so its completion does not run.
    if (m_languageChooser)
        m_languageChooser->close();
    // The completion may run after the controller is gone, so it holds a guarded pointer. The part
    // is copied, as it tells which language the name is for.
    QPointer<GMMainWindowController> self(this);
    m_languageChooser =
        new GMLanguageChooser(catalogueLanguageNames(), m_window.get(), [self, part](const QString &name) {
            if (self)
                self->chooseLanguage(part, name);
        });
    const QString current = part == 1 ? data()->sourceLanguage() : data()->targetLanguage();
    // A current language that the catalogue lacks leaves the list without a selection, and the
    // Choose button stays disabled until a row is picked.
    m_languageChooser->selectName(current);
    m_languageChooser->open();
}

void GMMainWindowController::chooseLanguage(qint64 part, const QString &name)
{
    GMData *gmData = data();
    if (!gmData || name.isEmpty())
        return;
    // The library learns the language as the preferences would add it: no document edit.
    if (GMManagedObjectContext *library = LernixDocument::libraryContext()) {
        GMUndoManager *undo = library->undoManager();
        // Adding the language to the library is not to become a step of its undo history. The two
        // calls have to stay paired, as registration remains off until each disable is matched by
        // an enable.
        if (undo)
            undo->disableUndoRegistration();
        GMLanguage::eventuallyAddLanguage(name, library);
        if (undo)
            undo->enableUndoRegistration();
    }
    const QString current = part == 1 ? gmData->sourceLanguage() : gmData->targetLanguage();
    // The library has learned the name by now even if the document already uses it; the undo step
    // is made for a real change alone.
    if (name != current) {
        const GMUndoGroup step(managedObjectContext(), GMLocalizedString("Change Language"));
        if (part == 1)
            gmData->setSourceLanguage(name);
        else
            gmData->setTargetLanguage(name);
    }
    // Window controllers observe this and refill their pop-ups, so the added language also appears
    // in the windows of other documents.
    GMNotificationCenter::defaultCenter().post(kLXLanguageNamesDidChangeNotification);
    languagesDidChange();
}

GMDocumentMetadataWindowController *GMMainWindowController::documentMetadataWindowController() const
{
    return m_documentMetadataWindowController;
}

void GMMainWindowController::openFileInfo()
{
    if (!document() || !document()->gmData() || !m_window)
        return;
    // The sheet is made once and used again, so accepted is connected a single time and one
    // confirmation causes one update.
    if (!m_documentMetadataWindowController) {
        m_documentMetadataWindowController = new GMDocumentMetadataWindowController(m_window.get());
        connect(m_documentMetadataWindowController, &QDialog::accepted, this, [this] {
            languagesDidChange();
            updateWindowTitle();
        });
    }
    // Fills the fields anew before each opening, so text left from a cancelled sheet does not come
    // back.
    m_documentMetadataWindowController->setDocument(document());
    m_documentMetadataWindowController->open();
}

void GMMainWindowController::languagesDidChange()
{
    // The pop-ups are refilled before the signals go out, so a listener finds them showing the
    // stored languages.
    updateLanguagePopUps();
    emit sourceLanguageChanged();
    emit targetLanguageChanged();
}

void GMMainWindowController::setTestStarter(TestStarter starter)
{
    testStarter() = std::move(starter);
}

void GMMainWindowController::startTest()
{
    GMData *data = document() ? document()->gmData() : nullptr;
    // Nothing happens without data, a selected preset or a starter. startTraining() does the same
    // for a preset passed to it.
    if (data && data->selectedPreset() && testStarter())
        testStarter()(this, data->selectedPreset());
}

void GMMainWindowController::setSlideshowStarter(SlideshowStarter starter)
{
    slideshowStarter() = std::move(starter);
}

bool GMMainWindowController::hasSlideshowStarter()
{
    return bool(slideshowStarter());
}

void GMMainWindowController::startSlideshow()
{
    // Without a word list the starter still runs, with an empty list of words.
    if (slideshowStarter())
        slideshowStarter()(this, m_wordsController ? m_wordsController->words() : QList<GMWord *>());
}

void GMMainWindowController::testPanelDidClose()
{
    if (GMWordsController *words = m_wordsController) {
        // The words selected (the one a paused test's Edit showed) stay selected in the new order.
        words->keepSelectedWords();
        // The selection is kept and the limits are renewed before the list is told of its new
        // order; telling it first would sort and draw with what held before the test.
        words->updateDifficultyLimits();
        words->sortedWordsDidChange();
    }
}

void GMMainWindowController::startTraining(GMPreset *preset)
{
    if (preset && testStarter())
        testStarter()(this, preset);
}

void GMMainWindowController::testDidFinish()
{
    m_canResumeTest = false;
    // Read from the member, so a test that ends does not create an editor that nobody has opened.
    // A preset deleted during the test is left alone.
    GMPreset *preset = m_presetEditorViewController ? m_presetEditorViewController->preset() : nullptr;
    if (preset && !preset->isDeleted()) {
        // The words the test changed decide anew what the preset can test.
        preset->invokeResetCache();
        m_presetEditorViewController->updateFromPreset();
    }
}

QString GMMainWindowController::nameForNewPreset() const
{
    const qsizetype count = data() ? data()->presets().size() : 0;
    // Counts the presets instead of looking for the highest number: three presets give the number
    // 4, and after one is deleted the next is 3.
    return GMLocalizedFormat("Preset Default Name %ld", {qlonglong(count + 1)});
}

GMPreset *GMMainWindowController::createPresetOfType(GMTrainingType trainingType, const QString &name)
{
    GMData *data = this->data();
    if (!data || !data->managedObjectContext())
        return nullptr;
    GMPreset *preset = nullptr;
    {
        // The braces end the undo step before the new preset is shown, so the selection that
        // follows is not part of it.
        const GMUndoGroup step(data->managedObjectContext(), GMLocalizedString("New Training Mode"));
        preset = data->addTrainingModeOfType(trainingType);
        if (preset)
            preset->setPresetName(name);
    }
    // Also called when no preset was made; showNewPreset() ignores null.
    showNewPreset(preset);
    return preset;
}

GMPreset *GMMainWindowController::createPresetWithName(const QString &name)
{
    GMData *data = this->data();
    GMManagedObjectContext *context = data ? data->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    // A held test reads its preset's settings until it ends.
    if (!canModifyTestParameters()) {
        // The beep tells the user that the command was refused; the caller gets null.
        QApplication::beep();
        return nullptr;
    }
    GMPreset *preset = nullptr;
    {
        const GMUndoGroup step(context, GMLocalizedString("New Training Mode"));
        preset = GMPreset::insertNewObjectInContext(context);
        // The new preset starts with the settings of the selected one. When none is selected, or
        // it is already deleted, it keeps its defaults.
        if (GMPreset *selected = data->selectedPreset(); selected && !selected->isDeleted())
            preset->setParameters(selected->parameters());
        // After the copied settings, which carry the copied preset's name.
        preset->setPresetName(name);
        // The number is asked for before the preset joins the document's presets, so it is worked
        // out from the ones that were there before.
        preset->setNumber(GMPreset::numberForNewPresetIn(data));
        data->addPresetsObject(preset);
    }
    showNewPreset(preset);
    return preset;
}

void GMMainWindowController::addPreset(const QAction *menuItem)
{
    // The menu item carries the training type as its data. Without an item the new preset copies
    // the settings of the selected one.
    if (menuItem)
        createPresetOfType(GMTrainingType(menuItem->data().toLongLong()), nameForNewPreset());
    else
        createPresetWithName(nameForNewPreset());
}

void GMMainWindowController::deletePreset()
{
    if (m_pageOutlineController)
        m_pageOutlineController->deletePresets(m_pageOutlineController->selectedPresetsForContextMenu());
}

void GMMainWindowController::showNewPreset(GMPreset *preset)
{
    if (!preset)
        return;
    // The sidebar's row of the new preset selects it and opens the training tab.
    if (m_pageOutlineController)
        m_pageOutlineController->selectPreset(preset);
    // Covers a window without a sidebar and a sidebar that did not select the preset. The editor
    // is then given the preset directly, and is created if need be.
    if (data() && data()->selectedPreset() != preset)
        presetEditorViewController()->setPreset(preset);
}

void GMMainWindowController::setLanguagePreferencesOpener(std::function<void()> opener)
{
    s_languagePreferencesOpener = std::move(opener);
}

// Window

QString GMMainWindowController::frameAutosaveName() const
{
    // The key is made from the title, so documents of the same title share one stored frame, and a
    // renamed document starts without one.
    return QStringLiteral("NSWindow frame %1").arg(data() ? data()->title() : QString());
}

void GMMainWindowController::saveWindowState() const
{
    // Without a document there is no title to store the state under.
    if (!document())
        return;
    QVariantMap state;
    state.insert(QStringLiteral("geometry"), m_window->saveGeometry());
    state.insert(QStringLiteral("split"), m_mainSplitView->saveState());
    GMUserDefaults::standardUserDefaults().setObject(state, frameAutosaveName());
}

void GMMainWindowController::restoreWindowState()
{
    const QVariantMap state =
        GMUserDefaults::standardUserDefaults().objectForKey(frameAutosaveName()).toMap();
    // Nothing is stored for this title yet, so the default size is adapted to the content.
    if (state.isEmpty()) {
        fitDefaultWidth();
        return;
    }
    m_window->restoreGeometry(state.value(QStringLiteral("geometry")).toByteArray());
    m_mainSplitView->restoreState(state.value(QStringLiteral("split")).toByteArray());
}

void GMMainWindowController::fitDefaultWidth()
{
    // A first window is wide enough for the content's bars (the scope bar's titles), as far
    // as the screen allows; the sidebar keeps its width. The window has no docks at its sides.
    const int needed = kSidebarWidth + m_mainSplitView->handleWidth() + m_wordListPlace->sizeHint().width();
    // With a handle of 5 and a word list that asks for 900, the window needs 220 + 5 + 900 = 1125,
    // more than its 1024. A screen 1080 wide limits that to 1080, and the content gets 1080 - 220
    // - 5 = 855.
    int width = std::max(m_window->width(), needed);
    // A screen narrower than the default window is the window manager's to fit.
    if (const QScreen *screen = m_window->screen();
        screen && screen->availableGeometry().width() >= m_window->width())
        width = std::min(width, screen->availableGeometry().width());
    // The window is widened here but not narrowed.
    if (width <= m_window->width())
        return;
    m_window->resize(width, m_window->height());
    m_mainSplitView->setSizes({kSidebarWidth, width - kSidebarWidth - m_mainSplitView->handleWidth()});
}

void GMMainWindowController::showWindow()
{
    // The stored frame is applied on the first showing. Later calls just bring the window forward
    // and keep the size the user has given it.
    if (!m_windowStateRestored) {
        m_windowStateRestored = true;
        restoreWindowState();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The tabs are visible now, so the bottom bar can be aligned with their real frame instead of
    // the estimate made while the window was hidden.
    splitViewDidResizeSubviews();
}

void GMMainWindowController::windowDidBecomeMain()
{
    // A document that is already closed must not become the current one again through a late
    // activation.
    if (document() && !document()->isClosed())
        LernixDocument::setCurrentDocument(document());
    // Synchronisation switched on since the window was made: the badge, and a question later.
    if (!m_importNeededBadgeShown && documentNeedsImport()) {
        // Remembered at once, so activating the window again before the timer fires does not start
        // a second question. setDocument() sets the flag anew for the next document.
        m_importNeededBadgeShown = true;
        setImportNeededBadgeVisible(true);
        QTimer::singleShot(kImportPromptDelay, this, &GMMainWindowController::askToImportIntoLibrary);
    }
}

void GMMainWindowController::windowWillClose()
{
    // Comes first, while the window still has its geometry and the document still gives the title
    // for the key.
    saveWindowState();
    // Another window may have become current in the meantime; its document is left in place.
    if (LernixDocument::currentDocument() == document())
        LernixDocument::setCurrentDocument(nullptr);
    if (m_pageOutlineController)
        m_pageOutlineController->setMainWindowController(nullptr);
    if (m_wordsController)
        m_wordsController->setMainWindowController(nullptr);
}

void GMMainWindowController::printLearningCards(const QList<GMWord *> &words)
{
    LernixPrintLearningCards(document(), words, window());
}

void GMMainWindowController::printWordList(const QList<GMPage *> &pages,
                                           const QList<GMSortDescriptor> &sortDescriptors)
{
    LernixPrintWordList(document(), pages, sortDescriptors, window());
}

QList<GMPage *> GMMainWindowController::selectedPages() const
{
    return m_pageOutlineController ? m_pageOutlineController->selectedPages() : QList<GMPage *>();
}

void GMMainWindowController::printDocument()
{
    GMWordsController *list = m_wordsController;
    // Prints the pages selected in the sidebar in the word list's order; without a word list no
    // order is passed.
    printWordList(selectedPages(), list ? list->wordsSortDescriptors() : QList<GMSortDescriptor>());
}

void GMMainWindowController::printCards()
{
    GMWordsController *list = m_wordsController;
    // The cards follow the order in which the word list shows its words.
    printLearningCards(list ? list->sortedWords() : QList<GMWord *>());
}

void GMMainWindowController::showAddWordHUD()
{
    openAddWordPanelWithText({});
}

bool GMMainWindowController::openAddWordPanelWithText(const QString &text)
{
    // False tells the caller that nothing was opened, because there is no word list or no window
    // to add to.
    if (!m_wordsController || !window())
        return false;
    window()->show();
    window()->raise();
    window()->activateWindow();
    // Asked from outside before a page was chosen: the document's first page takes the words.
    if (!currentPage() && m_pageOutlineController && data()) {
        // A document without pages keeps its empty selection, and the panel opens all the same.
        const QList<GMPage *> pages = data()->allPages();
        if (!pages.isEmpty())
            m_pageOutlineController->selectPages({pages.first()});
    }
    // The editing tab is brought up, so the list is in view while words are added.
    setMainTab(0);
    if (!m_addWordController) {
        m_addWordController = new GMAddWordController(window(), this);
        m_addWordController->setMainWindowController(this);
    }
    // The panel is kept between uses. It is given the document again only when the window has
    // changed to another one.
    if (m_addWordController->document() != document())
        m_addWordController->setDocument(document());
    // An empty text leaves the panel's field as it is; showAddWordHUD() relies on this to open the
    // panel without a new word.
    if (!text.isEmpty())
        m_addWordController->setSourceText(text);
    m_addWordController->showWindow();
    return true;
}

GMAddWordController *GMMainWindowController::addWordController() const
{
    return m_addWordController;
}

void GMMainWindowController::addWordInList()
{
    auto *list = m_wordsController.data();
    GMPage *page = currentPage();
    if (!list || !page)
        return;
    // Switches to the word list first, so the new row appears where the user can see it.
    setMainTab(0);
    list->addNewWordToPage(page);
}

// Edit menu

LernixTableView *GMMainWindowController::focusedWordTable() const
{
    // Null unless the table itself has the keyboard focus. The Edit commands use this and
    // focusedOutline() to find their target, so with the focus elsewhere they do nothing.
    auto *list = m_wordsController.data();
    LernixTableView *table = list ? list->wordTableView() : nullptr;
    return table && table->hasFocus() ? table : nullptr;
}

LernixOutlineView *GMMainWindowController::focusedOutline() const
{
    auto *outline = m_pageOutlineController.data();
    LernixOutlineView *view = outline ? outline->pageOutlineView() : nullptr;
    return view && view->hasFocus() ? view : nullptr;
}

void GMMainWindowController::undo()
{
    GMUndoManager *manager = undoManager();
    if (manager && manager->canUndo())
        manager->undo();
}

void GMMainWindowController::redo()
{
    GMUndoManager *manager = undoManager();
    if (manager && manager->canRedo())
        manager->redo();
}

void GMMainWindowController::cut()
{
    // Cutting is offered by the sidebar alone; validateMenuItem() keeps the item disabled while
    // the word table has the focus.
    if (LernixOutlineView *outline = focusedOutline(); outline && outline->validateAction("cut"))
        outline->cut(outline);
}

void GMMainWindowController::copy()
{
    // One widget at most has the focus. If the table has it but refuses to copy, the outline's
    // test fails as well and nothing is copied.
    if (LernixTableView *table = focusedWordTable(); table && table->validateAction("copy"))
        table->copy(table);
    else if (LernixOutlineView *outline = focusedOutline(); outline && outline->validateAction("copy"))
        outline->copy(outline);
}

void GMMainWindowController::paste()
{
    if (LernixTableView *table = focusedWordTable(); table && table->validateAction("paste"))
        table->paste(table);
    else if (LernixOutlineView *outline = focusedOutline(); outline && outline->validateAction("paste"))
        outline->paste(outline);
}

void GMMainWindowController::deleteSelection()
{
    if (LernixTableView *table = focusedWordTable(); table && table->validateAction("deleteSelection"))
        table->deleteSelection(table);
    else if (LernixOutlineView *outline = focusedOutline();
             outline && outline->validateAction("deleteSelection"))
        outline->deleteSelection(outline);
}

void GMMainWindowController::selectAll()
{
    // The table selects its own rows, while for the outline the sidebar's controller does it, the
    // same object that answers canSelectAll() for the menu.
    if (LernixTableView *table = focusedWordTable())
        table->selectAll();
    else if (auto *sidebar = m_pageOutlineController.data(); sidebar && focusedOutline())
        sidebar->selectAll();
}

void GMMainWindowController::find()
{
    if (auto *list = m_wordsController.data())
        list->find();
}

bool GMMainWindowController::validateMenuItem(QAction *item) const
{
    // The command is recognised by the action's object name, colon included; the visible text may
    // be translated and, for undo and redo, changes below.
    const QString command = item->objectName();
    GMUndoManager *manager = undoManager();
    if (command == QLatin1String("undo:") || command == QLatin1String("redo:")) {
        const bool undoing = command == QLatin1String("undo:");
        const bool can = manager && (undoing ? manager->canUndo() : manager->canRedo());
        // The name is asked for only when there is something to undo or redo. For a step called
        // "Change Language" the item reads "Undo" with that name; without a name it falls back to
        // the plain word, so the text of an earlier step does not linger.
        const QString name = !can      ? QString()
                             : undoing ? manager->undoActionName()
                                       : manager->redoActionName();
        if (name.isEmpty())
            item->setText(GMLocalizedString(undoing ? "Undo" : "Redo"));
        else
            item->setText(GMLocalizedFormat(undoing ? "Undo %@" : "Redo %@", {name}));
        return can;
    }
    const LernixTableView *table = focusedWordTable();
    const LernixOutlineView *outline = focusedOutline();
    // A focused table answers alone: when it refuses, the outline is not asked, just as in the
    // commands themselves.
    const auto either = [table, outline](const QByteArray &action) {
        return table ? table->validateAction(action) : outline && outline->validateAction(action);
    };
    if (command == QLatin1String("cut:"))
        return !table && outline && outline->validateAction("cut");
    if (command == QLatin1String("copy:"))
        return either("copy");
    if (command == QLatin1String("paste:"))
        return either("paste");
    if (command == QLatin1String("delete:"))
        return either("deleteSelection");
    if (command == QLatin1String("selectAll:")) {
        auto *sidebar = m_pageOutlineController.data();
        // For the table a single row is enough; the outline leaves the answer to its controller,
        // and without either in focus the item is disabled.
        return table ? table->model() && table->model()->rowCount() > 0
                     : outline && sidebar && sidebar->canSelectAll();
    }
    if (command == QLatin1String("find:"))
        return m_wordsController != nullptr;
    if (command == QLatin1String("showAddWordHUD:"))
        return m_wordsController != nullptr && canAddWord();
    // Commands not named above stay enabled.
    return true;
}
