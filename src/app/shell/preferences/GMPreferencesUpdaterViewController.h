#pragma once

#include <QString>
#include <QWidget>

class GMPreferenceBindings;
class QPushButton;

// Whether a newer version is looked for automatically ("autoCheckForUpdates").
inline const QString kGMAutoCheckForUpdatesKey = QStringLiteral("autoCheckForUpdates");
// Whether a check may send this system's version, name, architecture and language.
inline const QString kGMUpdateSendsSystemProfileKey = QStringLiteral("updateSendsSystemProfile");

// The address of the update feed this build was made with; empty when the build has none.
QString GMUpdateFeedURL();

// The Updates pane, always the last: the automatic check, the system profile's consent and
// the button that checks at once, which only a build with a feed enables.
class GMPreferencesUpdaterViewController : public QWidget
{
    Q_OBJECT

public:
    explicit GMPreferencesUpdaterViewController(GMPreferenceBindings *bindings, QWidget *parent = nullptr);

    static QString toolbarItemImageName() { return QStringLiteral("system-software-update"); }
    static QString toolbarItemLabel();
    QPushButton *checkForUpdatesButton() const { return m_checkButton; }

private:
    QPushButton *m_checkButton;
};
