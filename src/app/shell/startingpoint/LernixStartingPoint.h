#pragma once

#include <QObject>
#include <QPointer>

class GMStartingPointDatabaseDocumentsViewController;
class GMStartingPointOnboardingViewController;
class GMStartingPointRecentDocumentsViewController;
class GMStartingPointSyncViewController;
class GMUserDefaults;
class LernixAppDelegate;
class QLabel;
class QMainWindow;
class QStackedWidget;
class QWidget;

inline const QString kGMSkipICloudKey = QStringLiteral("GMSkipICloud");
inline const QString kGMForceOnboardingKey = QStringLiteral("_DBG_ForceOnboarding");
inline const QString kGMForceRecentKey = QStringLiteral("_DBG_ForceRecent");
inline const QString kGMStartingPointFrameKey = QStringLiteral("NSWindow Frame GMStartingPoint");

// The window that stands in for a document when none is open: the welcome, the offer to
// synchronise the library, the offer to import recently used files, and the library's
// documents. It decides by itself, each time it is asked, whether it is on screen and with
// which page. One for the life of the program, owned by the application's delegate.
class LernixStartingPoint : public QObject
{
    Q_OBJECT

public:
    LernixStartingPoint(LernixAppDelegate *delegate, GMUserDefaults *defaults, QObject *parent = nullptr);
    ~LernixStartingPoint() override;

    QMainWindow *window();
    bool isWindowVisible() const;

    // Decides whether the window is shown and with which page; force shows it whatever the rules.
    void idle(bool force = false);
    bool shouldShowOnboarding() const;
    bool shouldShowStartingPoint() const;

    void showDefaultView();
    // The recent documents when there is something to import, else the library.
    void checkImportRecentFiles();
    void setActiveViewController(QWidget *page, bool animated);
    QWidget *activeViewController() const;
    void hide();
    void onboardingNext();

    bool isSyncing() const { return m_syncing; }

    GMStartingPointOnboardingViewController *onboardingViewController();
    GMStartingPointSyncViewController *syncViewController();
    GMStartingPointRecentDocumentsViewController *recentDocumentsViewController();
    GMStartingPointDatabaseDocumentsViewController *databaseDocumentsViewController();

protected:
    // The window's place and size are kept whenever it goes off screen.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadWindow();
    void setSyncing(bool syncing);

    LernixAppDelegate *m_delegate;
    GMUserDefaults *m_defaults;
    QPointer<QMainWindow> m_window;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_syncingLabel = nullptr;
    GMStartingPointOnboardingViewController *m_onboarding = nullptr;
    GMStartingPointSyncViewController *m_sync = nullptr;
    GMStartingPointRecentDocumentsViewController *m_recent = nullptr;
    GMStartingPointDatabaseDocumentsViewController *m_library = nullptr;
    bool m_syncing = false;
};
