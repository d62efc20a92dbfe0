/*
 * Keeps a sidebar tree of chapters, pages, training presets and history views in step with a
 * document and turns what the user does there into edits of it. View and model call in through
 * hooks, the controller edits the managed objects, mostly inside undo groups, and the context's
 * change notification comes back to managedObjectsChanged, which refreshes rows or has the tree
 * rebuilt. A new selection picks the main tab and fills m_selectedPages, which the menu, pasting
 * and new page titles rely on. Row numbers count visible rows, so they hold just until the tree
 * changes. The dragged sources and the list of live controllers are static and reach across open
 * documents.
 */
#include "document/sidebar/GMPageOutlineController.h"
#include "document/GMPresetEditorViewController.h"
#include "document/LernixHistoryView.h"

#include "archive/GMKeyedArchiver.h"
#include "archive/GMKeyedUnarchiver.h"
#include "document/GMMainWindowController.h"
#include "document/GMSettingsViewState.h"
#include "document/LernixDocument.h"
#include "document/sidebar/GMPageOutlineModel.h"
#include "document/sidebar/GMPageOutlineSelectionModel.h"
#include "document/sidebar/GMPageOutlineView.h"
#include "document/sidebar/SidebarFunctions.h"
#include "document/wordlist/GMWordsController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/log/GMLog.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMConstants.h"
#include "interchange/csv/PageTextExport.h"
#include "kit/GMAlertPresenter.h"
#include "kit/tables/TableViewStateFunctions.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/ManagedObjectFunctions.h"
#include "model/preset/GMPreset.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMUndoGroup.h"
#include "store/GMUndoManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Kind = GMPageOutlineModel::Kind;

// The first expansion waits until the window has settled.
constexpr int kInitialExpansionDelay = 500;

// With their context: the list outlives a drag when a copy wrote it, and a context takes its
// objects with it when it goes (their document closed) before the list is read.
struct DraggedSource
{
    QPointer<GMManagedObjectContext> context;
    GMSource *source = nullptr;
};
QList<DraggedSource> s_draggedSources;
qint64 s_chapterCounter = 1;
GMPageOutlineController::CSVImportOpener s_csvImportOpener;
QList<QPointer<GMPageOutlineController>> &liveControllers()
{
    // Holds the controllers of all open outlines, so that knownContexts can find objects of other
    // documents. The entries are QPointers and turn null by themselves when a controller goes.
    static QList<QPointer<GMPageOutlineController>> controllers;
    return controllers;
}

QVariant itemOf(KZManagedObject *object)
{
    return QVariant::fromValue(object);
}

// Expanding and collapsing and the row selection are how the user looks at the document,
// not edits of it: they stay out of the undo steps.
class UndoPause
{
public:
    // Undo registration is off from here to the end of the enclosing scope, on an early return
    // too. Without a context or an undo manager nothing is paused.
    explicit UndoPause(GMManagedObjectContext *context)
        : m_undoManager(context ? context->undoManager() : nullptr)
    {
        if (m_undoManager)
            m_undoManager->disableUndoRegistration();
    }
    ~UndoPause()
    {
        if (m_undoManager)
            m_undoManager->enableUndoRegistration();
    }
    // Disabling and enabling have to pair up: the destructor of a copy would switch registration
    // on a second time.
    UndoPause(const UndoPause &) = delete;
    UndoPause &operator=(const UndoPause &) = delete;

private:
    // A QPointer, so that the destructor does not reach for an undo manager that went away during
    // the pause.
    QPointer<GMUndoManager> m_undoManager;
};

bool isCSVFile(const QUrl &url)
{
    // The suffix is compared in lower case, so Words.CSV passes as well. A URL that is not a local
    // file is turned down before its path is looked at.
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().toLower() == QLatin1String("csv");
}

} // namespace

GMPageOutlineController::GMPageOutlineController(QObject *parent) : GMViewController(parent)
{
    m_model = new GMPageOutlineModel(this);
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("PageOutlineView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_outline = new GMPageOutlineView(m_view);
    layout->addWidget(m_outline);
    connect(m_outline, &LernixOutlineView::contentFirstResponderRequested, this, [this] {
        if (GMMainWindowController *window = mainWindow())
            window->makeContentFirstResponder();
    });
    m_outline->setModel(m_model);
    // Has to follow setModel, because QAbstractItemView installs a selection model of its own
    // there and would replace this one.
    m_selection = new GMPageOutlineSelectionModel(m_model, this);
    m_outline->setSelectionModel(m_selection);
    // Resetting the model disturbs the selection while rows are still missing. Those changes are
    // held back by m_reloading, and reloadOutline reports the outcome itself once the tree is
    // whole again.
    m_selection->setDidChange([this] {
        if (!m_reloading)
            outlineViewSelectionDidChange();
    });
    m_outline->setDragEnded(&GMPageOutlineController::draggingSessionEnded);
    m_outline->setStartTraining([this](const QModelIndex &row) {
        auto *preset = dynamic_cast<GMPreset *>(GMPageOutlineModel::objectOf(row));
        if (GMMainWindowController *window = mainWindow(); window && preset)
            window->startTraining(preset);
    });
    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outline, &QWidget::customContextMenuRequested, this, &GMPageOutlineController::showContextMenu);
    connect(m_outline, &QAbstractItemView::doubleClicked, this, &GMPageOutlineController::outlineDoubleClick);
    connect(m_outline, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { itemExpansionChanged(index, true); });
    connect(m_outline, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { itemExpansionChanged(index, false); });

    // The model has no knowledge of documents and asks the controller through these functions.
    // They capture this, which is why the destructor takes them out again.
    GMPageOutlineModel::Hooks hooks;
    hooks.setData = [this](const QModelIndex &index, const QVariant &value, int role) {
        return setItemData(index, value, role);
    };
    hooks.mimeTypes = [this] {
        // Put together at each call, because the types for the document's own sources and words
        // depend on the document, which can be exchanged during the controller's life.
        return QStringList{selfSourcesType(document()), kLernixSourcesType, selfWordsType(document()),
                           kLernixWordsType, QStringLiteral("text/uri-list")};
    };
    hooks.mimeData = [this](const QModelIndexList &indexes) -> QMimeData * {
        auto data = std::make_unique<QMimeData>();
        // When nothing can be written, the unique_ptr drops the empty data and the view gets null,
        // which starts no drag.
        return writeItems(indexes, data.get()) ? data.release() : nullptr;
    };
    hooks.canDrop = [this](const QMimeData *data, Qt::DropAction action, int row, const QModelIndex &parent) {
        // The hook gets row before parent, while validateDrop and acceptDrop take the parent
        // first. A row of -1 means that the drop is on the parent itself and not between its
        // children.
        return validateDrop(data, action, parent, row) != Qt::IgnoreAction;
    };
    hooks.drop = [this](const QMimeData *data, Qt::DropAction action, int row, const QModelIndex &parent) {
        return acceptDrop(data, action, parent, row);
    };
    m_model->setHooks(std::move(hooks));

    LernixOutlineViewDataSource dataSource;
    dataSource.outlineViewWriteItems = [this](LernixOutlineView *, const QModelIndexList &items,
                                              QClipboard *pasteboard) {
        auto data = std::make_unique<QMimeData>();
        if (!writeItems(items, data.get()))
            return false;
        // The clipboard takes ownership of the data, hence release.
        pasteboard->setMimeData(data.release());
        return true;
    };
    dataSource.outlineViewPasteFromPasteboard = [this](LernixOutlineView *, QClipboard *pasteboard) {
        pasteFromPasteboard(pasteboard->mimeData());
    };
    dataSource.outlineViewCanPasteFromPasteboard = [this](LernixOutlineView *, QClipboard *pasteboard) {
        return canPasteFromPasteboard(pasteboard->mimeData());
    };
    dataSource.deleteSelectedRowsInOutlineView = [this](LernixOutlineView *outline) {
        deleteSelectedRowsInOutlineView(outline);
    };
    m_outline->setDataSource(std::move(dataSource));

    m_structureActionMenu = new QMenu(m_view);
    m_structureActionMenu->setObjectName(QStringLiteral("structureActionMenu"));
    // validateMenuItem tells the entries apart by the object name given here, so a new or renamed
    // entry has to be known there too. A name it does not know counts as enabled.
    const auto addAction = [this](const char *name, const char *title, std::function<void()> action) {
        QAction *item = m_structureActionMenu->addAction(GMLocalizedString(title));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, std::move(action));
    };
    // Names what the menu acts on; shown for a click on a chapter or page.
    QAction *clickedItems = m_structureActionMenu->addAction(QString());
    clickedItems->setObjectName(QStringLiteral("clickedItems"));
    clickedItems->setEnabled(false);
    clickedItems->setVisible(false);
    addAction("addPage", "Add Page", [this] { addPage(); });
    addAction("addChapter", "Add Chapter", [this] { addChapter(); });
    m_structureActionMenu->addSeparator();
    addAction("deletePage", "Remove", [this] { deletePage(); });
    m_structureActionMenu->addSeparator();
    addAction("selectPages", "Select for training", [this] { selectOrDeselectPages(true); });
    addAction("deselectPages", "Deselect for training", [this] { selectOrDeselectPages(false); });
    connect(m_structureActionMenu, &QMenu::aboutToShow, this,
            [this] { menuNeedsUpdate(m_structureActionMenu); });

    connect(this, &GMViewController::documentChanged, this, &GMPageOutlineController::documentDidChange);
    liveControllers().append(this);
}

