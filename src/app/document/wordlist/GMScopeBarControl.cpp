/*
 * Builds a row of checkable buttons from what the delegate describes and keeps the choice in the
 * buttons themselves. reloadData() asks the delegate for groups and items and replaces all
 * widgets; until it is called, a new delegate has no visible effect. A user's click goes through
 * itemClicked(), a change by code through updateSelectedState(), and both enforce the single
 * choice of radio groups. Groups are addressed by position and items by identifier within their
 * group.
 */
#include "document/wordlist/GMScopeBarControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

GMScopeBarControl::GMScopeBarControl(QWidget *parent) : GMScopeBar(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(6, 2, 6, 2);
    m_layout->setSpacing(2);
    // The stretch stays last in the layout; items are inserted before it and so are pushed to the
    // left.
    m_layout->addStretch(1);
}

GMScopeBarControl::~GMScopeBarControl() = default;

void GMScopeBarControl::reloadData()
{
    // Must be read before the buttons are deleted, since their checked states are the only record
    // of the selection.
    QList<QStringList> previous = selectedItems();
    // Deleting a widget also takes it out of the layout. Only the stretch remains, which is why
    // inserting can start again at 0.
    qDeleteAll(m_widgets);
    m_widgets.clear();
    m_groups.clear();
    // Without a delegate the bar is left empty.
    if (!m_delegate)
        return;
    QVariantList separators;
    int insertAt = 0;
    const int groups = m_delegate->numberOfGroupsInScopeBar(this);
    for (int g = 0; g < groups; ++g) {
        if (g > 0) {
            // As a widget listed in m_widgets, the gap is removed together with the buttons at the
            // next reload.
            auto *spacer = new QWidget(this);
            spacer->setFixedWidth(17);
            m_layout->insertWidget(insertAt++, spacer);
            m_widgets.append(spacer);
        }
        const QString label = m_delegate->scopeBarLabelForGroup(this, g);
        if (!label.isEmpty()) {
            auto *text = new QLabel(label, this);
            m_layout->insertWidget(insertAt++, text);
            m_widgets.append(text);
        }
        Group group;
        group.mode = m_delegate->scopeBarSelectionModeForGroup(this, g);
        group.identifiers = m_delegate->scopeBarItemIdentifiersForGroup(this, g);
        for (int i = 0; i < group.identifiers.size(); ++i) {
            const QString &identifier = group.identifiers.at(i);
            auto *button = new QToolButton(this);
            button->setObjectName(QStringLiteral("scope-%1-%2").arg(g).arg(identifier));
            button->setCheckable(true);
            button->setAutoRaise(true);
            button->setText(m_delegate->scopeBarTitleOfItem(this, identifier, g));
            const QImage image = m_delegate->scopeBarImageForItem(this, identifier, g);
            if (!image.isNull()) {
                button->setIcon(QPixmap::fromImage(image));
                button->setToolButtonStyle(button->text().isEmpty() ? Qt::ToolButtonIconOnly
                                                                    : Qt::ToolButtonTextBesideIcon);
            } else {
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            }
            // A selection survives only if the same identifier is found in the group at the same
            // position.
            button->setChecked(g < previous.size() && previous.at(g).contains(identifier));
            // clicked is not emitted by setChecked(), so changes made by code never arrive in
            // itemClicked(). The captured positions stay right because buttons and m_groups are
            // rebuilt together.
            connect(button, &QToolButton::clicked, this, [this, g, i] { itemClicked(g, i); });
            m_layout->insertWidget(insertAt++, button);
            m_widgets.append(button);
            group.buttons.append(button);
        }
        // The first item is chosen here without telling the delegate, so the owner has to read the
        // selection after a reload. Groups of independent items may stay without one.
        if (group.mode == kRadioSelectionMode && !group.buttons.isEmpty()) {
            bool any = false;
            for (QToolButton *button : std::as_const(group.buttons))
                any = any || button->isChecked();
            if (!any)
                group.buttons.first()->setChecked(true);
        }
        m_groups.append(group);
    }
    setSeparatorPositions(separators);
}

bool GMScopeBarControl::isItemSelectedWithIdentifier(const QString &identifier, int group) const
{
    const QToolButton *button = buttonForItem(identifier, group);
    return button && button->isChecked();
}

void GMScopeBarControl::updateSelectedState(bool selected, const QString &identifier, int group,
                                            bool informDelegate)
{
    QToolButton *button = buttonForItem(identifier, group);
    // An unknown item or one already in the wanted state changes nothing and is not reported, even
    // with informDelegate set.
    if (!button || button->isChecked() == selected)
        return;
    if (selected && m_groups.at(group).mode == kRadioSelectionMode)
        for (QToolButton *other : std::as_const(m_groups[group].buttons))
            other->setChecked(false);
    button->setChecked(selected);
    if (informDelegate && m_delegate)
        m_delegate->scopeBarSelectedStateChanged(this, selected, identifier, group);
}

QList<QStringList> GMScopeBarControl::selectedItems() const
{
    QList<QStringList> selected;
    for (const Group &group : m_groups) {
        QStringList identifiers;
        for (int i = 0; i < group.buttons.size(); ++i)
            if (group.buttons.at(i)->isChecked())
                identifiers.append(group.identifiers.at(i));
        selected.append(identifiers);
    }
    return selected;
}

QToolButton *GMScopeBarControl::buttonForItem(const QString &identifier, int group) const
{
    if (group < 0 || group >= m_groups.size())
        return nullptr;
    // Identifiers and buttons are parallel lists, filled one for one in reloadData(). With a
    // repeated identifier the first one is found.
    const qsizetype index = m_groups.at(group).identifiers.indexOf(identifier);
    return index < 0 ? nullptr : m_groups.at(group).buttons.at(index);
}

void GMScopeBarControl::itemClicked(int group, int item)
{
    Group &g = m_groups[group];
    QToolButton *button = g.buttons.at(item);
    if (g.mode == kRadioSelectionMode) {
        // Qt has toggled the button before this runs, so an unchecked button was the chosen one.
        // Clicking chosen A unchecks it, the loop checks it again and nothing is reported;
        // clicking B instead unchecks A and reports B as selected.
        const bool wasOnlySelection = !button->isChecked();
        for (QToolButton *other : std::as_const(g.buttons))
            other->setChecked(other == button);
        // Clicking the chosen item again changes nothing.
        if (wasOnlySelection)
            return;
    }
    // For independent items this reports the new state, so switching one off is reported as well.
    if (m_delegate)
        m_delegate->scopeBarSelectedStateChanged(this, button->isChecked(), g.identifiers.at(item), group);
}

QSize GMScopeBarControl::minimumSizeHint() const
{
    // Width 0 lets a parent layout make the bar narrower than its buttons, while the height stays
    // that of the size hint.
    return {0, sizeHint().height()};
}
