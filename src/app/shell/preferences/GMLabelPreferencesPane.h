#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

class LernixDocument;
class QLabel;
class QLineEdit;
class QPushButton;

// The Label pane: the titles and colours of the current document's nine labels. Without a
// current document there is nothing to edit.
class GMLabelPreferencesPane : public QWidget
{
    Q_OBJECT

public:
    explicit GMLabelPreferencesPane(QWidget *parent = nullptr);

    // Label n (1 to 9) of the document: its entry, or the last one of a shorter list.
    static QString labelTitle(LernixDocument *document, int label);
    static QColor labelColor(LernixDocument *document, int label);
    // Writes label n, first filling a shorter list with {"Title": "?", gray}.
    static void setLabelTitle(LernixDocument *document, int label, const QString &title);
    static void setLabelColor(LernixDocument *document, int label, const QColor &color);
    // Every title back to its default text; the colours stay.
    static void restoreDefaultLabels(LernixDocument *document);

    // Shows the current document's labels again.
    void refreshLabels();

private:
    static void setLabelEntry(LernixDocument *document, int label, const QString &key, const QVariant &value);

    QLabel *m_document;
    QLineEdit *m_titles[9] = {};
    QPushButton *m_colors[9] = {};
    QPushButton *m_restore;
};
