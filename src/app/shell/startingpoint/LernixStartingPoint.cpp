/*
 * Builds and steers the single window that stands in when no document is open, with four pages in
 * one stacked widget. The window is made on first need: loadWindow() sets the page pointers, so
 * the page accessors go through window() first. idle() weighs the stored settings, the sync state
 * and the open documents, then hides the window or picks a page, and page changes pass through
 * setActiveViewController(). Sync notifications drive the label at the bottom. Going off screen
 * writes the window's frame to the defaults, from which the next loadWindow() restores it.
 */
#include "shell/startingpoint/LernixStartingPoint.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "document/LernixDocumentController.h"
#include "foundation/events/GMNotificationCenter.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "shell/GMApplicationActions.h"
#include "shell/GMApplicationLog.h"
#include "shell/GMGlosmFilesDraggingDestinationView.h"
#include "shell/LernixAppDelegate.h"
#include "shell/startingpoint/GMStartingPointDatabaseDocumentsViewController.h"
#include "shell/startingpoint/GMStartingPointOnboardingViewController.h"
#include "shell/startingpoint/GMStartingPointRecentDocumentsViewController.h"
#include "shell/startingpoint/GMStartingPointSyncViewController.h"
#include "shell/startingpoint/StartingPointFunctions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The smallest a page is shown.
constexpr int kStartingPointMinimumPageWidth = 300;
constexpr int kStartingPointMinimumPageHeight = 200;

} // namespace

// Builds no window yet; that waits for window(). The delegate and the defaults are borrowed
// pointers, used for as long as the window lives, and must outlast it.
LernixStartingPoint::LernixStartingPoint(LernixAppDelegate *delegate, GMUserDefaults *defaults,
                                         QObject *parent)
    : QObject(parent), m_delegate(delegate), m_defaults(defaults)
{}

LernixStartingPoint::~LernixStartingPoint()
{
    // Observers go first, so that no sync notification can reach setSyncing() while the label is
    // being deleted. The window has no parent, which is why it is deleted by hand below, its pages
    // with it.
    GMNotificationCenter::defaultCenter().removeObserver(this);
    if (m_window) {
        // A window being destroyed hides itself: that is no place to keep.
        m_window->removeEventFilter(this);
        delete m_window.data();
    }
}

QMainWindow *LernixStartingPoint::window()
{
    if (!m_window)
        loadWindow();
    return m_window;
}

bool LernixStartingPoint::isWindowVisible() const
{
    // Asking must not build the window, so this reads m_window directly instead of calling
    // window().
    return m_window && m_window->isVisible();
}

void LernixStartingPoint::loadWindow()
{
    m_window = new QMainWindow;
    m_window->setObjectName(QStringLiteral("GMStartingPoint"));
    m_window->setWindowTitle(GMLocalizedString("Glossmere"));
    m_delegate->actions()->installInto(m_window->menuBar());
    // Files dropped anywhere on the window open as from the file manager.
    GMGlosmFilesDraggingDestinationView::acceptDocumentDrops(
        m_window, [this](const QUrl &url) { m_delegate->openDocumentWithContentsOfURL(url, true); });

    auto *content = new QWidget(m_window);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(content);
    m_onboarding = new GMStartingPointOnboardingViewController(m_pages);
    m_sync = new GMStartingPointSyncViewController(m_delegate, this, m_defaults, m_pages);
    m_recent = new GMStartingPointRecentDocumentsViewController(m_delegate, this, m_pages);
    m_library = new GMStartingPointDatabaseDocumentsViewController(m_delegate, this, m_defaults, m_pages);
    // The casts give the list one element type. The first page added becomes the stack's current
    // one, so the onboarding page stands there until setActiveViewController() chooses.
    for (QWidget *page : {static_cast<QWidget *>(m_onboarding), static_cast<QWidget *>(m_sync),
                          static_cast<QWidget *>(m_recent), static_cast<QWidget *>(m_library)})
        m_pages->addWidget(page);
    connect(m_onboarding, &GMStartingPointOnboardingViewController::continueRequested, this,
            &LernixStartingPoint::onboardingNext);
    layout->addWidget(m_pages, 1);

    // The buttons the window always shows: vocabularies to download, the companion program.
    auto *bottom = new QWidget(content);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(12, 6, 12, 10);
    m_syncingLabel = new QLabel(GMLocalizedString("Synchronising…"), bottom);
    m_syncingLabel->setObjectName(QStringLiteral("syncingLabel"));
    m_syncingLabel->setVisible(false);
    bottomLayout->addWidget(m_syncingLabel);
    bottomLayout->addStretch(1);
    GMApplicationActions *actions = m_delegate->actions();
    // Both buttons follow their commands' actions, so the validate() call in idle() updates them
    // too.
    bottomLayout->addWidget(GMButtonForCommand(actions, QStringLiteral("downloadDocuments:"), bottom));
    bottomLayout->addWidget(GMButtonForCommand(actions, QStringLiteral("openGlossmereITunes:"), bottom));
    layout->addWidget(bottom);
    m_window->setCentralWidget(content);
    m_window->resize(900, 620);
    // The geometry is binary but the defaults hold a string, hence Base64, which is plain ASCII
    // and survives toLatin1(). The size set above remains when nothing was stored.
    const QByteArray frame =
        QByteArray::fromBase64(m_defaults->stringForKey(kGMStartingPointFrameKey).toLatin1());
    if (!frame.isEmpty())
        m_window->restoreGeometry(frame);
    m_window->installEventFilter(this);

    GMNotificationCenter &center = GMNotificationCenter::defaultCenter();
    // Registered under this object, which is what removeObserver(this) in the destructor undoes.
    center.addObserver(this, kGMDatabaseSyncDidBeginSyncing, nullptr,
                       [this](const GMNotification &) { setSyncing(true); });
    center.addObserver(this, kGMDatabaseSyncDidFinishSyncing, nullptr,
                       [this](const GMNotification &) { setSyncing(false); });
}

