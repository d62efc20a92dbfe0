/*
 * Runs the word list of a document: it builds the search field, scope bar and table, fetches the
 * words of the sidebar's pages, and follows changes in the store. Most refreshes go through
 * wordsDidChange, which skips the fetch when listKey shows that nothing changed, answers a search
 * from the in-memory index when it can, and otherwise lets the model fetch. Changes mark the list
 * and the page numbering as outdated, and single-shot timers gather bursts of them into one
 * refetch, recount or measuring. Row heights and pictures are cached by object ID and have to be
 * dropped whenever a text, font, column width or picture changes. Column layout is written to the
 * document's settings outside undo, except while m_restoringColumns is set.
 */
#include "document/wordlist/GMWordsController.h"

#include "document/GMDataKitDocument.h"
#include "document/GMDocumentLabels.h"
#include "document/GMMainWindowController.h"
#include "document/GMWordPresentation.h"
#include "document/LernixDocument.h"
#include "document/LernixLabel.h"
#include "document/sidebar/GMPageOutlineController.h"
#include "document/wordlist/GMWordCellDelegate.h"
#include "document/wordlist/GMWordsTableModel.h"
#include "document/wordlist/LernixViewOptions.h"
#include "document/wordlist/WordColumnFunctions.h"
#include "document/wordlist/WordFilterFunctions.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMClock.h"
#include "foundation/threads/GMOperationQueue.h"
#include "foundation/values/DateFunctions.h"
#include "foundation/values/GMUserDefaults.h"
#include "interchange/csv/PageTextExport.h"
#include "kit/GMAlertPresenter.h"
#include "kit/drawing/DrawingFunctions.h"
#include "kit/drawing/GMTextMeasurer.h"
#include "kit/tables/GMWordsTableView.h"
#include "kit/tables/LernixTableHeaderView.h"
#include "kit/tables/TableViewStateFunctions.h"
#include "model/GMChapter.h"
#include "model/GMData.h"
#include "model/GMPage.h"
#include "model/GMSetting.h"
#include "model/GMSettings.h"
#include "model/GMWord.h"
#include "model/preset/GMPreset.h"
#include "shell/GMApplicationLog.h"
#include "shell/LernixActionController.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"
#include "store/GMUndoGroup.h"
#include "store/GMUndoManager.h"
#include "text/AnswerTextFunctions.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Layout changes are written under this key. The older key is read only when this one holds no
// usable layout.
const QString kColumnStatesKey = QStringLiteral("WordTableColumnStatesV2");
const QString kOlderColumnStatesKey = QStringLiteral("WordTableColumnStates");
const QString kVisibleColumnsKey = QStringLiteral("GMSettingWordTableViewVisibleColumns");
const QString kSource = QStringLiteral("Source");
const QString kTarget = QStringLiteral("Target");
const QString kComment = QStringLiteral("Comment");
const QString kImage = QStringLiteral("Image");
const QString kMark = QStringLiteral("Mark");
const QString kNextReview = QStringLiteral("NextReview");
// The search texts are read in slices this long, so that scrolling and typing stay smooth.
constexpr int kIndexSliceMilliseconds = 8;
// The first slice waits until the list is painted, and a page merely passed through with the
// arrow keys is not read at all.
constexpr int kIndexStartMilliseconds = 50;

// Calling start() on a running timer begins its wait again, so a burst of requests ends in one
// timeout after the last of them. The owner deletes the timer.
QTimer *singleShotTimer(QObject *owner, int milliseconds)
{
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(milliseconds);
    return timer;
}

// A missing text or a hidden column counts as no height. The cap of 2000 points keeps a single
// very long text from producing an endless row.
double measuredHeight(const GMAttributedString &text, double width)
{
    if (!text || width <= 0)
        return 0;
    return std::min(2000.0, GMTextMeasurer::heightForWidth(*text, width));
}

// A stored layout the table can take: a list of entries, each naming a column, that keeps the
// two text columns in a dictionary form (which hides every column it does not name).
bool isUsableColumnStates(const QVariant &states)
{
    QVariantList entries;
    bool dictionary = false;
    // Two forms are accepted: a bare list of entries, or a map holding the list under States. A
    // map counts as the dictionary form once its Version is 1 or more; without a Version it is
    // checked like a bare list.
    if (states.metaType().id() == QMetaType::QVariantMap ||
        states.metaType().id() == QMetaType::QVariantHash) {
        const QVariantMap map = states.toMap();
        entries = map.value(QStringLiteral("States")).toList();
        dictionary = map.value(QStringLiteral("Version")).toLongLong() >= 1;
    } else if (states.metaType().id() == QMetaType::QVariantList ||
               states.metaType().id() == QMetaType::QStringList) {
        entries = states.toList();
    } else {
        return false;
    }
    if (entries.isEmpty())
        return false;
    QStringList identifiers;
    for (const QVariant &entry : entries) {
        // A single bad entry rejects the whole layout, so that restoreColumns falls back to
        // another one instead of applying half of it.
        if (entry.metaType().id() != QMetaType::QVariantMap &&
            entry.metaType().id() != QMetaType::QVariantHash)
            return false;
        const QVariantMap map = entry.toMap();
        const QString identifier = map.value(QStringLiteral("Identifier")).toString();
        if (identifier.isEmpty())
            return false;
        // The width may be left out, but one that is given has to be a finite number of at least
        // 0, since it ends up as a section size.
        if (map.contains(QStringLiteral("Width"))) {
            bool number = false;
            const double width = map.value(QStringLiteral("Width")).toDouble(&number);
            if (!number || !std::isfinite(width) || width < 0)
                return false;
        }
        identifiers.append(identifier);
    }
    return !dictionary || (identifiers.contains(kSource) && identifiers.contains(kTarget));
}

} // namespace

GMWordsController::GMWordsController(QObject *parent) : GMViewController(parent)
{
    // The model and the timers are children of the controller and go with it. They have to exist
    // before buildView, which puts the model into the table and connects handlers that start the
    // timers.
    m_model = new GMWordsTableModel(this);
    m_reselectTimer = singleShotTimer(this, 100);
    m_rearrangeTimer = singleShotTimer(this, 100);
    m_resetCachesTimer = singleShotTimer(this, 100);
    m_measureTimer = singleShotTimer(this, 0);
    m_refetchTimer = singleShotTimer(this, 100);
    m_editTimer = singleShotTimer(this, 100);
    m_indexTimer = singleShotTimer(this, 0);
    connect(m_indexTimer, &QTimer::timeout, this, &GMWordsController::fillSearchIndex);
    // A list the model got another way (a search, a sort) is not one to skip a fetch for;
    // one sorted without a search still has its texts read.
    connect(m_model, &GMWordsTableModel::wordsFetched, this, [this] {
        // m_fetchingListed is set only around the fetch in wordsDidChange, which records its own
        // key afterwards. Another fetch forgets the key, so that the next wordsDidChange cannot
        // take the list shown for its own and skip.
        if (m_fetchingListed)
            return;
        // The index is still worth filling if the model's predicate is the one this page selection
        // would use now: then the words are the unfiltered list, merely in another order.
        m_listedKey.clear();
        if (m_filterQuery.isEmpty() && !m_model->words().isEmpty() &&
            m_model->fetchPredicate().predicateFormat() == fetchPredicate().predicateFormat())
            readSearchTexts(listKey(selectedPages()));
    });
    // Runs a moment after the last key typed. The height cached for the edited word is forgotten,
    // and the measuring that follows takes the text out of the editor.
    connect(m_editTimer, &QTimer::timeout, this, [this] {
        if (GMWord *word = m_model->wordAtRow(m_editedRow))
            m_rowHeightCache.remove(word->objectID());
        scheduleVisibleRowMeasuring();
    });
    // The selection is noted before the refetch, because a model reset takes it away;
    // reselectWords brings it back by object ID.
    connect(m_refetchTimer, &QTimer::timeout, this, [this] {
        keepSelectedWords();
        wordsDidChange();
    });
    connect(m_reselectTimer, &QTimer::timeout, this, &GMWordsController::reselectWords);
    connect(m_rearrangeTimer, &QTimer::timeout, this, [this] {
        if (!data())
            return;
        // The counts follow the words; recounting after an undo is no step of its own, and must
        // not take away the redo.
        GMUndoManager *undo = managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
        // Disabling and enabling have to stay paired around the recount. A context may have no
        // undo manager, hence the check on both sides.
        if (undo)
            undo->disableUndoRegistration();
        data()->updateCounts();
        if (undo)
            undo->enableUndoRegistration();
    });
    connect(m_resetCachesTimer, &QTimer::timeout, this, &GMWordsController::resetCachesAndReload);
    connect(m_measureTimer, &QTimer::timeout, this, &GMWordsController::measureVisibleRows);
    connect(this, &GMViewController::documentChanged, this, &GMWordsController::takeDocument);
    // Only the three texts decide a row's height among the values edited here, so a change of
    // label or flag keeps the cached height. The measuring is scheduled in any case and costs
    // little when the heights are cached.
    m_model->setEditHandler([this](GMWord *word, const QString &identifier) {
        if (identifier == kSource || identifier == kTarget || identifier == kComment)
            m_rowHeightCache.remove(word->objectID());
        scheduleVisibleRowMeasuring();
    });
    buildView();
    // The bottom bar of the editing tab tells how many words are listed.
    connect(this, &GMWordsController::wordSelectionTitleChanged, this, [this] {
        auto *main = GMMainWindowController::of(this);
        if (main && main->isMainTabEditing())
            main->setSelectionInfo(wordSelectionTitle());
    });

    auto &center = GMNotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("LXRightRatioDidChangeNotification"), nullptr,
                       [this](const GMNotification &) {
                           if (data())
                               data()->calculateDifficultyLimits();
                           m_model->refreshValues();
                       });
    center.addObserver(this, QStringLiteral("LXReviewFactorDidChangeNotification"), nullptr,
                       [this](const GMNotification &) { m_model->refreshValues(); });
    center.addObserver(this, QStringLiteral("kGMSettingUpdatedFontNotification"), nullptr,
                       [this](const GMNotification &notification) {
                           const QVariant part = notification.userInfo.value(QStringLiteral("part"));
                           // A notification that names no part gives 0, which resets the texts of
                           // every part. The text caches go at once, while the heights and
                           // pictures follow with the timer, so that several font changes in a row
                           // lead to one reload.
                           resetTextCachesOfPart(part.isValid() ? part.toLongLong() : 0);
                           m_resetCachesTimer->start(200);
                       });
}

