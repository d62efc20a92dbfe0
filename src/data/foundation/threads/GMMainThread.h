#pragma once

#include <functional>

// The one way to hop to the main thread: the block runs in a later turn of the main event
// loop. Without an application object nothing can run it, so it is dropped.
void GMPerformOnMainThread(std::function<void()> block);
// Runs the block on the main thread and waits for it; at once when already there.
void GMPerformOnMainThreadAndWait(const std::function<void()> &block);
bool GMIsMainThread();
