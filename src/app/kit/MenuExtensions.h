#pragma once

#include <QByteArray>
#include <QIcon>
#include <QKeySequence>
#include <QString>
#include <memory>

class QAction;
class QMenu;
class QObject;

// Menu items send an action, the name of a slot taking the sending item (`name(QObject *)`)
// or nothing (`name()`), to their target; without a target the action goes along the
// responder chain, from the focus widget up through its parents to the active window.

// Appends an item; a null title adds nothing and answers null.
QAction *addItemWithTitle(QMenu *menu, const QString &title, QObject *target, const char *action,
                          const QKeySequence &keyEquivalent);
QAction *addItemWithTitle(QMenu *menu, const QString &title, QObject *target, const char *action);

// The action an item sends (empty for none).
QByteArray actionOfItem(const QAction *item);
void setActionOfItem(QAction *item, QObject *target, const QByteArray &action);

// Sends the action to the target or, with no target, to the first responder that answers it.
// Answers whether some object received it.
bool sendAction(const QByteArray &action, QObject *target, QObject *sender);
// Whether the object has a slot for the action.
bool respondsToAction(const QObject *object, const QByteArray &action);

// The titles and pictures of the ten word labels (0 stands for no label). The document
// (its label settings) implements it.
class GMLabelProvider
{
public:
    virtual ~GMLabelProvider() = default;
    virtual QString stringForLabel(int label) const = 0;
    virtual QIcon imageForLabel(int label) const = 0;
    // The label's picture drawn at the device pixel ratio; by default the largest of the icon's.
    virtual QImage labelImage(int label, qreal devicePixelRatio) const;
};

// Ten items, tags 0 to 9, titled and pictured by the provider; with a target each item sends
// setWordLabel to it, without one the items have no action.
std::unique_ptr<QMenu> GMLabelMenuWithTarget(const GMLabelProvider &provider, QObject *target);
std::unique_ptr<QMenu> GMLabelMenu(const GMLabelProvider &provider);
