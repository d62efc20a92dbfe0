#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// The keyboard layouts of the desktop: list the enabled ones, read a layout's languages, read
// and select the current one. Linux has no portable service for this, so the one in use does
// nothing unless a desktop back end is installed.
class GMInputSourceService
{
public:
    virtual ~GMInputSourceService() = default;
    virtual QString currentKeyboardLayout() const = 0;
    // Enabled layouts only, in the system's order.
    virtual QStringList enabledKeyboardLayouts() const = 0;
    virtual QStringList languagesOfLayout(const QString &layout) const = 0;
    virtual bool selectKeyboardLayout(const QString &layout) = 0;

    static GMInputSourceService &shared();
    static void setShared(std::unique_ptr<GMInputSourceService> service);
};

// Selects the first enabled layout whose first language is the code ("gr" read as "el").
bool GMEventuallySelectInputSourceForLanguageCode(const QString &languageCode);
