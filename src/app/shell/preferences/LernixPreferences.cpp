/*
 * Builds the preferences window, switches between its panes and passes changes of preferences on
 * to the rest of the program. The constructor creates the panes, then one toolbar item for each
 * entry of m_panes, selects the first pane and only then starts observing, so that the handlers
 * find everything in place. An index means the same pane in m_panes and in the toolbar's action
 * group, so both have to keep the same order. Clicks and the open methods all go through
 * selectPaneAtIndex, which swaps the visible pane and resizes the window. A change of a default
 * arrives in defaultDidChange, a change of document in currentDocumentDidChange.
 */
#include "shell/preferences/LernixPreferences.h"

#include "document/LernixDocument.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "shell/preferences/GMFontPreferencesPane.h"
#include "shell/preferences/GMGeneralPreferencesPane.h"
#include "shell/preferences/GMLabelPreferencesPane.h"
#include "shell/preferences/GMLanguagePreferencesPane.h"
#include "shell/preferences/GMPreferenceBindings.h"
#include "shell/preferences/GMPreferencesUpdaterViewController.h"
#include "shell/preferences/GMSyncPreferencesPane.h"
#include "shell/preferences/GMTrainingPreferencesPane.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Desktops without the icon theme's name get the style's own picture.
QIcon preferencePaneIcon(const QString &name)
{
    // Built once, at the first call. A name that is not in the table falls back to
    // SP_BrowserReload.
    static const QHash<QString, QStyle::StandardPixmap> fallbacks = {
        {QStringLiteral("preferences-system"), QStyle::SP_ComputerIcon},
        {QStringLiteral("network-workgroup"), QStyle::SP_DriveNetIcon},
        {QStringLiteral("applications-education"), QStyle::SP_DialogApplyButton},
        {QStringLiteral("preferences-desktop-font"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("tag"), QStyle::SP_FileDialogListView},
        {QStringLiteral("preferences-desktop-locale"), QStyle::SP_MessageBoxInformation},
    };
    return QIcon::fromTheme(
        name, QApplication::style()->standardIcon(fallbacks.value(name, QStyle::SP_BrowserReload)));
}

// The window takes its pane's new size when it becomes key and the current document changed.
class PreferencesWindow : public QMainWindow
{
public:
    // Both callbacks are optional and are tested before each call. They let this local class
    // report events without knowing LernixPreferences.
    std::function<void()> becameKey;
    std::function<void(bool held)> alternateChanged;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // The event goes on to QMainWindow afterwards in either case, so watching Alt takes
        // nothing away from normal key handling.
        if (event->key() == Qt::Key_Alt && alternateChanged)
            alternateChanged(true);
        QMainWindow::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Alt && alternateChanged)
            alternateChanged(false);
        QMainWindow::keyReleaseEvent(event);
    }
    void changeEvent(QEvent *event) override
    {
        // ActivationChange is sent both when the window gains and when it loses activation;
        // isActiveWindow leaves only the gain.
        if (event->type() == QEvent::ActivationChange && isActiveWindow() && becameKey)
            becameKey();
        QMainWindow::changeEvent(event);
    }
};

} // namespace

LernixPreferences::LernixPreferences(const LernixPreferencesServices &services, QObject *parent)
    : QObject(parent), m_services(services), m_defaults(&GMUserDefaults::standardUserDefaults()),
      m_bindings(std::make_unique<GMPreferenceBindings>(m_defaults))
{
    auto *window = new PreferencesWindow;
    m_window.reset(window);
    window->setObjectName(QStringLiteral("preferencesWindow"));
    // Labels and the document's name can change while another window is active, so both are read
    // again on return.
    window->becameKey = [this] {
        if (m_label)
            m_label->refreshLabels();
        m_window->setWindowTitle(windowTitleForCurrentDocument());
    };
    window->alternateChanged = [this](bool held) { m_font->setAlternateHeld(held); };
    m_content = new QWidget(window);
    m_content->setObjectName(QStringLiteral("preferencesContent"));
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    window->setCentralWidget(m_content);
    // The window has no menus of its own: the desktops' keys for closing it.
    auto *close = new QAction(window);
    close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
    connect(close, &QAction::triggered, window, &QWidget::close);
    // A shortcut works only once its action belongs to a widget; this action is in no menu or
    // toolbar that would provide one.
    window->addAction(close);
    buildPanes();
    buildToolbar();
    selectPaneAtIndex(0);
    window->setWindowTitle(windowTitleForCurrentDocument());

    auto &center = GMNotificationCenter::defaultCenter();
    // Limited to the defaults object that the bindings also use. The changed key travels in the
    // notification's userInfo.
    center.addObserver(this, GMUserDefaults::DidChangeNotification, m_defaults,
                       [this](const GMNotification &note) {
                           defaultDidChange(note.userInfo.value(QStringLiteral("key")).toString());
                       });
    center.addObserver(this, kGMDidChangeCurrentDocument, nullptr,
                       [this](const GMNotification &) { currentDocumentDidChange(); });
}

