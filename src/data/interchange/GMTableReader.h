#pragma once

#include "foundation/log/GMError.h"
#include "interchange/GMTableRows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Where a reader of delimited text found something it could not read as the file meant.
struct GMTableReadProblem
{
    int line = 0; // counted from 1
    QString message;
};

// The rows of one reading, with the line on which each row begins, and what was found wrong:
// the first problems told, and how many more there were, so that a file that is nothing but
// problems does not make a list as long as itself.
struct GMTableReadResult
{
    static constexpr qsizetype MaximumProblems = 1000;

    GMTableRows rows;
    QList<GMTableReadProblem> problems;
    qsizetype problemsLeftOut = 0;

    void addProblem(int line, QString message)
    {
        if (problems.size() < MaximumProblems)
            problems.append({line, std::move(message)});
        else
            ++problemsLeftOut;
    }
};

// The small interface every reader of word tables (CSV, tab-separated text) offers.
class GMTableReader
{
public:
    virtual ~GMTableReader() = default;
    virtual GMTableReadResult readString(const QString &text) const = 0;
    // Nothing when the file cannot be read as text; the error then says why.
    virtual std::optional<GMTableReadResult> readFile(const QString &path,
                                                      GMError *error = nullptr) const = 0;
};
