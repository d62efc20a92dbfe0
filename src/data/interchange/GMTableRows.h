#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The rows of one reading of a table file, with the line on which each row begins, kept in a
// small multiple of the file's size: a field is a piece of the text that was read (or of a
// second buffer for the few fields the reader changed), and equal rows that follow each other
// on evenly spaced lines (a flood of blank lines, or of one line repeated) are kept once with
// their count. Strings are made only when a field or a row is asked for. Texts of up to 2^30
// characters (the readers' file cap is far below).
class GMTableRows
{
public:
    GMTableRows() = default;
    // Rows whose fields are pieces of text.
    explicit GMTableRows(QString text) : m_text(std::move(text)) {}

    qsizetype size() const { return qsizetype(m_rowCount); }
    bool isEmpty() const { return m_rowCount == 0; }
    qsizetype fieldCount(qsizetype row) const;
    // A null string for a field the file left empty between two delimiters.
    QString field(qsizetype row, qsizetype column) const;
    QStringList row(qsizetype row) const;
    int line(qsizetype row) const;
    // The rows from that one on, as lists of strings; equal rows share one list.
    QList<QStringList> toList(qsizetype from = 0) const;
    QList<int> lines(qsizetype from = 0) const;

    // Calls visit(firstRow, rowCount, fieldCount) for each run of equal rows, in order: a way
    // through every row that costs one call per run.
    template <typename Visit> void forEachRun(Visit visit) const
    {
        for (qsizetype run = 0; run < m_runs.size(); ++run)
            visit(qsizetype(m_runs[run].firstRow), rowsOfRun(run), fieldsOfRun(run));
    }

    // Building, for readers: the fields of a row, then the row's end with its line.
    void appendPiece(qsizetype start, qsizetype length);
    void appendNullField();
    void appendText(const QString &value);
    // Fields of the row being built.
    qsizetype pendingFieldCount() const { return m_fields.size() - m_rowStart; }
    void endRow(int line);
    // Gives back what the building reserved beyond its needs.
    void squeeze();

private:
    struct Field
    {
        quint32 start = 0;
        // The length, with the two flags below in its top bits.
        quint32 length = 0;
    };
    static constexpr quint32 kNull = 1u << 31;
    static constexpr quint32 kOwnText = 1u << 30;
    static constexpr quint32 kLengthMask = kOwnText - 1;
    struct Run
    {
        quint32 firstField = 0;
        quint32 firstRow = 0;
        qint32 firstLine = 0;
        qint32 lineStep = 0;
    };

    qsizetype runOf(qsizetype row) const;
    qsizetype rowsOfRun(qsizetype run) const;
    qsizetype fieldsOfRun(qsizetype run) const;
    QStringView view(const Field &field) const;
    QString string(const Field &field) const;
    bool sameAsLastRun(int line) const;

    QString m_text;
    QString m_ownText;
    QList<Field> m_fields;
    QList<Run> m_runs;
    quint32 m_rowCount = 0;
    qsizetype m_rowStart = 0;
    // Where the own text of the row being built begins, so that a row kept once drops it.
    qsizetype m_ownTextStart = 0;
};
