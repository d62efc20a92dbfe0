#pragma once

#include <QByteArray>

// Puts the process's number formatting (LC_NUMERIC) under a locale whose decimal separator is
// a comma, as a German or French user's is. The system's de_DE.UTF-8 when it is installed
// (scripts/install-deps generates it), else one built with localedef into a private folder.
// Answers the locale's name, or nothing when no such locale can be had.
QByteArray GMUseCommaDecimalLocale();
// Back to the C library's default numbers.
void GMUseCLocaleNumbers();
