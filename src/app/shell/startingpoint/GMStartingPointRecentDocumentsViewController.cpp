/*
 * Lists recently opened files with a tick each and copies the ticked ones into the library through
 * an operation queue. The rows in m_rows are the truth and the table only mirrors them: a change
 * goes into a row first, then updateItem and updateControls carry it to the screen. An import
 * marks the run with m_pending, and each operation reports back on the main thread to
 * importFinished. The last report frees the controls, shows the default view and names the
 * documents that failed.
 */
#include "shell/startingpoint/GMStartingPointRecentDocumentsViewController.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "database/ImportDocumentOperation.h"
#include "document/LernixDocumentController.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "foundation/threads/GMOperationQueue.h"
#include "interchange/lrnx/LernixAtomicStore.h"
#include "kit/GMAlertPresenter.h"
#include "shell/LernixAppDelegate.h"
#include "shell/startingpoint/LernixStartingPoint.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels given in the constructor. The last column has an empty
// header and shows how the import of the row went.
enum RecentColumn { kRecentTitleColumn, kRecentLanguagesColumn, kRecentAuthorColumn, kRecentStateColumn };

} // namespace

GMStartingPointRecentDocumentsViewController::GMStartingPointRecentDocumentsViewController(
    LernixAppDelegate *delegate, LernixStartingPoint *startingPoint, QWidget *parent)
    : QWidget(parent), m_delegate(delegate), m_startingPoint(startingPoint)
{
    setObjectName(QStringLiteral("recentDocumentsPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    auto *title = new QLabel(GMLocalizedString("Import Recent Documents"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    title->setFont(bold);
    layout->addWidget(title);
    auto *explanation =
        new QLabel(GMLocalizedString("These documents were opened recently. Tick those to copy into your "
                                     "library; the files stay where they are."),
                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    m_table = new QTreeWidget(this);
    m_table->setObjectName(QStringLiteral("recentDocumentsTableView"));
    m_table->setRootIsDecorated(false);
    // Ticks take the place of selection; the current item still moves with the keyboard.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setHeaderLabels(
        {GMLocalizedString("Title"), GMLocalizedString("Languages"), GMLocalizedString("Author"), QString()});
    m_table->header()->setSectionResizeMode(kRecentTitleColumn, QHeaderView::Stretch);
    // A click anywhere on a row, or Return or Space on it, flips its tick.
    connect(m_table, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { toggleRow(m_table->indexOfTopLevelItem(item)); });
    connect(m_table, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { toggleRow(m_table->indexOfTopLevelItem(item)); });
    layout->addWidget(m_table, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("recentDocumentsImportProgressIndicator"));
    m_progress->setVisible(false);
    layout->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    m_selectAll = new QCheckBox(GMLocalizedString("Select All"), this);
    m_selectAll->setObjectName(QStringLiteral("recentDocumentsSelectAllCheckbox"));
    // The box only selects: a press when all are ticked leaves them ticked.
    connect(m_selectAll, &QCheckBox::clicked, this, [this] { selectAllDocumentsToImport(); });
    buttons->addWidget(m_selectAll);
    buttons->addStretch(1);
    m_skipButton = new QPushButton(GMLocalizedString("Skip"), this);
    m_skipButton->setObjectName(QStringLiteral("skipImport"));
    connect(m_skipButton, &QPushButton::clicked, this,
            &GMStartingPointRecentDocumentsViewController::skipImport);
    buttons->addWidget(m_skipButton);
    m_importButton = new QPushButton(GMLocalizedString("Import"), this);
    m_importButton->setObjectName(QStringLiteral("importLernixDocuments"));
    m_importButton->setDefault(true);
    m_importButton->setAutoDefault(true);
    // Stays off until updateControls counts at least one tick.
    m_importButton->setEnabled(false);
    connect(m_importButton, &QPushButton::clicked, this,
            &GMStartingPointRecentDocumentsViewController::importLernixDocuments);
    buttons->addWidget(m_importButton);
    layout->addLayout(buttons);
}

// Defined here, where GMOperationQueue is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete the queue.
GMStartingPointRecentDocumentsViewController::~GMStartingPointRecentDocumentsViewController() = default;

// Needs no page, only the file. When no submission info can be read, the row is still returned,
// with a title made from the file name and the other fields empty.
std::optional<GMStartingPointRecentDocumentsViewController::Row>
GMStartingPointRecentDocumentsViewController::rowForDocumentAtURL(const QUrl &url)
{
    // Library documents are in the library already; a file that is gone is not offered.
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile()))
        return std::nullopt;
    Row row;
    row.url = url;
    // Listing must not write into the user's files.
    if (const auto info = LernixAtomicStore::submissionInfoForFileAtURL(url, nullptr, false)) {
        row.title = info->value(QStringLiteral("Title")).toString();
        row.author = info->value(QStringLiteral("Author")).toString();
        row.comments = info->value(QStringLiteral("Comments")).toString();
        row.languages = info->value(QStringLiteral("Languages")).toStringList();
    }
    // Only the last suffix is dropped: "French.basic.lrnx" gives "French.basic".
    if (row.title.isEmpty())
        row.title = QFileInfo(url.toLocalFile()).completeBaseName();
    return row;
}

