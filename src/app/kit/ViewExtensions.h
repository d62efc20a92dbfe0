#pragma once

#include <QHash>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QSplitter;

// Searches through the widget tree, and window helpers.

// The view itself when it is a T, else the first T in depth-first order of its subviews.
template <class T> T *subviewOfClass(QWidget *view)
{
    if (!view)
        return nullptr;
    if (auto *match = qobject_cast<T *>(view))
        return match;
    for (auto *child : view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto *match = subviewOfClass<T>(child))
            return match;
    }
    return nullptr;
}

// The nearest ancestor that is a T, starting with the direct parent.
template <class T> T *kzFirstSuperviewWithClass(QWidget *view)
{
    for (auto *ancestor = view ? view->parentWidget() : nullptr; ancestor;
         ancestor = ancestor->parentWidget()) {
        if (auto *match = qobject_cast<T *>(ancestor))
            return match;
    }
    return nullptr;
}

// The first direct subview that is a T; grandchildren are not searched.
template <class T> T *kzFirstSubviewWithClass(QWidget *view)
{
    if (!view)
        return nullptr;
    for (auto *child : view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (auto *match = qobject_cast<T *>(child))
            return match;
    }
    return nullptr;
}

// The direct subviews that have an identifier (their object name), by identifier; a later
// subview with the same identifier replaces an earlier one.
QHash<QString, QWidget *> dictionaryWithSubviewsByIdentifier(QWidget *view);

// Sets the size of the window's content. With keepTopLeftCorner the top-left corner stays
// where it was; otherwise the bottom-left corner does, as a window's origin would.
void setContentSize(QWidget *window, const QSize &size, bool keepTopLeftCorner);

// Shakes the window sideways for 0.2 s after a wrong answer and puts it back where it was.
void shake(QWidget *window);
// One step per call of shouldContinue that answers true; offsets come from random.
void shake(QWidget *window, const std::function<int()> &random, const std::function<bool()> &shouldContinue);

// The split view's layout: "SubviewSizes" (widths side by side, else heights) and
// "SubviewsCollapsed", one entry per subview in order.
QVariantMap splitViewState(const QSplitter *splitView);
// Applies sizes and collapsed flags up to the first subview, size or flag that is missing.
void setSplitViewState(QSplitter *splitView, const QVariantMap &state);
