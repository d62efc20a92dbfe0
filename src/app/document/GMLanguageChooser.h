#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;

// A sheet on a window that offers language names to choose one from, narrowed by what is
// typed into its filter field. What "More…" of the language pop-ups opens while there are no
// language preferences.
class GMLanguageChooser : public QDialog
{
    Q_OBJECT

public:
    // The completion gets the chosen name; a cancelled sheet calls nothing.
    GMLanguageChooser(const QStringList &names, QWidget *window,
                      std::function<void(const QString &name)> completion);

    QLineEdit *filterField() const { return m_filterField; }
    QListWidget *languageList() const { return m_list; }
    QPushButton *chooseButton() const { return m_chooseButton; }
    // The names the list shows now, in order.
    QStringList shownNames() const;
    // Selects the row of the name when it is shown.
    void selectName(const QString &name);

    void accept() override;

private:
    void filterChanged(const QString &text);

    QLineEdit *m_filterField = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_chooseButton = nullptr;
    std::function<void(const QString &name)> m_completion;
};