GMWordsController::~GMWordsController()
{
    // The worker then ends at its next word instead of the whole list.
    m_doublesCancel.cancel();
    // The observers' handlers hold this controller, so they have to be gone before it is.
    GMNotificationCenter::defaultCenter().removeObserver(this);
    // The header and the scope bar belong to the view and can outlive the controller when the view
    // has a parent; they must not keep calling it as their delegate.
    if (m_header)
        m_header->setDelegate(nullptr);
    if (m_scopeBar)
        m_scopeBar->setDelegate(nullptr);
    // A view that was placed in a window is deleted by its parent. Only one that was never placed,
    // or was taken out again, is deleted here.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

void GMWordsController::buildView()
{
    // The widget has no parent yet; whoever shows the list gives it one, and the destructor relies
    // on that to tell who deletes it.
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("wordList"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(m_view);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 6, 0);
    m_scopeBar = new GMScopeBarControl(bar);
    m_scopeBar->setDelegate(this);
    barLayout->addWidget(m_scopeBar, 1);
    m_searchField = new QLineEdit(bar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(GMLocalizedString("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMaximumWidth(180);
    m_searchField->setMinimumWidth(80);
    m_searchMenu = new QMenu(m_searchField);
    const char *categories[] = {"Search Sources", "Search Targets", "Search Comments"};
    for (int tag = 0; tag < 3; ++tag) {
        QAction *item = m_searchMenu->addAction(GMLocalizedString(categories[tag]));
        item->setCheckable(true);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { setSearchCategory(tag); });
    }
    // The check marks are read from the user defaults each time the menu opens, because
    // setSearchCategory and setSpotlightSearch change the defaults and not the actions.
    connect(m_searchMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : m_searchMenu->actions())
            item->setChecked(GMUserDefaults::standardUserDefaults().boolForKey(
                searchCategoryForTag(item->data().toLongLong())));
    });
    QAction *menuButton =
        m_searchField->addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    connect(menuButton, &QAction::triggered, this,
            [this] { m_searchMenu->popup(m_searchField->mapToGlobal(QPoint(0, m_searchField->height()))); });
    // The field searches as the user types, as well as on Return.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        // m_searchString is what showAllWords looks at to tell whether a search is on. The call
        // below passes the field's own text, so setFilterQuery goes straight on to the refetch.
        m_searchString = text;
        setFilterQuery(text);
    });
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { search(m_searchField->text()); });
    barLayout->addWidget(m_searchField);
    layout->addWidget(bar);

    m_table = new GMWordsTableView(m_view);
    m_table->setObjectName(QStringLiteral("wordTableView"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->verticalHeader()->setDefaultSectionSize(22);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setMinimumSize(100, 60);
    // The viewport is remembered by itself so that eventFilter can compare against it without
    // calling into a table that is being torn down.
    m_viewport = m_table->viewport();
    m_viewport->installEventFilter(this);
    m_header = new LernixTableHeaderView(m_table);
    m_header->setDelegate(this);
    m_table->setHorizontalHeader(m_header);
    m_table->setModel(m_model);
    auto *cells = new GMWordCellDelegate(m_table);
    // Typing re-measures its row once, a moment after the last key.
    cells->setTextHandler([this](const QModelIndex &index, const GMAttributedString &text) {
        // The row, column and text being typed are kept here until the editor closes. heightOfRow
        // uses the text in place of the word's stored one, which still holds the old value.
        m_editedRow = index.row();
        m_editedIdentifier = m_model->identifierOfColumn(index.column());
        m_editorText = text;
        m_editTimer->start();
    });
    // Painting and measuring share one picture cache this way, so a picture is loaded once for
    // both.
    cells->setImageProvider([this](const QModelIndex &index) {
        return pictureOfWord(m_model->wordAtRow(index.row())).thumbnail;
    });
    m_cells = cells;
    connect(cells, &QAbstractItemDelegate::closeEditor, this, [this] {
        // The row is copied first, since the editing state is wiped before the word is looked up.
        // Stopping the edit timer keeps a late timeout from acting on the closed editor, and the
        // height is measured again from the stored text, whether the editing was committed or
        // given up.
        const int row = m_editedRow;
        m_editedRow = -1;
        m_editedIdentifier.clear();
        m_editorText.reset();
        m_editTimer->stop();
        if (GMWord *word = m_model->wordAtRow(row))
            m_rowHeightCache.remove(word->objectID());
        scheduleVisibleRowMeasuring();
    });
    m_table->setItemDelegate(cells);
    m_header->setSortIndicatorShown(true);
    // Must come before sorting is enabled: QTableView sorts at once by the column the indicator
    // points to, and section -1 leaves the words in their page order.
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    m_table->setSortingEnabled(true);
    layout->addWidget(m_table, 1);

    LernixTableViewDataSource source;
    source.deleteSelectedRowsInTableView = [this](LernixDeletableTableView *) {
        deleteSelectedRowsInTableView();
    };
    // Copy gives the words for this document and their text, one tab-separated line each, for
    // any program to paste.
    source.tableViewWriteRowsWithIndexes = [this](LernixTableView *, const QList<int> &rows,
                                                  QClipboard *pasteboard) {
        QMimeData *data = pasteboard ? mimeDataForRows(rows) : nullptr;
        if (!data)
            return false;
        pasteboard->setMimeData(data);
        return true;
    };
    // The badge counts the dragged rows, one less when the last row is among them.
    source.tableViewDragImageBadgeForRowIndexes = [this](LernixTableView *table, const QList<int> &rows) {
        // In a list of 10 rows, dragging rows 7, 8 and 9 shows a 2, since row 9 is the last.
        // Dragging rows 8 and 9 counts as 1, and below 2 there is no badge.
        const int count = int(rows.size()) - (rows.contains(m_model->rowCount() - 1) ? 1 : 0);
        return count < 2 ? QImage() : badgeImageWithNumber(count, table->devicePixelRatioF());
    };
    source.tableViewMimeDataForRows = [this](LernixTableView *, const QList<int> &rows) {
        return mimeDataForRows(rows);
    };
    source.tableViewValidateDrop = [this](LernixTableView *, const QMimeData *data, int row, bool onRow,
                                          Qt::DropAction proposed) {
        return validateDrop(data, row, onRow, proposed);
    };
    source.tableViewAcceptDrop = [this](LernixTableView *, const QMimeData *data, int row, bool onRow,
                                        Qt::DropAction action) {
        return acceptDrop(data, row, onRow, action);
    };
    source.tableViewPasteFromPasteboard = [this](LernixTableView *, QClipboard *pasteboard) {
        // A missing clipboard is passed on as null data, here and in the check below, so both
        // functions have to accept null.
        pasteFromPasteboard(pasteboard ? pasteboard->mimeData() : nullptr);
    };
    source.tableViewCanPasteFromPasteboard = [this](LernixTableView *, QClipboard *pasteboard) {
        return canPasteFromPasteboard(pasteboard ? pasteboard->mimeData() : nullptr);
    };
    // Speaking the selected rows takes the columns of the document's English sides.
    source.document = [this]() -> GMKitDocument * { return m_kitDocument.get(); };
    source.tableViewObjectValueForTableColumn = [this](LernixTableView *, const QString &identifier,
                                                       int row) {
        return m_model->objectValue(identifier, row);
    };
    m_table->setDataSource(source);
    m_table->setAcceptDrops(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    // The table's present delegate is taken, given one more callback and set again, so callbacks
    // already in it are kept.
    LernixTableViewDelegate delegate = m_table->delegate();
    delegate.tableViewMenuForEvent = [this](LernixTableView *table, QContextMenuEvent *event) -> QMenu * {
        // The table hands on its viewport's events in the viewport's coordinates; the menu key
        // means the current cell.
        const QModelIndex current = table->currentIndex();
        // The keyboard event's position says nothing about the cell meant, so the menu opens for
        // the current cell, or not at all when there is none.
        if (event->reason() == QContextMenuEvent::Keyboard)
            return current.isValid() ? menuForCell(current.row(), current.column(), event->modifiers())
                                     : nullptr;
        return menuForCell(table->rowAt(event->pos().y()), table->columnAt(event->pos().x()),
                           event->modifiers());
    };
    m_table->setDelegate(delegate);

    connect(m_table, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (m_model->identifierOfColumn(index.column()) == kMark)
            popUpMarkMenu(index.row());
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GMWordsController::selectionDidChange);
    // A selection model drops its selection on a model reset without emitting selectionChanged, so
    // the reset has to be reported separately.
    connect(m_model, &QAbstractItemModel::modelReset, this, &GMWordsController::selectionDidChange);
    connect(m_model, &GMWordsTableModel::wordsFetched, this, &GMWordsController::scheduleVisibleRowMeasuring);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &GMWordsController::scheduleVisibleRowMeasuring);
    // The texts wrap at the column's width, so a new width invalidates every cached height. While
    // columns are being restored or fitted, the code doing so takes care of heights and storing
    // itself.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        if (m_restoringColumns)
            return;
        m_rowHeightCache.clear();
        storeColumnStates();
        scheduleVisibleRowMeasuring();
    });
    // Moving a column leaves its width alone, so the heights stay valid and only the layout is
    // stored.
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        if (!m_restoringColumns)
            storeColumnStates();
    });
    // Comes last because it fills the header's menu with names taken from the model's columns.
    initializeColumns();
}

// Document

