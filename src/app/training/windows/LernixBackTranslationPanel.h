#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

// The note beside the test panel after a give-up: which other words have the typed text as
// their answer. It floats above the test panel and takes no keyboard focus of its own.
class LernixBackTranslationPanel : public QWidget
{
    Q_OBJECT

public:
    explicit LernixBackTranslationPanel(QWidget *parent = nullptr);

    // Each note: the word's question side and, after a dash, its answer side.
    void setNotes(const QString &typed, const QStringList &notes);
    QStringList notes() const;
    QString title() const;
    static bool becomesKeyOnlyIfNeeded() { return true; }

private:
    QLabel *m_title = nullptr;
    QListWidget *m_list = nullptr;
};
