#pragma once

#include <QString>

// The text for a key of the application's main string table; a key without an entry is
// shown as it stands (most keys are the English sentences themselves).
QString GMLocalizedString(const char *key);
