/*
 * Remembers the layout in use before the first switch and selects it again on reset.
 */
#include "kit/fields/GMInputSourceSwitch.h"

#include "kit/fields/GMInputSourceService.h"

bool GMInputSourceSwitch::selectForLanguage(const QString &languageCode)
{
    if (languageCode.isEmpty())
        return false;
    if (!m_previous)
        m_previous = GMInputSourceService::shared().currentKeyboardLayout();
    return GMEventuallySelectInputSourceForLanguageCode(languageCode);
}

void GMInputSourceSwitch::reset()
{
    if (!m_previous)
        return;
    const QString layout = *m_previous;
    // Forgotten before selecting, so a second reset does nothing. An empty saved name selects
    // nothing.
    m_previous.reset();
    if (!layout.isEmpty())
        GMInputSourceService::shared().selectKeyboardLayout(layout);
}