GMPageOutlineController::~GMPageOutlineController()
{
    // Done while this is still a whole QObject, so that its QPointer still compares equal. The
    // second sweep drops entries that have turned null.
    liveControllers().removeAll(this);
    liveControllers().removeAll(nullptr);
    GMNotificationCenter::defaultCenter().removeObserver(this);
    // Model and selection can outlast this body, and taking the model from the view below may stir
    // both. Their ways back into the controller are cut first.
    m_model->setHooks({});
    m_selection->setDidChange({});
    // A view that outlives its controller shows nothing rather than rows it no longer has.
    if (m_outline) {
        m_outline->setDataSource({});
        m_outline->setDragEnded({});
        m_outline->setModel(nullptr);
    }
    // The window owns the view once it is placed; without a place it is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *GMPageOutlineController::view() const
{
    return m_view;
}

LernixOutlineView *GMPageOutlineController::pageOutlineView() const
{
    return m_outline;
}

QMenu *GMPageOutlineController::structureActionMenu() const
{
    return m_structureActionMenu;
}

GMMainWindowController *GMPageOutlineController::mainWindow() const
{
    return GMMainWindowController::of(this);
}

// Setting the document

void GMPageOutlineController::documentDidChange()
{
    // The old context would otherwise go on reporting changes of a document that is no longer
    // shown here.
    if (m_observedContext) {
        GMNotificationCenter::defaultCenter().removeObserver(
            this, GMManagedObjectContextObjectsDidChangeNotification);
        m_observedContext = nullptr;
    }
    ++m_setUpGeneration;
    // Emptied before the model is filled anew, so that nothing finds pages of the former document
    // in the list meanwhile.
    m_selectedPages.clear();
    m_reloading = true;
    m_model->reload(data());
    m_reloading = false;
    // Without a document no rows are selected below, so the emptied page list has to be announced
    // from here.
    if (!data()) {
        emit selectedPagesChanged();
        return;
    }
    m_observedContext = managedObjectContext();
    GMNotificationCenter::defaultCenter().addObserver(
        this, GMManagedObjectContextObjectsDidChangeNotification, m_observedContext,
        [this](const GMNotification &notification) { managedObjectsChanged(notification.userInfo); });
    restoreSettings();
    // Each change of document raises the generation, and the timer compares it with the one it was
    // started under. If a second document arrives within the 500 milliseconds, the first timer
    // finds, say, 1 against 2 and does nothing, and the new document's own timer opens the rows.
    const int generation = m_setUpGeneration;
    QPointer<GMPageOutlineController> self(this);
    QTimer::singleShot(kInitialExpansionDelay, this, [self, generation] {
        if (self && self->m_setUpGeneration == generation && self->data())
            self->expandInitialRows();
    });
}

void GMPageOutlineController::restoreSettings()
{
    GMSettings *settings = data()->settings();
    if (!settings || !m_outline)
        return;
    const GMSettingsViewState state(settings);
    // The expansion comes before the selection: stored row numbers count visible rows, and row 5
    // is a different item when a chapter above it is closed.
    restorePageExpandedState(m_outline, state);
    const QVariant rows = settings->objectForKey(QStringLiteral("PageSelectedRowIndexes"));
    if (!rows.isValid() || rows.isNull())
        return;
    QList<qint64> indexes;
    // The stored rows can be an index set or a plain list of numbers; both are brought to one
    // list.
    if (rows.canConvert<GMIndexSet>())
        indexes = rows.value<GMIndexSet>().indexes();
    else
        for (const QVariant &row : rows.toList())
            indexes.append(row.toLongLong());
    QModelIndexList chosen;
    // Row numbers beyond the present outline give an invalid index and are dropped. If none is
    // left, the selection stays as it is.
    for (qint64 row : std::as_const(indexes))
        if (const QModelIndex index = indexForRow(int(row)); index.isValid())
            chosen.append(index);
    if (chosen.isEmpty())
        return;
    selectRows(chosen, false);
    // The last row is brought into view first and the first row after it, so that the top of the
    // selection wins when both do not fit.
    m_outline->scrollTo(chosen.last());
    m_outline->scrollTo(chosen.first());
}

void GMPageOutlineController::expandInitialRows()
{
    if (!m_outline)
        return;
    // The top-level groups are opened before the walk, because it goes down into expanded rows
    // only.
    for (int group = 0; group < 3; ++group)
        m_outline->expand(m_model->groupIndex(group));
    // Counts rows in the order they appear on screen. Row 0 is the first group, so row 1 is the
    // first chapter or page when there is one.
    int row = 0;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int i = 0; i < m_model->rowCount(parent); ++i) {
            const QModelIndex index = m_model->index(i, 0, parent);
            if (const auto *chapter = dynamic_cast<GMChapter *>(GMPageOutlineModel::objectOf(index));
                chapter && chapter->isOpened())
                m_outline->expand(index);
            const Kind kind = GMPageOutlineModel::kindOf(index);
            // What the user chose meanwhile, or what the window kept from last time, stays:
            // selecting anew would list the words again and end an edit already begun.
            if (row == 1 && (kind == Kind::Chapter || kind == Kind::Page) && !m_selection->hasSelection())
                selectRows({index}, false);
            if (!parent.isValid())
                m_outline->expand(index);
            ++row;
            if (m_outline->isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
}

// Rows

QModelIndexList GMPageOutlineController::visibleRows() const
{
    // Walks the tree depth first and enters a row only if it is expanded, which gives the rows
    // from top to bottom as shown. The position in this list is the row number used throughout the
    // controller; it is worked out anew at each call, so it must not be kept across a change of
    // the tree.
    QModelIndexList rows;
    if (!m_outline)
        return rows;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int i = 0; i < m_model->rowCount(parent); ++i) {
            const QModelIndex index = m_model->index(i, 0, parent);
            rows.append(index);
            if (m_outline->isExpanded(index))
                walk(index);
        }
    };
    walk(QModelIndex());
    return rows;
}

QModelIndexList GMPageOutlineController::selectedRows() const
{
    QModelIndexList rows;
    // Going through the visible rows gives the selection in outline order, whatever order the user
    // clicked in, and leaves out rows inside a closed chapter.
    for (const QModelIndex &index : visibleRows())
        if (m_selection->isSelected(index))
            rows.append(index);
    return rows;
}

int GMPageOutlineController::rowForIndex(const QModelIndex &index) const
{
    // A row inside a closed parent is not in the list, so it gives -1 just as an invalid index
    // does.
    return index.isValid() ? int(visibleRows().indexOf(index)) : -1;
}

QModelIndex GMPageOutlineController::indexForRow(int row) const
{
    const QModelIndexList rows = visibleRows();
    return row >= 0 && row < rows.size() ? rows.at(row) : QModelIndex();
}

QModelIndexList GMPageOutlineController::sourceRows() const
{
    QModelIndexList rows;
    for (const QModelIndex &row : visibleRows())
        if (dynamic_cast<GMSource *>(GMPageOutlineModel::objectOf(row)))
            rows.append(row);
    return rows;
}

