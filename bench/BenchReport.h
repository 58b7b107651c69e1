#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace velmora::bench {

// Prints as usual and keeps each benchmark's time per iteration (the median
// when repetitions are asked for), so that a program can compare two of them
// after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    // measured's time over baseline's; nothing when either did not run.
    [[nodiscard]] std::optional<double> Ratio(const std::string& measured, const std::string& baseline) const
    {
        const auto a = times.find(measured);
        const auto b = times.find(baseline);
        if (a == times.end() || b == times.end() || b->second <= 0)
            return std::nullopt;
        return a->second / b->second;
    }

    std::map<std::string, double> times;
};

}  // namespace velmora::bench
