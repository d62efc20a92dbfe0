#pragma once

#include <locale.h>

// The one way to read or write stored numbers with the C library (strtod, libplist's
// XML reals): with a point as the decimal separator, whatever locale the application gave the
// process. While an instance lives, the calling thread works in the "C" locale.
class GMCNumericLocale
{
public:
    GMCNumericLocale();
    ~GMCNumericLocale();
    GMCNumericLocale(const GMCNumericLocale &) = delete;
    GMCNumericLocale &operator=(const GMCNumericLocale &) = delete;

    // The "C" numbers as a locale object for the *_l functions.
    static locale_t locale();

private:
    locale_t m_previous;
};