void GMPageOutlineController::selectAll()
{
    const QModelIndexList rows = sourceRows();
    if (!rows.isEmpty())
        selectRows(rows, false);
}

void GMPageOutlineController::selectRows(const QModelIndexList &rows, bool scrollToLast)
{
    QItemSelection selection;
    for (const QModelIndex &row : rows)
        selection.select(row, row);
    // Moves the current row without touching the selection. The selection itself is then replaced
    // in one call, so the intermediate states are not reported row by row; an empty list clears
    // it.
    if (!rows.isEmpty())
        m_selection->setCurrentIndex(rows.first(), QItemSelectionModel::NoUpdate);
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect);
    if (scrollToLast && !rows.isEmpty() && m_outline)
        m_outline->scrollTo(rows.last());
}

void GMPageOutlineController::expandToShow(const KZManagedObject *object)
{
    if (!m_outline)
        return;
    QModelIndexList chain;
    // Starts at the parent, so the object's own row is not opened. The parents are gathered from
    // the inside out and prepended, so that the outermost is expanded first. For an object without
    // a row the chain is empty and nothing happens.
    for (QModelIndex index = m_model->indexOfObject(object).parent(); index.isValid(); index = index.parent())
        chain.prepend(index);
    for (const QModelIndex &index : std::as_const(chain))
        m_outline->expand(index);
}

void GMPageOutlineController::selectItem(const QVariant &item)
{
    QModelIndex index;
    // An item is either a managed object or the title of a history view, the same two forms in
    // which the selection is reported.
    if (item.canConvert<KZManagedObject *>())
        index = m_model->indexOfObject(item.value<KZManagedObject *>());
    else if (const qsizetype view = GMPageOutlineModel::historyTitles().indexOf(item.toString()); view >= 0)
        index = m_model->historyIndex(int(view));
    // An item inside a closed chapter has no visible row and is not selected here; selectPages
    // opens the chapters on the way for that case.
    if (!index.isValid() || rowForIndex(index) < 0)
        return;
    selectRows({index});
    if (m_outline)
        m_outline->setFocus();
}

void GMPageOutlineController::selectPages(const QList<GMPage *> &pages)
{
    QModelIndexList rows;
    for (const GMPage *page : pages) {
        const QModelIndex index = m_model->indexOfObject(page);
        if (!index.isValid() || rows.contains(index))
            continue;
        // Chapters are opened only for a page that is hidden, and its row is asked for again
        // afterwards. If no page ends up visible, the old selection stays.
        if (rowForIndex(index) < 0)
            expandToShow(page);
        if (rowForIndex(index) >= 0)
            rows.append(index);
    }
    if (!rows.isEmpty())
        selectRows(rows);
}

// Selection

void GMPageOutlineController::outlineViewSelectionDidChange()
{
    const QModelIndex row = m_selection->selectedRow();
    GMMainWindowController *window = mainWindow();
    QVariantList reported;
    // No selection is handled as a group: no tab is switched and an empty list is reported.
    switch (row.isValid() ? GMPageOutlineModel::kindOf(row) : Kind::Group) {
    case Kind::Chapter:
    case Kind::Page:
        if (window) {
            window->setMainTab(0);
            // At this point m_selectedPages still holds the former pages. The word list hears of
            // the new ones through wordsDidChange, which selectedPagesDidChange sends further
            // down.
            if (GMWordsController *list = window->wordsController())
                list->keepSelectedWords();
        }
        for (const QModelIndex &selected : selectedRows())
            reported.append(selected.data(GMPageOutlineModel::ItemRole));
        break;
    case Kind::Preset: {
        if (window)
            window->setMainTab(1);
        auto *preset = static_cast<GMPreset *>(GMPageOutlineModel::objectOf(row));
        // Written only when it differs, so choosing the same preset again, or restoring its row,
        // does not touch the document.
        if (data() && data()->selectedPreset() != preset) {
            const UndoPause pause(managedObjectContext());
            data()->setSelectedPreset(preset);
        }
        if (window)
            window->presetEditorViewController()->setPreset(preset);
        reported = {itemOf(preset)};
        break;
    }
    case Kind::History:
        if (window) {
            window->setMainTab(2);
            if (LernixHistoryView *chart = window->historyView())
                chart->setDisplay(GMPageOutlineModel::historyTitles().indexOf(
                    row.data(GMPageOutlineModel::ItemRole).toString()));
        }
        reported = {row.data(GMPageOutlineModel::ItemRole)};
        break;
    case Kind::Group:
        break;
    }
    // Runs for every kind of row. Where no chapter or page is selected it empties m_selectedPages.
    // The window is told after that, so it finds the page list already up to date.
    selectedPagesDidChange();
    if (window)
        window->pageOutlineControllerDidChangeSelectionTo(reported);
}

void GMPageOutlineController::selectedPagesDidChange()
{
    m_selectedPages.clear();
    QSet<GMPage *> listed;
    const auto add = [&](GMPage *page) {
        // A page can be reached twice, by its own row and through its chapter. If a chapter with
        // pages 1 and 2 is selected along with page 2, the list is 1, 2 and not 1, 2, 2. Deleted
        // pages are left out, as the outline may not have been rebuilt yet.
        if (page && !page->isDeleted() && !listed.contains(page)) {
            listed.insert(page);
            m_selectedPages.append(page);
        }
    };
    for (const QModelIndex &row : selectedRows()) {
        KZManagedObject *object = GMPageOutlineModel::objectOf(row);
        if (auto *page = dynamic_cast<GMPage *>(object))
            add(page);
        else if (auto *chapter = dynamic_cast<GMChapter *>(object))
            for (GMPage *page : chapter->allPages())
                add(page);
    }
    if (GMWordsController *list = mainWindow() ? mainWindow()->wordsController() : nullptr)
        list->wordsDidChange();
    emit selectedPagesChanged();
}

void GMPageOutlineController::pagesDidChange()
{
    // The tree comes first, because selectedPagesDidChange reads the pages from its selected rows.
    reloadOutline();
    selectedPagesDidChange();
}

QVariantList GMPageOutlineController::selectedPageItems() const
{
    QVariantList items;
    for (GMPage *page : m_selectedPages)
        items.append(itemOf(page));
    return items;
}

GMPage *GMPageOutlineController::currentPage() const
{
    // The last of the selected pages in outline order, not the one clicked last.
    return m_selectedPages.isEmpty() ? nullptr : m_selectedPages.last();
}

QList<GMPage *> GMPageOutlineController::allPages() const
{
    GMChapter *root = data() ? data()->rootChapter() : nullptr;
    return root ? root->allPages() : QList<GMPage *>();
}

QList<GMSource *> GMPageOutlineController::sourcesOf(const QModelIndexList &rows) const
{
    QList<GMSource *> sources;
    for (const QModelIndex &row : rows) {
        const Kind kind = GMPageOutlineModel::kindOf(row);
        // The kind of the row vouches for the type of its object, hence the static_cast. Groups,
        // presets and history views are passed over.
        if (kind == Kind::Chapter || kind == Kind::Page)
            sources.append(static_cast<GMSource *>(GMPageOutlineModel::objectOf(row)));
    }
    return sources;
}

QList<GMSource *> GMPageOutlineController::selectedSourceAncestors() const
{
    return topmostSources(sourcesOf(selectedRows()));
}

