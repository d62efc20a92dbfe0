#pragma once

#include <QString>
#include <QWidget>

class GMPreferenceBindings;
class QPushButton;

// Whether a newer version is looked for automatically ("autoCheckForUpdates").
inline const QString kGMAutoCheckForUpdatesKey = QStringLiteral("autoCheckForUpdates");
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
