#pragma once

#include "kit/media/KZUIDropView.h"

// The drop area of a word's movie: takes files whose name says they are video. It takes no
// keyboard focus.
class LernixMovieDropView : public KZUIDropView
{
    Q_OBJECT

public:
    explicit LernixMovieDropView(QWidget *parent = nullptr);

    bool canDropFile(const QString &path) const override;
    bool isSelectable() const override;
};
