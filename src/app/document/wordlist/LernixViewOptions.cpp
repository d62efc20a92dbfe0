/*
 * Builds a sheet with one check box per column that can be toggled and carries the choice back to
 * the word list. Ticking a box changes only the sheet's own copy of the visibility map: runModal()
 * takes that copy from the controller before it opens the sheet, and close(1) hands the whole map
 * back in one call. Entries for columns without a box pass through unchanged.
 */
#include "document/wordlist/LernixViewOptions.h"

#include "document/wordlist/GMWordsController.h"
#include "foundation/text/GMLocalizedString.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LernixViewOptions::LernixViewOptions(GMWordsController *wordsController, QWidget *parent)
    : QDialog(parent), m_wordsController(wordsController)
{
    setWindowTitle(GMLocalizedString("View Options Title"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(GMLocalizedString("View Options Message"), this));
    for (const QString &identifier : GMWordsController::togglableColumnIdentifiers()) {
        auto *box = new QCheckBox(
            wordsController ? wordsController->nameForColumnWithIdentifier(identifier) : identifier, this);
        box->setObjectName(identifier);
        connect(box, &QCheckBox::toggled, this,
                [this, identifier](bool checked) { m_columnVisibility.insert(identifier, checked); });
        layout->addWidget(box);
        m_boxes.insert(identifier, box);
    }
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(GMLocalizedString("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *apply = buttons->addButton(GMLocalizedString("OK"), QDialogButtonBox::AcceptRole);
    apply->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { close(0); });
    connect(apply, &QPushButton::clicked, this, [this] { close(1); });
    layout->addWidget(buttons);
}

void LernixViewOptions::runModal()
{
    if (m_wordsController)
        m_columnVisibility = m_wordsController->columnVisibility();
    // A column missing from the map reads as false, so its box starts empty. setChecked() emits
    // toggled where the state changes, and that only writes the value just read back into the map.
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        it.value()->setChecked(m_columnVisibility.value(it.key()).toBool());
    open();
}

void LernixViewOptions::close(int tag)
{
    done(tag);
    // The QPointer is tested again because the controller may have been destroyed while the sheet
    // was open.
    if (tag == 1 && m_wordsController)
        m_wordsController->setColumnVisibility(m_columnVisibility);
}
