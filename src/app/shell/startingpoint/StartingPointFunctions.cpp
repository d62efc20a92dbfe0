/*
 * Makes push buttons that mirror an application command, copying its title and enabled state
 * whenever the action changes and triggering it when pressed.
 */
#include "shell/startingpoint/StartingPointFunctions.h"

#include "shell/GMApplicationActions.h"

#include <QAction>
#include <QPushButton>

QPushButton *GMButtonForCommand(GMApplicationActions *actions, const QString &command, QWidget *parent)
{
    QAction *action = actions->action(command);
    auto *button = new QPushButton(parent);
    button->setObjectName(command);
    // An unknown command still yields a button, disabled and without a title, so callers can lay
    // it out without a null check.
    if (!action) {
        button->setEnabled(false);
        return button;
    }
    const auto follow = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    follow();
    QObject::connect(action, &QAction::changed, button, follow);
    QObject::connect(button, &QPushButton::clicked, action, [actions, action] {
        // The state may have changed since the rules were last asked.
        action->setEnabled(actions->validateMenuItem(action));
        action->trigger();
    });
    return button;
}