void GMWordsController::takeDocument()
{
    // Swaps everything that hangs on the document. What was derived from the old one (search
    // index, keys, heights, pictures, connections) is dropped first, then the model, delegate and
    // scope bar are given the new one, and the list is fetched at the end.
    if (!hasView())
        return;
    m_searchIndex.clear();
    m_indexTimer->stop();
    m_listedKey.clear();
    // Marking the list outdated makes the wordsDidChange below fetch, even if its key should equal
    // an earlier one.
    m_listOutdated = true;
    m_numberedPages.clear();
    m_numbersOutdated = true;
    m_rowHeightCache.clear();
    GMNotificationCenter &center = GMNotificationCenter::defaultCenter();
    // Only the observer for the store's changes is removed; the ones for fonts and ratios set up
    // in the constructor stay. m_observedContext then remembers which context the new observer is
    // added for.
    center.removeObserver(this, GMManagedObjectContextObjectsDidChangeNotification);
    m_observedContext = managedObjectContext();
    // An undo or redo puts words back as they were, which the store does not always announce
    // (an unsaved word, a value back at its saved one): the list reads them anew.
    disconnect(m_undoConnection);
    disconnect(m_redoConnection);
    if (GMUndoManager *undo = m_observedContext ? m_observedContext->undoManager() : nullptr) {
        m_undoConnection =
            connect(undo, &GMUndoManager::didUndoChange, this, &GMWordsController::wordsWereUndone);
        m_redoConnection =
            connect(undo, &GMUndoManager::didRedoChange, this, &GMWordsController::wordsWereUndone);
    }
    m_model->setContext(managedObjectContext());
    m_model->setLabels(document() ? document()->labels() : nullptr);
    m_kitDocument = data() ? std::make_unique<GMDataKitDocument>(data()) : nullptr;
    if (m_cells)
        m_cells->setLabels(document() ? document()->labels() : nullptr);
    m_pictures.clear();
    // A new document starts in page order. The indicator is taken off the header to match, since
    // no column stands for that order.
    m_model->setSortDescriptors({GMSortDescriptor(QStringLiteral("number"), true)});
    m_header->setSortIndicator(-1, Qt::AscendingOrder);
    disconnect(m_rowHeightConnection);
    if (document()) {
        // One line of the document's fonts is the least a row is high.
        const auto takeRowHeight = [this] {
            // The lambda also runs later, when the document reports a new row height, and so
            // checks document and table again. A row height of 17.2 gives 17.2 + 10 = 27.2,
            // rounded up to 28; the result is at least 12.
            if (document() && m_table)
                m_table->verticalHeader()->setDefaultSectionSize(std::max(
                    12, int(std::ceil(document()->rowHeight() + 2 * GMWordCellDelegate::kTextInset))));
        };
        takeRowHeight();
        m_rowHeightConnection = connect(document(), &LernixDocument::rowHeightChanged, this, takeRowHeight);
    }
    if (data()) {
        data()->calculateDifficultyLimits();
        // The limits may arrive on a later turn; the difficulty column follows them.
        QTimer::singleShot(0, this, [this] { m_model->refreshValues(); });
    }
    if (!document()) {
        // Without a document the method ends after this fetch: no columns are restored and no
        // store observer is added.
        m_model->setFetchPredicate(GMPredicate::format(QStringLiteral("page.title == '___dummy___'")));
        m_model->fetch();
        return;
    }
    restoreColumns();
    // The scope bar is reloaded before the words are fetched, because fetchPredicate and listKey
    // read its selected items.
    m_scopeBar->reloadData();
    if (m_observedContext)
        center.addObserver(
            this, GMManagedObjectContextObjectsDidChangeNotification, m_observedContext,
            [this](const GMNotification &notification) { contextObjectsDidChange(notification.userInfo); });
    wordsDidChange();
}

// Sorts the store's announcement into deleted words, other changed words and changed settings, and
// drops just the caches each of them touches. Cheap repairs happen at once; refetching and
// recounting wait on timers, so that a stream of changes causes one of each.
void GMWordsController::contextObjectsDidChange(const QVariantMap &userInfo)
{
    bool words = false;
    bool insertedWords = false;
    QList<GMWord *> deletedWords;
    QStringList settingNames;
    for (const QString &key : {GMInsertedObjectsKey, GMUpdatedObjectsKey, GMDeletedObjectsKey}) {
        for (const QVariant &value : userInfo.value(key).toList()) {
            auto *object = value.value<KZManagedObject *>();
            if (!object)
                continue;
            if (auto *word = dynamic_cast<GMWord *>(object)) {
                words = true;
                // A deleted word is only collected. The lines below would read it and drop its
                // texts, which is pointless for a word on its way out.
                if (key == GMDeletedObjectsKey) {
                    deletedWords.append(word);
                    continue;
                }
                // An undone or merged change reaches the word without its change hook: the
                // texts it shows are made anew, and its row measured again.
                word->resetAttributedStringsCache();
                m_rowHeightCache.remove(word->objectID());
                // A word that was taken out of the list and is now announced as updated has come
                // back, as an undone deletion may do. It calls for a refetch just as a new word
                // does.
                if (key == GMInsertedObjectsKey || m_removedWords.remove(word))
                    insertedWords = true;
            } else if (key != GMDeletedObjectsKey) {
                // A font stored for the first time is a new setting, and a change all the same.
                if (auto *setting = dynamic_cast<GMSetting *>(object))
                    settingNames.append(setting->name());
            }
        }
    }
    // A deleted word leaves the list at once: its object does not outlive the next save.
    for (GMWord *word : std::as_const(deletedWords))
        if (m_model->rowOfWord(word) >= 0)
            m_removedWords.insert(word);
    // The count is taken before the removal, so that the title is announced only if a listed word
    // really went; a deletion on another page changes nothing in it.
    const int listed = m_model->rowCount();
    m_model->removeWords(deletedWords);
    // The bottom bar counts the listed words (an undone add takes one away).
    if (m_model->rowCount() != listed)
        emit wordSelectionTitleChanged();
    if (words) {
        // A picture may have changed with its word.
        m_pictures.clear();
        m_numbersOutdated = true;
        m_listOutdated = true;
        // The index holds folded copies of the texts and pointers to the words, and both can be
        // stale after a change. It is dropped whole, not patched.
        m_searchIndex.clear();
        // The shown list may no longer be what a fetch gives (a word left the scope, one was
        // added): the texts are read again with the next fetch, or the next letter.
        m_indexTimer->stop();
        m_model->refreshValues();
        scheduleVisibleRowMeasuring();
    }
    // Words that come back (an undone deletion) show once the list is fetched again; so do
    // words that another change (an undone drop) gave other numbers or pages.
    if (insertedWords || (words && listedOrderChanged()))
        m_refetchTimer->start();
    // Every change of a word leads to a recount, but only once the changes have paused for the
    // timer's 100 milliseconds.
    if (words)
        m_rearrangeTimer->start();
    // The stored names are put together from the part and the property, so a change of
    // sourceFontSize counts as a change of the source.
    const auto changed = [&settingNames](const QString &part) {
        return settingNames.contains(part + QStringLiteral("FontFamilyName")) ||
               settingNames.contains(part + QStringLiteral("FontSize")) ||
               settingNames.contains(part + QStringLiteral("WritingDirection"));
    };
    const bool source = changed(QStringLiteral("source"));
    const bool target = changed(QStringLiteral("target"));
    const bool comment = changed(QStringLiteral("comment"));
    // The part numbers are the ones GMWordColumnPart gives for text columns: 1 for the source, 2
    // for the target and 10 for the comment.
    if (source)
        resetTextCachesOfPart(1);
    if (target)
        resetTextCachesOfPart(2);
    if (comment)
        resetTextCachesOfPart(10);
    if (source || target || comment)
        m_resetCachesTimer->start(100);
    // Runs on the next turn of the event loop, once the change has been dealt with. The document
    // may have been closed by then, so it is checked again.
    if (settingNames.contains(QStringLiteral("Labels")))
        QTimer::singleShot(0, this, [this] {
            if (document())
                document()->labels()->labelColorsDidChange();
            if (m_scopeBar)
                m_scopeBar->reloadData();
        });
}

void GMWordsController::wordsWereUndone()
{
    // A word that is still a fault holds no texts to reset, and asking it for them would read it
    // from the store.
    for (GMWord *word : m_model->words())
        if (!word->isFault())
            word->resetAttributedStringsCache();
    m_rowHeightCache.clear();
    m_pictures.clear();
    m_listOutdated = true;
    m_numbersOutdated = true;
    m_searchIndex.clear();
    m_model->refreshValues();
    // The refetch waits on the timer, so several undo steps in quick succession fetch once. The
    // outdated mark set above keeps that fetch from being skipped.
    m_refetchTimer->start();
}

// Tells whether the listed words still fit the selected pages and their number order, so that
// changes like an edited text do not cost a refetch. It only reads the list in hand, so words
// missing from it go unnoticed; inserted words are handled by the caller.
bool GMWordsController::listedOrderChanged() const
{
    const QList<GMSortDescriptor> &order = m_model->sortDescriptors();
    // The numbers mean something only if the list is sorted by them alone. Under any other order
    // just the page check below applies.
    const bool byNumber = order.size() == 1 && order.first().key() == QLatin1String("number");
    const QList<GMPage *> pages = selectedPages();
    const QList<GMWord *> &listed = m_model->words();
    for (qsizetype row = 0; row < listed.size(); ++row) {
        const GMWord *word = listed.at(row);
        if (word->isDeleted())
            continue;
        if (!pages.contains(word->page()))
            return true;
        const GMWord *previous = row > 0 ? listed.at(row - 1) : nullptr;
        // Numbers are compared between neighbours of the same page. With 1, 3, 2 in ascending
        // order the third row reports the change; equal numbers count as in order.
        if (!byNumber || !previous || previous->isDeleted() || previous->page() != word->page())
            continue;
        if (order.first().ascending() ? previous->number() > word->number()
                                      : previous->number() < word->number())
            return true;
    }
    return false;
}

void GMWordsController::resetTextCachesOfPart(qint64 part)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // Only words that were read hold texts; the faults are left alone, not fetched.
    for (KZManagedObject *object : context->registeredObjects()) {
        auto *word = dynamic_cast<GMWord *>(object);
        // Words of another document in the same context are skipped as well, since the fonts
        // changed are this document's.
        if (!word || word->isFault() || (data() && word->document() != data()))
            continue;
        if (part == 1)
            word->resetSourceAttributedStringsCache();
        else if (part == 2)
            word->resetTargetAttributedStringsCache();
        else if (part == 10)
            word->resetCommentAttributedStringsCache();
        else
            word->resetAttributedStringsCache();
    }
}

// The list

