#pragma once

#include "foundation/GMError.h"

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

// The rows of one reading, with the line on which each row begins.
struct GMTableReadResult
{
    QList<QStringList> rows;
    QList<int> rowLines;
    QList<GMTableReadProblem> problems;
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
