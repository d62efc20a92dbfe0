#pragma once

#include "kit/containers/LernixColoredWindowView.h"

// The coloured background laid over other views: clicks pass through to the views beneath.
class GMColoredOverlayView : public LernixColoredWindowView
{
    Q_OBJECT

public:
    explicit GMColoredOverlayView(QWidget *parent = nullptr);
};
