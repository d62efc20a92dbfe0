/*
 * Shows the library's languages in a table backed by a model that the pane owns. The search text
 * goes straight to the model, and reload gives the model the library's context and refits the
 * columns. Adding a language clears the search, inserts a row and then opens its name for editing
 * in a later pass of the event loop.
 */
#include "shell/preferences/GMLanguagePreferencesPane.h"

#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "shell/preferences/GMLanguagesTableModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

GMLanguagePreferencesPane::GMLanguagePreferencesPane(QWidget *parent)
    : QWidget(parent), m_model(new GMLanguagesTableModel(this)), m_search(new QLineEdit(this)),
      m_table(new QTableView(this))
{
    setObjectName(QStringLiteral("languagePreferences"));
    auto *layout = new QVBoxLayout(this);
    m_search->setObjectName(QStringLiteral("languagesSearchField"));
    m_search->setPlaceholderText(GMLocalizedString("Search"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_model, &GMLanguagesTableModel::setSearchString);
    layout->addWidget(m_search);
    m_table->setObjectName(QStringLiteral("languagesTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The first column, which holds the name, takes the spare width; reload fits the others to
    // their contents.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setMinimumSize(560, 300);
    layout->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(GMLocalizedString("New Language"), this);
    add->setObjectName(QStringLiteral("newLanguage"));
    connect(add, &QPushButton::clicked, this, &GMLanguagePreferencesPane::newLanguage);
    buttons->addWidget(add);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    reload();
}

void GMLanguagePreferencesPane::reload()
{
    m_model->setContext(LernixDocument::libraryContext());
    // Starts at 1 because column 0 is stretched by the header.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_table->resizeColumnToContents(column);
}

void GMLanguagePreferencesPane::newLanguage()
{
    // Clearing emits textChanged, which resets the model's search before the insertion; otherwise
    // leftover search text could hide the new row.
    m_search->clear();
    const int row = m_model->insertNewLanguage();
    // A negative row means that nothing was added.
    if (row < 0)
        return;
    // Once the table shows the new row: select it and edit its name.
    QTimer::singleShot(0, this, [this, row] {
        // The index is made inside the delayed call because a QModelIndex should not be kept
        // across model changes. With this as context, the call is dropped if the pane is destroyed
        // first.
        const QModelIndex name = m_model->index(row, 0);
        m_table->setFocus();
        m_table->selectRow(row);
        m_table->scrollTo(name);
        m_table->setCurrentIndex(name);
        m_table->edit(name);
    });
}
