#pragma once

#include "kit/media/KZUIDropView.h"

#include <QImage>

class QAction;

// What the image drop area hands a pasted picture to, besides dropped files. The word list
// makes it the current word's picture.
class LernixImageDropViewDelegate
{
public:
    virtual ~LernixImageDropViewDelegate() = default;
    virtual void setImage(const QImage &image) = 0;
};

// The drop area of a word's picture: takes picture files Qt can read, and a picture pasted
// from the clipboard.
class LernixImageDropView : public KZUIDropView
{
    Q_OBJECT

public:
    explicit LernixImageDropView(QWidget *parent = nullptr);

    bool canDropFile(const QString &path) const override;
    // Only paste is enabled, and only while the clipboard holds a picture.
    bool validateMenuItem(const QAction *item) const;
    bool validateAction(const QByteArray &action) const;

public slots:
    void paste(QObject *sender = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
