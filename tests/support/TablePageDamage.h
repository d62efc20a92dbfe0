#pragma once

#include "sqlite/GMSQLiteDatabase.h"
#include "sqlite/GMSQLiteStatement.h"

#include <QFile>
#include <QList>
#include <QString>

// Damage as a disk or another program leaves it: pages of one table of a SQLite file
// overwritten with garbage, found through the file's own page layout.

// Folds the write-ahead log into the file, so that the pages found are the ones read.
inline bool GMCheckpointSQLiteFile(const QString &path, qint64 *pageSize = nullptr, const QString &table = {},
                                   qint64 *rootPage = nullptr)
{
    GMSQLiteDatabase db;
    if (!db.open(path, GMSQLiteDatabase::OpenMode::ReadWrite) ||
        !db.executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        return false;
    GMSQLiteStatement size = db.prepare(QStringLiteral("PRAGMA page_size"));
    if (size.step() != GMSQLiteStatement::StepResult::Row)
        return false;
    if (pageSize)
        *pageSize = size.int64Value(0);
    size.finalize();
    if (rootPage) {
        GMSQLiteStatement root = db.prepare(
            QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?"));
        root.bindText(1, table);
        if (root.step() != GMSQLiteStatement::StepResult::Row)
            return false;
        *rootPage = root.int64Value(0);
    }
    return true;
}

// The pages of a table's rows: its root, then each level's pages from left to right. Empty
// when the file or the table cannot be read.
inline QList<qint64> GMTablePages(const QString &path, const QString &table)
{
    qint64 pageSize = 0;
    qint64 root = 0;
    if (!GMCheckpointSQLiteFile(path, &pageSize, table, &root))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    auto number = [&bytes](qint64 at, int width) {
        qint64 value = 0;
        for (int i = 0; i < width; ++i)
            value = (value << 8) | quint8(bytes.at(at + i));
        return value;
    };
    QList<qint64> pages{root};
    for (qsizetype next = 0; next < pages.size(); ++next) {
        const qint64 start = (pages.at(next) - 1) * pageSize;
        const qint64 header = start + (pages.at(next) == 1 ? 100 : 0);
        if (header + 12 > bytes.size())
            return {};
        // 5: an interior page of a table's tree; its cells start with their left child.
        if (quint8(bytes.at(header)) != 5)
            continue;
        const qint64 cells = number(header + 3, 2);
        for (qint64 cell = 0; cell < cells; ++cell)
            pages.append(number(start + number(header + 12 + 2 * cell, 2), 4));
        pages.append(number(header + 8, 4));
    }
    return pages;
}

inline bool GMOverwritePages(const QString &path, const QList<qint64> &pages, char garbage = '\xab')
{
    qint64 pageSize = 0;
    if (pages.isEmpty() || !GMCheckpointSQLiteFile(path, &pageSize))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    for (qint64 page : pages) {
        if (!file.seek((page - 1) * pageSize) || file.write(QByteArray(int(pageSize), garbage)) != pageSize)
            return false;
    }
    return true;
}
