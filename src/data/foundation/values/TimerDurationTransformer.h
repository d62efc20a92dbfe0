#pragma once

#include "foundation/values/GMValueTransformer.h"

// Seconds shown as "minutes:seconds" ("1:30"), and typed text read back as seconds.
class TimerDurationTransformer : public GMValueTransformer
{
public:
    static const QString Name; // "TimerDurationTransformer"

    QVariant transformedValue(const QVariant &value) const override;
    bool allowsReverseTransformation() const override { return true; }
    // The digits are read as one number whose last two digits are the seconds (at most
    // 60), so "1:30" and "130" are both 90 seconds.
    QVariant reverseTransformedValue(const QVariant &value) const override;
};