LernixPreferences::~LernixPreferences()
{
    // The observer callbacks capture this, so they are removed before the window and its panes go;
    // a notification arriving in between would reach deleted panes.
    GMNotificationCenter::defaultCenter().removeObserver(this);
    // The panes' bindings go before the controls they show.
    m_window.reset();
}

QMainWindow *LernixPreferences::window() const
{
    return m_window.get();
}

void LernixPreferences::buildPanes()
{
    m_general = new GMGeneralPreferencesPane(m_bindings.get(), m_services, m_content);
    m_panes.append({m_general, QStringLiteral("preferences-system"),
                    GMLocalizedString("General Preference Pane Label")});
    // Without a database manager there is no sync pane, and the later panes move up by one: the
    // language pane is at 5 with it and at 4 without.
    if (m_services.databaseManager) {
        m_sync = new GMSyncPreferencesPane(m_services.databaseManager, m_content);
        m_panes.append(
            {m_sync, QStringLiteral("network-workgroup"), GMLocalizedString("Sync Preference Pane Label")});
    }
    m_training = new GMTrainingPreferencesPane(m_bindings.get(), m_content);
    m_panes.append({m_training, QStringLiteral("applications-education"),
                    GMLocalizedString("Training Preference Pane Label")});
    m_font = new GMFontPreferencesPane(m_bindings.get(), m_content);
    m_panes.append({m_font, QStringLiteral("preferences-desktop-font"),
                    GMLocalizedString("Font Preference Pane Label")});
    m_label = new GMLabelPreferencesPane(m_content);
    m_panes.append({m_label, QStringLiteral("tag"), GMLocalizedString("Label Preference Pane Label")});
    m_language = new GMLanguagePreferencesPane(m_content);
    m_panes.append({m_language, QStringLiteral("preferences-desktop-locale"),
                    GMLocalizedString("Language Preference Pane Label")});
    m_updater = new GMPreferencesUpdaterViewController(m_bindings.get(), m_content);
    m_panes.append({m_updater, GMPreferencesUpdaterViewController::toolbarItemImageName(),
                    GMPreferencesUpdaterViewController::toolbarItemLabel()});
    // The panes are children of m_content and would all appear with the window, on top of each
    // other. selectPaneAtIndex shows the one that is wanted.
    for (const LernixPreferencePane &pane : std::as_const(m_panes))
        pane.view->hide();
}

