/*
 * Builds the pane for update checks once, in its constructor. The two check boxes are handed to
 * the bindings, which show the stored choices and save edits, so the pane keeps no copy of them.
 * Whether the updater has a feed is asked a single time here, and the answer decides both the
 * note's wording and whether the button can be pressed.
 */
#include "shell/preferences/GMPreferencesUpdaterViewController.h"

#include "foundation/text/GMLocalizedString.h"
#include "shell/preferences/GMPreferenceBindings.h"
#include "shell/update/GMSoftwareUpdater.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString GMPreferencesUpdaterViewController::toolbarItemLabel()
{
    return GMLocalizedString("Updates");
}

GMPreferencesUpdaterViewController::GMPreferencesUpdaterViewController(GMPreferenceBindings *bindings,
                                                                       QWidget *parent)
    : QWidget(parent), m_checkButton(new QPushButton(GMLocalizedString("Check Now"), this))
{
    setObjectName(QStringLiteral("updatesPreferences"));
    auto *layout = new QVBoxLayout(this);
    auto *automatic = new QCheckBox(GMLocalizedString("Look for a newer version once a day"), this);
    // Binding shows the stored value at once and later writes each toggle by itself, so no Save
    // step exists. The bindings are used here and not kept by the pane.
    bindings->bindCheckBox(automatic, kGMAutoCheckForUpdatesKey);
    layout->addWidget(automatic);
    auto *profile = new QCheckBox(
        GMLocalizedString(
            "Send the version, the system's name, its architecture and the language with each check"),
        this);
    bindings->bindCheckBox(profile, kGMSendSystemProfileKey);
    layout->addWidget(profile);
    GMSoftwareUpdater *updater = GMSoftwareUpdater::sharedUpdater();
    const bool hasFeed = updater->hasFeed();
    auto *note =
        new QLabel(hasFeed ? GMLocalizedString("Nothing is downloaded or installed: a newer version "
                                               "is offered with its download page.")
                           : GMLocalizedString("This build has no update feed: updates come from the "
                                               "system's package manager."),
                   this);
    note->setObjectName(QStringLiteral("updateFeedNote"));
    note->setWordWrap(true);
    layout->addWidget(note);
    m_checkButton->setObjectName(QStringLiteral("checkForUpdates"));
    // Without a feed the button stays visible but disabled, and the note above it says where
    // updates come from.
    m_checkButton->setEnabled(hasFeed);
    // window() is asked at the click, not now, since the pane may be put into another window after
    // it is built.
    connect(m_checkButton, &QPushButton::clicked, this,
            [this, updater] { updater->checkForUpdates(window()); });
    layout->addWidget(m_checkButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
}
