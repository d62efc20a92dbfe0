#pragma once

// Chooses the Qt Multimedia back end before the first player is made. Qt's default here is
// GStreamer, whose player needs the desktop's GStreamer plug-ins and crashes in its first
// pipeline without them; the FFmpeg back end needs only the libraries Qt Multimedia itself
// links. A back end named in QT_MEDIA_BACKEND is kept, and without the FFmpeg plug-in Qt's own
// choice stands.
void GMSelectMediaBackend();

// Whether Qt Multimedia has a back end to load (the one QT_MEDIA_BACKEND names, or any).
// Without one, making a player or a video view ends the program, so nothing may be made.
bool GMHasMediaBackend();

// Whether sound has somewhere to go. The FFmpeg back end crashes when it plays sound without
// an output device (no sound server), so nothing sounds then.
bool GMHasAudioOutput();
