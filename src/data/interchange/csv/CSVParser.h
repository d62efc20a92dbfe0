#pragma once

#include "interchange/GMTableReader.h"

// Delimiter-separated text to rows of fields, with the designed quoting rules: a field may be
// enclosed in double quotes or apostrophes, quotes are never escaped, and two line-end
// characters in a row are one line end. It keeps nothing between calls but its settings.
class CSVParser : public GMTableReader
{
public:
    // Files beyond this size are refused rather than read into memory.
    static constexpr qint64 MaximumFileSize = qint64(256) * 1024 * 1024;
    // Fields past this many in one row are left out, and the row is reported.
    static constexpr qsizetype MaximumFieldsPerRow = 256;

    quint64 encoding() const { return m_encoding; }
    // 0 detects the encoding.
    void setEncoding(quint64 value) { m_encoding = value; }
    char16_t delimiter() const { return m_delimiter; }
    void setDelimiter(char16_t value) { m_delimiter = value; }
    int startRow() const { return m_startRow; }
    void setStartRow(int value) { m_startRow = value; }
    int startColumn() const { return m_startColumn; }
    void setStartColumn(int value) { m_startColumn = value; }

    QList<QStringList> parseString(const QString &text, GMError *error = nullptr) const;
    std::optional<QList<QStringList>> parseURL(const QString &path, GMError *error = nullptr) const;

    GMTableReadResult readString(const QString &text) const override;
    std::optional<GMTableReadResult> readFile(const QString &path, GMError *error = nullptr) const override;

private:
    quint64 m_encoding = 4;
    char16_t m_delimiter = u';';
    int m_startRow = 0;
    int m_startColumn = 0;
};
