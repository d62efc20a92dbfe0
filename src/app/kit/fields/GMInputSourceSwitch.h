#pragma once

#include <QString>
#include <optional>

// The user's own layout saved while a field selects one for its language, and put back once.
class GMInputSourceSwitch
{
public:
    // Saves the current layout unless one is saved, then selects the language's layout; the
    // saved layout stays saved even when no layout matched.
    bool selectForLanguage(const QString &languageCode);
    void reset();
    std::optional<QString> previous() const { return m_previous; }

private:
    std::optional<QString> m_previous;
};
