#include "foundation/text/GMCNumericLocale.h"

locale_t GMCNumericLocale::locale()
{
    // Whole "C": what libplist and strtod do while it is in force must not depend on the user.
    static const locale_t numbers = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return numbers;
}

GMCNumericLocale::GMCNumericLocale() : m_previous(uselocale(locale())) {}

GMCNumericLocale::~GMCNumericLocale()
{
    uselocale(m_previous);
}