QList<GMWord *> GMWordsController::wordsToBeTested() const
{
    // Works with the pages and preset kept in the document's data, not with the listed words, so a
    // search or scope does not narrow the test. No preset, or no result from it, gives an empty
    // list.
    GMPreset *preset = data() ? data()->selectedPreset() : nullptr;
    if (!preset)
        return {};
    return preset->wordsToLearnInPages(data()->selectedPages()).value_or(QList<GMWord *>());
}

bool GMWordsController::canRemoveImage() const
{
    const QList<GMWord *> selected = selectedWords();
    return std::any_of(selected.cbegin(), selected.cend(),
                       [](const GMWord *word) { return word->hasImage(); });
}

void GMWordsController::updateDifficultyLimits()
{
    if (!data())
        return;
    data()->calculateDifficultyLimits();
    // The limits arrive on a later turn; the difficulty column follows them.
    QTimer::singleShot(0, this, [this] { m_model->refreshValues(); });
}

void GMWordsController::revealWordsInPages(const QList<GMWord *> &words)
{
    auto *main = GMMainWindowController::of(this);
    if (main)
        main->setMainTab(0);
    if (words.isEmpty())
        return;
    // A search in progress could hide the words to be shown, so it is ended first.
    showAllWords();
    // The words have to be noted before the sidebar's selection changes, because that refetches
    // the list and the reselecting then looks for them in the new rows.
    keepWordsSelected(words);
    QList<GMPage *> pages;
    // Each page is taken once, in the order its first word appears.
    for (const GMWord *word : words)
        if (GMPage *page = word->page(); page && !pages.contains(page))
            pages.append(page);
    // The sidebar's selection change refetches the list; the kept words are selected again.
    if (GMPageOutlineController *sidebar = main ? main->pageOutlineController() : nullptr)
        sidebar->selectPages(pages);
}

void GMWordsController::abortEditing()
{
    if (m_table)
        m_table->abortEditing();
}

void GMWordsController::find()
{
    if (auto *main = GMMainWindowController::of(this))
        main->setMainTab(0);
    if (m_searchField)
        m_searchField->setFocus(Qt::ShortcutFocusReason);
}

QList<GMPage *> GMWordsController::selectedPages() const
{
    // The sidebar's pages, which stay when a training mode or a history view is chosen too.
    auto *main = GMMainWindowController::of(this);
    return main ? main->selectedPages() : QList<GMPage *>();
}

GMPredicate GMWordsController::fetchPredicate() const
{
    // With no page selected the scope bar's conditions are left out.
    const QList<GMPage *> pages = selectedPages();
    return wordsFetchPredicate(pages, pages.isEmpty() ? QList<GMPredicate>() : predicatesFromScopeBar(),
                               m_filterQuery);
}

// Brings the list up to date with the pages, scope, order and search. It tries three ways in turn:
// keep the list if its key is unchanged, answer a search from the index, or let the model fetch.
// In each case the words are numbered and the title is announced.
void GMWordsController::wordsDidChange()
{
    if (!hasView())
        return;
    if (!document())
        return;
    const QList<GMPage *> pages = selectedPages();
    const QString key = listKey(pages);
    // The list asked for again with nothing changed (the sidebar tells a selection more than
    // once) is the list shown.
    if (m_filterQuery.isEmpty() && !m_listOutdated && !key.isEmpty() && key == m_listedKey) {
        numberWordsOfPages(pages);
        emit wordSelectionTitleChanged();
        return;
    }
    // Set even when the index answers the search, so that a later fetch by the model, after a sort
    // for instance, uses the same pages, scope and search.
    m_model->setFetchPredicate(fetchPredicate());
    // The fresh list settles which words are in it, so those remembered as removed are no longer
    // needed.
    m_removedWords.clear();
    if (!fetchFromSearchIndex(pages, key)) {
        // Lets the wordsFetched handler know that this fetch records its own key. The flag is
        // reset directly afterwards, so fetches started elsewhere are still noticed.
        m_fetchingListed = true;
        const bool fetched = m_model->fetch();
        m_fetchingListed = false;
        // A failed or filtered fetch passes an empty key, so the next call fetches again and does
        // not take a search result for the full list.
        listedWordsFetched(fetched && m_filterQuery.isEmpty() ? key : QString());
    }
    numberWordsOfPages(pages);
    emit wordSelectionTitleChanged();
}

// Describes everything the unfiltered list depends on as one string: pages, scope items, the day
// and the sort order. Equal keys mean the same list, provided that no word changed in between,
// which m_listOutdated tracks. An empty key means the list cannot be recognised again and has to
// be fetched.
QString GMWordsController::listKey(const QList<GMPage *> &pages) const
{
    const QList<GMSortDescriptor> descriptors = m_model->sortDescriptors();
    bool inMemory = false;
    // An order made in memory cannot be asked of the store, so the index could not be built in
    // that order.
    for (const GMSortDescriptor &descriptor : descriptors)
        inMemory = inMemory || GMWordsTableModel::sortsInMemory(descriptor.key());
    if (pages.isEmpty() || inMemory || !managedObjectContext() || !m_scopeBar)
        return {};
    QStringList key;
    for (const GMPage *page : pages)
        key.append(page->objectID().URIRepresentation().toString());
    for (const QStringList &group : m_scopeBar->selectedItems())
        key.append(group.join(QLatin1Char(',')));
    // The scope conditions are worked out from the current time, so a list kept overnight must not
    // pass for today's.
    key.append(beginningOfDay(GMClock::now()).toString(Qt::ISODate));
    // The direction is part of the key: ascending by number gives number+, descending number-, and
    // the two are different lists.
    for (const GMSortDescriptor &descriptor : descriptors)
        key.append(descriptor.key() + (descriptor.ascending() ? QLatin1Char('+') : QLatin1Char('-')));
    return key.join(QLatin1Char('|'));
}

void GMWordsController::listedWordsFetched(const QString &key)
{
    // Stored even if empty, which erases the key of the list shown before.
    m_listedKey = key;
    if (key.isEmpty() || !managedObjectContext())
        return;
    m_listOutdated = false;
    readSearchTexts(key);
}

void GMWordsController::readSearchTexts(const QString &key)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (key.isEmpty() || !context)
        return;
    // A half-filled index for the same key and the same words is carried on with. Anything else,
    // including the same words in another order, starts over, because search results come out in
    // the index's order.
    if (!m_searchIndex.isStarted() || m_searchIndexKey != key || m_searchIndex.words() != m_model->words()) {
        m_searchIndex.start(context, m_model->words());
        m_searchIndexKey = key;
    }
    // Each new list restarts the wait, so paging quickly with the arrow keys keeps pushing the
    // first slice back.
    if (!m_searchIndex.isComplete())
        m_indexTimer->start(kIndexStartMilliseconds);
}

bool GMWordsController::hasReadSearchTexts() const
{
    // The key is compared too: a complete index may belong to pages, a scope or a day that are no
    // longer current.
    return m_searchIndex.isComplete() && m_searchIndexKey == listKey(selectedPages());
}

void GMWordsController::fillSearchIndex()
{
    // A change not yet announced drops the index first: its words may be gone.
    if (GMManagedObjectContext *context = managedObjectContext())
        context->processPendingChanges();
    // Checked only after the pending changes went through, since contextObjectsDidChange may just
    // have cleared the index.
    if (!m_searchIndex.isStarted() || m_searchIndex.isComplete())
        return;
    // A failed read leaves the texts to the first letter, which lets the store answer.
    if (m_searchIndex.fill(kIndexSliceMilliseconds) && !m_searchIndex.isComplete())
        m_indexTimer->start(0);
}

// Answers the search from the folded texts in memory, reading what is missing first. Returns false
// when it cannot (no search text, no key, a failed fetch or read), and the caller then lets the
// store run the whole query.
bool GMWordsController::fetchFromSearchIndex(const QList<GMPage *> &pages, const QString &key)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (m_filterQuery.isEmpty() || key.isEmpty() || !context)
        return false;
    // Changes not yet announced drop the index now, not after this search.
    context->processPendingChanges();
    // An index left over from another page, scope or order cannot answer this search, so the
    // unfiltered list is fetched and a new one begun.
    if (!m_searchIndex.isStarted() || m_searchIndexKey != key) {
        // The list before the search as faults: its words' texts are read below.
        GMFetchRequest request(GMWord::entityName());
        request.setPredicate(wordsFetchPredicate(pages, predicatesFromScopeBar(), QString()));
        // The model's own order is asked for, because the words found are shown in the index's
        // order without being sorted again.
        request.setSortDescriptors(m_model->sortDescriptors());
        request.setReturnsObjectsAsFaults(true);
        GMError error;
        const QList<KZManagedObject *> objects = context->executeFetchRequest(request, &error);
        if (error.isValid())
            return false;
        QList<GMWord *> listed;
        listed.reserve(objects.size());
        for (KZManagedObject *object : objects)
            if (auto *word = dynamic_cast<GMWord *>(object))
                listed.append(word);
        m_searchIndex.start(context, listed);
        m_searchIndexKey = key;
    }
    // A letter typed before every text is read waits for the rest.
    if (!m_searchIndex.isComplete() && !m_searchIndex.fill(-1))
        return false;
    // Every text has been read by now, so a slice still waiting has nothing left to do.
    m_indexTimer->stop();
    m_model->setWords(m_searchIndex.wordsContaining(m_filterQuery));
    return true;
}