void LernixPreferences::buildToolbar()
{
    auto *toolbar = new QToolBar(m_window.get());
    toolbar->setObjectName(kLXPreferencesToolbarIdentifier);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // A hidden toolbar would leave the user no way to change panes. This disables the action that
    // hides it, and the context menu policies keep away the menus that offer it.
    toolbar->toggleViewAction()->setEnabled(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_window->setContextMenuPolicy(Qt::NoContextMenu);
    m_window->addToolBar(Qt::TopToolBarArea, toolbar);
    m_toolbarItems = new QActionGroup(toolbar);
    // Checking one item unchecks the previous one, so selectPaneAtIndex only has to check the new
    // item.
    m_toolbarItems->setExclusive(true);
    for (int index = 0; index < m_panes.size(); ++index) {
        const LernixPreferencePane &pane = m_panes.at(index);
        QAction *item = toolbar->addAction(preferencePaneIcon(pane.imageName), pane.label);
        item->setObjectName(pane.label);
        item->setCheckable(true);
        m_toolbarItems->addAction(item);
        // The keyboard goes to the pane's controls; a focused item would look selected.
        if (QWidget *button = toolbar->widgetForAction(item))
            button->setFocusPolicy(Qt::NoFocus);
        // Connected to triggered, not toggled: setChecked in selectPaneAtIndex does not emit
        // triggered, so a selection made by code does not come back here. The index is fixed at
        // this point, so m_panes must not be reordered later.
        connect(item, &QAction::triggered, this, [this, index] { selectPaneAtIndex(index); });
    }
}

QStringList LernixPreferences::paneLabels() const
{
    QStringList labels;
    for (const LernixPreferencePane &pane : m_panes)
        labels.append(pane.label);
    return labels;
}

// Returns -1 for an unknown name. selectPaneAtIndex ignores that value, so the open methods would
// then show the window with its present pane.
int LernixPreferences::indexOfPane(const QString &objectName) const
{
    for (int index = 0; index < m_panes.size(); ++index)
        if (m_panes.at(index).view->objectName() == objectName)
            return index;
    return -1;
}

void LernixPreferences::selectPaneAtIndex(int index)
{
    if (index < 0 || index >= m_panes.size())
        return;
    const QList<QAction *> items = m_toolbarItems->actions();
    // Done before the early return so that the toolbar also agrees when a pane is selected by code
    // and not by a click.
    items.at(index)->setChecked(true);
    if (index == m_selected)
        return;
    auto *layout = static_cast<QVBoxLayout *>(m_content->layout());
    // A negative m_selected means that no pane has been shown yet, so there is nothing to take
    // out.
    if (m_selected >= 0) {
        QWidget *previous = m_panes.at(m_selected).view;
        // Removing a widget from a layout neither hides it nor changes its parent, so it is hidden
        // separately. The layout holds one pane at a time, and the size hint is therefore that of
        // the visible pane.
        layout->removeWidget(previous);
        previous->hide();
    }
    m_selected = index;
    QWidget *view = m_panes.at(index).view;
    // The language pane is read again each time it is switched to, before it is laid out, so that
    // the size below fits its new contents.
    if (view == m_language)
        m_language->reload();
    layout->addWidget(view);
    view->show();
    // The window takes the pane's size; moving is the window manager's, so its top edge stays.
    layout->activate();
    // Drops an earlier minimum that could keep the window too large for a smaller pane. The new
    // size takes the larger value in each direction: a hint of 400 by 300 with a minimum hint of
    // 420 by 250 gives 420 by 300.
    m_window->setMinimumSize(0, 0);
    m_window->resize(m_window->sizeHint().expandedTo(m_window->minimumSizeHint()));
}

void LernixPreferences::showWindow()
{
    m_window->setWindowTitle(windowTitleForCurrentDocument());
    // Values, captions and labels are brought up to date before show, so that old ones do not
    // appear first.
    m_bindings->refresh();
    m_font->refreshCaptions();
    // Alt may have been pressed or released while the window had no keyboard focus and received no
    // key events, so its present state is asked for.
    m_font->setAlternateHeld(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    m_label->refreshLabels();
    m_window->show();
    // A window that is already open may lie behind others, where show alone changes nothing.
    m_window->raise();
    m_window->activateWindow();
}

void LernixPreferences::openGeneralView()
{
    // By the pane itself: fixed positions would land on another pane with the sync pane there.
    selectPaneAtIndex(indexOfPane(QStringLiteral("generalPreferences")));
    showWindow();
}

void LernixPreferences::openLanguageView()
{
    selectPaneAtIndex(indexOfPane(QStringLiteral("languagePreferences")));
    showWindow();
}

QString LernixPreferences::windowTitleForCurrentDocument() const
{
    LernixDocument *document = LernixDocument::currentDocument();
    // The two-argument arg fills both places in one pass, so a percent sign followed by a digit in
    // a document's name is left as it is.
    return QStringLiteral("%1 - %2").arg(
        GMLocalizedString("5.title"), document ? document->displayName() : GMLocalizedString("No Document"));
}

void LernixPreferences::defaultDidChange(const QString &key)
{
    auto &center = GMNotificationCenter::defaultCenter();
    const int part = LernixDocument::partForFontKey(key);
    // Only the family and size keys of a font count here; a change to another key of the same part
    // gets no font notification.
    const bool listFont =
        key.endsWith(QLatin1String("FontFamilyName")) || key.endsWith(QLatin1String("FontSize"));
    // At most one branch runs. A font key containing "Test" fails the second condition and equals
    // none of the names after it, so nothing happens for it; the same goes for an empty key.
    if (key == QLatin1String("Labels")) {
        m_label->refreshLabels();
    } else if (part != 0 && listFont && !key.contains(QLatin1String("Test"))) {
        m_font->refreshCaptions();
        // Observers get the number of the changed part along with the notification; 0 means no
        // part and was excluded above.
        center.post(kGMSettingUpdatedFontNotification, nullptr, {{QStringLiteral("part"), part}});
        // Tells the layouts that the size hint may differ now that the captions are refreshed.
        m_content->updateGeometry();
    } else if (key == QLatin1String("LXPrefsRightRatio")) {
        center.post(kLXRightRatioDidChangeNotification);
    } else if (key == QLatin1String("reviewLearningFactor") || key == QLatin1String("reviewTrainingFactor")) {
        center.post(kLXReviewFactorDidChangeNotification);
    } else if (key == QLatin1String("StartingPoint")) {
        // The callback is optional in the services, and calling an empty std::function would
        // throw.
        if (m_services.startingPointIdle)
            m_services.startingPointIdle();
    }
}

void LernixPreferences::currentDocumentDidChange()
{
    // Controls bound with the document scope may have other values in the new document, so they
    // are refreshed along with the captions, labels and title. The selected pane stays.
    m_bindings->refresh();
    m_font->refreshCaptions();
    m_label->refreshLabels();
    m_window->setWindowTitle(windowTitleForCurrentDocument());
}
