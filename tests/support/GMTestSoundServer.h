#pragma once

#include <QProcess>
#include <QTemporaryDir>

// A sound server of the test's own with a null output: speech and sounds play through it as
// through a desktop's, and nothing is heard. Without one, the media and speech back ends warn
// that they found no server. Stopped when it goes.
class GMTestSoundServer
{
public:
    GMTestSoundServer() = default;
    ~GMTestSoundServer();
    GMTestSoundServer(const GMTestSoundServer &) = delete;
    GMTestSoundServer &operator=(const GMTestSoundServer &) = delete;

    // Whether the server takes connections; false when the machine has no pulseaudio. With an
    // input, a source of a steady tone is there to record from.
    bool start(bool withInput = false);
    bool isRunning() const { return m_running; }

private:
    QProcess m_process;
    QTemporaryDir m_runtime;
    bool m_running = false;
};