void GMWordsController::numberWordsOfPages(const QList<GMPage *> &pages)
{
    GMManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // The numbers follow the pages and the words in them: typing a search, or choosing a
    // scope, leaves them as they were.
    // Compared by size first: Qt compares two empty lists of pointers through a null memcmp.
    const bool samePages =
        pages.size() == m_numberedPages.size() && (pages.isEmpty() || pages == m_numberedPages);
    if (samePages && !m_numbersOutdated)
        return;
    // Remembered before the numbering starts, so that the next call with the same pages returns
    // early until a change marks the numbers as outdated.
    m_numberedPages = pages;
    m_numbersOutdated = false;
    // The count runs on from page to page: if the first page has 3 words, the second starts at 4.
    quint64 next = 1;
    // One page listed unfiltered in its order is already the list to number.
    const QList<GMSortDescriptor> byNumber = {GMSortDescriptor(QStringLiteral("number"), true)};
    // Each condition is needed: a search or scope leaves gaps, and another order or a descending
    // one would number the words wrongly.
    if (pages.size() == 1 && m_filterQuery.isEmpty() && predicatesFromScopeBar().isEmpty() &&
        m_model->sortDescriptors().size() == 1 &&
        m_model->sortDescriptors().first().key() == byNumber.first().key() &&
        m_model->sortDescriptors().first().ascending()) {
        for (GMWord *word : m_model->words())
            word->setSortNumber(next++);
        return;
    }
    for (GMPage *page : pages) {
        // Faults in the page's order: numbering reads no word's values.
        GMFetchRequest request(GMWord::entityName());
        request.setPredicate(GMPredicate::format(QStringLiteral("page == %@"), {page}));
        request.setSortDescriptors({GMSortDescriptor(QStringLiteral("number"), true)});
        request.setReturnsObjectsAsFaults(true);
        for (KZManagedObject *object : context->executeFetchRequest(request))
            if (auto *word = dynamic_cast<GMWord *>(object))
                word->setSortNumber(next++);
    }
}

// Fetches again with the predicate the model already has, unlike wordsDidChange, which works it
// out anew. It suits cases where the words' contents may have changed but the pages and search
// have not, and it also moves the focus to the table.
void GMWordsController::visibleWordsDidChange()
{
    if (!hasView())
        return;
    if (!document())
        return;
    m_model->fetch();
    // Selecting and focusing wait for the next turn of the event loop, when the table has taken in
    // the new rows. A table that is gone by then is left alone.
    QTimer::singleShot(0, this, [this] {
        reselectWords();
        if (m_table && m_table->window())
            m_table->setFocus();
        emit wordSelectionTitleChanged();
    });
}

QList<GMWord *> GMWordsController::words() const
{
    return m_model->words();
}

QList<GMSortDescriptor> GMWordsController::wordsSortDescriptors() const
{
    return m_model->sortDescriptors();
}

QList<GMWord *> GMWordsController::allWords() const
{
    return data() ? data()->allWords() : QList<GMWord *>();
}

QList<GMWord *> GMWordsController::wordsInPages(const QList<GMPage *> &pages) const
{
    // The words come page by page in the order the pages are given, each page in its own order,
    // regardless of the sorting in the list.
    QList<GMWord *> words;
    for (GMPage *page : pages)
        words.append(page->orderedWords());
    return words;
}

QList<GMWord *> GMWordsController::selectedWords() const
{
    QList<GMWord *> words;
    if (!m_table)
        return words;
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model returns rows in the order of its ranges, which depends on how the user
    // clicked. Sorting gives callers the words in list order.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (GMWord *word = m_model->wordAtRow(row))
            words.append(word);
    return words;
}

GMWord *GMWordsController::selectedWord() const
{
    const QList<GMWord *> words = selectedWords();
    // Several selected words give null just as none does, so callers cannot mistake one of many
    // for the only one.
    return words.size() == 1 ? words.first() : nullptr;
}

QList<GMWord *> GMWordsController::selectedOrAllWords() const
{
    // With nothing selected this means the listed words, not all of the document's: a search or
    // scope narrows it.
    const QList<GMWord *> selected = selectedWords();
    return selected.isEmpty() ? words() : selected;
}

bool GMWordsController::hasSelection() const
{
    return m_table && m_table->selectionModel()->hasSelection();
}

QString GMWordsController::wordSelectionTitle() const
{
    const qsizetype count = m_model->rowCount();
    if (count == 1)
        return GMLocalizedFormat("%ld word", {qlonglong(count)});
    if (count > 1)
        return GMLocalizedFormat("%ld words", {qlonglong(count)});
    return GMLocalizedString("No word");
}

void GMWordsController::resetCachesAndReload()
{
    // The words' own text caches are not touched here. The callers that start the timer for a font
    // change reset them beforehand through resetTextCachesOfPart.
    m_rowHeightCache.clear();
    m_pictures.clear();
    m_model->refreshValues();
    scheduleVisibleRowMeasuring();
}

void GMWordsController::selectionDidChange()
{
    emit hasSelectionChanged();
}

// Selection

void GMWordsController::keepSelectedWords()
{
    keepWordsSelected(selectedWords());
}

void GMWordsController::keepWordsSelected(const QList<GMWord *> &words)
{
    // The first selection noted wins until reselectWords clears it. During a chain of refetches
    // the later calls would otherwise note the reduced or empty selection left by an earlier one.
    if (!m_keptSelection.isEmpty() || words.isEmpty())
        return;
    // Object IDs are kept, not pointers, since a word may be deleted before the timer fires.
    for (const GMWord *word : words)
        m_keptSelection.append(word->objectID());
    m_reselectTimer->start();
}

void GMWordsController::reselectWords()
{
    if (!hasView())
        return;
    if (m_keptSelection.isEmpty())
        return;
    // One pass over the list maps IDs to rows, so restoring a large selection in a long list does
    // not search the list for each word.
    QHash<GMManagedObjectID, int> rows;
    const QList<GMWord *> &listed = m_model->words();
    for (int row = 0; row < listed.size(); ++row)
        rows.insert(listed.at(row)->objectID(), row);
    QItemSelection selection;
    int first = -1;
    int last = -1;
    for (const GMManagedObjectID &id : std::as_const(m_keptSelection)) {
        // A kept word that is no longer listed is skipped, and the others are still selected.
        const auto found = rows.constFind(id);
        if (found == rows.constEnd())
            continue;
        const int row = found.value();
        selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
        if (first < 0)
            first = row;
        last = row;
    }
    // Cleared before the selection is changed, so that keepWordsSelected accepts a new selection
    // from here on.
    m_keptSelection.clear();
    QItemSelectionModel *model = m_table->selectionModel();
    if (first < 0) {
        model->clearSelection();
        return;
    }
    // Adds to the present selection without clearing it first.
    model->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Scrolling to the last word and then to the first ends with the first in view, and with the
    // last as well when the two fit on screen together.
    m_table->scrollTo(m_model->index(last, 0));
    m_table->scrollTo(m_model->index(first, 0));
}

// Deletion

void GMWordsController::deleteSelectedRowsInTableView()
{
    if (!hasView())
        return;
    const QList<GMWord *> selected = selectedWords();
    if (selected.isEmpty())
        return;
    // The confirmation may be answered later, when the list has changed. IDs are safe to hold
    // until then; pointers to the words are not.
    QList<GMManagedObjectID> ids;
    for (const GMWord *word : selected)
        ids.append(word->objectID());
    checkDeletion(m_view,
                  GMLocalizedCountFormat("Really delete %ld word?",
                                         GMLocalizedKey("Really delete %ld words?"), selected.size(),
                                         {qlonglong(selected.size())}),
                  GMLocalizedString("Delete"), [this, ids] {
                      GMManagedObjectContext *context = managedObjectContext();
                      if (!context)
                          return;
                      // The words are looked up afresh in the current list, so one that has left
                      // it since the question was asked is not deleted.
                      QList<GMWord *> words;
                      for (const GMWord *listed : m_model->words())
                          if (ids.contains(listed->objectID()))
                              words.append(const_cast<GMWord *>(listed));
                      {
                          // The group ends with its block, so all the deletions are undone in one
                          // step and the list is updated after the step is closed.
                          GMUndoGroup step(context, GMLocalizedString("Delete"));
                          for (GMWord *word : std::as_const(words))
                              context->deleteObject(word);
                      }
                      // contextObjectsDidChange remembers only deleted words that are still
                      // listed, and these leave the list on the next line. Noting them here is
                      // what lets an undone deletion bring them back.
                      for (GMWord *word : std::as_const(words))
                          m_removedWords.insert(word);
                      m_model->removeWords(words);
                      emit wordSelectionTitleChanged();
                  });
}

// The flag and the label of one word, chosen in place.
QMenu *GMWordsController::markMenuForRow(int row)
{
    GMWord *word = m_model->wordAtRow(row);
    if (!word || !m_view)
        return nullptr;
    // One menu is kept at a time; the last one is deleted only when the next is built, so its
    // actions can still finish after it has closed.
    delete m_markMenu;
    m_markMenu = new QMenu(m_view);
    const QModelIndex cell = m_model->index(row, m_model->columnOfIdentifier(kMark));
    QAction *flag = m_markMenu->addAction(GMLocalizedString("Mark Column Name"));
    flag->setCheckable(true);
    flag->setChecked(word->isFlagged());
    connect(flag, &QAction::triggered, this, [this, cell](bool checked) {
        m_model->setData(cell, checked, GMWordsTableModel::GMWordFlagRole);
    });
    m_markMenu->addSeparator();
    GMDocumentLabels *labels = document() ? document()->labels() : nullptr;
    // Label 0 stands for no label and has no icon; choosing it writes 0 and so takes the label
    // away. Labels 1 to 9 show the document's own names, or their plain numbers without a
    // document.
    for (int label = 0; label <= 9; ++label) {
        const QString title = label == 0 ? GMLocalizedString("None Label Title")
                                         : (labels ? labels->stringForLabel(label) : QString::number(label));
        QAction *item = m_markMenu->addAction(title);
        if (labels && label > 0 && data()) {
            // Sharp on screens of either scale.
            QIcon icon;
            for (qreal ratio : {1.0, 2.0})
                if (const QImage image = data()->imageForLabel(label, ratio); !image.isNull())
                    icon.addPixmap(QPixmap::fromImage(image));
            item->setIcon(icon);
        }
        item->setCheckable(true);
        item->setChecked(word->label() == label);
        item->setData(label);
        connect(item, &QAction::triggered, this,
                [this, cell, label] { m_model->setData(cell, label, GMWordsTableModel::GMWordLabelRole); });
    }
    return m_markMenu;
}

void GMWordsController::popUpMarkMenu(int row)
{
    QMenu *menu = markMenuForRow(row);
    if (!menu || !m_table)
        return;
    // The menu opens at the lower left corner of the Mark cell, converted from the viewport's
    // coordinates to the screen's.
    const QRect cell = m_table->visualRect(m_model->index(row, m_model->columnOfIdentifier(kMark)));
    menu->popup(m_table->viewport()->mapToGlobal(cell.bottomLeft()));
}

