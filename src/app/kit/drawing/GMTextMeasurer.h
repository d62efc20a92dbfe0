#pragma once

#include <QSizeF>
#include <QString>
#include <QTextCharFormat>

class QPainter;
class QTextDocument;

// The one way text is measured in the application: laid out with no margin and no line
// padding, in a box of unlimited width unless a width is given. Every custom-drawn view
// and printed page sizes its text here, so that a text measures the same everywhere.
class GMTextMeasurer
{
public:
    static QSizeF size(const QTextDocument &text);
    static qreal width(const QTextDocument &text);
    // The height of every line the text wraps into at the given width.
    static qreal heightForWidth(const QTextDocument &text, qreal width);

    static QSizeF sizeWithAttributes(const QString &string, const QTextCharFormat &attributes);
    static qreal widthWithAttributes(const QString &string, const QTextCharFormat &attributes);
    static qreal heightForWidthWithAttributes(const QString &string, qreal width,
                                              const QTextCharFormat &attributes);

    // Draws the text laid out as it was measured, from the top of rect, wrapped at its width.
    static void draw(QPainter &painter, const QTextDocument &text, const QRectF &rect);
    static void drawWithAttributes(QPainter &painter, const QString &string,
                                   const QTextCharFormat &attributes, const QRectF &rect,
                                   Qt::Alignment alignment = Qt::AlignLeft);
    // The text on one line of rect, cut at its end with "…" where it is wider than rect.
    static QString elidedWithAttributes(const QString &string, const QTextCharFormat &attributes,
                                        qreal width);
    static void drawElidedWithAttributes(QPainter &painter, const QString &string,
                                         const QTextCharFormat &attributes, const QRectF &rect);
};
