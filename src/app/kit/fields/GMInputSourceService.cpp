/*
 * Holds the keyboard layout back end in use and selects a layout by language through it. The
 * holder starts with the back end that does nothing and never becomes empty.
 */
#include "kit/fields/GMInputSourceService.h"

#include "kit/fields/GMNoInputSourceService.h"

namespace {

std::unique_ptr<GMInputSourceService> &sharedService()
{
    static std::unique_ptr<GMInputSourceService> service = std::make_unique<GMNoInputSourceService>();
    return service;
}

} // namespace

GMInputSourceService &GMInputSourceService::shared()
{
    return *sharedService();
}

void GMInputSourceService::setShared(std::unique_ptr<GMInputSourceService> service)
{
    // Replacing the service destroys the old one, so references from shared() must not be kept
    // across this call.
    sharedService() = service ? std::move(service) : std::make_unique<GMNoInputSourceService>();
}

bool GMEventuallySelectInputSourceForLanguageCode(const QString &languageCode)
{
    if (languageCode.isEmpty())
        return false;
    const QString code = languageCode == QLatin1String("gr") ? QStringLiteral("el") : languageCode;
    GMInputSourceService &service = GMInputSourceService::shared();
    for (const QString &layout : service.enabledKeyboardLayouts()) {
        const QStringList languages = service.languagesOfLayout(layout);
        // Only the first language counts: a layout listing "en, el" does not match "el".
        if (!languages.isEmpty() && languages.first() == code)
            return service.selectKeyboardLayout(layout);
    }
    return false;
}
