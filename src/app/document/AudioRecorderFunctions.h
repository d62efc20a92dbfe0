#pragma once

#include <QByteArray>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class GMDocumentMedia;
class GMWord;

// What the word list and the add-word panel ask of the audio recorder.
struct GMAudioRecordingRequest
{
    // The word the recorder stores its recording into; none for the add-word panel, which
    // hears of recordings through `recorded` only.
    GMWord *word = nullptr;
    // Where the word's document keeps its sounds.
    GMDocumentMedia *media = nullptr;
    // 1 source, 2 target.
    qint64 part = 0;
    // A recording the panel holds for that side: offered to play or to record again.
    QByteArray pendingAudio;
    // Where the recorder opens: above this rectangle of the anchor.
    QPointer<QWidget> anchor;
    QRect anchorRect;
    // A new recording; empty bytes when the user deleted the recording in the recorder.
    std::function<void(const QByteArray &audio)> recorded;
};

using GMAudioRecorderOpener = std::function<void(const GMAudioRecordingRequest &request)>;

// The recorder is installed by whoever builds it; without one nothing records and the record
// commands are off. An empty opener takes the installed one away.
void GMSetAudioRecorderOpener(GMAudioRecorderOpener opener);
bool GMHasAudioRecorder();
// Does nothing without a recorder.
void GMOpenAudioRecorder(const GMAudioRecordingRequest &request);
