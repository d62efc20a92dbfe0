#pragma once

#include <QList>

class QKeyEvent;

// What the application asks of a running test: a look at every key press before anything
// else sees it, so that answer keys work wherever the keyboard focus is.
class GMKeyDownHandler
{
public:
    virtual ~GMKeyDownHandler() = default;
    // True when the tester consumed the key.
    virtual bool handleKeyDownEvent(QKeyEvent *event) = 0;
};

// The process-wide list of testers whose test is running, in the order in which they began.
// A tester adds itself when its test begins and removes itself when it ends. Main thread.
namespace GMRunningTesters {
void add(GMKeyDownHandler *tester);
void remove(GMKeyDownHandler *tester);
QList<GMKeyDownHandler *> currentTesters();
} // namespace GMRunningTesters
