#pragma once

#include "GMTestMain.h"
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

// One step of a journey, run inside the program as main() makes it: the application's own
// loop runs, and the step, a test function of Journey, is called from its first turn. The
// program's arguments must outlive it (the application keeps them). `prepare` runs once the
// application exists, before the step (what a build setting or the machine would give).
template <typename Journey>
int GMRunJourneyStep(int &programArgc, char **programArgv, const QByteArray &step,
                     const std::function<void()> &prepare = {})
{
    GMSelectMediaBackend();
    GMApplication application(programArgc, programArgv);
    if (prepare)
        prepare();
    Journey journey;
    int failures = 1;
    QTimer::singleShot(0, &application, [&] {
        QByteArray name = step;
        QList<char *> testArgv{programArgv[0], name.data()};
        failures = GMExecTest(&journey, int(testArgv.size()), testArgv.data());
        // A step that failed before quitting leaves the program running.
        QCoreApplication::exit(failures);
    });
    const int exitCode = application.run();
    return failures != 0 ? failures : exitCode;
}

// The test side of a step: this test executable started again as the program, in `home` with
// `environment` (which names the step), and waited for. True when it ended by itself with exit
// code 0; otherwise its output is shown, and one that hangs is killed.
inline bool GMRunProgramStep(const QString &home, const QProcessEnvironment &environment,
                             int timeout = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setWorkingDirectory(home);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeout);
    const QByteArray output = process.readAll();
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    const bool passed = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!passed)
        qInfo("%s", output.constData());
    return passed;
}

// Quit (Ctrl+Q) pressed in `window`: true once the program has confirmed it is ending.
inline bool GMQuitByKey(QWidget *window)
{
    QSignalSpy quitting(GMApplication::instance(), &GMApplication::terminationConfirmed);
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    return quitting.wait(15000) || quitting.size() == 1;
}
