#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class GMMainWindowController;
class GMSyncCommands;
class LernixAppDelegate;
class LernixPreferences;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

inline const QString kGMProductWebsite = QStringLiteral("https://www.glossmere.org/");
inline const QString kGMSupportAddress = QStringLiteral("support@glossmere.org");
inline const QString kGMCompanionAppPage = QStringLiteral("https://www.glossmere.org/ios/");

// The commands that belong to no document, as actions keyed by their command names
// ("newWithCSV:"), shown in every window's menu bar and validated each time a menu opens.
// A command whose window is not in the program yet stays disabled.
class GMApplicationActions : public QObject
{
    Q_OBJECT

public:
    using URLOpener = std::function<bool(const QUrl &url)>;

    explicit GMApplicationActions(LernixAppDelegate *delegate);
    ~GMApplicationActions() override;

    QAction *action(const QString &command) const { return m_actions.value(command); }
    QStringList commands() const { return m_order; }
    // Adds the application, File (with the recent documents), Window and Help menus with these
    // actions to a window's menu bar.
    void installInto(QMenuBar *menuBar);

    // Enables and titles each action as the commands' rules say for the moment.
    void validate();
    bool validateMenuItem(QAction *action);

    // How addresses are opened (the desktop's default handler unless set).
    void setURLOpener(URLOpener opener) { m_urlOpener = std::move(opener); }
    // Whether a companion device has been found (none until the device browser says so).
    void setDeviceFinder(std::function<bool()> foundDevice) { m_foundDevice = std::move(foundDevice); }

    // The one preferences window, made on first use.
    LernixPreferences *preferences();

    static QUrl discoverURL(const QString &shortVersion);
    static QUrl reportBugURL();

protected:
    // A key that an action's shortcut names finds the action validated for the moment.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The Edit menu: the focused text field's own commands, else those of the current
    // document's window when it is the active one.
    void addEditActions();
    GMMainWindowController *editWindow() const;
    bool validateEditItem(QAction *action) const;
    QAction *addAction(const QString &command, const QString &title, std::function<void()> perform);
    QWidget *window() const;
    void importStudyArchive();
    void fillRecentMenu(QMenu *menu);

    void addSyncActions();
    // The Words menu: the word list's commands on the selected words of the current window.
    void addWordListActions();
    void installWordsMenu(QMenuBar *menuBar);

    LernixAppDelegate *m_delegate;
    GMSyncCommands *m_sync = nullptr;
    QHash<QString, QAction *> m_actions;
    QStringList m_order;
    URLOpener m_urlOpener;
    std::function<bool()> m_foundDevice;
    std::unique_ptr<LernixPreferences> m_preferences;
    std::unique_ptr<QMenu> m_deviceMenu;
};
