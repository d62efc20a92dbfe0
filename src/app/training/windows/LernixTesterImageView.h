#pragma once

#include "kit/media/LernixImageView.h"
#include "training/windows/TesterViewFunctions.h"

// The test panel's picture: as wide as the picture at the row's height, but never wider than
// twice that height nor than the picture itself.
class LernixTesterImageView : public LernixImageView, public LernixTesterViewPart
{
    Q_OBJECT

public:
    explicit LernixTesterImageView(QWidget *parent = nullptr);

    float preferredWidthForHeight(float height) const override;
};
