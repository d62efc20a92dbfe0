/*
 * Shows the library's documents as cards or as a list, both fed by one item model and one
 * selection. Every change of language filter, search text or library content ends in a fetch,
 * which rebuilds the rows from the library context and restores the selection. Rows identify their
 * document by its object URI, and opening and deleting start from the URI of the selected row. The
 * language names are cached until reset, so the cache must be dropped before the scope bar is
 * reloaded, and the bar reloaded before the fetch that filters by it.
 */
#include "shell/startingpoint/GMStartingPointDatabaseDocumentsViewController.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "document/GMMainWindow.h"
#include "document/GMMainWindowController.h"
#include "document/LernixDocument.h"
#include "document/LernixDocumentController.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/DateFunctions.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/GMAlertPresenter.h"
#include "kit/controls/GMScopeBar.h"
#include "model/GMData.h"
#include "shell/GMApplicationActions.h"
#include "shell/LernixAppDelegate.h"
#include "shell/startingpoint/GMDocumentCardDelegate.h"
#include "shell/startingpoint/GMFilesCollectionView.h"
#include "shell/startingpoint/LernixStartingPoint.h"
#include "shell/startingpoint/StartingPointFunctions.h"
#include "store/GMFetchRequest.h"
#include "store/GMManagedObjectContext.h"
#include "store/GMPersistentStoreCoordinator.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The order must match the header labels set in the constructor. The title column also carries the
// data roles of the cards and the document's URI.
enum LibraryColumn {
    kLibraryTitleColumn,
    kLibraryLanguagesColumn,
    kLibraryAuthorColumn,
    kLibraryWordsColumn,
    kLibraryPicturesColumn,
    kLibrarySoundsColumn,
    kLibraryLastUsedColumn,
    kLibraryColumnCount
};

// How long after the page shows the cards take the keyboard.
constexpr int kLibraryFocusDelayMilliseconds = 400;

// "1 word", "3 words": the table's keys carry no plural rules.
QString libraryCountText(const char *singular, const char *plural, qint64 count)
{
    return GMLocalizedCountFormat(singular, plural, count, {count});
}

// Gives null when there is no library, when the URL has another scheme, or when it leads to no
// living document. Callers holding a URL for some time should resolve it again instead of keeping
// the pointer.
GMData *libraryDocumentForURL(const QUrl &url)
{
    GMManagedObjectContext *library = LernixDocument::libraryContext();
    GMPersistentStoreCoordinator *coordinator = library ? library->persistentStoreCoordinator() : nullptr;
    if (!coordinator || url.scheme() != QLatin1String("x-coredata"))
        return nullptr;
    const GMManagedObjectID objectID = coordinator->managedObjectIDForURIRepresentation(url);
    // The identifier may belong to an object of another class, which the dynamic cast turns into
    // null.
    auto *data =
        objectID.isValid() ? dynamic_cast<GMData *>(library->existingObjectWithID(objectID)) : nullptr;
    return data && !data->isDeleted() ? data : nullptr;
}

} // namespace