void GMPageOutlineController::reloadOutline()
{
    if (!m_outline)
        return;
    // The rows come back as they were: opened items stay open and selected ones selected.
    QSet<const KZManagedObject *> expandedObjects;
    QSet<int> expandedGroups;
    QList<QVariant> selectedItems;
    std::function<void(const QModelIndex &)> note = [&](const QModelIndex &parent) {
        for (int i = 0; i < m_model->rowCount(parent); ++i) {
            const QModelIndex index = m_model->index(i, 0, parent);
            if (m_outline->isExpanded(index)) {
                // A group has no object it could be remembered by, so its position stands in for
                // it. Objects are remembered by pointer, because the indexes do not survive the
                // reload.
                if (KZManagedObject *object = GMPageOutlineModel::objectOf(index))
                    expandedObjects.insert(object);
                else
                    expandedGroups.insert(i);
                note(index);
            }
        }
    };
    note(QModelIndex());
    // Everything about the selection has to be read as items before the model is reloaded;
    // afterwards the old indexes mean nothing.
    QModelIndexList before = selectedRows();
    QVariant current = m_selection->selectedRow().data(GMPageOutlineModel::ItemRole);
    for (const QModelIndex &row : before)
        selectedItems.append(row.data(GMPageOutlineModel::ItemRole));

    // While this is up, selection changes are not passed on and itemExpansionChanged leaves the
    // selection alone, so the half-built tree is not taken for something the user did.
    m_reloading = true;
    m_model->reload(data());
    for (int group : std::as_const(expandedGroups))
        m_outline->expand(m_model->groupIndex(group));
    std::function<void(const QModelIndex &)> reopen = [&](const QModelIndex &parent) {
        for (int i = 0; i < m_model->rowCount(parent); ++i) {
            const QModelIndex index = m_model->index(i, 0, parent);
            const KZManagedObject *object = GMPageOutlineModel::objectOf(index);
            // A parent is opened before its children are looked at, so a chapter within a chapter
            // is reached once the outer one is open again.
            if (object && expandedObjects.contains(object))
                m_outline->expand(index);
            if (m_outline->isExpanded(index))
                reopen(index);
        }
    };
    reopen(QModelIndex());
    const auto indexOfItem = [this](const QVariant &item) {
        if (item.canConvert<KZManagedObject *>())
            return m_model->indexOfObject(item.value<KZManagedObject *>());
        const qsizetype view = GMPageOutlineModel::historyTitles().indexOf(item.toString());
        return view >= 0 ? m_model->historyIndex(int(view)) : QModelIndex();
    };
    QModelIndexList after;
    for (const QVariant &item : std::as_const(selectedItems))
        if (const QModelIndex index = indexOfItem(item); index.isValid() && rowForIndex(index) >= 0)
            after.append(index);
    const QModelIndex currentIndex = indexOfItem(current);
    // The current row is set again only if it is still among the selected ones, and without
    // changing the selection, which follows in one step.
    if (currentIndex.isValid() && after.contains(currentIndex))
        m_selection->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    m_selection->restoreSelection(after);
    m_reloading = false;
    // Rows whose objects are gone (a delete, an undo of an add) leave the selection; what the
    // window shows follows at once, so no deleted page stays listed.
    if (after.size() != before.size())
        outlineViewSelectionDidChange();
}

void GMPageOutlineController::itemExpansionChanged(const QModelIndex &index, bool expanded)
{
    auto *chapter = dynamic_cast<GMChapter *>(GMPageOutlineModel::objectOf(index));
    // Rows are also expanded by code that follows isOpened. The flag then already agrees and the
    // chapter is not written to.
    if (chapter && chapter->isOpened() != expanded && !chapter->isDeleted()) {
        const UndoPause pause(managedObjectContext());
        chapter->setOpened(expanded);
    }
    // Expanding hides no rows, and during a reload reloadOutline looks after the selection itself.
    if (expanded || m_reloading)
        return;
    // Rows hidden by the collapse leave the selection.
    const QModelIndexList shown = selectedRows();
    // selectedRows counts visible rows, the selection model counts all of them. With three rows
    // selected and two of them in the chapter just closed, 1 stands against 3 and the selection is
    // cut down to the one still shown.
    if (shown.size() != m_selection->selectedIndexes().size()) {
        m_selection->restoreSelection(shown);
        outlineViewSelectionDidChange();
    }
}

void GMPageOutlineController::managedObjectsChanged(const QVariantMap &userInfo)
{
    // The changes are first sorted into two results: reload, when rows come, go or move, and
    // refreshed, the objects whose rows merely look different. What is done about them is decided
    // at the end.
    if (!data())
        return;
    const auto objectsOf = [&](const QString &key) {
        return userInfo.value(key).value<QList<KZManagedObject *>>();
    };
    const auto belongsHere = [this](KZManagedObject *object) {
        GMData *owner = nullptr;
        if (auto *source = dynamic_cast<GMSource *>(object))
            owner = source->document();
        else if (auto *preset = dynamic_cast<GMPreset *>(object))
            owner = static_cast<GMData *>(preset->object(QStringLiteral("document")));
        else
            return false;
        // An object that was just inserted or deleted may have no document to name. It counts as
        // ours, because a needless reload keeps the open and selected rows, while a missed one
        // would leave the outline stale.
        return !owner || owner == data();
    };
    bool reload = false;
    bool wordsCameOrWent = false;
    bool presetsCameOrWent = false;
    for (const QString &key : {GMInsertedObjectsKey, GMDeletedObjectsKey})
        for (KZManagedObject *object : objectsOf(key)) {
            reload = reload || belongsHere(object);
            wordsCameOrWent = wordsCameOrWent || dynamic_cast<GMWord *>(object);
            presetsCameOrWent = presetsCameOrWent || dynamic_cast<GMPreset *>(object);
        }
    QList<KZManagedObject *> refreshed;
    // A word that comes or goes without its page being told (an undone add, a redone delete)
    // still changes the counts the page and chapter rows show.
    if (wordsCameOrWent && data()->rootChapter()) {
        QSet<GMSource *> counted;
        // Climbs from each page to the chapter just below the root, as a count can show on every
        // level in between. The root has no row of its own, and the set keeps a chapter with many
        // pages from being listed again for each of them.
        for (GMPage *page : data()->rootChapter()->allPages())
            for (GMSource *row = page; row && row != data()->rootChapter(); row = row->parent())
                if (!counted.contains(row)) {
                    counted.insert(row);
                    refreshed.append(row);
                }
    }
    for (KZManagedObject *object : objectsOf(GMUpdatedObjectsKey)) {
        // A training mode's row shows its settings as they are edited.
        if (auto *preset = dynamic_cast<GMPreset *>(object)) {
            if (m_model->indexOfObject(preset).isValid())
                refreshed.append(preset);
            continue;
        }
        auto *source = dynamic_cast<GMSource *>(object);
        if (!source)
            continue;
        const QModelIndex index = m_model->indexOfObject(source);
        // Row 0 is a group, so a visible chapter or page lies above 0. One hidden in a closed
        // chapter needs no refresh. One that belongs to the document but has no index yet is
        // missing from the tree, and that takes a reload.
        if (index.isValid() && rowForIndex(index) > 0)
            refreshed.append(source);
        else if (!index.isValid() && source->document() == data() && source != data()->rootChapter())
            reload = true;
        // Children that came or went without an insert or delete of their own (an undo of an
        // add before it was announced, a move) change the rows under their chapter.
        if (auto *chapter = dynamic_cast<GMChapter *>(source)) {
            // The root's children are shown under the first group, so that is where its rows are
            // compared.
            const QModelIndex rows = chapter == data()->rootChapter() ? m_model->groupIndex(0) : index;
            if (rows.isValid() || chapter == data()->rootChapter()) {
                QList<GMSource *> shown;
                for (int i = 0; i < m_model->rowCount(rows); ++i)
                    shown.append(
                        static_cast<GMSource *>(GMPageOutlineModel::objectOf(m_model->index(i, 0, rows))));
                // The lists are compared in order, so a mere change of places counts too: rows A,
                // B against children B, A lead to a reload.
                reload = reload || shown != chapter->hierarchicallyOrderedChildren();
            }
        }
    }
    // An undone new preset or a redone deletion takes the selected one along (or clears the
    // selection, without an insert or delete to tell, when the preset came and went between two
    // announcements); the selection has no inverse to follow it, so it moves to the first left.
    GMPreset *selected = data()->selectedPreset();
    GMPreset *moved = nullptr;
    const bool documentChanged = objectsOf(GMUpdatedObjectsKey).contains(data());
    if ((presetsCameOrWent || documentChanged) && (!selected || !data()->presets().contains(selected))) {
        // value(0) gives null when no presets are left, and the document then has no selected
        // preset.
        moved = data()->orderedPresets().value(0);
        const UndoPause pause(managedObjectContext());
        data()->setSelectedPreset(moved);
    }
    // Only while the training tab is in front does the outline follow to the new preset.
    // selectPreset rebuilds the tree itself, so the reload below is not needed any more.
    if (GMMainWindowController *window = mainWindow(); moved && window && window->isMainTabTraining()) {
        selectPreset(moved);
        return;
    }
    if (reload) {
        reloadOutline();
        return;
    }
    // Reached only when the set of rows is unchanged, so refreshing single rows is enough.
    for (KZManagedObject *object : std::as_const(refreshed))
        m_model->refreshObject(object);
}

