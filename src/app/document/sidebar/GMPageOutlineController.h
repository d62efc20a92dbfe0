#pragma once

#include "document/GMViewController.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <functional>

class GMChapter;
class GMMainWindowController;
class GMPage;
class GMWord;
class GMPageOutlineModel;
class GMPageOutlineSelectionModel;
class GMPageOutlineView;
class GMPreset;
class GMSource;
class KZManagedObject;
class LernixOutlineView;
class QAction;
class QClipboard;
class QMenu;
class QMimeData;
class QWidget;

// The sidebar of a document's main window: the outline of the document's chapters and pages,
// the history views and the training modes. What is selected decides what the window shows;
// the pages under the selection are what the word list, tests, printing and exporting read.
// Adding, renaming, deleting, copying, pasting and dragging chapters and pages happen here,
// each one undo step.
class GMPageOutlineController : public GMViewController
{
    Q_OBJECT

public:
    explicit GMPageOutlineController(QObject *parent = nullptr);
    ~GMPageOutlineController() override;

    QWidget *view() const;
    LernixOutlineView *pageOutlineView() const;
    GMPageOutlineModel *outlineModel() const { return m_model; }
    QMenu *structureActionMenu() const;

    // The pages under the selected rows, in row order, each once.
    QList<GMPage *> selectedPages() const { return m_selectedPages; }
    QVariantList selectedPageItems() const;
    GMPage *currentPage() const;
    QList<GMPage *> allPages() const;
    // Selects the item's row alone, when it has one.
    void selectItem(const QVariant &item);
    // Selects the pages' rows in place of the selection, opening the chapters they lie in.
    void selectPages(const QList<GMPage *> &pages);
    QList<GMSource *> selectedSourceAncestors() const;
    // Select All: the rows of every chapter and page shown (a closed chapter stands for its
    // pages), not the training modes and history views beside them.
    void selectAll();
    bool canSelectAll() const { return !sourceRows().isEmpty(); }
    void pagesDidChange();
    void selectedPagesDidChange();

    // The items of the rows the outline shows, top to bottom, and of the selected ones.
    QModelIndexList visibleRows() const;
    QModelIndexList selectedRows() const;
    int rowForIndex(const QModelIndex &index) const;
    QModelIndex indexForRow(int row) const;

    // The row a context menu was opened on; -1 for none. Row 0 counts as none.
    void setClickedRow(int row) { m_clickedRow = row; }
    int clickedRow() const { return m_clickedRow; }
    QList<GMPage *> selectedPagesForContextMenu() const;
    QList<GMSource *> selectedSourcesForContextMenu() const;
    QList<GMPreset *> selectedPresetsForContextMenu() const;
    // Marks the context menu's pages for training (true) or not.
    void selectOrDeselectPages(bool select);
    // Titles and enables the sidebar's menu items ("addPage", "addChapter", "deletePage",
    // "selectPages", "deselectPages" by object name); true for an enabled item.
    bool validateMenuItem(QAction *item) const;
    // Before the context menu opens: its items validated, and its first one naming the
    // clicked chapter or page, or the number of selected rows when it is one of several.
    void menuNeedsUpdate(QMenu *menu);

    // Editing.
    void addPage();
    GMPage *createAndAddPageWithDefaultTitle();
    GMPage *createAndAddPageWithTitle(const QString &title);
    void addChapter();
    GMChapter *createChapterWithTitle(const QString &title);
    void addSource(GMSource *source);
    // Asks first; chapters and pages go with everything below them.
    void deletePage();
    void deleteSelectedRowsInOutlineView(LernixOutlineView *outline);
    // Asks, then deletes the presets in one undo step; a document keeps one at least, and the
    // selected preset moves to the first one left when it goes.
    void deletePresets(const QList<GMPreset *> &presets);
    // Opens the training modes and selects the preset's row.
    void selectPreset(GMPreset *preset);
    void outlineDoubleClick(const QModelIndex &index);

    // Pasteboard and drag and drop.
    bool writeItems(const QModelIndexList &items, QMimeData *data);
    bool canPasteFromPasteboard(const QMimeData *data) const;
    void pasteFromPasteboard(const QMimeData *data);
    void insertChildren(const QList<GMSource *> &sources, GMChapter *chapter, qint64 index);
    // The chapters and pages named on the pasteboard, from any open document.
    QList<GMSource *> sourcesFromPasteboard(const QMimeData *pasteboard) const;
    // This document's words the pasteboard names (as its own drags and copies write them).
    QList<GMWord *> ownWordsFromPasteboard(const QMimeData *pasteboard) const;
    void addCopiesOfWords(const QList<GMWord *> &words, GMPage *page);
    // Without those that lie under another chapter of the list.
    static QList<GMSource *> topmostSources(const QList<GMSource *> &sources);
    // The operation a drop would have; Qt::IgnoreAction refuses it. The child index is -1 for
    // a drop on the item.
    Qt::DropAction validateDrop(const QMimeData *data, Qt::DropAction offered, const QModelIndex &item,
                                int childIndex) const;
    bool acceptDrop(const QMimeData *data, Qt::DropAction offered, const QModelIndex &item, int childIndex);
    static void draggingSessionEnded();
    // The chapters and pages of the latest write to a pasteboard, for the whole program.
    static QList<GMSource *> draggedSources();

    // Opens the CSV import for a dropped file into the chapter; the window that has one sets it.
    using CSVImportOpener = std::function<void(const QUrl &url, GMChapter *chapter)>;
    static void setCSVImportOpener(CSVImportOpener opener);

signals:
    void selectedPagesChanged();

private:
    GMMainWindowController *mainWindow() const;
    void documentDidChange();
    void expandInitialRows();
    void restoreSettings();
    void outlineViewSelectionDidChange();
    void reloadOutline();
    void managedObjectsChanged(const QVariantMap &userInfo);
    bool setItemData(const QModelIndex &index, const QVariant &value, int role);
    void itemExpansionChanged(const QModelIndex &index, bool expanded);
    void selectRows(const QModelIndexList &rows, bool scrollToLast = true);
    void expandToShow(const KZManagedObject *object);
    void showContextMenu(const QPoint &position);
    void postSelectedPagesChange();
    QList<GMSource *> sourcesOf(const QModelIndexList &rows) const;
    QModelIndexList sourceRows() const;
    GMChapter *dropTargetChapter(const QModelIndex &item) const;
    QList<GMManagedObjectContext *> knownContexts() const;

    QPointer<QWidget> m_view;
    QPointer<GMPageOutlineView> m_outline;
    QPointer<QMenu> m_structureActionMenu;
    GMPageOutlineModel *m_model = nullptr;
    GMPageOutlineSelectionModel *m_selection = nullptr;
    QList<GMPage *> m_selectedPages;
    GMManagedObjectContext *m_observedContext = nullptr;
    int m_clickedRow = -1;
    int m_setUpGeneration = 0;
    bool m_reloading = false;
    bool m_selectedPagesChangePending = false;
};