// The handler given to the base class captures the constructor's parameter, since the members are
// not yet set while the base is being built.
GMStartingPointDatabaseDocumentsViewController::GMStartingPointDatabaseDocumentsViewController(
    LernixAppDelegate *delegate, LernixStartingPoint *startingPoint, GMUserDefaults *defaults,
    QWidget *parent)
    : GMGlosmFilesDraggingDestinationView(
          [delegate](const QUrl &url) { delegate->openDocumentWithContentsOfURL(url, true); }, parent),
      m_delegate(delegate), m_startingPoint(startingPoint), m_defaults(defaults)
{
    setObjectName(QStringLiteral("libraryPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scopeBar = new GMScopeBar(this);
    m_scopeBar->setObjectName(QStringLiteral("scopeBar"));
    auto *barLayout = new QHBoxLayout(m_scopeBar);
    barLayout->setContentsMargins(12, 6, 12, 6);
    m_languagesLayout = new QHBoxLayout;
    m_languagesLayout->setSpacing(4);
    barLayout->addLayout(m_languagesLayout);
    barLayout->addStretch(1);
    m_search = new QLineEdit(m_scopeBar);
    m_search->setObjectName(QStringLiteral("librarySearchField"));
    m_search->setPlaceholderText(GMLocalizedString("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(180);
    connect(m_search, &QLineEdit::textChanged, this,
            &GMStartingPointDatabaseDocumentsViewController::setSearchText);
    barLayout->addWidget(m_search);
    // The button ids are 1 for the cards and 2 for the list, one more than the page's index in the
    // stacked widget; selectTab and selectedTab rely on this.
    m_viewGroup = new QButtonGroup(this);
    m_viewGroup->setExclusive(true);
    const QList<std::pair<QString, QString>> views = {
        {QStringLiteral("1"), QStringLiteral("view-grid")},
        {QStringLiteral("2"), QStringLiteral("view-list-details")}};
    for (const auto &[identifier, icon] : views) {
        auto *button = new QToolButton(m_scopeBar);
        button->setObjectName(QStringLiteral("view") + identifier);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setIcon(QIcon::fromTheme(icon));
        button->setText(identifier == QLatin1String("1") ? GMLocalizedString("Cards")
                                                         : GMLocalizedString("List"));
        button->setToolTip(button->text());
        // An icon theme may lack the icon, and the button would then be blank without its text.
        button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        m_viewGroup->addButton(button, identifier.toInt());
        barLayout->addWidget(button);
    }
    m_viewGroup->button(1)->setChecked(true);
    // This signal comes from the user's clicks only, so selectTab can check a button without
    // calling itself again.
    connect(m_viewGroup, &QButtonGroup::idClicked, this,
            [this](int identifier) { selectTab(QString::number(identifier)); });
    layout->addWidget(m_scopeBar);

    m_model = new QStandardItemModel(0, kLibraryColumnCount, this);
    m_model->setHorizontalHeaderLabels({GMLocalizedString("Title"), GMLocalizedString("Languages"),
                                        GMLocalizedString("Author"), GMLocalizedString("Words"),
                                        GMLocalizedString("Pictures"), GMLocalizedString("Sounds"),
                                        GMLocalizedString("Last Used")});
    m_tabs = new QStackedWidget(this);
    m_cards = new GMFilesCollectionView(m_tabs);
    m_cards->setObjectName(QStringLiteral("filesCollectionView"));
    m_cards->setModel(m_model);
    m_cards->setItemDelegate(new GMDocumentCardDelegate(m_cards));
    m_cards->setFrameShape(QFrame::NoFrame);
    m_list = new QTreeView(m_tabs);
    m_list->setObjectName(QStringLiteral("filesListView"));
    m_list->setModel(m_model);
    // Sharing the selection keeps the same document selected when the view is switched. This must
    // follow both setModel calls, because setModel gives a view a new selection model of its own.
    m_list->setSelectionModel(m_cards->selectionModel());
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set after the general mode, which would otherwise overwrite it; the title then takes the
    // width the other columns leave.
    m_list->header()->setSectionResizeMode(kLibraryTitleColumn, QHeaderView::Stretch);
    m_tabs->addWidget(m_cards);
    m_tabs->addWidget(m_list);
    connect(m_cards, &GMFilesCollectionView::openSelectedDocument, this,
            &GMStartingPointDatabaseDocumentsViewController::openSelectedDocument);
    connect(m_cards, &GMFilesCollectionView::deleteSelectedDocument, this,
            &GMStartingPointDatabaseDocumentsViewController::deleteDocument);
    // The cards report Return and Enter through their own signal, so only the double click is
    // connected here. The list uses activated, which covers the keyboard as well.
    connect(m_cards, &QAbstractItemView::doubleClicked, this,
            &GMStartingPointDatabaseDocumentsViewController::openSelectedDocument);
    connect(m_list, &QAbstractItemView::activated, this,
            &GMStartingPointDatabaseDocumentsViewController::openSelectedDocument);
    // One connection serves both views, since the selection model is shared.
    connect(m_cards->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GMStartingPointDatabaseDocumentsViewController::updateButtons);
    m_emptyLabel = new QLabel(GMLocalizedString("Your library has no documents yet. Make one with New, or "
                                                "import a word list or a document."),
                              this);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLibraryLabel"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_emptyLabel);
    // The stretch gives the views all the spare height, whether or not the label above them is
    // shown.
    layout->addWidget(m_tabs, 1);

    // New, open and import on the left; what acts on the selected document on the right.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 8, 12, 4);
    GMApplicationActions *actions = delegate->actions();
    auto *newButton = new QPushButton(GMLocalizedString("New"), this);
    newButton->setObjectName(QStringLiteral("newDocument"));
    connect(newButton, &QPushButton::clicked, this,
            &GMStartingPointDatabaseDocumentsViewController::newDocument);
    buttons->addWidget(newButton);
    auto *openFile = new QPushButton(GMLocalizedString("Open…"), this);
    openFile->setObjectName(QStringLiteral("openDocument"));
    connect(openFile, &QPushButton::clicked, this,
            &GMStartingPointDatabaseDocumentsViewController::openDocument);
    buttons->addWidget(openFile);
    for (const QString &command : {QStringLiteral("newWithCSV:"), QStringLiteral("importStudyArchive:"),
                                   QStringLiteral("importTermshare:")})
        buttons->addWidget(GMButtonForCommand(actions, command, this));
    buttons->addStretch(1);
    m_deleteButton = new QPushButton(GMLocalizedString("Delete"), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteDocument"));
    connect(m_deleteButton, &QPushButton::clicked, this,
            &GMStartingPointDatabaseDocumentsViewController::deleteDocument);
    buttons->addWidget(m_deleteButton);
    m_openButton = new QPushButton(GMLocalizedString("Open"), this);
    m_openButton->setObjectName(QStringLiteral("openSelectedDocument"));
    connect(m_openButton, &QPushButton::clicked, this,
            &GMStartingPointDatabaseDocumentsViewController::openSelectedDocument);
    buttons->addWidget(m_openButton);
    layout->addLayout(buttons);
    // Nothing is selected yet, so both buttons start disabled. The call has to come after both
    // have been created.
    updateButtons();
}

void GMStartingPointDatabaseDocumentsViewController::viewWillAppear()
{
    // Documents may have changed while the page was away, so the languages are read anew.
    // Reloading the bar comes before the fetch because it removes filters that no longer apply.
    m_distinctLanguages.reset();
    reloadScopeBar();
    fetch();
    m_openButton->setDefault(true);
    // The welcome step counts as passed from now on.
    m_defaults->setBool(true, kGMSkipICloudKey);
    // The page is the timer's context, so the call is dropped if the page is destroyed first. The
    // visibility test covers a page left within the delay, which must not take the focus.
    QTimer::singleShot(kLibraryFocusDelayMilliseconds, this, [this] {
        if (isVisible())
            currentView()->setFocus(Qt::OtherFocusReason);
    });
}

// Collects source and target languages into one sorted list without duplicates: documents from
// "en" to "de" and from "de" to "fr" give "de", "en", "fr". The result is kept until
// m_distinctLanguages is reset, even when it is empty because there was no library.
QStringList GMStartingPointDatabaseDocumentsViewController::distinctLanguages()
{
    if (m_distinctLanguages)
        return *m_distinctLanguages;
    QSet<QString> names;
    if (GMManagedObjectContext *library = LernixDocument::libraryContext()) {
        for (KZManagedObject *object :
             library->executeFetchRequest(GMFetchRequest(GMData::classEntityName()))) {
            // The fetch asks for this entity alone, which is what the static cast relies on.
            auto *data = static_cast<GMData *>(object);
            if (data->isDeleted())
                continue;
            for (const QString &name : {data->sourceLanguage(), data->targetLanguage()})
                if (!name.isEmpty())
                    names.insert(name);
        }
    }
    QStringList sorted(names.cbegin(), names.cend());
    std::sort(sorted.begin(), sorted.end());
    m_distinctLanguages = sorted;
    return sorted;
}

// Rebuilds the language buttons from the cached list and keeps the selected filters that still
// exist. It does not fetch, so a caller must do that afterwards for a removed filter to take
// effect.
void GMStartingPointDatabaseDocumentsViewController::reloadScopeBar()
{
    const QStringList languages = distinctLanguages();
    // A language no document has any more is no longer a filter.
    for (auto it = m_selectedLanguages.begin(); it != m_selectedLanguages.end();)
        it = languages.contains(*it) ? std::next(it) : m_selectedLanguages.erase(it);
    // Deleting a layout item does not delete its widget, so both are deleted. The buttons go at
    // once, so this must not run from a language button's own click; setLanguageSelected therefore
    // changes only their checks.
    while (QLayoutItem *item = m_languagesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The map still holds pointers to the buttons just deleted.
    m_languageButtons.clear();
    m_languagesLayout->addWidget(new QLabel(GMLocalizedString("Languages") + QLatin1Char(':'), m_scopeBar));
    QStringList identifiers = languages;
    identifiers.append(kGMAllLanguagesIdentifier);
    for (const QString &identifier : std::as_const(identifiers)) {
        auto *button = new QToolButton(m_scopeBar);
        button->setObjectName(QStringLiteral("language:") + identifier);
        button->setText(identifier == kGMAllLanguagesIdentifier ? GMLocalizedString("All") : identifier);
        // "All" is a command, not a state. Being uncheckable, it reports false when clicked, so
        // the handler below passes true for it.
        button->setCheckable(identifier != kGMAllLanguagesIdentifier);
        button->setChecked(m_selectedLanguages.contains(identifier));
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, identifier](bool checked) {
            setLanguageSelected(identifier, identifier == kGMAllLanguagesIdentifier || checked);
        });
        m_languagesLayout->addWidget(button);
        m_languageButtons.insert(identifier, button);
    }
}

void GMStartingPointDatabaseDocumentsViewController::setLanguageSelected(const QString &identifier,
                                                                         bool selected)
{
    // An empty set means no filter, so "All" is never stored in it.
    if (identifier == kGMAllLanguagesIdentifier) {
        m_selectedLanguages.clear();
    } else if (selected) {
        m_selectedLanguages.insert(identifier);
    } else {
        m_selectedLanguages.remove(identifier);
    }
    // The checks are set from the set of filters because the change may come from code, and
    // because "All" has to uncheck the others. Setting a check does not emit clicked, so the
    // handler is not entered again.
    for (auto it = m_languageButtons.cbegin(); it != m_languageButtons.cend(); ++it)
        it.value()->setChecked(m_selectedLanguages.contains(it.key()));
    fetch();
}

bool GMStartingPointDatabaseDocumentsViewController::isLanguageSelected(const QString &identifier) const
{
    return m_selectedLanguages.contains(identifier);
}

// Lists the visible texts in layout order, label first and "All" last. With the languages "de" and
// "en" that makes four entries.
QStringList GMStartingPointDatabaseDocumentsViewController::scopeBarItems() const
{
    QStringList items;
    for (int i = 0; i < m_languagesLayout->count(); ++i) {
        QWidget *widget = m_languagesLayout->itemAt(i)->widget();
        if (auto *label = qobject_cast<QLabel *>(widget))
            items << label->text();
        else if (auto *button = qobject_cast<QToolButton *>(widget))
            items << button->text();
    }
    return items;
}

void GMStartingPointDatabaseDocumentsViewController::selectTab(const QString &identifier)
{
    // Text that is no number gives 0 and is refused like any other unknown tab.
    const int tab = identifier.toInt();
    if (tab != 1 && tab != 2)
        return;
    // Read before the switch, after which currentView names the other view. Focus then moves only
    // if the old view had it, so a user typing in the search field is not interrupted.
    const bool focused = currentView()->hasFocus();
    m_tabs->setCurrentIndex(tab - 1);
    if (QAbstractButton *button = m_viewGroup->button(tab))
        button->setChecked(true);
    if (focused)
        currentView()->setFocus(Qt::OtherFocusReason);
}

QString GMStartingPointDatabaseDocumentsViewController::selectedTab() const
{
    // The stack counts from 0 and the identifiers from 1, so the card page gives "1".
    return QString::number(m_tabs->currentIndex() + 1);
}

QWidget *GMStartingPointDatabaseDocumentsViewController::currentView() const
{
    return m_tabs->currentIndex() == 1 ? static_cast<QWidget *>(m_list) : static_cast<QWidget *>(m_cards);
}

// Serves both typing and calls from code. A call from code changes the field, whose signal enters
// this method again and does the fetch; the outer call then finds the text already stored and
// stops, so one change causes one fetch.
void GMStartingPointDatabaseDocumentsViewController::setSearchText(const QString &text)
{
    if (m_search->text() != text)
        m_search->setText(text);
    if (m_searchText == text)
        return;
    m_searchText = text;
    fetch();
}

// Rebuilds all rows in four steps: it remembers the selected document, filters and sorts the
// library's documents, fills the model, and selects again. Without a library the model is simply
// left empty.
void GMStartingPointDatabaseDocumentsViewController::fetch()
{
    // This must be read before the rows are removed, since their selection goes with them.
    const QUrl selected = selectedDocumentURL();
    // Removing rows keeps the columns and header labels, which clearing the model would lose.
    m_model->removeRows(0, m_model->rowCount());
    QList<GMData *> documents;
    if (GMManagedObjectContext *library = LernixDocument::libraryContext()) {
        for (KZManagedObject *object :
             library->executeFetchRequest(GMFetchRequest(GMData::classEntityName()))) {
            auto *data = static_cast<GMData *>(object);
            if (data->isDeleted())
                continue;
            // One matching side is enough: with "de" selected, both a document from "en" to "de"
            // and one from "de" to "fr" pass. Several selected languages widen the result and do
            // not narrow it.
            const bool language = m_selectedLanguages.isEmpty() ||
                                  m_selectedLanguages.contains(data->sourceLanguage()) ||
                                  m_selectedLanguages.contains(data->targetLanguage());
            const QString search = m_searchText.trimmed();
            // The search is trimmed, so blanks alone filter nothing. It has to occur as one piece
            // in the title, the author or the languages; words spread over several of them do not
            // match.
            const bool found = search.isEmpty() || data->title().contains(search, Qt::CaseInsensitive) ||
                               data->author().contains(search, Qt::CaseInsensitive) ||
                               data->languages().contains(search, Qt::CaseInsensitive);
            if (language && found)
                documents.append(data);
        }
    }
    // Documents are grouped by languages, then ordered by title within a group. Equal ones keep
    // the order the fetch gave them.
    std::stable_sort(documents.begin(), documents.end(), [](GMData *a, GMData *b) {
        const int languages = a->languages().compare(b->languages());
        return languages != 0 ? languages < 0 : a->title().compare(b->title()) < 0;
    });
    for (GMData *data : std::as_const(documents)) {
        // The cards show what the document holds now.
        data->updateCounts();
        // With neither language set the text is empty, so no lone dash appears and the card leaves
        // the line out. With one set the dash stays, as in "en – ".
        const QString languages =
            data->sourceLanguage().isEmpty() && data->targetLanguage().isEmpty()
                ? QString()
                : data->sourceLanguage() + QStringLiteral(" – ") + data->targetLanguage();
        // Words are counted even at 0, while pictures and sounds are named only when there are
        // some, as in "12 words · 3 images".
        QStringList counts{
            libraryCountText(GMLocalizedKey("%d word"), GMLocalizedKey("%d words"), data->words())};
        if (data->images() > 0)
            counts << libraryCountText(GMLocalizedKey("%d image"), GMLocalizedKey("%d images"),
                                       data->images());
        if (data->audio() > 0)
            counts << GMLocalizedFormat("%d audio", {data->audio()});
        const QDateTime date = data->date();
        // The date is turned to local time first, so that a use near midnight shows the user's own
        // day. An invalid date gives an empty text.
        const QString lastUsed =
            date.isValid() ? QLocale().toString(GMLocalTime(date).date(), QLocale::ShortFormat) : QString();
        QList<QStandardItem *> row;
        for (int column = 0; column < kLibraryColumnCount; ++column) {
            auto *item = new QStandardItem;
            item->setEditable(false);
            row.append(item);
        }
        // The cards draw from this one item, while the list reads the text of each column, so a
        // value shown in both has to be set twice.
        QStandardItem *title = row.at(kLibraryTitleColumn);
        title->setText(data->title());
        title->setData(languages, GMDocumentCardDelegate::LanguagesRole);
        title->setData(data->author(), GMDocumentCardDelegate::AuthorRole);
        title->setData(counts.join(QStringLiteral(" · ")), GMDocumentCardDelegate::CountsRole);
        title->setData(lastUsed, GMDocumentCardDelegate::LastUsedRole);
        // The URI outlives the row, which the next fetch replaces; selection, opening and deleting
        // all depend on it.
        title->setData(data->objectID().URIRepresentation(), GMDocumentCardDelegate::URIRole);
        title->setToolTip(GMData::accessibilityStringForDocumentWithTitle(
            data->title(), data->author(), data->words(), data->images(), data->audio()));
        row.at(kLibraryLanguagesColumn)->setText(languages);
        row.at(kLibraryAuthorColumn)->setText(data->author());
        // Counts are stored as numbers, not as text, so that a comparison in the model puts 9
        // before 10.
        row.at(kLibraryWordsColumn)->setData(qlonglong(data->words()), Qt::DisplayRole);
        row.at(kLibraryPicturesColumn)->setData(qlonglong(data->images()), Qt::DisplayRole);
        row.at(kLibrarySoundsColumn)->setData(qlonglong(data->audio()), Qt::DisplayRole);
        row.at(kLibraryLastUsedColumn)->setText(lastUsed);
        // The model owns the items from here on.
        m_model->appendRow(row);
    }
    // The document that was selected stays so; else the first one is.
    int keep = documents.isEmpty() ? -1 : 0;
    // If the selected document was in row 3 and the new filter leaves it in row 1, row 1 is
    // selected. If it was filtered out or deleted, row 0 stays the choice.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row)->data(GMDocumentCardDelegate::URIRole).toUrl() == selected)
            keep = row;
    if (keep >= 0)
        selectDocumentAt(keep);
    // A filter or search without a result is not an empty library, so the hint appears only when
    // neither is set.
    const bool libraryEmpty =
        documents.isEmpty() && m_selectedLanguages.isEmpty() && m_searchText.trimmed().isEmpty();
    m_emptyLabel->setVisible(libraryEmpty);
    // Selecting a row already updates the buttons through the signal, but with no rows nothing is
    // selected, and they still have to be disabled.
    updateButtons();
}

QStringList GMStartingPointDatabaseDocumentsViewController::arrangedTitles() const
{
    QStringList titles;
    for (int row = 0; row < m_model->rowCount(); ++row)
        titles << m_model->item(row)->text();
    return titles;
}

QUrl GMStartingPointDatabaseDocumentsViewController::selectedDocumentURL() const
{
    // Selecting in the list takes every column of the row, so the indexes may name any of them.
    // Only the row is used, and the URI is read from the title item.
    const QModelIndexList selected = m_cards->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return {};
    const QStandardItem *item = m_model->item(selected.first().row(), kLibraryTitleColumn);
    return item ? item->data(GMDocumentCardDelegate::URIRole).toUrl() : QUrl();
}

void GMStartingPointDatabaseDocumentsViewController::selectDocumentAt(int row)
{
    // A row outside the model gives an invalid index, and the selection is then left alone.
    const QModelIndex index = m_model->index(row, kLibraryTitleColumn);
    if (!index.isValid())
        return;
    // Whole rows are selected so that the list highlights all columns. The current index moves
    // too, which is where the arrow keys continue from in either view.
    m_cards->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
}

void GMStartingPointDatabaseDocumentsViewController::updateButtons()
{
    // The URL is empty without a selection, so its validity decides both buttons.
    const bool selected = selectedDocumentURL().isValid();
    m_openButton->setEnabled(selected);
    m_deleteButton->setEnabled(selected);
}

void GMStartingPointDatabaseDocumentsViewController::openSelectedDocument()
{
    const QUrl url = selectedDocumentURL();
    if (!url.isValid())
        return;
    // The callback may come after the page has been destroyed, so it holds a guarded pointer and
    // tests it before use.
    QPointer<GMStartingPointDatabaseDocumentsViewController> self(this);
    // A failure is shown where the opening is decided; the window then stays as it is.
    m_delegate->openDocumentWithContentsOfURL(url, true,
                                              [self](LernixDocument *document, bool, const GMError &error) {
                                                  // The starting point is told to idle only when a
                                                  // document came back without an error.
                                                  if (self && document && !error.isValid())
                                                      self->m_startingPoint->idle();
                                              });
}

void GMStartingPointDatabaseDocumentsViewController::newDocument()
{
    m_delegate->newDocument();
}

void GMStartingPointDatabaseDocumentsViewController::openDocument()
{
    // The window containing the page is passed, not the page itself.
    m_delegate->openDocument(window());
}

// Asks before deleting, and does the work in the callback. The document is looked up here for its
// title and again after the answer.
void GMStartingPointDatabaseDocumentsViewController::deleteDocument()
{
    const QUrl url = selectedDocumentURL();
    GMData *data = libraryDocumentForURL(url);
    if (!data)
        return;
    QPointer<GMStartingPointDatabaseDocumentsViewController> self(this);
    // The callback keeps the URL and not the object, which may be gone by the time the user
    // answers.
    checkDeletion(this, GMLocalizedFormat("Really Delete Document %@", {data->title()}),
                  GMLocalizedString("Delete Document"), [self, url] {
                      // Gives null if the page was destroyed or the document deleted elsewhere
                      // while the question stood open; nothing is deleted then.
                      GMData *confirmed = self ? libraryDocumentForURL(url) : nullptr;
                      if (!confirmed)
                          return;
                      // A window still open on the document would go on editing a deleted object.
                      LernixDocumentController *controller = self->m_delegate->documentController();
                      // The window is closed before its document, and both before the object is
                      // deleted below. A document that is not open skips this step.
                      if (LernixDocument *open = controller->documentForURL(url)) {
                          if (auto *windowController = GMMainWindowController::of(open))
                              if (QMainWindow *window = windowController->window())
                                  window->close();
                          controller->closeDocument(open);
                      }
                      GMManagedObjectContext *library = LernixDocument::libraryContext();
                      library->deleteObject(confirmed);
                      GMDatabaseAndSyncManager *manager = self->m_delegate->databaseManager();
                      // The flush is asked for only when the manager's context is the one the
                      // object was deleted from. The first test keeps that context from being
                      // requested before it is initialized.
                      if (manager->isManagedObjectContextInitialized() &&
                          library == manager->managedObjectContext())
                          manager->flushUnsavedChanges();
                      // The order matters: if the last document in "fr" was deleted while "fr" was
                      // the filter, the fresh language list lets reloadScopeBar drop that filter,
                      // and the fetch then shows the remaining documents. With the old cache the
                      // filter would stay and the page would be empty.
                      self->m_distinctLanguages.reset();
                      self->reloadScopeBar();
                      self->fetch();
                  });
}