// Training flags

void GMPageOutlineController::postSelectedPagesChange()
{
    // One announcement for a burst of changes, after the current event.
    if (m_selectedPagesChangePending)
        return;
    m_selectedPagesChangePending = true;
    QTimer::singleShot(0, this, [this] {
        // Lowered before the post, so that a change made by one of the observers can schedule the
        // next announcement.
        m_selectedPagesChangePending = false;
        GMNotificationCenter::defaultCenter().post(kGMNotificationDidChangeSelectedPages, nullptr);
    });
}

bool GMPageOutlineController::setItemData(const QModelIndex &index, const QVariant &value, int role)
{
    const Kind kind = GMPageOutlineModel::kindOf(index);
    auto *source = dynamic_cast<GMSource *>(GMPageOutlineModel::objectOf(index));
    // Only chapters and pages can be edited in the outline. In this method false means that
    // nothing was changed.
    if (!source || (kind != Kind::Chapter && kind != Kind::Page))
        return false;
    if (role == Qt::EditRole) {
        const QString title = value.toString();
        // An edit that ends with the same title leaves no undo step behind.
        if (title == source->title())
            return false;
        const GMUndoGroup step(managedObjectContext(), GMLocalizedString("Rename"));
        source->setTitle(title);
        return true;
    }
    // Only pages carry a check mark. A value other than Checked clears the flag, and one equal to
    // the present state makes no undo step.
    if (role == Qt::CheckStateRole && kind == Kind::Page) {
        const bool selected = value.toInt() == Qt::Checked;
        if (selected == source->isSelected())
            return false;
        const GMUndoGroup step(managedObjectContext(), GMLocalizedString("Select for training"));
        source->setSelected(selected);
        postSelectedPagesChange();
        return true;
    }
    return false;
}

void GMPageOutlineController::selectOrDeselectPages(bool select)
{
    const QList<GMPage *> pages = selectedPagesForContextMenu();
    if (pages.isEmpty())
        return;
    // One group around the loop, so that a single undo takes back all the pages at once.
    const GMUndoGroup step(managedObjectContext(),
                           GMLocalizedString(select ? "Select for training" : "Deselect for training"));
    for (GMPage *page : pages)
        page->setSelected(select);
}

// Context menu

QList<GMPage *> GMPageOutlineController::selectedPagesForContextMenu() const
{
    // m_clickedRow is -1 while no context menu is open, and row 0 is a group; neither names a
    // page, so the answer is an empty list.
    const QModelIndex clicked = m_clickedRow > 0 ? indexForRow(m_clickedRow) : QModelIndex();
    if (!clicked.isValid())
        return {};
    // A click inside the selection means the whole selection, with the pages of selected chapters
    // already listed. A click outside it means the clicked row alone, and the selection stays
    // untouched.
    if (m_selection->isSelected(clicked))
        return m_selectedPages;
    KZManagedObject *object = GMPageOutlineModel::objectOf(clicked);
    if (auto *page = dynamic_cast<GMPage *>(object))
        return {page};
    if (auto *chapter = dynamic_cast<GMChapter *>(object))
        return chapter->allPages();
    return {};
}

QList<GMSource *> GMPageOutlineController::selectedSourcesForContextMenu() const
{
    const QModelIndex clicked = m_clickedRow > 0 ? indexForRow(m_clickedRow) : QModelIndex();
    // Unlike the pages above, this falls back to the selection when no row was clicked. The delete
    // command of the outline depends on that, as it comes without an open menu.
    if (!clicked.isValid() || m_selection->isSelected(clicked))
        return sourcesOf(selectedRows());
    return sourcesOf({clicked});
}

QList<GMPreset *> GMPageOutlineController::selectedPresetsForContextMenu() const
{
    const QModelIndex clicked = m_clickedRow > 0 ? indexForRow(m_clickedRow) : QModelIndex();
    // The same rule as for chapters and pages: the selection serves when there is no click or the
    // click is inside it, otherwise the clicked row alone.
    QModelIndexList rows =
        !clicked.isValid() || m_selection->isSelected(clicked) ? selectedRows() : QModelIndexList{clicked};
    QList<GMPreset *> presets;
    for (const QModelIndex &row : std::as_const(rows))
        if (GMPageOutlineModel::kindOf(row) == Kind::Preset)
            presets.append(static_cast<GMPreset *>(GMPageOutlineModel::objectOf(row)));
    return presets;
}

bool GMPageOutlineController::validateMenuItem(QAction *item) const
{
    // Besides saying whether the item is enabled, this writes its text, so it has to run each time
    // before the menu is shown.
    const QString name = item->objectName();
    if (name == QLatin1String("addPage") || name == QLatin1String("addChapter"))
        return true;
    if (name == QLatin1String("deletePage")) {
        const QList<GMSource *> sources = selectedSourcesForContextMenu();
        if (sources.size() == 1) {
            item->setText(GMLocalizedFormat("Remove '%@'", {sources.first()->title()}));
            return true;
        }
        if (sources.size() > 1) {
            item->setText(GMLocalizedFormat("Remove %lu lessons/chapters", {qulonglong(sources.size())}));
            return true;
        }
        // Presets come up only when no chapter or page would be removed, the same order of
        // precedence as in deletePage.
        const QModelIndex clicked = m_clickedRow > 0 ? indexForRow(m_clickedRow) : QModelIndex();
        if (GMPageOutlineModel::kindOf(clicked) == Kind::Preset && clicked.isValid()) {
            item->setText(GMLocalizedFormat(
                "Remove '%@'",
                {static_cast<GMPreset *>(GMPageOutlineModel::objectOf(clicked))->presetName()}));
            return true;
        }
        return false;
    }
    const bool selecting = name == QLatin1String("selectPages");
    if (selecting || name == QLatin1String("deselectPages")) {
        const qsizetype count = selectedPagesForContextMenu().size();
        // One lesson has a wording of its own. For 0 the counted text is set as well, and the item
        // is disabled.
        if (count == 1)
            item->setText(GMLocalizedString(selecting ? "Select 1 lesson for training"
                                                      : "Deselect 1 lesson for training"));
        else
            item->setText(GMLocalizedFormat(selecting ? "Select %d lessons for training"
                                                      : "Deselect %d lessons for training",
                                            {qlonglong(count)}));
        return count > 0;
    }
    return true;
}

void GMPageOutlineController::menuNeedsUpdate(QMenu *menu)
{
    if (menu != m_structureActionMenu)
        return;
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items)
        if (!item->isSeparator() && item != items.first())
            item->setEnabled(validateMenuItem(item));
    QAction *first = items.first();
    const QModelIndex clicked = m_clickedRow > 0 ? indexForRow(m_clickedRow) : QModelIndex();
    const Kind kind = GMPageOutlineModel::kindOf(clicked);
    const bool source = clicked.isValid() && (kind == Kind::Chapter || kind == Kind::Page);
    first->setVisible(source);
    first->setEnabled(source);
    if (!source)
        return;
    const qsizetype selected = selectedRows().size();
    // The number is that of the selected rows, so a chapter counts as one however many pages it
    // has.
    if (m_selection->isSelected(clicked) && selected > 1)
        first->setText(GMLocalizedFormat("You clicked on %ld items!", {qlonglong(selected)}));
    else
        first->setText(
            GMLocalizedFormat("You clicked on: '%@'",
                              {static_cast<GMSource *>(GMPageOutlineModel::objectOf(clicked))->title()}));
}

