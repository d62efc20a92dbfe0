#pragma once

#include "kit/fields/GMInputSourceService.h"

// The back end where the desktop offers none: no layouts, nothing selected.
class GMNoInputSourceService : public GMInputSourceService
{
public:
    QString currentKeyboardLayout() const override { return {}; }
    QStringList enabledKeyboardLayouts() const override { return {}; }
    QStringList languagesOfLayout(const QString &) const override { return {}; }
    bool selectKeyboardLayout(const QString &) override { return false; }
};
