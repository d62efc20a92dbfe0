#pragma once

// The test background that dims the screen behind the tester. It is not available in this
// system, so there is never a shared background; callers ask and carry on without one.
class LernixBackground
{
public:
    virtual ~LernixBackground() = default;

    static bool isAvailable() { return false; }
    // Null unless isAvailable().
    static LernixBackground *sharedBackground();

    // Redraws the background at once while it is displayed.
    virtual void displayNow() {}
};