// Runs once for the life of the page, so ticks and import results survive when the page is left
// and shown again. Files opened later do not join the list.
void GMStartingPointRecentDocumentsViewController::buildRows()
{
    if (m_built)
        return;
    m_built = true;
    for (const QUrl &url : m_delegate->documentController()->recentDocumentURLs()) {
        if (const auto row = rowForDocumentAtURL(url))
            m_rows.append(*row);
    }
    m_table->clear();
    // Items are added in the order of m_rows, so a top-level index is also an index into m_rows.
    // toggleRow, updateItem and importFinished rely on this; sorting the table would break it.
    for (int row = 0; row < m_rows.size(); ++row) {
        auto *item = new QTreeWidgetItem(m_table);
        // Without ItemIsUserCheckable Qt does not flip the box by itself. The click handler does
        // it through toggleRow; with both, a click on the box would flip it twice.
        item->setFlags(Qt::ItemIsEnabled);
        item->setToolTip(kRecentTitleColumn, m_rows.at(row).url.toLocalFile());
        updateItem(row);
    }
    m_table->resizeColumnToContents(kRecentLanguagesColumn);
    updateControls();
}

int GMStartingPointRecentDocumentsViewController::rowCount()
{
    buildRows();
    return int(m_rows.size());
}

// Returns a copy: changing it does not change the page.
QList<GMStartingPointRecentDocumentsViewController::Row> GMStartingPointRecentDocumentsViewController::rows()
{
    buildRows();
    return m_rows;
}

// Gives the keyboard a place to start: the table takes the focus and the first row becomes
// current, unless an earlier visit left another row current.
void GMStartingPointRecentDocumentsViewController::viewWillAppear()
{
    buildRows();
    m_table->setFocus();
    if (m_table->topLevelItemCount() > 0 && !m_table->currentItem())
        m_table->setCurrentItem(m_table->topLevelItem(0));
}

// Copies one row into its item. The item must already exist, which is why buildRows creates it
// before calling here.
void GMStartingPointRecentDocumentsViewController::updateItem(int row)
{
    QTreeWidgetItem *item = m_table->topLevelItem(row);
    if (!item || row < 0 || row >= m_rows.size())
        return;
    const Row &data = m_rows.at(row);
    item->setText(kRecentTitleColumn, data.title);
    item->setData(kRecentTitleColumn, Qt::CheckStateRole, data.selected ? Qt::Checked : Qt::Unchecked);
    item->setText(kRecentLanguagesColumn, data.languages.join(QStringLiteral(" – ")));
    item->setText(kRecentAuthorColumn, data.author);
    // Finished wins over failed; a row not yet tried, or still waiting, shows nothing.
    item->setText(kRecentStateColumn, data.finished ? GMLocalizedString("Imported")
                                      : data.failed ? GMLocalizedString("Not imported")
                                                    : QString());
}

