#pragma once

#include "kit/media/KZUIDropView.h"

// Whether a sound may be dropped now: the word list answers yes while it has a current word.
class LernixSoundDropViewDelegate
{
public:
    virtual ~LernixSoundDropViewDelegate() = default;
    virtual bool canRecordAudio() const = 0;
};

// The drop area of a word's sound: takes one file whose name says it is audio, only while the
// delegate can take a sound. It does not light up while a file hovers.
class LernixSoundDropView : public KZUIDropView
{
    Q_OBJECT

public:
    explicit LernixSoundDropView(QWidget *parent = nullptr);

    bool canDropFile(const QString &path) const override;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool canRecordAudio() const;
};
