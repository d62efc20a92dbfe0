#pragma once

#include "kit/controls/GMScopeBar.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QStringList>

class QHBoxLayout;
class QToolButton;

class GMScopeBarControl;

// What a scope bar shows: groups of items, each a radio group (mode 0) or a group of
// independent items (mode 1), and what the user changed.
class GMScopeBarDelegate
{
public:
    virtual ~GMScopeBarDelegate() = default;
    virtual int numberOfGroupsInScopeBar(GMScopeBarControl *bar) = 0;
    virtual QStringList scopeBarItemIdentifiersForGroup(GMScopeBarControl *bar, int group) = 0;
    virtual QString scopeBarLabelForGroup(GMScopeBarControl *bar, int group) = 0;
    virtual int scopeBarSelectionModeForGroup(GMScopeBarControl *bar, int group) = 0;
    virtual QString scopeBarTitleOfItem(GMScopeBarControl *bar, const QString &identifier, int group) = 0;
    virtual QImage scopeBarImageForItem(GMScopeBarControl *bar, const QString &identifier, int group) = 0;
    virtual void scopeBarSelectedStateChanged(GMScopeBarControl *bar, bool selected,
                                              const QString &identifier, int group) = 0;
};

// The scope bar's items as buttons. Only what the user changes is reported: a radio group
// reports the item chosen, not the one it replaced.
class GMScopeBarControl : public GMScopeBar
{
    Q_OBJECT

public:
    static constexpr int kRadioSelectionMode = 0;
    static constexpr int kMultipleSelectionMode = 1;

    explicit GMScopeBarControl(QWidget *parent = nullptr);
    ~GMScopeBarControl() override;

    // The delegate stays the caller's.
    void setDelegate(GMScopeBarDelegate *delegate) { m_delegate = delegate; }
    // Builds the items anew; selections of items that are still there are kept, and a radio
    // group without one selects its first item.
    void reloadData();
    bool isItemSelectedWithIdentifier(const QString &identifier, int group) const;
    void updateSelectedState(bool selected, const QString &identifier, int group, bool informDelegate);
    // The selected identifiers of each group, in the groups' item order.
    QList<QStringList> selectedItems() const;
    QToolButton *buttonForItem(const QString &identifier, int group) const;
    // The bar gives way to a narrow window; the items it cannot show are cut off.
    QSize minimumSizeHint() const override;

private:
    struct Group
    {
        int mode = kRadioSelectionMode;
        QStringList identifiers;
        QList<QToolButton *> buttons;
    };
    void itemClicked(int group, int item);

    GMScopeBarDelegate *m_delegate = nullptr;
    QHBoxLayout *m_layout = nullptr;
    QList<Group> m_groups;
    QList<QWidget *> m_widgets;
};
