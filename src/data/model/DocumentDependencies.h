#pragma once

#include <QString>

class GMData;
class GMLanguage;
class GMManagedObjectContext;
class GMWord;

// What the document takes from the language, preset and word classes, each in one place:
// the lookups and defaults those classes own are being built beside the document, and these
// turn into plain calls of theirs.

// The library language of that name (case and accents aside), the exact name preferred;
// nothing for an empty name. Nothing is added.
GMLanguage *documentFindLanguage(const QString &name, GMManagedObjectContext *context);
// The language of exactly that name, added with the catalogue's code when there is none;
// nothing for an empty name.
GMLanguage *documentAddLanguage(const QString &name, GMManagedObjectContext *context);
// The default presets of a new document, only when it has none.
void documentAddDefaultPresetsIfNecessary(GMData *document);
// The word's difficulty as the word list scales it: its stored difficulty for now.
float documentWordDifficulty(const GMWord *word);
