#pragma once
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Benchmarks here report ratios measured in one run, never absolute times:
// a figure is "this operation" over "a baseline that does comparable work"
// (memcpy of the same bytes, one stat(), a plain SQLite statement), so the
// figure means the same on a fast and a slow machine.
namespace bench {

// Runs every registered benchmark and answers the time per iteration (in
// nanoseconds of CPU time) of each, by its name.
inline std::map<std::string, double> run_all(int argc, char** argv)
{
    class Collector : public benchmark::ConsoleReporter {
    public:
        // Plain text: the output goes through a pipe into scripts/bench.
        Collector()
            : ConsoleReporter(OO_None)
        {
        }
        std::map<std::string, double> times;
        void ReportRuns(const std::vector<Run>& runs) override
        {
            for (const Run& run : runs) {
                // A run that failed measured nothing: its figures must not
                // look like a fast result.
                if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
                    continue;
                // With repetitions, the fastest run is the one least
                // disturbed by whatever else the machine was doing.
                double time = run.GetAdjustedCPUTime();
                std::string name = run.benchmark_name();
                size_t repeats = name.find("/repeats:");
                if (repeats != std::string::npos)
                    name.erase(repeats);
                auto [it, fresh] = times.emplace(name, time);
                if (!fresh && time < it->second)
                    it->second = time;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    };
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    return collector.times;
}

// One row of the table that `make bench` prints. A NaN bound means "reported,
// no bound yet"; otherwise the figure holds when value <= bound.
inline void figure(const std::string& name, double value, const std::string& unit, double bound = NAN)
{
    // Not measured (a run failed, a baseline is missing): "nan", which fails
    // any bound.
    char value_text[32] = "nan";
    if (std::isfinite(value))
        std::snprintf(value_text, sizeof value_text, "%.3f", value);
    char bound_text[32] = "-";
    if (!std::isnan(bound))
        std::snprintf(bound_text, sizeof bound_text, "%.3f", bound);
    std::printf("FIGURE\t%s\t%s\t%s\t%s\n", name.c_str(), value_text, unit.c_str(), bound_text);
    std::fflush(stdout);
}

inline double ratio(const std::map<std::string, double>& times, const std::string& what, const std::string& baseline)
{
    auto a = times.find(what);
    auto b = times.find(baseline);
    if (a == times.end() || b == times.end() || b->second <= 0)
        return NAN;
    return a->second / b->second;
}

}
