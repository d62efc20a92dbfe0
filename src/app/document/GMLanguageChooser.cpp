/*
 * Shows a window-modal sheet with a filter field above a list of language names and hands the
 * chosen one to a completion. The names are put into the list once and filtering merely hides
 * rows, so a row keeps its number. The Choose button and the activation of a row both end in
 * accept(), which checks the choice again before it closes the sheet.
 */
#include "document/GMLanguageChooser.h"

#include "foundation/text/GMLocalizedString.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

GMLanguageChooser::GMLanguageChooser(const QStringList &names, QWidget *window,
                                     std::function<void(const QString &name)> completion)
    : QDialog(window), m_completion(std::move(completion))
{
    setObjectName(QStringLiteral("languageChooser"));
    setWindowTitle(GMLocalizedString("Choose Language Title"));
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once it is confirmed or cancelled, so whoever keeps a pointer to it
    // needs one that notices.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GMLocalizedString("Choose Language Message"), this));
    m_filterField = new QLineEdit(this);
    m_filterField->setObjectName(QStringLiteral("languageFilter"));
    m_filterField->setPlaceholderText(GMLocalizedString("Search"));
    m_filterField->setClearButtonEnabled(true);
    layout->addWidget(m_filterField);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("languageList"));
    m_list->addItems(names);
    m_list->setMinimumHeight(240);
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(GMLocalizedString("Cancel"), QDialogButtonBox::RejectRole);
    m_chooseButton =
        buttons->addButton(GMLocalizedString("Choose Language Button"), QDialogButtonBox::AcceptRole);
    m_chooseButton->setDefault(true);
    m_chooseButton->setEnabled(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_chooseButton, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    connect(m_filterField, &QLineEdit::textChanged, this, &GMLanguageChooser::filterChanged);
    // The row is -1 when nothing is current; testing that first keeps item() from being asked for
    // a row that does not exist.
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this](int row) { m_chooseButton->setEnabled(row >= 0 && !m_list->item(row)->isHidden()); });
    connect(m_list, &QListWidget::itemActivated, this, [this] { accept(); });
}

QStringList GMLanguageChooser::shownNames() const
{
    QStringList names;
    for (int row = 0; row < m_list->count(); ++row)
        if (!m_list->item(row)->isHidden())
            names.append(m_list->item(row)->text());
    return names;
}

void GMLanguageChooser::selectName(const QString &name)
{
    // Takes the first shown row whose text matches exactly, case included. A name that is hidden
    // or missing leaves the selection as it was.
    for (int row = 0; row < m_list->count(); ++row) {
        if (!m_list->item(row)->isHidden() && m_list->item(row)->text() == name) {
            m_list->setCurrentRow(row);
            m_list->scrollToItem(m_list->item(row), QAbstractItemView::PositionAtCenter);
            return;
        }
    }
}

void GMLanguageChooser::filterChanged(const QString &text)
{
    const QString needle = text.trimmed();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        // With " ger " typed, "German" stays and "French" is hidden; blanks alone show all names.
        item->setHidden(!needle.isEmpty() && !item->text().contains(needle, Qt::CaseInsensitive));
    }
    // A hidden row is no choice; the first name shown is, so Return takes it.
    QListWidgetItem *current = m_list->currentItem();
    if (!current || current->isHidden()) {
        int first = -1;
        for (int row = 0; row < m_list->count() && first < 0; ++row)
            if (!m_list->item(row)->isHidden())
                first = row;
        // When the filter hides all rows, first is still -1, which clears the current row.
        m_list->setCurrentRow(first);
    }
    // Set here as well, because currentRowChanged is silent when the current row stays the same.
    m_chooseButton->setEnabled(m_list->currentItem() && !m_list->currentItem()->isHidden());
}

void GMLanguageChooser::accept()
{
    // Without a shown choice the sheet stays open.
    QListWidgetItem *current = m_list->currentItem();
    if (!current || current->isHidden())
        return;
    // The name is copied before the sheet closes; the completion runs afterwards, when it no
    // longer covers the window.
    const QString name = current->text();
    QDialog::accept();
    if (m_completion)
        m_completion(name);
}
