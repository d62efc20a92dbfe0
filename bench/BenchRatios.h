#pragma once

// Runs the benchmarks, then prints each figure beside the one it is measured against in the
// same run: the ratio, the target and whether it is met. CPU time: on a machine shared with
// other work, wall time says more about the neighbours than about the store.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace BenchRatios {

struct Ratio
{
    const char *label;
    const char *measured; // benchmark names
    const char *baseline;
    double target; // 0: no target, shown for information
};

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.iterations > 0 && run.run_type == Run::RT_Iteration)
                seconds[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// Each figure in seconds by name; a figure is shown as unit (seconds times scale).
inline void print(const std::map<std::string, double> &seconds, const std::vector<Ratio> &ratios,
                  const char *unit = "cpu ms", double scale = 1000.0)
{
    std::printf("\n%-36s %12s %12s %8s %8s\n", "ratio", unit, "against", "ratio", "target");
    for (const Ratio &ratio : ratios) {
        const auto a = seconds.find(ratio.measured);
        const auto b = seconds.find(ratio.baseline);
        if (a == seconds.end() || b == seconds.end() || b->second <= 0)
            continue;
        const double value = a->second / b->second;
        char target[32] = "-";
        if (ratio.target > 0)
            std::snprintf(target, sizeof target, "%.1fx %s", ratio.target,
                          value <= ratio.target ? "met" : "MISSED");
        std::printf("%-36s %12.2f %12.2f %7.1fx %8s\n", ratio.label, a->second * scale, b->second * scale,
                    value, target);
    }
    std::fflush(stdout);
}

inline void print(const Reporter &reporter, const std::vector<Ratio> &ratios)
{
    print(reporter.seconds, ratios);
}

// benchmark::Initialize must have run.
inline void run(const std::vector<Ratio> &ratios)
{
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter, ratios);
}

} // namespace BenchRatios