void GMPageOutlineController::showContextMenu(const QPoint &position)
{
    if (!m_outline || !m_structureActionMenu)
        return;
    const QModelIndex clicked = m_outline->indexAt(position);
    // A click on empty space gives an invalid index and so -1, and the menu then works on the
    // selection or on nothing.
    m_clickedRow = rowForIndex(clicked);
    // exec returns only after the menu has closed, and a chosen action runs before that.
    // m_clickedRow is therefore valid for menuNeedsUpdate and for the actions, and is taken back
    // afterwards so that commands from elsewhere do not see an old click.
    m_structureActionMenu->exec(m_outline->viewport()->mapToGlobal(position));
    m_clickedRow = -1;
}

// Adding

void GMPageOutlineController::addPage()
{
    createAndAddPageWithDefaultTitle();
}

GMPage *GMPageOutlineController::createAndAddPageWithDefaultTitle()
{
    if (!data())
        return nullptr;
    const QList<GMPage *> pages = allPages();
    QString title;
    // With exactly one page selected the new title is derived from that page's title, passing over
    // titles already in use. Otherwise it is numbered by the count of pages: with four pages the
    // new one gets 5.
    if (m_selectedPages.size() == 1) {
        QSet<QString> taken;
        for (const GMPage *page : pages)
            taken.insert(page->title());
        title = titleForNewPageAfter(m_selectedPages.first()->title(), [&taken](const QString &candidate) {
            return taken.contains(candidate);
        });
    } else {
        title = GMLocalizedFormat("Page Name %ld", {qlonglong(pages.size() + 1)});
    }
    return createAndAddPageWithTitle(title);
}

GMPage *GMPageOutlineController::createAndAddPageWithTitle(const QString &title)
{
    if (!managedObjectContext())
        return nullptr;
    // Opened before the insertion, so that creating, naming and placing the page all fall within
    // this step.
    const GMUndoGroup step(managedObjectContext(), GMLocalizedString("Add Page"));
    GMPage *page = GMPage::insertNewObjectInContext(managedObjectContext());
    page->setTitle(title);
    addSource(page);
    return page;
}

void GMPageOutlineController::addChapter()
{
    // The counter is static: it runs on through all documents of the session and does not look at
    // the chapters that exist.
    const QString title = GMLocalizedFormat("Chapter Name %ld", {qlonglong(s_chapterCounter)});
    ++s_chapterCounter;
    createChapterWithTitle(title);
}

GMChapter *GMPageOutlineController::createChapterWithTitle(const QString &title)
{
    if (!managedObjectContext())
        return nullptr;
    const GMUndoGroup step(managedObjectContext(), GMLocalizedString("Add Chapter"));
    GMChapter *chapter = GMChapter::insertNewObjectInContext(managedObjectContext());
    chapter->setTitle(title);
    addSource(chapter);
    return chapter;
}

void GMPageOutlineController::addSource(GMSource *source)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!source || !context || !data())
        return;
    const GMUndoGroup step(context,
                           GMLocalizedString(dynamic_cast<GMPage *>(source) ? "Add Page" : "Add Chapter"));
    GMError error;
    // Permanent identifiers are asked for only when there is a store to assign them. A failure is
    // logged and the source is added all the same.
    if (context->persistentStoreCoordinator() &&
        !context->persistentStoreCoordinator()->persistentStores().isEmpty() &&
        !context->obtainPermanentIDsForObjects({source}, &error))
        // The node still works with its temporary identifier until the next save gives it one.
        GMLog::plain(QStringLiteral("Could not obtainPermanentIDsForObjects: %1").arg(error.description()));
    // The clicked row counts while the context menu is open, otherwise the selected one. A group
    // has no chapter or page behind it, so the root stays the target.
    QModelIndex reference = m_clickedRow >= 0 ? indexForRow(m_clickedRow) : QModelIndex();
    if (!reference.isValid())
        reference = m_selection->selectedRow();
    GMChapter *target = data()->rootChapter();
    KZManagedObject *object = GMPageOutlineModel::objectOf(reference);
    GMChapter *chapter = dynamic_cast<GMChapter *>(object);
    if (auto *page = dynamic_cast<GMPage *>(object))
        chapter = page->parent();
    if (chapter) {
        const QModelIndex chapterIndex = m_model->indexOfObject(chapter);
        const bool open = chapterIndex.isValid() && m_outline && m_outline->isExpanded(chapterIndex);
        // A new page goes into the reference chapter only if that chapter is open. With a closed
        // chapter, or for a new chapter, the target is the level around it. For a page at the top
        // level the reference chapter is the root, which has no parent, so the root is used.
        if (dynamic_cast<GMPage *>(source) && open)
            target = chapter;
        else
            target = chapter->parent() ? chapter->parent() : data()->rootChapter();
    }
    if (!target)
        return;
    target->addChild(source);
    // The tree is rebuilt before the new row is looked for, because the source has no index until
    // then.
    pagesDidChange();
    expandToShow(source);
    const QModelIndex row = m_model->indexOfObject(source);
    if (m_outline && row.isValid())
        m_outline->expand(row);
    selectRows({row});
    if (GMMainWindowController *window = mainWindow())
        window->setMainTab(0);
}

// Deleting

void GMPageOutlineController::deleteSelectedRowsInOutlineView(LernixOutlineView *)
{
    deletePage();
}

void GMPageOutlineController::deletePage()
{
    const QList<GMSource *> sources = selectedSourcesForContextMenu();
    QPointer<GMPageOutlineController> self(this);
    // Chapters and pages go first: presets are deleted only when no chapter or page is meant.
    if (!sources.isEmpty()) {
        const QString text =
            GMLocalizedCountFormat("Really delete %ld item?", GMLocalizedKey("Really delete %ld items?"),
                                   sources.size(), {QLocale().toString(sources.size())});
        // Objects are looked up again on confirmation: the sheet may stay open a while.
        QList<GMManagedObjectID> ids;
        for (const GMSource *source : sources)
            ids.append(source->objectID());
        checkDeletion(m_view, text, GMLocalizedString("Delete"), [self, ids] {
            if (!self || !self->managedObjectContext())
                return;
            GMManagedObjectContext *context = self->managedObjectContext();
            // Text typed into a word of a page about to go is not written to it.
            if (GMWordsController *list =
                    self->mainWindow() ? self->mainWindow()->wordsController() : nullptr)
                list->abortEditing();
            {
                // The group ends with this block, so the outline is rebuilt after the step is
                // closed.
                const GMUndoGroup step(context, GMLocalizedString("Delete"));
                for (const GMManagedObjectID &id : ids)
                    if (auto *source = dynamic_cast<GMSource *>(context->objectWithID(id));
                        source && !source->isDeleted())
                        source->deleteWithDescendants();
            }
            self->pagesDidChange();
        });
        return;
    }
    deletePresets(selectedPresetsForContextMenu());
}

void GMPageOutlineController::deletePresets(const QList<GMPreset *> &presets)
{
    if (presets.isEmpty() || !data())
        return;
    // Tests and the training tab need a training mode to read.
    if (presets.size() >= data()->presets().size()) {
        QApplication::beep();
        return;
    }
    QPointer<GMPageOutlineController> self(this);
    const QString text =
        GMLocalizedCountFormat("Really delete %ld preset?", GMLocalizedKey("Really delete %ld presets?"),
                               presets.size(), {QLocale().toString(presets.size())});
    QList<GMManagedObjectID> ids;
    for (const GMPreset *preset : presets)
        ids.append(preset->objectID());
    checkDeletion(m_view, text, GMLocalizedString("Delete"), [self, ids] {
        if (!self || !self->managedObjectContext() || !self->data())
            return;
        GMManagedObjectContext *context = self->managedObjectContext();
        GMData *data = self->data();
        GMPreset *selected = nullptr;
        {
            const GMUndoGroup step(context, GMLocalizedString("Delete"));
            for (const GMManagedObjectID &id : ids) {
                auto *preset = dynamic_cast<GMPreset *>(context->objectWithID(id));
                // The number is checked again for each preset, since others may have gone while
                // the sheet was open. One preset is left in any case.
                if (!preset || preset->isDeleted() || data->presets().size() < 2)
                    continue;
                // Taken out of the document's list here and now, so that the count is right when
                // the next identifier is checked.
                data->removePresetsObject(preset);
                context->deleteObject(preset);
            }
            // The selection has no inverse to follow a deletion: it would name a removed preset.
            selected = data->selectedPreset();
            if (!selected || selected->isDeleted()) {
                selected = data->orderedPresets().value(0);
                data->setSelectedPreset(selected);
            }
        }
        // Called even if the selected preset has not changed, because it also rebuilds the outline
        // without the deleted rows.
        self->selectPreset(selected);
    });
}

