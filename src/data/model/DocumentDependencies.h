#pragma once

class GMData;
class GMWord;

// What the document takes from the preset and word classes, each in one place: the default
// presets and the computed difficulty are being built beside the document, and these turn
// into plain calls of theirs.

// The default presets of a new document, only when it has none.
void documentAddDefaultPresetsIfNecessary(GMData *document);
// The word's difficulty as the word list scales it: its stored difficulty for now.
float documentWordDifficulty(const GMWord *word);
