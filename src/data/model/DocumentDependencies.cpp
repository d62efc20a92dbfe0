#include "DocumentDependencies.h"

#include "GMData.h"
#include "GMWord.h"

void documentAddDefaultPresetsIfNecessary(GMData *)
{
    // The bundle's default presets are read by the preset class, which is not here yet.
}

float documentWordDifficulty(const GMWord *word)
{
    return word ? float(word->persistentDifficulty()) : 0.0f;
}
