#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class GMData;
class GMPage;
class GMWord;
class GMManagedObjectContext;

// Text and CSV export of pages: lines of source, target, page title and comment, ended by a
// line feed, with no line of column titles and no byte-order mark.

// A null string is "no string": two double quotes with the quote flag, else the empty string.
// Backslashes are doubled before quotes are escaped, so the escape itself is not doubled.
QString GMEscapeQuote(const QString &value, bool quote);

// Format 0 is tab-separated and unescaped; any other format is CSV with every field quoted.
// Fields are written as they are: a value beginning with "=" stays text to whoever reads it.
QString exportStringfromPages(const QList<GMPage *> &pages, int format, bool comments, bool pageNames);
// The same text in UTF-8, read from the store in one fetch of the pages' words and written
// from the stored bytes, without making them objects or strings; none when the pages' context
// has a parent or unsaved changes (its words are then not the store's), or when the store
// cannot be read.
std::optional<QByteArray> exportUTF8FromStoredPages(const QList<GMPage *> &pages, int format, bool comments,
                                                    bool pageNames);

// The scripting export, with the three user defaults handed in rather than read.
struct GMExportStringOptions
{
    int format = 0; // 1 separates by commas, any other value by tabs
    bool comments = true;
    bool pageNames = true;
};
void appendExportString(const GMWord *word, const GMExportStringOptions &options, QString &text);
void appendExportString(const GMPage *page, const GMExportStringOptions &options, QString &text);

// The scripting export of the document's selected pages, in their order.
QString exportString(const GMData *data, const GMExportStringOptions &options);

// The pasteboard text: source, tab, target, and a tab and the comment when there is one; a
// line feed after each word. A page gives its words in the order its word set yields them.
void appendTabSeparatedString(const GMWord *word, QString &text);
void appendTabSeparatedString(const GMPage *page, QString &text);
QString tabSeparatedString(const GMWord *word);
QString tabSeparatedString(const GMPage *page);
QString stringFromPages(const QList<GMPage *> &pages);
QString stringFromWords(const QList<GMWord *> &words);

// Pasted text back into words: each line with at least two tab-separated fields gives a new
// word (source, target and, when there is a third field, comment) that belongs to no page.
// Lines with fewer fields, or with blank fields only, are skipped; empty when no line gives
// a word.
QList<GMWord *> temporaryWordsFromString(const QString &text, GMManagedObjectContext *context);

// The export as the bytes of a file in the given encoding; nothing when a character of the
// text has no form in it.
std::optional<QByteArray> exportDataFromPages(const QList<GMPage *> &pages, int format, bool comments,
                                              bool pageNames, quint64 encoding);
