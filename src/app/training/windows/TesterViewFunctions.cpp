/*
 * Walks a widget tree to adjust sizes or stop media. For each widget a dynamic_cast decides: a
 * LernixTesterViewPart handles the pass itself, and another widget gets the default treatment,
 * which goes on to its direct children. The default methods of LernixTesterViewPart lead back into
 * the same functions, so the walk continues below a part that overrides nothing. Tags and
 * width-sizable marks are kept as dynamic properties, so any QWidget can carry them.
 */
#include "training/windows/TesterViewFunctions.h"

#include <QVariant>
#include <QWidget>

namespace {

const char *const kTagProperty = "gmViewTag";
const char *const kWidthSizableProperty = "gmWidthSizable";

void passOnAdjustSize(QWidget *view)
{
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        GMAdjustSize(child);
}

void passOnStopMedia(QWidget *view)
{
    for (QWidget *child : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        GMStopMedia(child);
}

} // namespace

// The part is not a QWidget itself, so its widget comes in as self. A right-justified view ends
// the pass here; its children are not visited.
void LernixTesterViewPart::adjustSize(QWidget *self)
{
    if (viewTag(self) == kLernixRightJustifiedTag)
        GMAdjustRightJustifiedView(self);
    else
        passOnAdjustSize(self);
}

float LernixTesterViewPart::preferredWidthForHeight(float height) const
{
    Q_UNUSED(height)
    return 0;
}

void LernixTesterViewPart::stopMedia(QWidget *self)
{
    passOnStopMedia(self);
}

int viewTag(const QWidget *view)
{
    // An unset property is an invalid QVariant, which toInt() turns into 0.
    return view ? view->property(kTagProperty).toInt() : 0;
}

void setViewTag(QWidget *view, int tag)
{
    view->setProperty(kTagProperty, tag);
}

bool isWidthSizable(const QWidget *view)
{
    return view && view->property(kWidthSizableProperty).toBool();
}

void setWidthSizable(QWidget *view, bool sizable)
{
    view->setProperty(kWidthSizableProperty, sizable);
}

void GMAdjustSize(QWidget *view)
{
    if (!view)
        return;
    if (auto *part = dynamic_cast<LernixTesterViewPart *>(view)) {
        part->adjustSize(view);
        return;
    }
    if (viewTag(view) == kLernixRightJustifiedTag)
        GMAdjustRightJustifiedView(view);
    else
        passOnAdjustSize(view);
}

// Lines up the right edges of the siblings in the view's row. For a visible view at x = 200 the
// edge is 196, so a sibling at x = 50 with width 100 gets d = 196 - 150 = 46: a width-sizable one
// grows to 146, another moves to x = 96. If the view is hidden and 40 wide, the edge is 240.
void GMAdjustRightJustifiedView(QWidget *view)
{
    QWidget *superview = view ? view->parentWidget() : nullptr;
    if (!superview)
        return;
    const QRect f = view->geometry();
    // The edge in single precision, as the row's layout computes it.
    const float edge = view->isHidden() ? float(f.x() + f.width()) : float(f.x() - 4);
    // Very wide but only as high as the view, so in practice the vertical overlap alone decides
    // which siblings belong to the row.
    const QRect band(-100, f.y(), 1000000, f.height());
    for (QWidget *other : superview->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other == view || !other->geometry().intersects(band))
            continue;
        QRect frame = other->geometry();
        const int d = int(edge) - (frame.x() + frame.width());
        if (isWidthSizable(other))
            frame.setWidth(frame.width() + d);
        else
            frame.moveLeft(frame.x() + d);
        other->setGeometry(frame);
    }
    superview->update();
}

float GMPreferredWidthForHeight(const QWidget *view, float height)
{
    // A null view fails the cast as well and gives 0.
    if (const auto *part = dynamic_cast<const LernixTesterViewPart *>(view))
        return part->preferredWidthForHeight(height);
    return 0;
}

void GMStopMedia(QWidget *view)
{
    if (!view)
        return;
    if (auto *part = dynamic_cast<LernixTesterViewPart *>(view))
        part->stopMedia(view);
    else
        passOnStopMedia(view);
}