bool LernixStartingPoint::eventFilter(QObject *watched, QEvent *event)
{
    // Only the whole window: one half-destroyed is a plain widget by then.
    auto *window = event->type() == QEvent::Hide ? qobject_cast<QMainWindow *>(watched) : nullptr;
    if (window)
        m_defaults->setString(QString::fromLatin1(window->saveGeometry().toBase64()),
                              kGMStartingPointFrameKey);
    // The event is only watched, not consumed, so the window still handles its own hiding.
    return QObject::eventFilter(watched, event);
}

void LernixStartingPoint::setSyncing(bool syncing)
{
    // Sets the flag that isSyncing() answers from along with the label, so that the two agree.
    m_syncing = syncing;
    if (m_syncingLabel)
        m_syncingLabel->setVisible(syncing);
}

// The debug key wins over everything. Otherwise a library already synchronising needs no welcome,
// and one that is not gets it until the skip key is set: sync off and skip unset gives true, sync
// off and skip set gives false.
bool LernixStartingPoint::shouldShowOnboarding() const
{
    if (m_defaults->boolForKey(kGMForceOnboardingKey))
        return true;
    if (m_delegate->databaseManager()->isSyncEnabled())
        return false;
    return !m_defaults->boolForKey(kGMSkipICloudKey);
}

// The first two tests are true exactly when shouldShowOnboarding() is, so a welcome still due
// appears even beside open documents. Change the two methods together. With no welcome due, only
// the absence of documents brings the window up.
bool LernixStartingPoint::shouldShowStartingPoint() const
{
    if (m_defaults->boolForKey(kGMForceOnboardingKey))
        return true;
    if (!m_delegate->databaseManager()->isSyncEnabled() && !m_defaults->boolForKey(kGMSkipICloudKey))
        return true;
    return m_delegate->documentController()->documents().isEmpty();
}

// Force overrides only the decision to show; the page is still chosen by shouldShowOnboarding().
// Each call that shows the window chooses the page afresh, so it also leaves whatever page was
// current.
void LernixStartingPoint::idle(bool force)
{
    QMainWindow *shown = window();
    if (!force && !shouldShowStartingPoint()) {
        hide();
        return;
    }
    if (shouldShowOnboarding())
        setActiveViewController(m_onboarding, false);
    else
        showDefaultView();
    // The commands' states are brought up to date before the window appears, so that its buttons
    // do not show old ones.
    m_delegate->actions()->validate();
    shown->show();
    // A document window the user just opened keeps the keyboard while the welcome stays up
    // beside it; asked for, or alone, the window comes forward.
    if (force || m_delegate->documentController()->documents().isEmpty()) {
        shown->raise();
        shown->activateWindow();
    }
}

void LernixStartingPoint::showDefaultView()
{
    setActiveViewController(databaseDocumentsViewController(), false);
}

void LernixStartingPoint::checkImportRecentFiles()
{
    GMStartingPointRecentDocumentsViewController *recent = recentDocumentsViewController();
    // The debug key brings up the recent documents even when the list has no rows.
    if (recent->rowCount() > 0 || m_defaults->boolForKey(kGMForceRecentKey))
        setActiveViewController(recent, true);
    else
        showDefaultView();
}

// Switches the page and then runs that page's own preparation, which happens even if the page was
// already current. The page must be one of the four in the stack, as setCurrentWidget() requires.
// A null page is logged and leaves the current one in place.
void LernixStartingPoint::setActiveViewController(QWidget *page, bool animated)
{
    Q_UNUSED(animated)
    if (!page) {
        GMLogError(QStringLiteral("🔥 LernixStartingPoint: controller is nil!"));
        return;
    }
    // Called for its effect: it makes sure that m_pages exists before it is used below.
    window();
    page->setMinimumSize(kStartingPointMinimumPageWidth, kStartingPointMinimumPageHeight);
    m_pages->setCurrentWidget(page);
    // Each page's own button takes the keyboard, so that Return goes on from page to page.
    if (page == m_onboarding)
        m_onboarding->continueButton()->setFocus(Qt::OtherFocusReason);
    if (page == m_sync) {
        m_sync->updateSyncState();
        m_sync->skipButton()->setFocus(Qt::OtherFocusReason);
    }
    if (page == m_recent)
        m_recent->viewWillAppear();
    if (page == m_library)
        m_library->viewWillAppear();
}

QWidget *LernixStartingPoint::activeViewController() const
{
    // Null until the window has been built; asking does not build it.
    return m_pages ? m_pages->currentWidget() : nullptr;
}

void LernixStartingPoint::hide()
{
    // Hiding sends the event that eventFilter() waits for, so the frame is stored on this path
    // too.
    if (m_window)
        m_window->hide();
}

void LernixStartingPoint::onboardingNext()
{
    // No setting is stored on the way, so moving to the sync page does not by itself change what
    // shouldShowOnboarding() answers.
    setActiveViewController(syncViewController(), true);
}

GMStartingPointOnboardingViewController *LernixStartingPoint::onboardingViewController()
{
    // The member is null until loadWindow() has run, so this accessor and the three below build
    // the window before reading theirs.
    window();
    return m_onboarding;
}

GMStartingPointSyncViewController *LernixStartingPoint::syncViewController()
{
    window();
    return m_sync;
}

GMStartingPointRecentDocumentsViewController *LernixStartingPoint::recentDocumentsViewController()
{
    window();
    return m_recent;
}

GMStartingPointDatabaseDocumentsViewController *LernixStartingPoint::databaseDocumentsViewController()
{
    window();
    return m_library;
}
