#pragma once
// Prints, after the usual table, each of our cases ("..._Korva...") as a
// ratio to every baseline case of the same name and arguments with one of the
// given suffixes in place of "_Korva".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::initializer_list<const char*> baselines) : baselines_(baselines.begin(), baselines.end()) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Spread aggregates are no times; a ratio of them means nothing.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean" && run.aggregate_name != "median")
                continue;
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : times_) {
            auto at = name.find("_Korva");
            if (at == std::string::npos) continue;
            for (const std::string& baseline : baselines_) {
                std::string other = name.substr(0, at) + baseline + name.substr(at + 6);
                if (auto it = times_.find(other); it != times_.end() && it->second > 0)
                    std::printf("ratio %s / %s = %.3f\n", name.c_str(), other.c_str(), time / it->second);
            }
        }
    }

private:
    std::vector<std::string> baselines_;
    std::map<std::string, double> times_;
};
