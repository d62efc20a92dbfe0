/*
 * Works out how wide the test panel's picture should be at a given row height, with zero for no
 * picture.
 */
#include "training/windows/LernixTesterImageView.h"

#include <algorithm>

LernixTesterImageView::LernixTesterImageView(QWidget *parent) : LernixImageView(parent)
{
    setTag(kTesterTag);
}

float LernixTesterImageView::preferredWidthForHeight(float height) const
{
    const QImage picture = image();
    if (picture.isNull() || picture.height() <= 0)
        return 0;
    const float w = float(picture.width());
    const float ih = float(picture.height());
    // A 400 by 100 picture at height 50 gives min(400, min(200, 100)) = 100.
    return std::min(w, std::min(height * w / ih, 2.0f * height));
}
