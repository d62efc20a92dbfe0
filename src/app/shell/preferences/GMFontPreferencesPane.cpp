/*
 * Builds one group of font controls for each of source, target and comment, and ties them to
 * preference keys made from the part's name. The font field works in both directions: a changed
 * preference is shown in the field, and a font picked in the field is written back as a family and
 * a size. The captions stand apart from this, since they are read from the current document's
 * settings and change only when refreshCaptions runs.
 */
#include "shell/preferences/GMFontPreferencesPane.h"

#include "document/LernixDocument.h"
#include "foundation/text/GMLocalizedString.h"
#include "foundation/values/GMUserDefaults.h"
#include "kit/fields/LernixFontNameField.h"
#include "model/GMData.h"
#include "model/GMSettings.h"
#include "shell/preferences/GMPreferenceBindings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// One row of the pane. The name is the prefix of the part's preference keys and object names, so
// changing it would point the controls at other stored values; the title is a key that is
// translated only when the group is built.
struct FontPart
{
    const char *name;
    const char *title;
};

constexpr FontPart kFontParts[] = {
    {"source", GMLocalizedKey("Source")},
    {"target", GMLocalizedKey("Target")},
    {"comment", GMLocalizedKey("Comment")},
};

// Joins prefix and suffix: "source" with "FontSize" gives "sourceFontSize".
QString fontKey(const FontPart &part, const char *suffix)
{
    return QString::fromLatin1(part.name) + QString::fromLatin1(suffix);
}

} // namespace

GMFontPreferencesPane::GMFontPreferencesPane(GMPreferenceBindings *bindings, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fontPreferences"));
    auto *layout = new QVBoxLayout(this);
    // The count has to match kFontParts and the two member arrays, which share this index.
    for (int i = 0; i < 3; ++i) {
        const FontPart &part = kFontParts[i];
        auto *group = new QGroupBox(GMLocalizedString(part.title), this);
        auto *form = new QFormLayout(group);
        m_captions[i] = new QLabel(group);
        m_captions[i]->setObjectName(fontKey(part, "FontCaption"));
        form->addRow(GMLocalizedString("This document:"), m_captions[i]);

        auto *field = m_fields[i] = new LernixFontNameField(group);
        field->setObjectName(fontKey(part, "Font"));
        const QString familyKey = fontKey(part, "FontFamilyName");
        const QString sizeKey = fontKey(part, "FontSize");
        // Bound to both the family and the size key, so it ignores the value passed in and reads
        // both again; a change of either one rebuilds the whole font. It captures by value because
        // it is used after this turn of the loop has ended.
        const auto show = [bindings, field, familyKey, sizeKey](const QVariant &) {
            QFont font(
                GMUserDefaults::stringFromValue(bindings->value(familyKey, GMPreferenceBindings::Defaults)));
            const double size =
                GMUserDefaults::doubleFromValue(bindings->value(sizeKey, GMPreferenceBindings::Defaults));
            // QFont takes only point sizes above zero. A missing or zero size leaves the size that
            // QFont starts with.
            if (size > 0)
                font.setPointSizeF(size);
            // Without the blocker, showing a stored font could raise fontChanged and write the
            // same font back to the defaults.
            const QSignalBlocker blocker(field);
            field->setCurrentFont(font);
        };
        bindings->bind(field, familyKey, GMPreferenceBindings::Defaults, show);
        bindings->bind(field, sizeKey, GMPreferenceBindings::Defaults, show);
        // Open documents take the defaults' new font (their windows follow the font keys).
        connect(field, &LernixFontNameField::fontChanged, this,
                [bindings, familyKey, sizeKey](const QFont &font) {
                    bindings->setValue(font.family(), familyKey, GMPreferenceBindings::Defaults);
                    bindings->setValue(float(font.pointSizeF()), sizeKey, GMPreferenceBindings::Defaults);
                });
        form->addRow(GMLocalizedString("Font:"), field);

        auto *testSize = new QSpinBox(group);
        testSize->setRange(8, 96);
        bindings->bindSpinBox(testSize, fontKey(part, "TestFontSize"));
        form->addRow(GMLocalizedString("Size in tests:"), testSize);

        auto *direction = new QComboBox(group);
        direction->addItem(GMLocalizedString("Natural"), 0);
        direction->addItem(GMLocalizedString("Right to Left"), 1);
        bindings->bindComboBox(direction, fontKey(part, "WritingDirection"));
        form->addRow(GMLocalizedString("Writing direction:"), direction);
        layout->addWidget(group);
    }
    layout->addStretch(1);
    // Neither captions nor button titles are bound to a key, so they get their first text here and
    // later ones only through these two methods.
    refreshCaptions();
    setAlternateHeld(false);
}

// Changes only the text of the three buttons; the Alt state itself is not kept here.
void GMFontPreferencesPane::setAlternateHeld(bool held)
{
    const QString title =
        held ? GMLocalizedString("Font Reset Button Title") : GMLocalizedString("Font Set Button Title");
    for (LernixFontNameField *field : m_fields)
        field->setButton()->setText(title);
}

// A missing document, data or settings object leaves the family invalid, and the caption then
// shows the fallback text.
void GMFontPreferencesPane::refreshCaptions()
{
    LernixDocument *document = LernixDocument::currentDocument();
    GMData *data = document ? document->gmData() : nullptr;
    GMSettings *settings = data ? data->settings() : nullptr;
    for (int i = 0; i < 3; ++i) {
        const QVariant family =
            settings ? settings->objectForKey(fontKey(kFontParts[i], "FontFamilyName")) : QVariant();
        m_captions[i]->setText(family.isValid() ? family.toString() : GMLocalizedString("No Document"));
    }
}
