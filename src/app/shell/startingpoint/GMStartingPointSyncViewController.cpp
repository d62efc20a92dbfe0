/*
 * Offers four ways to synchronise the library, or to skip. Each choice is a button for an
 * application action, found by its command name, so the page starts the same commands as the rest
 * of the program and holds no synchronising code of its own. Choosing and skipping both move the
 * starting point on through checkImportRecentFiles; skipping also records the choice in the user
 * defaults. The state text is filled in only by updateSyncState.
 */
#include "shell/startingpoint/GMStartingPointSyncViewController.h"

#include "database/GMDatabaseAndSyncManager.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "shell/GMApplicationActions.h"
#include "shell/LernixAppDelegate.h"
#include "shell/startingpoint/LernixStartingPoint.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The delegate's actions must exist before the page is made, since the button titles are read from
// them here, once.
GMStartingPointSyncViewController::GMStartingPointSyncViewController(LernixAppDelegate *delegate,
                                                                     LernixStartingPoint *startingPoint,
                                                                     GMUserDefaults *defaults,
                                                                     QWidget *parent)
    : QWidget(parent), m_delegate(delegate), m_startingPoint(startingPoint), m_defaults(defaults)
{
    setObjectName(QStringLiteral("syncPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    auto *title = new QLabel(GMLocalizedString("Synchronise Your Library"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    title->setFont(bold);
    layout->addWidget(title);
    auto *explanation = new QLabel(
        GMLocalizedString("Keep the same library on your other computers: Glossmere exchanges its changes "
                          "through a folder that they share (a network or cloud folder), a WebDAV server or "
                          "Dropbox, or directly with computers nearby on the same network."),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    m_stateLabel = new QLabel(this);
    m_stateLabel->setObjectName(QStringLiteral("syncActivateInfoLabel"));
    m_stateLabel->setWordWrap(true);
    layout->addWidget(m_stateLabel);
    layout->addStretch(1);

    // Two choices a row: the four in one would not fit the window.
    auto *choices = new QGridLayout;
    // Each string serves three times: to look up the action, as the button's object name and as
    // the argument of enableSync. A changed name must be changed in the actions too.
    const QStringList commands{QStringLiteral("syncThroughFolder:"), QStringLiteral("syncThroughWebDAV:"),
                               QStringLiteral("syncThroughDropbox:"),
                               QStringLiteral("syncWithNearbyComputers:")};
    for (qsizetype index = 0; index < commands.size(); ++index) {
        const QString command = commands.at(index);
        QAction *action = delegate->actions()->action(command);
        auto *button = new QPushButton(action ? action->text() : QString(), this);
        button->setObjectName(command);
        // The command is captured by value, because the loop variable is gone when the button is
        // pressed.
        connect(button, &QPushButton::clicked, this, [this, command] { enableSync(command); });
        // Index 0 and 1 fill the first row, 2 and 3 the second: index 3 gives 3 / 2 = 1 and 3 % 2
        // = 1, the lower right place.
        choices->addWidget(button, int(index / 2), int(index % 2));
    }
    layout->addLayout(choices);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_skipButton = new QPushButton(GMLocalizedString("Skip"), this);
    m_skipButton->setObjectName(QStringLiteral("skipICloud"));
    // Return skips; switching synchronisation on takes a deliberate press.
    m_skipButton->setDefault(true);
    m_skipButton->setAutoDefault(true);
    connect(m_skipButton, &QPushButton::clicked, this, &GMStartingPointSyncViewController::skipSync);
    buttons->addWidget(m_skipButton);
    layout->addLayout(buttons);
}

void GMStartingPointSyncViewController::enableSync(const QString &command)
{
    // The window moves on at once; the chooser the command shows sits on it and reports its
    // own failures.
    m_startingPoint->checkImportRecentFiles();
    if (QAction *action = m_delegate->actions()->action(command)) {
        // trigger() does nothing on a disabled action, and the enabled state may date from an
        // earlier check, so it is worked out afresh just before.
        action->setEnabled(m_delegate->actions()->validateMenuItem(action));
        action->trigger();
    }
}

void GMStartingPointSyncViewController::skipSync()
{
    // The choice is stored and synchronised before the window moves on.
    m_defaults->setBool(true, kGMSkipICloudKey);
    m_defaults->synchronize();
    m_startingPoint->checkImportRecentFiles();
}

// Reads the state at the moment of the call. The label does not follow later changes by itself, so
// this has to be called again when the text should be current.
void GMStartingPointSyncViewController::updateSyncState()
{
    const bool on = m_delegate->databaseManager()->isSyncEnabled();
    m_stateLabel->setText(on ? GMLocalizedString("Your library is synchronised.")
                             : GMLocalizedString("Synchronisation is off. You can switch it on later in the "
                                                 "File menu, under Synchronisation."));
}
