#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class GMDatabaseAndSyncManager;
class GMFontPreferencesPane;
class GMGeneralPreferencesPane;
class GMLabelPreferencesPane;
class GMLanguagePreferencesPane;
class GMPreferenceBindings;
class GMPreferencesUpdaterViewController;
class GMSyncPreferencesPane;
class GMTrainingPreferencesPane;
class GMUserDefaults;
class QActionGroup;
class QMainWindow;
class QWidget;

inline const QString kLXPreferencesToolbarIdentifier = QStringLiteral("LXPreferencesToolbarIdentifier");
inline const QString kLXRightRatioDidChangeNotification = QStringLiteral("LXRightRatioDidChangeNotification");
inline const QString kLXReviewFactorDidChangeNotification =
    QStringLiteral("LXReviewFactorDidChangeNotification");

// One pane of the preferences: its view, the freedesktop icon name of its toolbar item and its
// label, which also names the item.
struct LernixPreferencePane
{
    QWidget *view = nullptr;
    QString imageName;
    QString label;
};

// What the preferences reach beyond the user defaults and the current document.
struct LernixPreferencesServices
{
    GMDatabaseAndSyncManager *databaseManager = nullptr;
    // The companion server's switch, applied at once.
    std::function<bool()> servesCompanionDevices;
    std::function<void(bool on)> setServesCompanionDevices;
    // Asked when "StartingPoint" changes.
    std::function<void()> startingPointIdle;
};

// The one preferences window: a toolbar of panes (General, Synchronisation, Training, Font,
// Label, Language, Updates), each bound to the user defaults or the current document's
// settings. It tells the open documents of the changes they must hear about, and follows the
// current document in its title and in the panes that show a document's values.
class LernixPreferences : public QObject
{
    Q_OBJECT

public:
    explicit LernixPreferences(const LernixPreferencesServices &services, QObject *parent = nullptr);
    ~LernixPreferences() override;

    QMainWindow *window() const;
    const QList<LernixPreferencePane> &panes() const { return m_panes; }
    QStringList paneLabels() const;
    int selectedPaneIndex() const { return m_selected; }
    int indexOfPane(const QString &objectName) const;
    // Shows the pane's view in the window, which keeps its top edge and takes the pane's size.
    void selectPaneAtIndex(int index);
    void showWindow();
    void openGeneralView();
    void openLanguageView();
    // "Preferences - <the current document's name>", or "No Document" in its place.
    QString windowTitleForCurrentDocument() const;
    GMPreferenceBindings *bindings() const { return m_bindings.get(); }

private:
    void buildPanes();
    void buildToolbar();
    void defaultDidChange(const QString &key);
    void currentDocumentDidChange();

    LernixPreferencesServices m_services;
    GMUserDefaults *m_defaults;
    std::unique_ptr<GMPreferenceBindings> m_bindings;
    std::unique_ptr<QMainWindow> m_window;
    QWidget *m_content = nullptr;
    QActionGroup *m_toolbarItems = nullptr;
    QList<LernixPreferencePane> m_panes;
    int m_selected = -1;
    GMGeneralPreferencesPane *m_general = nullptr;
    GMSyncPreferencesPane *m_sync = nullptr;
    GMTrainingPreferencesPane *m_training = nullptr;
    GMFontPreferencesPane *m_font = nullptr;
    GMLabelPreferencesPane *m_label = nullptr;
    GMLanguagePreferencesPane *m_language = nullptr;
    GMPreferencesUpdaterViewController *m_updater = nullptr;
};
