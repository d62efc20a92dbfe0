/*
 * Holds one process-wide opener function and passes recording requests on to it; while the opener
 * is empty, a request is dropped and the caller gets no answer.
 */
#include "document/AudioRecorderFunctions.h"

namespace {

GMAudioRecorderOpener &installedAudioRecorderOpener()
{
    static GMAudioRecorderOpener opener;
    return opener;
}

} // namespace

void GMSetAudioRecorderOpener(GMAudioRecorderOpener opener)
{
    installedAudioRecorderOpener() = std::move(opener);
}

bool GMHasAudioRecorder()
{
    return bool(installedAudioRecorderOpener());
}

void GMOpenAudioRecorder(const GMAudioRecordingRequest &request)
{
    if (const GMAudioRecorderOpener &opener = installedAudioRecorderOpener())
        opener(request);
}