// Derives both controls from the rows, so it must run after each change to a tick and when a run
// starts or ends.
void GMStartingPointRecentDocumentsViewController::updateControls()
{
    int ticked = 0;
    for (const Row &row : std::as_const(m_rows))
        ticked += row.selected ? 1 : 0;
    // One run at a time: a second press would copy the same documents again.
    m_importButton->setEnabled(ticked >= 1 && m_pending == 0);
    // With three rows, two ticks leave the box clear and the third sets it; an empty list leaves
    // it clear. setChecked does not emit clicked, so this does not call selectAllDocumentsToImport
    // again.
    m_selectAll->setChecked(!m_rows.isEmpty() && ticked == m_rows.size());
}

void GMStartingPointRecentDocumentsViewController::toggleRow(int row)
{
    // indexOfTopLevelItem gives -1 for an item it does not find, and that ends here.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].selected = !m_rows.at(row).selected;
    updateItem(row);
    updateControls();
}

void GMStartingPointRecentDocumentsViewController::selectAllDocumentsToImport()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        m_rows[row].selected = true;
        updateItem(row);
    }
    updateControls();
}

// Only changes the view; ticks and copies already queued are left alone.
void GMStartingPointRecentDocumentsViewController::skipImport()
{
    m_startingPoint->showDefaultView();
}

void GMStartingPointRecentDocumentsViewController::importLernixDocuments()
{
    if (m_pending > 0)
        return;
    QList<int> taken;
    // Rows imported earlier keep their tick but are not copied a second time, while a failed row
    // can be tried again.
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).selected && !m_rows.at(row).finished)
            taken.append(row);
    m_progress->setRange(0, int(taken.size()));
    m_progress->setValue(0);
    m_progress->setVisible(true);
    m_finishedCount = 0;
    if (taken.isEmpty())
        return;
    m_importQueue = std::make_unique<GMOperationQueue>(1);
    m_importQueue->setName(QStringLiteral("Recent documents import"));
    // Set in full before the first operation is added. Counting up inside the loop could let an
    // early finish bring it to zero while more rows were still to be queued.
    m_pending = int(taken.size());
    updateControls();
    GMDatabaseAndSyncManager *manager = m_delegate->databaseManager();
    // The page may be gone when an operation ends. The pointer then reads as null, and the test is
    // made on the main thread, where widgets live and die.
    QPointer<GMStartingPointRecentDocumentsViewController> self(this);
    for (int row : std::as_const(taken)) {
        // A new attempt starts without the failure of the last one; otherwise the final list could
        // name it wrongly.
        m_rows[row].failed = false;
        auto operation =
            std::make_shared<ImportDocumentOperation>(m_rows.at(row).url, QVariantMap(), manager);
        operation->setFinishedHandler([self, row](bool success, const GMError &) {
            GMPerformOnMainThread([self, row, success] {
                if (self)
                    self->importFinished(row, success);
            });
        });
        m_importQueue->addOperation(operation);
    }
}

// Called on the main thread once for each queued row, whether the copy worked or not.
void GMStartingPointRecentDocumentsViewController::importFinished(int row, bool success)
{
    if (row >= 0 && row < m_rows.size()) {
        m_rows[row].finished = m_rows.at(row).finished || success;
        m_rows[row].failed = !success;
        updateItem(row);
        if (QTreeWidgetItem *item = m_table->topLevelItem(row))
            m_table->scrollToItem(item);
    }
    // Failures count as well, so the bar reaches its end. With three rows taken the bar goes 1, 2,
    // 3 while m_pending goes 2, 1, 0, and only the last call passes the return below.
    m_progress->setValue(++m_finishedCount);
    if (--m_pending > 0)
        return;
    // m_pending is zero by now, so the Import button can come back on.
    updateControls();
    QStringList failed;
    for (const Row &data : std::as_const(m_rows))
        if (data.failed)
            failed.append(data.title);
    m_startingPoint->showDefaultView();
    // Left unsaid, a document that was not copied would look as if it were in the library.
    if (!failed.isEmpty()) {
        GMAlert alert;
        alert.style = GMAlert::Warning;
        alert.messageText = GMLocalizedString("Some documents could not be imported.");
        alert.informativeText = failed.join(QLatin1Char('\n'));
        alert.buttonTitles = {GMLocalizedString("OK")};
        // The empty handler means nothing waits for the answer: the sheet only informs.
        GMAlertPresenter::shared().beginSheetModal(alert, window(), {});
    }
}