void GMPageOutlineController::selectPreset(GMPreset *preset)
{
    if (!preset || !m_outline)
        return;
    reloadOutline();
    // The group has to be open, because rows in a closed one are not counted as selected. The
    // index is fetched only after the reload, which makes earlier ones useless.
    m_outline->expand(m_model->groupIndex(2));
    const QModelIndex row = m_model->indexOfObject(preset);
    if (row.isValid())
        selectRows({row});
}

void GMPageOutlineController::outlineDoubleClick(const QModelIndex &index)
{
    const Kind kind = GMPageOutlineModel::kindOf(index);
    // Limited to the kinds of row whose title setItemData accepts.
    if (m_outline && index.isValid() && (kind == Kind::Chapter || kind == Kind::Page))
        m_outline->edit(index);
}

// Pasteboard

QList<GMSource *> GMPageOutlineController::draggedSources()
{
    QList<GMSource *> sources;
    for (const DraggedSource &dragged : std::as_const(s_draggedSources)) {
        // The order of the tests matters: once the context is gone its objects are gone too, and
        // the source pointer must not be followed.
        if (dragged.context && !dragged.source->isDeleted())
            sources.append(dragged.source);
    }
    return sources;
}

void GMPageOutlineController::draggingSessionEnded()
{
    s_draggedSources.clear();
}

void GMPageOutlineController::setCSVImportOpener(CSVImportOpener opener)
{
    s_csvImportOpener = std::move(opener);
}

QList<GMManagedObjectContext *> GMPageOutlineController::knownContexts() const
{
    QList<GMManagedObjectContext *> contexts;
    // The controller's own context comes first, then those of the other live controllers. A
    // context shared by several controllers is listed once.
    if (managedObjectContext())
        contexts.append(managedObjectContext());
    for (const QPointer<GMPageOutlineController> &controller : liveControllers())
        if (controller && controller->managedObjectContext() &&
            !contexts.contains(controller->managedObjectContext()))
            contexts.append(controller->managedObjectContext());
    return contexts;
}

QList<GMSource *> GMPageOutlineController::sourcesFromPasteboard(const QMimeData *pasteboard) const
{
    QList<GMSource *> sources;
    const QList<GMManagedObjectContext *> contexts = knownContexts();
    // The pasteboard holds identifiers, not the objects, so a source can be found only while some
    // open outline still has its context.
    for (const QString &uri : sourceURIsFromMimeData(pasteboard))
        if (auto *source = dynamic_cast<GMSource *>(objectForURI(uri, contexts));
            source && !source->isDeleted())
            sources.append(source);
    return sources;
}

QList<GMSource *> GMPageOutlineController::topmostSources(const QList<GMSource *> &sources)
{
    // A chapter copied with one of its own pages is copied once, with the page inside.
    QList<GMSource *> tops;
    for (GMSource *source : sources) {
        bool inside = false;
        for (const GMSource *other : sources)
            if (const auto *chapter = dynamic_cast<const GMChapter *>(other); chapter && chapter != source)
                inside = inside || source->hasAncestor(chapter);
        // From a chapter, one of its pages and a page elsewhere, the chapter and the page
        // elsewhere remain. The second test drops a source that is listed twice.
        if (!inside && !tops.contains(source))
            tops.append(source);
    }
    return tops;
}

bool GMPageOutlineController::writeItems(const QModelIndexList &items, QMimeData *data)
{
    QList<GMSource *> sources;
    QList<GMPreset *> presets;
    for (const QModelIndex &item : items) {
        const Kind kind = GMPageOutlineModel::kindOf(item);
        if (kind == Kind::Chapter || kind == Kind::Page)
            sources.append(static_cast<GMSource *>(GMPageOutlineModel::objectOf(item)));
        else if (kind == Kind::Preset)
            presets.append(static_cast<GMPreset *>(GMPageOutlineModel::objectOf(item)));
    }
    data->clear();
    if (!sources.isEmpty()) {
        s_draggedSources.clear();
        // The pointers are kept beside the pasteboard data, because a move within the document
        // works on the objects themselves.
        for (GMSource *source : std::as_const(sources))
            s_draggedSources.append({source->managedObjectContext(), source});
        QStringList uris;
        QList<GMPage *> pages;
        for (GMSource *source : std::as_const(sources)) {
            uris.append(source->objectID().URIRepresentation().toString());
            if (auto *page = dynamic_cast<GMPage *>(source))
                pages.append(page);
            else if (auto *chapter = dynamic_cast<GMChapter *>(source))
                pages.append(chapter->allPages());
        }
        // The type belongs to this document alone. It is how a drop tells a move within the
        // document from a copy out of another one.
        data->setData(selfSourcesType(document()), archivedStrings(uris));
        setSourcesInMimeData(sources, data);
        // Other programs get the words as text.
        data->setText(stringFromPages(pages));
    }
    if (!presets.isEmpty()) {
        QVariantList parameters;
        // Presets travel as their parameters and not as references, so they can be pasted even
        // when the document they came from is closed.
        for (const GMPreset *preset : std::as_const(presets))
            parameters.append(preset->parametersForJSON());
        data->setData(kLernixPresetsType, GMKeyedArchiver::archivedData(parameters));
    }
    // False tells the caller that there is nothing to offer, and it then throws the data away.
    return !sources.isEmpty() || !presets.isEmpty();
}

QList<GMWord *> GMPageOutlineController::ownWordsFromPasteboard(const QMimeData *pasteboard) const
{
    QList<GMWord *> words;
    GMManagedObjectContext *context = managedObjectContext();
    // The type is the document's own, so its context is the only one to search. Words deleted
    // since the copy are left out.
    for (const QString &uri : unarchivedStrings(pasteboard->data(selfWordsType(document()))))
        if (auto *word = dynamic_cast<GMWord *>(objectForURI(uri, {context})); word && !word->isDeleted())
            words.append(word);
    return words;
}

void GMPageOutlineController::addCopiesOfWords(const QList<GMWord *> &words, GMPage *page)
{
    // New objects of their own: the original and the copy must never pass for one another.
    page->addOrderedWords(copiesOfWords(words, managedObjectContext()));
}

bool GMPageOutlineController::canPasteFromPasteboard(const QMimeData *data) const
{
    if (!data)
        return false;
    // Words of another document need the word list's reader of the pasteboard, which is not
    // there yet: only this document's own words are offered.
    if (data->hasFormat(selfWordsType(document())) && m_selectedPages.size() == 1)
        return true;
    return data->hasFormat(kLernixSourcesType) || data->hasFormat(kLernixPresetsType);
}

void GMPageOutlineController::pasteFromPasteboard(const QMimeData *pasteboard)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!pasteboard || !context || !data())
        return;
    const GMUndoGroup step(context, GMLocalizedString("Paste"));
    // The same condition as in canPasteFromPasteboard, so the command is offered for words exactly
    // when this branch can use them. It ends here: other formats on the pasteboard are not looked
    // at.
    if (pasteboard->hasFormat(selfWordsType(document())) && m_selectedPages.size() == 1) {
        addCopiesOfWords(ownWordsFromPasteboard(pasteboard), m_selectedPages.first());
        data()->updateCounts();
        selectedPagesDidChange();
        return;
    }
    if (pasteboard->hasFormat(kLernixSourcesType)) {
        GMChapter *root = data()->rootChapter();
        auto *reference = dynamic_cast<GMSource *>(GMPageOutlineModel::objectOf(m_selection->selectedRow()));
        GMChapter *target = nullptr;
        qint64 index = 0;
        // A selected chapter takes the copies at its end, and so does the root when neither a
        // chapter nor a page is selected.
        if (auto *chapter = dynamic_cast<GMChapter *>(reference ? reference : root)) {
            target = chapter;
            index = chapter->children().size();
        } else if (reference) {
            target = reference->parent() ? reference->parent() : root;
            // After a selected page the copies follow directly: behind B in A, B, C the index is 1
            // + 1 = 2, in front of C.
            index = target->orderedChildren().indexOf(reference) + 1;
        }
        const QList<GMSource *> tops = topmostSources(sourcesFromPasteboard(pasteboard));
        if (target && !tops.isEmpty())
            insertChildren(copiesOfSources(tops, context), target, index);
    }
    // Not an alternative to the branch above: a copy of chapters and presets together fills both
    // formats, and both are pasted within the one step.
    if (pasteboard->hasFormat(kLernixPresetsType)) {
        qint64 number = GMPreset::numberForNewPresetIn(data());
        for (const QVariant &entry :
             GMKeyedUnarchiver::unarchiveObject(pasteboard->data(kLernixPresetsType)).toList()) {
            // An entry that is not a map is skipped and uses up no number.
            if (entry.metaType() != QMetaType::fromType<QVariantMap>())
                continue;
            GMPreset *preset = GMPreset::insertNewObjectInContext(context);
            preset->setParameters(entry.toMap());
            // The first free number is asked for once and counted up from there: if it is 4, two
            // pasted presets get 4 and 5.
            preset->setNumber(number++);
            data()->addPresetsObject(preset);
        }
    }
}

