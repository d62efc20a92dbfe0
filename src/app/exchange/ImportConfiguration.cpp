/*
 * Holds the options of an import and emits a change signal only when a setter gets a value that
 * differs from the stored one, which is stored first so that a slot reads the new value.
 */
#include "exchange/ImportConfiguration.h"

void ImportConfiguration::setStringEncoding(quint64 value)
{
    if (m_stringEncoding == value)
        return;
    m_stringEncoding = value;
    emit stringEncodingChanged();
}

void ImportConfiguration::setSeperatorChar(const QString &value)
{
    if (m_seperatorChar == value)
        return;
    m_seperatorChar = value;
    emit seperatorCharChanged(value);
}

void ImportConfiguration::setStartRow(quint64 value)
{
    if (m_startRow == value)
        return;
    m_startRow = value;
    emit startRowChanged();
}

void ImportConfiguration::setStartColumn(quint64 value)
{
    if (m_startColumn == value)
        return;
    m_startColumn = value;
    emit startColumnChanged();
}

void ImportConfiguration::setNilValueForKey(const QString &key)
{
    if (key == QLatin1String("startRow"))
        setStartRow(1);
    else if (key == QLatin1String("startColumn"))
        setStartColumn(1);
}

qint64 ImportConfiguration::columnIndexForIdentifier(const QString &identifier) const
{
    const auto it = m_columnMapping.constFind(identifier);
    if (it == m_columnMapping.constEnd())
        return -1;
    // The value is cut to its low 32 bits and read as signed, so a stored 4294967295 comes back as
    // -1, the same answer as for no entry.
    return qint64(qint32(it.value().toLongLong()));
}
