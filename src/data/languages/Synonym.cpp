/*
 * Gives an entry's address, code and name as one text, with null strings shown as "(null)".
 */
#include "languages/Synonym.h"

QString Synonym::description() const
{
    return QStringLiteral("<Synonym 0x%1: lang:%2, name:%3>")
        .arg(quintptr(this), 0, 16)
        .arg(m_lang.isNull() ? QStringLiteral("(null)") : m_lang,
             m_name.isNull() ? QStringLiteral("(null)") : m_name);
}