void GMPageOutlineController::insertChildren(const QList<GMSource *> &sources, GMChapter *chapter,
                                             qint64 index)
{
    if (!chapter || sources.isEmpty())
        return;
    chapter->insertChildren(sources, qsizetype(index));
    if (data())
        data()->updateCounts();
    // The copies have rows only after this rebuild, so opening their chapters and selecting them
    // has to come later.
    pagesDidChange();
    QModelIndexList rows;
    for (GMSource *source : sources) {
        expandToShow(source);
        if (const QModelIndex row = m_model->indexOfObject(source); row.isValid())
            rows.append(row);
    }
    selectRows(rows);
}

// Drag and drop

GMChapter *GMPageOutlineController::dropTargetChapter(const QModelIndex &item) const
{
    if (!data())
        return nullptr;
    // The first group stands for the root chapter, and the other groups take no sources. For any
    // other row the cast leaves only chapters.
    if (item.isValid() && GMPageOutlineModel::kindOf(item) == Kind::Group)
        return item.row() == 0 ? data()->rootChapter() : nullptr;
    return dynamic_cast<GMChapter *>(GMPageOutlineModel::objectOf(item));
}

Qt::DropAction GMPageOutlineController::validateDrop(const QMimeData *pasteboard, Qt::DropAction offered,
                                                     const QModelIndex &item, int childIndex) const
{
    if (!pasteboard || !data())
        return Qt::IgnoreAction;
    // A negative index is a drop on the item itself, any other a place between its children.
    const bool on = childIndex < 0;
    // Data with URLs is settled here, whatever other formats it has: exactly one local CSV file is
    // taken, as a copy, on any row.
    if (pasteboard->hasUrls()) {
        const QList<QUrl> urls = pasteboard->urls();
        return urls.size() == 1 && isCSVFile(urls.first()) ? Qt::CopyAction : Qt::IgnoreAction;
    }
    KZManagedObject *object = GMPageOutlineModel::objectOf(item);
    GMChapter *chapter = dropTargetChapter(item);
    auto *target = chapter ? static_cast<GMSource *>(chapter) : dynamic_cast<GMPage *>(object);
    if (!target)
        return Qt::IgnoreAction;
    const bool onPage = on && dynamic_cast<GMPage *>(target);
    if (pasteboard->hasFormat(selfSourcesType(document()))) {
        for (GMSource *source : draggedSources()) {
            const auto *dragged = dynamic_cast<const GMChapter *>(source);
            // A chapter cannot land on itself or anywhere below itself, because it would become
            // its own ancestor. One such source is enough to refuse the whole drag.
            if (source == target || (dragged && dragged->isAncestorOf(target)))
                return Qt::IgnoreAction;
        }
        if (onPage || !chapter)
            return Qt::IgnoreAction;
        return Qt::MoveAction;
    }
    if (pasteboard->hasFormat(kLernixSourcesType))
        return onPage || !chapter ? Qt::IgnoreAction : Qt::CopyAction;
    // Words go onto a page and not between rows. Every offer other than a copy counts as a move.
    if (pasteboard->hasFormat(selfWordsType(document())) || pasteboard->hasFormat(kLernixWordsType))
        return onPage ? (offered == Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction) : Qt::IgnoreAction;
    return Qt::IgnoreAction;
}

bool GMPageOutlineController::acceptDrop(const QMimeData *pasteboard, Qt::DropAction offered,
                                         const QModelIndex &item, int childIndex)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!pasteboard || !context || !data())
        return false;
    KZManagedObject *object = GMPageOutlineModel::objectOf(item);
    if (pasteboard->hasFormat(selfSourcesType(document()))) {
        // An invalid item is the free space of the outline and stands for the root chapter.
        GMChapter *target = item.isValid() ? dropTargetChapter(item) : data()->rootChapter();
        if (!target || offered == Qt::CopyAction)
            return false;
        const QList<GMSource *> sources = draggedSources();
        // All sources are checked before the first change, so a refused drop leaves the tree as it
        // was.
        for (GMSource *source : sources) {
            if (source == target) {
                GMLog::plain(QStringLiteral("!! not possible: can't move chapter as child of chapter"));
                return false;
            }
            if (const auto *chapter = dynamic_cast<const GMChapter *>(source);
                chapter && chapter->isAncestorOf(target)) {
                GMLog::plain(QStringLiteral("!! not possible: can't move chapter to a descendant"));
                return false;
            }
        }
        if (sources.isEmpty())
            return false;
        {
            const GMUndoGroup step(context, GMLocalizedString("Move"));
            // childIndex is handed on as it came, so the -1 of a drop on the chapter itself
            // arrives there too.
            target->renumberChildren(childrenAfterDrop(target, sources, childIndex));
        }
        reloadOutline();
        return true;
    }
    if (pasteboard->hasFormat(kLernixSourcesType)) {
        // Chapters and pages of another document are copied whole to where they were dropped.
        GMChapter *target = item.isValid() ? dropTargetChapter(item) : data()->rootChapter();
        // The originals are found by their identifiers and reduced to the topmost ones, so that a
        // page is not copied a second time beside its chapter.
        const QList<GMSource *> originals = topmostSources(sourcesFromPasteboard(pasteboard));
        if (!target || originals.isEmpty())
            return false;
        const GMUndoGroup step(context, GMLocalizedString("Copy"));
        // A drop on the chapter itself appends: with five children the copies start at index 5.
        // Between rows the given place is used.
        insertChildren(copiesOfSources(originals, context), target,
                       childIndex < 0 ? target->children().size() : childIndex);
        return true;
    }
    if (pasteboard->hasFormat(selfWordsType(document()))) {
        auto *page = dynamic_cast<GMPage *>(object);
        if (!page)
            return false;
        const QList<GMWord *> words = ownWordsFromPasteboard(pasteboard);
        const GMUndoGroup step(context, GMLocalizedString(offered == Qt::CopyAction ? "Copy" : "Move"));
        if (offered == Qt::CopyAction) {
            addCopiesOfWords(words, page);
        } else {
            // All the words leave their old pages before the list is added, so words dropped on
            // the page they came from are taken out first and not held twice.
            for (GMWord *word : words)
                word->removeFromParent();
            page->addOrderedWords(words);
        }
        // The pages keep their rows here and only their numbers of words change, so the counts and
        // the word list are renewed without rebuilding the tree.
        data()->updateCounts();
        selectedPagesDidChange();
        return true;
    }
    if (pasteboard->hasUrls()) {
        const QList<QUrl> urls = pasteboard->urls();
        if (urls.isEmpty() || !isCSVFile(urls.first()))
            return false;
        GMChapter *chapter = nullptr;
        // The import gets a chapter to work in: that of the page under the pointer, the chapter
        // itself, or the root when the drop hit neither.
        if (auto *page = dynamic_cast<GMPage *>(object))
            chapter = page->parent();
        else
            chapter = dynamic_cast<GMChapter *>(object);
        if (!chapter)
            chapter = data()->rootChapter();
        if (s_csvImportOpener)
            s_csvImportOpener(urls.first(), chapter);
        return true;
    }
    return false;
}
