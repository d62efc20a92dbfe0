#pragma once

#include "document/printing/LernixCardSettings.h"
#include "document/printing/LernixCardsView.h"

#include <QWidget>

class GMUserDefaults;

// One word's card, front and back, as it will print, only smaller: the card dialog's preview.
// It reads the settings at every drawing, so a changed setting shows at the next update.
class LernixCardPreview : public QWidget
{
    Q_OBJECT

public:
    explicit LernixCardPreview(QWidget *parent = nullptr);

    // The user defaults the settings come from; the standard ones unless set. They stay the
    // caller's.
    void setUserDefaults(GMUserDefaults *defaults) { m_defaults = defaults; }
    void setDocumentName(const QString &name);
    void setWord(const LernixCardWord &word);
    const LernixCardWord &word() const { return m_word; }

    // The whole preview into bounds.
    void drawPreview(QPainter &painter, const QRectF &bounds) const;
    // The card of that size, scaled down (never up) to fit rect and centred, with its shadow
    // and frame; its rectangle goes to cardRect. Returns the scale.
    float drawCardFrameInRect(QPainter &painter, const QRectF &rect, const QSizeF &cardSize,
                              QRectF *cardRect) const;
    // Side 0 the front, 1 the back, centred in rect at the scale; nothing for an empty text.
    void drawSide(QPainter &painter, int side, const QRectF &rect, float scale, const QSizeF &cardSize) const;

    QSize sizeHint() const override { return {520, 200}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LernixCardSettings settings() const;

    GMUserDefaults *m_defaults = nullptr;
    QString m_documentName;
    LernixCardWord m_word;
};
