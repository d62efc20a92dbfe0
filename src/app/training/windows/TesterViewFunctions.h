#pragma once

class QWidget;

// The size and stop passes over the test panel's view tree. Views take part by deriving from
// LernixTesterViewPart; every other view passes the pass on to its children.

// A view with this tag is right-justified: the views of its row end just before it.
inline constexpr int kLernixRightJustifiedTag = 314;

class LernixTesterViewPart
{
public:
    virtual ~LernixTesterViewPart() = default;
    // Unless overridden, as for any view: right-justified by tag, else passed on.
    virtual void adjustSize(QWidget *self);
    virtual float preferredWidthForHeight(float height) const;
    virtual void stopMedia(QWidget *self);
};

// The tag of a view (0 unless set); the panel marks its right-justified views with it.
int viewTag(const QWidget *view);
void setViewTag(QWidget *view, int tag);
// A width-sizable view grows and shrinks beside a right-justified one; others move.
bool isWidthSizable(const QWidget *view);
void setWidthSizable(QWidget *view, bool sizable);

void GMAdjustSize(QWidget *view);
// The views of the same row end 4 points before the view, or take its place while it is hidden.
void GMAdjustRightJustifiedView(QWidget *view);
float GMPreferredWidthForHeight(const QWidget *view, float height);
// Pauses every movie and sound below the view.
void GMStopMedia(QWidget *view);
