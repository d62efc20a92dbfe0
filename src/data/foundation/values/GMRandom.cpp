/*
 * Draws numbers from one Mersenne Twister, or from a replacement function while one is set.
 */
#include "foundation/values/GMRandom.h"

#include <QRandomGenerator>
#include <limits>
#include <random>

namespace {

struct RandomState
{
    std::mt19937 engine{QRandomGenerator::global()->generate()};
    std::function<int()> source;
};

RandomState &state()
{
    static RandomState randomState;
    return randomState;
}

} // namespace

int GMRandom::next()
{
    auto &s = state();
    if (s.source)
        return s.source();
    // Both ends are included, so 0 and the largest int can come up.
    std::uniform_int_distribution<int> distribution(0, std::numeric_limits<int>::max());
    return distribution(s.engine);
}

void GMRandom::seed(unsigned int seed)
{
    state().engine.seed(seed);
}

void GMRandom::setSource(std::function<int()> source)
{
    state().source = std::move(source);
}

void GMRandom::reset()
{
    // The engine did not advance while the source answered, so its sequence goes on where it
    // stopped.
    state().source = nullptr;
}
