/*
 * Picks a label's text colour from the application palette, read at each call.
 */
#include "kit/transformers/EnabledTextColorTransformer.h"

#include "kit/transformers/TransformerFunctions.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

QVariant EnabledTextColorTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<float> flag = GMFloatValue(value);
    // Only a readable zero disables, such as false, 0 or "0".
    const bool enabled = !flag || *flag != 0;
    const QPalette palette = QApplication::palette();
    return palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
}
