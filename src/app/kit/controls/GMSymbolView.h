#pragma once

#include <QColor>
#include <QWidget>

// One glyph of the application's symbol font, named by the text, at the widget font's size
// and in its text colour, centred on whole points. A name the font lacks draws nothing.
class GMSymbolView : public QWidget
{
    Q_OBJECT

public:
    explicit GMSymbolView(QWidget *parent = nullptr);

    QString glyphName() const { return m_glyphName; }
    void setGlyphName(const QString &name);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_glyphName;
    QColor m_textColor = Qt::black;
};
