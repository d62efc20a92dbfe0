#pragma once

#include "interchange/GMText.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

class GMData;

// A word as a word file gives it: a source text, maybe a target text and a comment.
struct GMImportedWord
{
    QString sourceWord;
    std::optional<QString> targetWord;
    std::optional<QString> comment;
};

// A page of words read from a file, or (from an older package only) a chapter with the nodes
// under it.
struct GMImportedNode
{
    QString title;
    bool isChapter = false;
    QList<GMImportedWord> words;
    QList<GMImportedNode> children;
};

// An item of the import list: a file's path, or a text read as it stands.
using GMWordFileItem = std::variant<QString, GMText>;

// Reads each item into pages and appends them, in order, after the last child of the
// document's root chapter, in the document's own context. An item no reader can read adds
// nothing.
void GMImportWordsFromFiles(GMData *document, const QList<GMWordFileItem> &items);

// The first reader that takes the item: an older package, an older CSV word list, then plain
// text with page headers (which takes every readable text).
std::optional<QList<GMImportedNode>> GMPagesFromFile(const GMWordFileItem &item);
// The older package's outline (the root chapter's children) as records; nothing when the
// file is no older package.
std::optional<QList<GMImportedNode>> GMPagesFromLernixFile(const QString &path);
// A list whose every field is in double quotes: source, target, then a page name and a comment
// with four fields, a comment alone with three. Nothing when not even its first line reads so.
std::optional<QList<GMImportedNode>> GMPagesFromCSVFile(const QString &path);
// Nothing only when the file's text cannot be read.
std::optional<QList<GMImportedNode>> GMPagesFromTextFile(const QString &path);
// Tab-separated lines; a line beginning with "#" or "//" names the page of the lines after it.
QList<GMImportedNode> GMPagesFromString(const QString &text, const QString &defaultName);
// The whole text of a regular file of at most 256 MB: UTF-8 or a text with a byte-order
// mark, else Latin-1.
std::optional<QString> GMStringWithContentsOfFile(const QString &path);
