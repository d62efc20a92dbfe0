/*
 * Shows a font's family and size beside a button, and passes a font picked in a font dialog to the
 * field whose button was pressed last. That field is remembered in one static pointer shared by
 * all fields; the dialog's answer goes through the static changeFont, which looks the field up
 * there and has it store, show and announce the font.
 */
#include "kit/fields/LernixFontNameField.h"

#include "foundation/text/GMLocalizedString.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// A QPointer turns null when its field is destroyed, so changeFont then returns false instead of
// reaching a dead widget.
QPointer<LernixFontNameField> LernixFontNameField::s_waitingField;

LernixFontNameField::LernixFontNameField(QWidget *parent)
    : QWidget(parent), m_name(new QLabel(this)), m_button(new QPushButton(GMLocalizedString("Set…"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_name, 1);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &LernixFontNameField::buttonClicked);
    setCurrentFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
}

LernixFontNameField::~LernixFontNameField() = default;

void LernixFontNameField::setCurrentFont(const QFont &font)
{
    m_font = font;
    m_name->setText(QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSizeF()));
    emit fontChanged(font);
}

void LernixFontNameField::buttonClicked()
{
    if (QApplication::keyboardModifiers() & Qt::AltModifier) {
        setCurrentFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
        return;
    }
    // Must be set before the dialog can answer, since changeFont knows its target only from here.
    s_waitingField = this;
    auto *panel = new QFontDialog(m_font, window());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QFontDialog::fontSelected, this, [](const QFont &font) { changeFont(font); });
    panel->open();
}

bool LernixFontNameField::changeFont(const QFont &font)
{
    LernixFontNameField *field = s_waitingField.data();
    if (!field || !field->window()->isVisible())
        return false;
    field->setCurrentFont(font);
    return true;
}
