#pragma once
// What the micro-benchmarks share: a reporter that keeps each benchmark's median CPU time, so that
// the ratios can be printed after the table.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quovan::bench {

// Whether a run ended in an error. Google Benchmark 1.8 (Debian 13 has 1.9) replaced
// Run::error_occurred (1.7, Debian 12) with Run::skipped, which also tells a run skipped on
// purpose.
template <typename Run>
bool endedInError(const Run& run) {
    if constexpr (requires { run.error_occurred; }) {
        return run.error_occurred;
    } else {
        using Skipped = decltype(run.skipped);
        return run.skipped == Skipped::SkippedWithError;
    }
}

// CPU time per iteration is steadier than wall time on a shared machine. Keys are the function
// name, followed by "/" and the arguments where there are any ("BM_Scan/2").
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> times;
    bool failed = false;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (endedInError(run)) failed = true;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                std::string key = run.run_name.function_name;
                if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
                times[key] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Runs the benchmarks named on the command line, then hands the medians to `report`. Returns the
// exit status: 1 when a benchmark reported an error.
template <typename Report>
int runAndReport(int argc, char** argv, Report report) {
    benchmark::Initialize(&argc, argv);
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    report(collector.times);
    benchmark::Shutdown();
    return collector.failed ? 1 : 0;
}

}  // namespace quovan::bench
