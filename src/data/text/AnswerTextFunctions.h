#pragma once

#include "foundation/text/GMCharacterSet.h"
#include "foundation/text/GMScanner.h"

#include <QString>
#include <QStringList>

// The text operations answer checking rests on: splitting an answer into its synonyms,
// removing accents, optional words and parenthesised parts. They keep no state but the
// accent table and the open-bracket set, both made once, and may run on any thread.

inline const QString kLXPrefsUseSynonymSeparator = QStringLiteral("LXPrefsUseSynonymSeparator");
inline const QString kLXPrefSynonymSeparator = QStringLiteral("LXPrefSynonymSeparator");
// The section sign, used when the settings hold no separator.
inline const QString kGMDefaultSynonymSeparator = QStringLiteral("\u00A7");

// The synonyms of the text at the separator, never split inside brackets; at least one.
// Without a separator, or when the text holds none, the text alone.
QStringList synonymsWithSeparator(const QString &text, bool useSynonymSeparator, const QString &separator);

// The same with the document's settings: anything answering boolForKey(key) and
// stringForKey(key, default) (a null text for none).
template <typename Settings> QStringList synonymsWithSettings(const QString &text, Settings &settings)
{
    if (!settings.boolForKey(kLXPrefsUseSynonymSeparator))
        return {text};
    return synonymsWithSeparator(text, true,
                                 settings.stringForKey(kLXPrefSynonymSeparator, kGMDefaultSynonymSeparator));
}

// The next component up to the separator outside brackets (the separator is consumed, not
// given); false at the end.
bool scanUnbrackettedComponent(GMScanner &scanner, QString *into, const QString &separator);
// The text up to and including one bracketed group (at most one nested group per level);
// false at the end. An open bracket without its partner takes the rest of the text.
bool scanBrackettedComponent(GMScanner &scanner, QString *into);

// "({[": each closed by its partner ")", "}", "]".
QString stringWithOpenBrackets();
const GMCharacterSet &openBracketCharacterSet();

// Without white space and line breaks at both ends.
QString stringByTrimmingWhitespace(const QString &text);

// Accented characters replaced by plain ones through the resource bundle's accent table.
QString stringByRemovingAccents(const QString &text);
void removeAccents(QString &text);

// Deletes each occurrence of the word (any case) that stands alone, with the white space on
// both sides, unless the text is the word alone; true when something was deleted.
bool deleteWord(QString &text, const QString &word);
// Deletes the words, in order, until a whole pass deletes nothing.
void deleteWords(QString &text, const QStringList &words);
// A copy after deleteWords, without spaces and tabs at both ends.
QString stringByDeletingWords(const QString &text, const QStringList &words);

void deleteCharactersInSet(QString &text, const GMCharacterSet &set);
QString stringByDeletingCharactersInSet(const QString &text, const GMCharacterSet &set);

// Deletes each "(...)" part; a part standing between white space takes that white space too.
void deleteParenthesis(QString &text);

// "Copy of <name>", or "Copy of <name> #<n>" with the first n from 1 that is not taken.
QString nameOfCopyWithExistingNames(const QString &name, const QStringList &existingNames);
