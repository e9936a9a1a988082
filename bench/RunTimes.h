// The usual console output, remembering each benchmark's wall time per iteration in seconds
// (the time it reports, manual where it times itself) and its counters, by the benchmark's name
// with and without its arguments ("BM_Name" and "BM_Name/1/0"), for the verdicts a program
// prints once every benchmark has run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace VelmoorBench {

class RunTimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Repeated benchmarks that report only their aggregates are judged by the median.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // By the bare name, the last of its arguments winning, and by name and arguments.
            std::vector<std::string> names {run.run_name.function_name};
            if (!run.run_name.args.empty())
                names.push_back(run.run_name.function_name + "/" + run.run_name.args);
            for (const std::string& name : names) {
                seconds_[name] = seconds;
                for (const auto& [key, counter] : run.counters)
                    counters_[name][key] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // 0 when the benchmark did not run or failed.
    double Seconds(const std::string& name) const
    {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second;
    }

    // A counter the benchmark set, by its name; false when the benchmark did not run or set none.
    bool Counter(const std::string& name, const std::string& key, double& value) const
    {
        const auto found = counters_.find(name);
        if (found == counters_.end() || !found->second.count(key))
            return false;
        value = found->second.at(key);
        return true;
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, std::map<std::string, double>> counters_;
};

}  // namespace VelmoorBench