// Row heights

double GMWordsController::heightOfRow(int row)
{
    // Gives the height the row needs for its tallest visible content: source, target, comment or
    // picture. Results are cached by the word's ID and stay valid until a text, font or column
    // width changes, so code that alters one of these has to drop the entry.
    GMWord *word = m_model->wordAtRow(row);
    if (!word)
        return 3.0;
    // Counts as editing only in a text column; the row then skips the cache both when reading and
    // when storing.
    const bool editing = row == m_editedRow && GMWordColumnPart(m_editedIdentifier) != 0;
    const auto cached = m_rowHeightCache.constFind(word->objectID());
    if (!editing && cached != m_rowHeightCache.constEnd() && cached.value() > 0)
        return cached.value();
    const auto widthOf = [this](const QString &identifier) {
        // A hidden column has width 0, and with it no say in the row's height.
        const int column = columnWithIdentifier(identifier);
        return isColumnVisible(column) ? double(m_header->sectionSize(column)) : 0.0;
    };
    // Measured at the width the cell draws the text in; the text being typed into the row
    // stands for the part it edits.
    const auto partHeight = [&](const QString &identifier) {
        const double width = widthOf(identifier);
        if (width <= 0)
            return 0.0;
        const GMAttributedString text = row == m_editedRow && identifier == m_editedIdentifier && m_editorText
                                            ? m_editorText
                                            : GMWordColumnText(word, identifier);
        return measuredHeight(text, GMWordCellDelegate::textWidthForColumnWidth(identifier, width));
    };
    double text = std::max(partHeight(kSource), partHeight(kTarget));
    // An empty comment is not measured, since it would still take up a line. While a comment is
    // being typed it is measured, even though the word has none stored yet.
    if (!word->comment().isEmpty() || (row == m_editedRow && m_editedIdentifier == kComment))
        text = std::max(text, partHeight(kComment));
    // The inset counts above and below: texts of 17 and 34 points give a row of 34 + 10 = 44.
    double height = text + 2 * GMWordCellDelegate::kTextInset;
    const double imageWidth = widthOf(kImage);
    if (imageWidth > 0 && word->hasImage()) {
        const QSize image = pictureOfWord(word).size;
        // Follows the same scaling as imageRectForCell, plus 5 points above and below. A 400 by
        // 300 picture in a column 200 wide needs 150 + 10 = 160. A picture without a size, such as
        // one that could not be read, adds only the 10.
        double picture = 10;
        if (image.width() > 0) {
            picture = image.height();
            if (image.width() > imageWidth)
                picture = std::floor(double(image.height()) / image.width() * imageWidth);
            picture += 10;
        }
        height = std::max(height, picture);
    }
    if (height <= 0) {
        GMLogError(QStringLiteral("Row height calculated to 0.0 but that's not valid!"));
        return 10;
    }
    // A height measured from text still being typed is not the word's.
    if (!editing)
        m_rowHeightCache.insert(word->objectID(), height);
    return height;
}

GMWordsController::WordPicture GMWordsController::pictureOfWord(GMWord *word)
{
    if (!word || !word->hasImage())
        return {};
    // A picture that came out empty is cached too, so a word whose image cannot be read does not
    // try again at each repaint.
    if (const WordPicture *cached = m_pictures.object(word->objectID()))
        return *cached;
    const QImage image =
        GMWordPresentation(word, document() ? document()->media() : nullptr, nullptr).image();
    auto picture = std::make_unique<WordPicture>();
    // The full size is kept beside the thumbnail, because the row height is worked out from the
    // original's proportions and width.
    picture->size = image.size();
    // Kept no larger than a wide column shows it at twice the screen's scale.
    picture->thumbnail = image.width() > kThumbnailWidth
                             ? image.scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation)
                             : image;
    const qsizetype bytes = picture->thumbnail.sizeInBytes();
    // The ratio makes the thumbnail report the original's size: one reduced to half its width gets
    // 0.5, and its device-independent width is the full one again. An empty image gets 1, which
    // avoids dividing by zero.
    picture->thumbnail.setDevicePixelRatio(
        image.isNull() ? 1.0 : double(picture->thumbnail.width()) / image.width());
    // The copy is taken before the insertion, because QCache deletes an object at once if its cost
    // exceeds the cache's limit.
    const WordPicture result = *picture;
    // The cost is counted in kilobytes and is at least 1, so that tiny and empty pictures also
    // count towards the limit.
    m_pictures.insert(word->objectID(), picture.release(), std::max<qsizetype>(1, bytes / 1024));
    return result;
}

void GMWordsController::scheduleVisibleRowMeasuring()
{
    // The timer's interval is 0, so however often this is asked for within one turn of the event
    // loop, the rows are measured once.
    m_measureTimer->start();
}

void GMWordsController::measureVisibleRows()
{
    if (!hasView())
        return;
    // Only the rows on screen (and a few around them) are measured: a long list keeps
    // its other rows at the default height until they are scrolled to.
    QHeaderView *rows = m_table->verticalHeader();
    const int count = m_model->rowCount();
    if (count == 0)
        return;
    QScrollBar *bar = m_table->verticalScrollBar();
    // A list shown to its end (Ctrl+End, the last row selected) stays at its end while the rows
    // that come into view grow; each pass measures the rows the last one brought on screen.
    const bool atEnd = bar->value() > 0 && bar->value() == bar->maximum();
    // The current row in view (the last one after Ctrl+End) stays in view, whole.
    const QModelIndex current = m_table->currentIndex();
    const bool currentShown =
        current.isValid() && m_table->visualRect(current).intersects(m_table->viewport()->rect());
    // Growing rows push others out of view and shrinking ones bring new rows in, so the measuring
    // repeats until nothing changes. The limit of 8 passes ends it even if the heights do not
    // settle.
    for (int pass = 0; pass < 8; ++pass) {
        const int viewportHeight = m_table->viewport()->height();
        // logicalIndexAt gives -1 where there is no row, as below the end of a short list; the
        // first and last row stand in for it.
        int first = rows->logicalIndexAt(0);
        if (first < 0)
            first = 0;
        int last = rows->logicalIndexAt(viewportHeight);
        if (last < 0)
            last = count - 1;
        // Four rows more on each side are measured in advance. With rows 10 to 20 in view in a
        // list of 22, that is 6 to 21.
        const int from = std::max(0, first - 4);
        const int to = std::min(count - 1, last + 4);
        bool resized = false;
        for (int row = from; row <= to; ++row) {
            // The default height, one line of the document's fonts, is the least a row gets. It
            // also takes the place of the 3 points heightOfRow gives for a row without a word.
            const int height = std::max(rows->defaultSectionSize(), int(std::ceil(heightOfRow(row))));
            if (rows->sectionSize(row) != height) {
                rows->resizeSection(row, height);
                resized = true;
            }
        }
        // No row changed its height, so nothing moved and the scroll position needs no correction.
        if (!resized)
            return;
        if (atEnd)
            m_table->scrollToBottom();
        else if (currentShown)
            m_table->scrollTo(current);
    }
}

// Filter and search

void GMWordsController::setFilterQuery(const QString &query)
{
    if (!hasView())
        return;
    // The field holds the truth: a query that comes from elsewhere is written into it first, and
    // textChanged calls this method again with equal texts. The return keeps the list from being
    // fetched twice.
    if (m_searchField->text() != query) {
        // The field's change comes back here.
        m_searchField->setText(query);
        return;
    }
    m_filterQuery = query;
    wordsDidChange();
}

void GMWordsController::search(const QString &text)
{
    // Meant for Return in the field, where typing has already set the filter: it fetches again,
    // reselects and moves the focus to the table, without changing the query.
    m_searchString = text;
    visibleWordsDidChange();
}

void GMWordsController::showAllWords()
{
    if (!hasView())
        return;
    if (m_searchString.isEmpty())
        return;
    // Clearing the field emits textChanged, which empties the filter and refetches through
    // setFilterQuery. The call below then restores the kept selection and gives the table the
    // focus.
    m_searchField->clear();
    m_searchString.clear();
    visibleWordsDidChange();
}

void GMWordsController::setSearchCategory(qint64 tag)
{
    const QString key = searchCategoryForTag(tag);
    // The category is switched over, not set. An unknown tag has no key and leaves the defaults
    // alone, though the list is still fetched again.
    if (!key.isEmpty()) {
        GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
        defaults.setBool(!defaults.boolForKey(key), key);
    }
    visibleWordsDidChange();
}

// The string has to come without accents already: only the word's texts are stripped here. Each
// text is looked at only if its category is switched on in the user defaults, so with all three
// off nothing matches.
bool GMWordsController::doesWordContainString(const GMWord *word, const QString &string) const
{
    const GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    const auto contains = [&string](const QString &text) {
        return !text.isNull() && stringByRemovingAccents(text).contains(string, Qt::CaseInsensitive);
    };
    if (defaults.boolForKey(QStringLiteral("LXSearchSources")) && contains(word->sourceWord()))
        return true;
    if (defaults.boolForKey(QStringLiteral("LXSearchTargets")) && contains(word->targetWord()))
        return true;
    if (defaults.boolForKey(QStringLiteral("LXSearchComments")))
        return contains(word->comment());
    return false;
}

bool GMWordsController::containsWordMatchingSearchString(const QString &string) const
{
    const QString plain = stringByRemovingAccents(string);
    // Looks through the whole document and not just the listed words, and stops at the first
    // match.
    for (const GMWord *word : allWords())
        if (doesWordContainString(word, plain))
            return true;
    return false;
}

void GMWordsController::setSpotlightSearch(const QString &text)
{
    GMUserDefaults &defaults = GMUserDefaults::standardUserDefaults();
    const QStringList keys = {searchCategoryForTag(0), searchCategoryForTag(1), searchCategoryForTag(2)};
    QList<bool> remembered;
    // All three categories are switched on for this search and put back at the end, so the user's
    // own choice of categories survives it.
    for (const QString &key : keys) {
        remembered.append(defaults.boolForKey(key));
        defaults.setBool(true, key);
    }
    // If no word matches, the pages, search field and focus stay as the user left them.
    if (hasView() && containsWordMatchingSearchString(text)) {
        auto *main = GMMainWindowController::of(this);
        // All pages are selected before the text goes in, since the search covers only the
        // sidebar's pages.
        if (GMPageOutlineController *sidebar = main ? main->pageOutlineController() : nullptr)
            sidebar->selectAll();
        m_searchField->setText(text);
        search(text);
        find();
    }
    // Restored whether or not anything was found, because the categories were switched on before
    // the check.
    for (qsizetype i = 0; i < keys.size(); ++i)
        defaults.setBool(remembered.at(i), keys.at(i));
}

