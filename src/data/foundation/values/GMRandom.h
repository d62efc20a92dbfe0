#pragma once

#include <functional>

// The one source of random numbers of the application and the data library, seeded once at
// launch. Tests put a fixed sequence in its place so that shakes and shuffles are checked with
// known values.
class GMRandom
{
public:
    // A non-negative number, as the C library's rand() gives.
    static int next();
    static void seed(unsigned int seed);

    static void setSource(std::function<int()> source);
    static void reset();
};
