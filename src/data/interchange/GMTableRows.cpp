/*
 * Keeps table rows as runs of equal neighbours and finds single rows again by searching those
 * runs. A reader appends the fields of one row, which stay pending behind m_rowStart until
 * endRow() either drops them, when the row continues the last run, or opens a new run with them.
 * The reading methods first look up the run and then use its one stored row for every row it
 * covers. The end of a run is not stored: it is the start of the next run or, for the last run,
 * m_rowCount and m_rowStart.
 */
#include "interchange/GMTableRows.h"

#include <algorithm>

// The runs are sorted by firstRow and the first begins at row 0, so the run just before the first
// one that starts after row holds it. With runs starting at rows 0, 3 and 7, row 5 stops the
// search at index 2 and gives run 1. The callers check beforehand that row lies within size().
qsizetype GMTableRows::runOf(qsizetype row) const
{
    const auto after = std::upper_bound(m_runs.cbegin(), m_runs.cend(), quint32(row),
                                        [](quint32 value, const Run &run) { return value < run.firstRow; });
    return qsizetype(after - m_runs.cbegin()) - 1;
}

qsizetype GMTableRows::rowsOfRun(qsizetype run) const
{
    const quint32 end = run + 1 < m_runs.size() ? m_runs[run + 1].firstRow : m_rowCount;
    return qsizetype(end - m_runs[run].firstRow);
}

qsizetype GMTableRows::fieldsOfRun(qsizetype run) const
{
    // The last run ends at m_rowStart and not at m_fields.size(), so the fields of a row still
    // being built are not counted as its own.
    const qsizetype end = run + 1 < m_runs.size() ? qsizetype(m_runs[run + 1].firstField) : m_rowStart;
    return end - qsizetype(m_runs[run].firstField);
}

QStringView GMTableRows::view(const Field &field) const
{
    const QString &text = (field.length & kOwnText) ? m_ownText : m_text;
    return QStringView(text).sliced(field.start, field.length & kLengthMask);
}

QString GMTableRows::string(const Field &field) const
{
    if (field.length & kNull)
        return {};
    return view(field).toString();
}

qsizetype GMTableRows::fieldCount(qsizetype row) const
{
    if (row < 0 || row >= size())
        return 0;
    return fieldsOfRun(runOf(row));
}

QString GMTableRows::field(qsizetype row, qsizetype column) const
{
    if (row < 0 || row >= size())
        return {};
    const qsizetype run = runOf(row);
    if (column < 0 || column >= fieldsOfRun(run))
        return {};
    return string(m_fields[m_runs[run].firstField + column]);
}

QStringList GMTableRows::row(qsizetype row) const
{
    if (row < 0 || row >= size())
        return {};
    const qsizetype run = runOf(row);
    QStringList fields;
    fields.reserve(fieldsOfRun(run));
    for (qsizetype column = 0; column < fieldsOfRun(run); ++column)
        fields.append(string(m_fields[m_runs[run].firstField + column]));
    return fields;
}

int GMTableRows::line(qsizetype row) const
{
    if (row < 0 || row >= size())
        return 0;
    const Run &run = m_runs[runOf(row)];
    return run.firstLine + int(row - qsizetype(run.firstRow)) * run.lineStep;
}

QList<QStringList> GMTableRows::toList(qsizetype from) const
{
    QList<QStringList> rows;
    if (from >= size())
        return rows;
    from = std::max<qsizetype>(from, 0);
    rows.reserve(size() - from);
    for (qsizetype run = runOf(from); run < m_runs.size(); ++run) {
        const QStringList fields = row(m_runs[run].firstRow);
        const qsizetype first = std::max(from, qsizetype(m_runs[run].firstRow));
        const qsizetype end = qsizetype(m_runs[run].firstRow) + rowsOfRun(run);
        for (qsizetype r = first; r < end; ++r)
            rows.append(fields);
    }
    return rows;
}

QList<int> GMTableRows::lines(qsizetype from) const
{
    QList<int> result;
    from = std::max<qsizetype>(from, 0);
    result.reserve(std::max<qsizetype>(size() - from, 0));
    for (qsizetype r = from; r < size(); ++r)
        result.append(line(r));
    return result;
}

void GMTableRows::appendPiece(qsizetype start, qsizetype length)
{
    m_fields.append({quint32(start), quint32(length)});
}

void GMTableRows::appendNullField()
{
    m_fields.append({0, kNull});
}

void GMTableRows::appendText(const QString &value)
{
    // The start is the buffer's size before the text is added, so the field must be recorded
    // before the append.
    m_fields.append({quint32(m_ownText.size()), quint32(value.size()) | kOwnText});
    m_ownText.append(value);
}

bool GMTableRows::sameAsLastRun(int line) const
{
    if (m_runs.isEmpty())
        return false;
    const qsizetype lastRun = m_runs.size() - 1;
    const Run &run = m_runs[lastRun];
    const qsizetype fields = m_rowStart - qsizetype(run.firstField);
    if (fields != pendingFieldCount())
        return false;
    const qsizetype count = rowsOfRun(lastRun);
    // Two rows set the run's step; every later one must keep it.
    if (count > 1 && qint64(line) != qint64(run.firstLine) + qint64(count) * run.lineStep)
        return false;
    if (count == 1 && line <= run.firstLine)
        return false;
    // A null field and an empty one both view as no characters, so their null flags are compared
    // as well. Which of the two buffers a field lies in makes no difference.
    for (qsizetype i = 0; i < fields; ++i) {
        const Field &a = m_fields[run.firstField + i];
        const Field &b = m_fields[m_rowStart + i];
        if ((a.length & kNull) != (b.length & kNull) || view(a) != view(b))
            return false;
    }
    return true;
}

void GMTableRows::endRow(int line)
{
    if (sameAsLastRun(line)) {
        Run &run = m_runs.last();
        if (rowsOfRun(m_runs.size() - 1) == 1)
            run.lineStep = line - run.firstLine;
        m_fields.resize(m_rowStart);
        m_ownText.truncate(m_ownTextStart);
    } else {
        m_runs.append({quint32(m_rowStart), m_rowCount, line, 0});
        m_rowStart = m_fields.size();
        m_ownTextStart = m_ownText.size();
    }
    ++m_rowCount;
}

void GMTableRows::squeeze()
{
    m_fields.squeeze();
    m_runs.squeeze();
    m_ownText.squeeze();
}
