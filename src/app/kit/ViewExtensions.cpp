/*
 * Helpers that look up a widget's named children, resize or shake a window, and save or restore a
 * splitter's layout. The timed shake wraps the general one, which takes its offsets and its stop
 * condition from the caller. splitViewState and setSplitViewState share a map with two parallel
 * lists, matched to the subviews by position, so a saved layout fits only the same order of
 * subviews.
 */
#include "kit/ViewExtensions.h"

#include "foundation/values/GMRandom.h"
#include "kit/containers/LernixBackground.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSplitter>
#include <QVariantList>

QHash<QString, QWidget *> dictionaryWithSubviewsByIdentifier(QWidget *view)
{
    QHash<QString, QWidget *> subviews;
    if (!view)
        return subviews;
    for (auto *child : view->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->objectName().isEmpty())
            subviews.insert(child->objectName(), child);
    }
    return subviews;
}

void setContentSize(QWidget *window, const QSize &size, bool keepTopLeftCorner)
{
    if (!window)
        return;
    // Position and height are read before the resize, as both are needed to work out where the
    // bottom edge was.
    const QPoint topLeft = window->pos();
    const int oldHeight = window->height();
    window->resize(size);
    // Screen y grows downwards: a window at y 100 shrinking from 300 to 200 moves to y 200, so its
    // bottom stays at 400. The height is read back because size limits may have changed the
    // requested one.
    if (!keepTopLeftCorner)
        window->move(topLeft.x(), topLeft.y() + oldHeight - window->height());
    else
        window->move(topLeft);
}

void shake(QWidget *window)
{
    QElapsedTimer elapsed;
    elapsed.start();
    shake(window, &GMRandom::next, [&elapsed] { return elapsed.elapsed() < 200; });
}

void shake(QWidget *window, const std::function<int()> &random, const std::function<bool()> &shouldContinue)
{
    if (!window)
        return;
    LernixBackground *background = LernixBackground::sharedBackground();
    const QPoint origin = window->pos();
    int sign = 1;
    while (shouldContinue()) {
        // For a non-negative random number the offset is 1 to 14 pixels, for example 27 % 14 + 1 =
        // 14. Sides alternate, starting to the right, and each offset counts from the origin, so
        // steps don't add up to a drift.
        const int offset = sign * (random() % 14 + 1);
        sign = -sign;
        window->move(origin.x() + offset, origin.y());
        if (background)
            background->displayNow();
        // Lets the window system see each position; user input waits until the shake is over.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The last step leaves the window off to one side, so it has to be put back.
    window->move(origin);
}

QVariantMap splitViewState(const QSplitter *splitView)
{
    QVariantList sizes;
    QVariantList collapsed;
    if (splitView) {
        const QList<int> current = splitView->sizes();
        // A horizontal splitter places its subviews side by side, so width is the size that
        // matters there.
        const bool sideBySide = splitView->orientation() == Qt::Horizontal;
        for (int i = 0; i < splitView->count(); ++i) {
            const QWidget *subview = splitView->widget(i);
            // A hidden subview keeps its size, so it comes back as it was.
            sizes.append(float(sideBySide ? subview->width() : subview->height()));
            // Collapsed means either explicitly hidden or squeezed to zero by the splitter.
            collapsed.append(subview->isHidden() || current.value(i) == 0);
        }
    }
    return {{QStringLiteral("SubviewSizes"), sizes}, {QStringLiteral("SubviewsCollapsed"), collapsed}};
}

void setSplitViewState(QSplitter *splitView, const QVariantMap &state)
{
    if (!splitView)
        return;
    const QVariantList sizes = state.value(QStringLiteral("SubviewSizes")).toList();
    const QVariantList collapsed = state.value(QStringLiteral("SubviewsCollapsed")).toList();
    // Starting from the current sizes leaves subviews beyond the saved entries with the values
    // they have.
    QList<int> newSizes = splitView->sizes();
    const bool sideBySide = splitView->orientation() == Qt::Horizontal;
    for (int i = 0; i < splitView->count() && i < sizes.size() && i < collapsed.size(); ++i) {
        QWidget *subview = splitView->widget(i);
        const int size = qRound(sizes.at(i).toDouble());
        // The widget is resized directly too, because splitViewState reads the widget's own size
        // and the splitter does not lay out a hidden one.
        if (sideBySide)
            subview->resize(size, subview->height());
        else
            subview->resize(subview->width(), size);
        newSizes[i] = size;
        subview->setHidden(collapsed.at(i).toBool());
    }
    // Applied once after the loop, when it is settled which subviews are hidden; the splitter fits
    // the sizes to its own extent.
    splitView->setSizes(newSizes);
}