QList<GMPredicate> GMWordsController::predicatesFromScopeBar() const
{
    const QList<QStringList> selected = m_scopeBar ? m_scopeBar->selectedItems() : QList<QStringList>();
    // The two colons call the free function of the same name; without them the member would be
    // found instead. The first group holds the answer scope and the second the tags, and value()
    // gives an empty list for a group that is missing.
    return ::predicatesFromScopeBar(selected.value(0), selected.value(1), GMClock::now());
}

int GMWordsController::numberOfGroupsInScopeBar(GMScopeBarControl *)
{
    return 2;
}

QStringList GMWordsController::scopeBarItemIdentifiersForGroup(GMScopeBarControl *, int group)
{
    if (group == 0)
        return answerScopeIdentifiers();
    if (group == 1)
        return tagsIdentifier();
    return {};
}

QString GMWordsController::scopeBarLabelForGroup(GMScopeBarControl *, int group)
{
    return group == 0 ? GMLocalizedString("Filter:") : QString();
}

int GMWordsController::scopeBarSelectionModeForGroup(GMScopeBarControl *, int group)
{
    // Flag and labels can be combined, while the answer scopes exclude one another.
    return group == 1 ? GMScopeBarControl::kMultipleSelectionMode : GMScopeBarControl::kRadioSelectionMode;
}

QString GMWordsController::scopeBarTitleOfItem(GMScopeBarControl *, const QString &identifier, int group)
{
    static const QHash<QString, const char *> titles = {
        {kGMWordsControllerScopeItemAll, "All"},
        {kGMWordsControllerScopeItemUnlearned, "Unanswered"},
        {kGMWordsControllerScopeItemLearned, "Answered"},
        {kGMWordsControllerScopeItemRecentlyLearned, "Recently answered"},
        {kGMWordsControllerScopeItemDoubles, "Doubles"}};
    if (group == 0 && titles.contains(identifier))
        return GMLocalizedString(titles.value(identifier));
    // The other items of the second group have no title, because scopeBarImageForItem gives them a
    // picture.
    if (group == 1 && identifier == kGMWordsControllerScopeItemAll)
        return GMLocalizedString("All");
    return {};
}

QImage GMWordsController::scopeBarImageForItem(GMScopeBarControl *bar, const QString &identifier, int group)
{
    if (group != 1)
        return {};
    // At the scale of the bar's screen, so that the pictures stay sharp there.
    const qreal ratio = bar ? bar->devicePixelRatioF() : 1.0;
    if (identifier == kGMWordsControllerScopeItemMark)
        return GMDocumentLabels::flaggedImage(ratio);
    bool number = false;
    // toInt gives 0 for text that is no number, so its success is asked for separately. Label 0
    // has no picture either way.
    const int label = identifier.toInt(&number);
    if (!number || label < 1 || label > 9 || !document())
        return {};
    return document()->labels()->imageForLabel(label, false, ratio);
}

void GMWordsController::scopeBarSelectedStateChanged(GMScopeBarControl *bar, bool selected,
                                                     const QString &identifier, int group)
{
    // All works as a button in the tags group: it switches off the flag and labels 0 to 9, and
    // then itself, so no tag condition is left and it can be pressed again.
    if (group == 1 && identifier == kGMWordsControllerScopeItemAll) {
        bar->updateSelectedState(false, kGMWordsControllerScopeItemMark, 1, false);
        for (int label = 0; label <= 9; ++label)
            bar->updateSelectedState(false, QString::number(label), 1, false);
        bar->updateSelectedState(false, kGMWordsControllerScopeItemAll, 1, false);
        wordsDidChange();
        return;
    }
    // Choosing Doubles searches anew; the search selects what it found and refetches itself.
    // Without a comparison behind the list, the scope shows the marks of the last search.
    if (group == 0 && identifier == kGMWordsControllerScopeItemDoubles && selected && findDoubles())
        return;
    wordsDidChange();
}

// Columns

const QStringList &GMWordsController::togglableColumnIdentifiers()
{
    // The order matters beyond the menu: toggleTableColumn places a newly shown column after the
    // nearest shown one that comes before it in this list.
    static const QStringList identifiers = {
        kComment, kImage, QStringLiteral("Difficulty"), kMark, QStringLiteral("LastAnswered"), kNextReview};
    return identifiers;
}

int GMWordsController::columnWithIdentifier(const QString &identifier) const
{
    return m_model->columnOfIdentifier(identifier);
}

int GMWordsController::columnWithName(const QString &name) const
{
    for (int column = 0; column < m_model->columnCount(); ++column)
        if (!name.isEmpty() && m_model->headerData(column, Qt::Horizontal).toString() == name)
            return column;
    // The Mark column is found by its menu name here, since its header may not carry that name.
    // nameForColumnWithIdentifier makes the same exception in the other direction, and the two
    // have to agree for the column menu to work.
    if (name == GMLocalizedString("Mark Column Name"))
        return columnWithIdentifier(kMark);
    return -1;
}

QString GMWordsController::nameForColumnWithIdentifier(const QString &identifier) const
{
    if (identifier == kMark)
        return GMLocalizedString("Mark Column Name");
    const int column = columnWithIdentifier(identifier);
    return column < 0 ? QString() : m_model->headerData(column, Qt::Horizontal).toString();
}

bool GMWordsController::isColumnVisible(int column) const
{
    // Columns out of range, such as the -1 of an identifier not found, count as not visible, so
    // callers can pass on a lookup without checking it.
    return m_header && column >= 0 && column < m_model->columnCount() && !m_header->isSectionHidden(column);
}

QStringList GMWordsController::visibleColumnIdentifiers() const
{
    QStringList identifiers;
    for (int logical : tableColumns(m_header))
        identifiers.append(m_model->identifierOfColumn(logical));
    return identifiers;
}

void GMWordsController::initializeColumns()
{
    QMenu *menu = m_header->menu();
    menu->addSeparator();
    for (const QString &identifier : togglableColumnIdentifiers()) {
        QAction *item = menu->addAction(nameForColumnWithIdentifier(identifier));
        item->setCheckable(true);
        item->setData(identifier);
        // The column is looked up by the item's title when it is chosen, so the titles have to
        // stay unique and equal to what columnWithName recognises.
        connect(item, &QAction::triggered, this,
                [this, item] { toggleTableColumn(columnWithName(item->text()), true); });
        m_columnMenuItems.append(item);
    }
    // The sheet that shows and hides these columns at once.
    menu->addSeparator();
    QAction *options = menu->addAction(GMLocalizedString("View Options Menu Item"));
    options->setObjectName(QStringLiteral("viewOptions"));
    connect(options, &QAction::triggered, this, &GMWordsController::viewOptions);
    // The check marks are set when the menu opens, because columns can also be shown and hidden by
    // the options sheet or by a document's layout.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : std::as_const(m_columnMenuItems))
            validateColumnMenuItem(item);
    });
}

bool GMWordsController::validateColumnMenuItem(QAction *item) const
{
    if (!m_columnMenuItems.contains(item))
        return false;
    item->setChecked(isColumnVisible(columnWithName(item->text())));
    item->setEnabled(true);
    return true;
}

void GMWordsController::restoreColumns()
{
    if (!hasView())
        return;
    // While this is set, the header's signals and the store functions write nothing. Otherwise
    // putting the columns back into their first order would overwrite the very layout that is read
    // below.
    m_restoringColumns = true;
    // Every column shown, in the table's first order, before the document's layout applies.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_header->setSectionHidden(column, false);
        // Going up from 0, each column is moved to the position of its own number; the positions
        // before it are settled already and are not disturbed.
        m_header->moveSection(m_header->visualIndex(column), column);
    }
    GMSettings *settings = data() ? data()->settings() : nullptr;
    const QVariant visibility = settings ? settings->objectForKey(kVisibleColumnsKey) : QVariant();
    // Visibility is applied before the layout, so a usable layout that also decides which columns
    // show has the last word.
    if (visibility.metaType().id() == QMetaType::QVariantMap ||
        visibility.metaType().id() == QMetaType::QVariantHash)
        setColumnVisibility(visibility.toMap());
    QVariant states = settings ? settings->objectForKey(kColumnStatesKey) : QVariant();
    // The older layout is read only if the newer one is missing or malformed, and goes through the
    // same check before it is used.
    if (!isUsableColumnStates(states))
        states = settings ? settings->objectForKey(kOlderColumnStatesKey) : QVariant();
    if (isUsableColumnStates(states)) {
        // The stored widths are the layout; the fit the visibility asked for is not wanted.
        m_fitWhenShown = false;
        setTableColumnStates(m_header, states);
        // A position beyond the last column puts its column last.
        const QVariantList entries = states.metaType().id() == QMetaType::QVariantList
                                         ? states.toList()
                                         : states.toMap().value(QStringLiteral("States")).toList();
        // With 3 columns shown, they take positions 0 to 2. An entry at position 4 whose column is
        // among them moves it behind the last one shown; entries within the range, unknown columns
        // and hidden ones are passed over.
        for (qsizetype position = 0; position < entries.size(); ++position) {
            const int column = columnWithIdentifier(
                entries.at(position).toMap().value(QStringLiteral("Identifier")).toString());
            const QList<int> shown = tableColumns(m_header);
            if (column < 0 || position < shown.size() || !shown.contains(column))
                continue;
            m_header->moveSection(m_header->visualIndex(column), m_header->visualIndex(shown.last()));
        }
    } else {
        const int nextReview = columnWithIdentifier(kNextReview);
        // Without a stored layout the next review stays hidden, even if the visibility read above
        // would show it, and the other columns share the width.
        m_header->setSectionHidden(nextReview, true);
        sizeToFit();
    }
    m_restoringColumns = false;
}

