#include "shell/preferences/GMPreferencesUpdaterViewController.h"

#include "foundation/text/GMLocalizedString.h"
#include "shell/preferences/GMPreferenceBindings.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef GM_UPDATE_FEED_URL
#define GM_UPDATE_FEED_URL ""
#endif

QString GMUpdateFeedURL()
{
    return QStringLiteral(GM_UPDATE_FEED_URL);
}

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
    bindings->bindCheckBox(automatic, kGMAutoCheckForUpdatesKey);
    layout->addWidget(automatic);
    auto *profile = new QCheckBox(
        GMLocalizedString(
            "Send the version, the system's name, its architecture and the language with each check"),
        this);
    bindings->bindCheckBox(profile, kGMUpdateSendsSystemProfileKey);
    layout->addWidget(profile);
    const bool hasFeed = !GMUpdateFeedURL().isEmpty();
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
    m_checkButton->setEnabled(hasFeed);
    layout->addWidget(m_checkButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
}
