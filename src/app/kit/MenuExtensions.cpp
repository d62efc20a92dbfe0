/*
 * Connects menu items to slots that are named by strings and looked up through Qt's meta-object
 * system when the item is triggered. setActionOfItem keeps the name in a dynamic property of the
 * item and connects its trigger to sendAction, which calls the slot on the target or searches the
 * widget parents for one. The item and label menu builders rely on setActionOfItem for this
 * wiring.
 */
#include "kit/MenuExtensions.h"

#include "kit/drawing/ImageFunctions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QWidget>

namespace {

const char *const kActionProperty = "gmAction";

int methodIndex(const QObject *object, const QByteArray &action, bool withSender)
{
    const QByteArray signature = action + (withSender ? "(QObject*)" : "()");
    // The name "setWordLabel" is looked up as "setWordLabel(QObject*)" or "setWordLabel()"; the
    // result is -1 when the meta-object has no such method, so a plain C++ member is not found.
    return object->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()));
}

} // namespace

bool respondsToAction(const QObject *object, const QByteArray &action)
{
    return object && !action.isEmpty() &&
           (methodIndex(object, action, true) >= 0 || methodIndex(object, action, false) >= 0);
}

bool sendAction(const QByteArray &action, QObject *target, QObject *sender)
{
    if (action.isEmpty())
        return false;
    if (!target) {
        // The first responder: the focus widget, else the sending widget, else the active window.
        QObject *responder = QApplication::focusWidget();
        // A QAction is no widget, so the cast gives null for a menu item and the active window is
        // tried next.
        if (!responder)
            responder = qobject_cast<QWidget *>(sender);
        if (!responder)
            responder = QApplication::activeWindow();
        // Just one starting point is walked: when the focus widget and its parents lack the slot,
        // the search ends without trying the other candidates.
        for (auto *widget = qobject_cast<QWidget *>(responder); widget; widget = widget->parentWidget()) {
            if (respondsToAction(widget, action)) {
                target = widget;
                break;
            }
        }
        if (!target)
            return false;
    }
    // The form taking the sender wins when the target has both. A direct connection runs the slot
    // before sendAction returns.
    if (int index = methodIndex(target, action, true); index >= 0)
        return target->metaObject()->method(index).invoke(target, Qt::DirectConnection,
                                                          Q_ARG(QObject *, sender));
    if (int index = methodIndex(target, action, false); index >= 0)
        return target->metaObject()->method(index).invoke(target, Qt::DirectConnection);
    return false;
}

QByteArray actionOfItem(const QAction *item)
{
    return item ? item->property(kActionProperty).toByteArray() : QByteArray();
}

void setActionOfItem(QAction *item, QObject *target, const QByteArray &action)
{
    item->setProperty(kActionProperty, action);
    if (action.isEmpty())
        return;
    // The weak pointer turns null when the target is deleted, and sendAction reads null as "search
    // the responders". hasTarget tells the two cases apart, so an item whose target is gone does
    // nothing instead of reaching some other object.
    QPointer<QObject> weakTarget(target);
    const bool hasTarget = target != nullptr;
    QObject::connect(item, &QAction::triggered, item, [item, weakTarget, hasTarget] {
        if (hasTarget && !weakTarget)
            return;
        // The name is read at trigger time, so setting an empty action later silences the item
        // although the connection stays.
        sendAction(actionOfItem(item), weakTarget.data(), item);
    });
}

QAction *addItemWithTitle(QMenu *menu, const QString &title, QObject *target, const char *action,
                          const QKeySequence &keyEquivalent)
{
    // Only a null title is refused; an empty one still adds an item.
    if (!menu || title.isNull())
        return nullptr;
    auto *item = menu->addAction(title);
    item->setShortcut(keyEquivalent);
    setActionOfItem(item, target, QByteArray(action));
    return item;
}

QAction *addItemWithTitle(QMenu *menu, const QString &title, QObject *target, const char *action)
{
    return addItemWithTitle(menu, title, target, action, QKeySequence());
}

std::unique_ptr<QMenu> GMLabelMenuWithTarget(const GMLabelProvider &provider, QObject *target)
{
    auto menu = std::make_unique<QMenu>(QString());
    for (int label = 0; label <= 9; ++label) {
        QString title = provider.stringForLabel(label);
        // A null title becomes an empty one, and each label gets an item, so an item's position
        // equals its label number.
        auto *item = menu->addAction(title.isNull() ? QString(QLatin1String("")) : title);
        item->setIcon(provider.imageForLabel(label));
        // The item is what the slot receives as sender, so the slot can read the label from its
        // data.
        item->setData(label);
        // Without a target no action is set at all, unlike addItemWithTitle, where a null target
        // means a search.
        if (target)
            setActionOfItem(item, target, QByteArrayLiteral("setWordLabel"));
    }
    return menu;
}

std::unique_ptr<QMenu> GMLabelMenu(const GMLabelProvider &provider)
{
    return GMLabelMenuWithTarget(provider, nullptr);
}

QImage GMLabelProvider::labelImage(int label, qreal devicePixelRatio) const
{
    // This default ignores the ratio; a provider that draws for a given ratio must override it.
    Q_UNUSED(devicePixelRatio)
    return largestBitmapImageRep(imageForLabel(label));
}
