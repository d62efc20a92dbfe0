#pragma once

#include <QWidget>

class GMLanguagesTableModel;
class QLineEdit;
class QTableView;

// The Language pane: the library's languages in a table the user edits, a search that keeps
// the languages whose names hold its text, and a button that adds a language.
class GMLanguagePreferencesPane : public QWidget
{
    Q_OBJECT

public:
    explicit GMLanguagePreferencesPane(QWidget *parent = nullptr);

    GMLanguagesTableModel *model() const { return m_model; }
    // Reads the library's languages again.
    void reload();
    // Adds "New Language" and starts editing its name.
    void newLanguage();

private:
    GMLanguagesTableModel *m_model;
    QLineEdit *m_search;
    QTableView *m_table;
};
