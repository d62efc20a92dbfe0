/*
 * Converts lengths between points and the unit stored in the defaults. Both directions share
 * scale(): showing multiplies by it, reading back divides by it.
 */
#include "kit/transformers/LXSizeTransformer.h"

#include "foundation/values/GMUserDefaults.h"
#include "kit/transformers/TransformerFunctions.h"

qint64 LXSizeTransformer::sizeUnit() const
{
    const GMUserDefaults &defaults = m_defaults ? *m_defaults : GMUserDefaults::standardUserDefaults();
    return defaults.integerForKey(QStringLiteral("sizeUnit"));
}

float LXSizeTransformer::scale() const
{
    // An inch is 72 points and 2.54 centimetres, so a centimetre is 28.346457 points. Points, and
    // any unknown unit, keep the factor 1.
    switch (sizeUnit()) {
    case 0:
        return 1.0f / 28.346457f;
    case 1:
        return 1.0f / 72.0f;
    case 3:
        return 1.0f / 2.8346457f;
    default:
        return 1.0f;
    }
}

QVariant LXSizeTransformer::transformedValue(const QVariant &value) const
{
    const std::optional<float> points = GMFloatValue(value);
    if (!points)
        return {};
    const char *format = "%0.2f";
    switch (sizeUnit()) {
    case 2:
        format = "%0.0f";
        break;
    case 3:
        format = "%0.1f";
        break;
    default:
        break;
    }
    // With unit 0, 241 points show as "8.50"; typed back, that gives about 240.94, as the rounding
    // is not undone.
    const float shown = scale() * *points;
    return QString::asprintf(format, double(shown));
}

QVariant LXSizeTransformer::reverseTransformedValue(const QVariant &value) const
{
    const std::optional<float> shown = GMFloatValue(value);
    return shown ? QVariant(*shown / scale()) : QVariant();
}
