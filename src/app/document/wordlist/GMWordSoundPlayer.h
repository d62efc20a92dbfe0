#pragma once

#include <functional>
#include <memory>

class GMDocumentMedia;
class GMWord;

// Plays the recorded sound of one side of a word (key 1 source, 2 target), one at a time. The
// word list holds no player of its own: the tester's stands behind this, installed by the shell.
class GMWordSoundPlayer
{
public:
    using Factory = std::function<std::unique_ptr<GMWordSoundPlayer>()>;

    virtual ~GMWordSoundPlayer() = default;
    // False when the word has no sound for the key, it cannot be read or nothing can sound.
    virtual bool playAudio(qint64 key, GMWord *word, GMDocumentMedia *media) = 0;
    virtual bool isPlayingAudio(qint64 key, const GMWord *word) const = 0;
    virtual void stopPlayingSound() = 0;
};