void GMWordsController::writeSetting(const QVariant &value, const QString &key)
{
    GMSettings *settings = data() ? data()->settings() : nullptr;
    if (!settings)
        return;
    // The table's layout is no edit the user undoes.
    GMUndoManager *undo = managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
    // Registration is turned on again right after the write; leaving it off would keep the user's
    // next edits out of undo.
    if (undo)
        undo->disableUndoRegistration();
    settings->setObjectForKey(value, key);
    if (undo)
        undo->enableUndoRegistration();
}

void GMWordsController::storeColumnStates()
{
    if (!hasView())
        return;
    // Guards against callers that run while columns are being restored or fitted, when the header
    // is between two layouts.
    if (m_restoringColumns)
        return;
    writeSetting(tableColumnStates(m_header), kColumnStatesKey);
}

void GMWordsController::storeColumnVisibility()
{
    if (m_restoringColumns)
        return;
    writeSetting(columnVisibility(), kVisibleColumnsKey);
}

// Hides a shown column or shows a hidden one at a fitting place, then stores layout and
// visibility. During restoreColumns the outer flag stays set, so nothing is stored there.
void GMWordsController::toggleTableColumn(int column, bool fit)
{
    if (!hasView())
        return;
    if (column < 0 || column >= m_model->columnCount())
        return;
    m_rowHeightCache.clear();
    // The former value is put back at the end instead of false, because setColumnVisibility gets
    // here from restoreColumns, whose own flag must survive.
    const bool wasRestoring = m_restoringColumns;
    m_restoringColumns = true;
    if (isColumnVisible(column)) {
        m_header->setSectionHidden(column, true);
        if (fit)
            sizeToFit();
    } else {
        const QString identifier = m_model->identifierOfColumn(column);
        const QStringList &togglable = togglableColumnIdentifiers();
        int anchor = -1;
        bool passed = false;
        // Walks the list backwards: first to the column itself, then on to the nearest shown one
        // before it. With Comment and Difficulty shown, Mark goes after Difficulty, and Image goes
        // after Comment.
        for (auto it = togglable.crbegin(); it != togglable.crend(); ++it) {
            if (*it == identifier) {
                passed = true;
                continue;
            }
            if (passed && isColumnVisible(columnWithIdentifier(*it))) {
                anchor = m_header->visualIndex(columnWithIdentifier(*it));
                break;
            }
        }
        if (anchor < 0 || !passed) {
            const auto shownIndex = [this](const QString &name) {
                const int c = columnWithIdentifier(name);
                return isColumnVisible(c) ? m_header->visualIndex(c) : -1;
            };
            // With no such neighbour the column goes behind Source or Target, whichever stands
            // further right.
            anchor = std::max(shownIndex(kSource), shownIndex(kTarget));
        }
        m_header->setSectionHidden(column, false);
        const int from = m_header->visualIndex(column);
        // A column coming from the right lands just behind the anchor: from 5 with the anchor at 3
        // it goes to 4. One from the left frees its place, which shifts the anchor down by one:
        // from 1 it goes to 3, and the anchor ends up at 2.
        const int to = from > anchor ? anchor + 1 : anchor;
        m_header->moveSection(from, std::clamp(to, 0, m_header->count() - 1));
    }
    // Restored before storing, or the two calls below would do nothing. Layout and visibility are
    // separate settings and both change with a toggle.
    m_restoringColumns = wasRestoring;
    storeColumnStates();
    storeColumnVisibility();
    scheduleVisibleRowMeasuring();
}

void GMWordsController::makeColumnWithIdentifierVisible(const QString &identifier, bool visible)
{
    const int column = columnWithIdentifier(identifier);
    // Toggles only if the column is not in the wanted state already, so repeated calls do no harm
    // and an unknown identifier is ignored.
    if (column >= 0 && isColumnVisible(column) != visible)
        toggleTableColumn(column, true);
}

QVariantMap GMWordsController::columnVisibility() const
{
    QVariantMap visibility;
    for (const QString &identifier : togglableColumnIdentifiers())
        visibility.insert(identifier, isColumnVisible(columnWithIdentifier(identifier)));
    return visibility;
}

void GMWordsController::setColumnVisibility(const QVariantMap &visibility)
{
    m_rowHeightCache.clear();
    bool toggled = false;
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it) {
        const int column = columnWithIdentifier(it.key());
        // Names the table does not know are skipped, as are columns already as wanted; toggling
        // those would turn them the wrong way.
        if (column < 0 || isColumnVisible(column) == it.value().toBool())
            continue;
        // Fitting is left out for each single column and done once at the end, when the set of
        // shown columns is final.
        toggleTableColumn(column, false);
        toggled = true;
    }
    if (toggled)
        sizeToFit();
}

void GMWordsController::sizeToFit()
{
    if (!hasView())
        return;
    emit tableSizedToFit();
    // A table not laid out yet has no width to share: it fits once it has one.
    if (!m_table->isVisible() || m_table->viewport()->width() <= 0) {
        // eventFilter does the fit at the next resize of the viewport at which the table is
        // visible. Restoring a stored layout cancels it.
        m_fitWhenShown = true;
        return;
    }
    fitColumnsToWidth();
}

void GMWordsController::fitColumnsToWidth()
{
    m_fitWhenShown = false;
    // The shown columns share the table's width in proportion to their widths.
    const QList<int> shown = tableColumns(m_header);
    const int available = m_table->viewport()->width();
    int total = 0;
    for (int column : shown)
        total += m_header->sectionSize(column);
    // Nothing is resized or stored if the columns fill the width exactly, so asking again for the
    // fit does not touch the settings.
    if (!shown.isEmpty() && total > 0 && available > 0 && total != available) {
        const bool wasRestoring = m_restoringColumns;
        m_restoringColumns = true;
        int used = 0;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const int column = shown.at(i);
            // Columns of 100 and 200 in 450 points become 150 and 300. The last one takes what is
            // left over after rounding: three of 100 in 500 become 166, 166 and 168.
            const int width =
                i + 1 == shown.size()
                    ? available - used
                    : int(std::floor(double(m_header->sectionSize(column)) * available / total));
            m_header->resizeSection(column, std::max(m_header->minimumSectionSize(), width));
            // Adds the size the header really gave, which can exceed the share when the minimum
            // applies, so that the last column makes up for it.
            used += m_header->sectionSize(column);
        }
        m_restoringColumns = wasRestoring;
        // The resize handler is silent during the loop, so the heights, measuring and storing it
        // would have seen to are done here, once for all columns.
        m_rowHeightCache.clear();
        scheduleVisibleRowMeasuring();
        storeColumnStates();
    }
}

bool GMWordsController::eventFilter(QObject *watched, QEvent *event)
{
    // Events reach here while the table is being torn down too: only a resize looks at it.
    if (event->type() == QEvent::Resize && watched == m_viewport && m_table) {
        if (m_fitWhenShown && m_table->isVisible())
            fitColumnsToWidth();
        scheduleVisibleRowMeasuring();
    }
    // The resize is only observed and goes on to the viewport as usual.
    return GMViewController::eventFilter(watched, event);
}

void GMWordsController::viewOptions()
{
    // The sheet is made at its first use and then kept, as a child of the view.
    if (!m_viewOptions)
        m_viewOptions = new LernixViewOptions(this, m_view);
    m_viewOptions->runModal();
}

void GMWordsController::tableViewAutoSizeTableColumn(QAbstractItemView *, int column)
{
    if (!hasView())
        return;
    m_table->resizeColumnToContents(column);
}

void GMWordsController::tableViewDeleteContentsOfTableColumn(QAbstractItemView *, int column)
{
    const QString identifier = m_model->identifierOfColumn(column);
    {
        GMUndoGroup step(managedObjectContext(), GMLocalizedString("Delete Column Contents"));
        // Clears the column in the listed words only; those hidden by a search or scope keep their
        // contents. The block makes it one undo step, closed before the list is fetched again.
        for (GMWord *word : words())
            word->clearValueForIdentifier(identifier);
    }
    m_rowHeightCache.clear();
    visibleWordsDidChange();
}

// Adding and pasting words

GMWord *GMWordsController::addNewWordToPage(GMPage *page, const QString &sourceText)
{
    // Adds a word to the page as one undo step, refreshes the list, selects the new row and opens
    // its text for editing. Returns null only when nothing was added; a word that was added but is
    // not listed is still returned.
    GMManagedObjectContext *context = managedObjectContext();
    if (!page || !context || !hasView())
        return nullptr;
    GMWord *word = nullptr;
    {
        const GMUndoGroup step(context, GMLocalizedString("Add Word"));
        word = GMWord::insertNewObjectInContext(context);
        // Empty texts, not none: a word without either text is no word of the document.
        word->setSourceWord(sourceText.isNull() ? QStringLiteral("") : sourceText);
        word->setTargetWord(QLatin1String(""));
        page->addWord(word);
    }
    // The word's address stays the same across the next save (pasteboards and reveals use it);
    // until then it works with its temporary one.
    if (context->persistentStoreCoordinator() &&
        !context->persistentStoreCoordinator()->persistentStores().isEmpty())
        context->obtainPermanentIDsForObjects({word});
    // Announces the insertion now and not on a later turn: contextObjectsDidChange then marks the
    // list outdated and drops the index, without which wordsDidChange could keep the old list.
    context->processPendingChanges();
    wordsDidChange();
    const int row = m_model->rowOfWord(word);
    // The active search or scope, or another page being selected, can keep the new word out of the
    // list, and then there is no row to select or edit.
    if (row < 0)
        return word;
    int column = m_model->columnOfIdentifier(kSource);
    if (!isColumnVisible(column))
        column = m_model->columnOfIdentifier(kTarget);
    // The source is edited first, or the target if the source column is hidden. With both hidden,
    // the row is selected through column 0 and no editor opens.
    const QModelIndex cell = m_model->index(row, isColumnVisible(column) ? column : 0);
    m_table->setFocus(Qt::OtherFocusReason);
    // Sets the current cell and replaces the selection by its whole row, so the commands that act
    // on selected words apply to the new one.
    m_table->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_table->scrollTo(cell);
    if (isColumnVisible(column))
        m_table->edit(cell);
    return word;
}
