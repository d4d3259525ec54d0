#pragma once
// CPU time of chosen threads of this process, for the server benchmarks' per-operation
// figures: the server's threads are the ones that appear while it starts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace bench {

/// The ids of this process's threads now.
inline std::set<pid_t> ThreadIds() {
    std::set<pid_t> ids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return ids;
}

/// Nanoseconds a thread has run (the scheduler's own count), 0 once it has ended.
inline std::int64_t RunNanos(pid_t id) {
    std::ifstream in("/proc/self/task/" + std::to_string(id) + "/schedstat");
    std::int64_t nanos = 0;
    in >> nanos;
    return in ? nanos : 0;
}

inline std::string NameOf(pid_t id) {
    std::ifstream in("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

/// Threads started between `before` and now, with the time they have run so far summed per
/// thread name; `Take` adds what they ran since the last call.
class ThreadCpu {
public:
    ThreadCpu() = default;
    explicit ThreadCpu(const std::set<pid_t>& before) {
        for (pid_t id : ThreadIds()) {
            if (!before.contains(id)) threads_.push_back(id);
        }
        Mark();
    }
    /// Measures `id` too, under `name` (a thread that was there before, such as the caller).
    void Add(pid_t id, const std::string& name) {
        threads_.push_back(id);
        names_[id] = name;
        last_[id] = RunNanos(id);
    }
    /// Starts a measured stretch.
    void Mark() {
        last_.clear();
        for (pid_t id : threads_) last_[id] = RunNanos(id);
    }
    /// Ends a measured stretch: adds its time to the totals.
    void Take() {
        for (pid_t id : threads_) {
            const std::int64_t now = RunNanos(id);
            const std::int64_t ran = std::max<std::int64_t>(0, now - last_[id]);
            const auto named = names_.find(id);
            totals_[named != names_.end() ? named->second : NameOf(id)] += ran;
            all_ += ran;
            last_[id] = now;
        }
    }
    /// Microseconds per operation: every thread, and each name listed (others are summed).
    void Report(benchmark::State& state, double operations, const std::vector<std::string>& names) const {
        if (operations <= 0) return;
        state.counters["server_us_per_op"] = static_cast<double>(all_) / 1000.0 / operations;
        for (const std::string& name : names) {
            const auto found = totals_.find(name);
            state.counters[name + "_us_per_op"] =
                found == totals_.end() ? 0.0 : static_cast<double>(found->second) / 1000.0 / operations;
        }
    }

private:
    std::vector<pid_t> threads_;
    std::map<pid_t, std::int64_t> last_;
    std::map<pid_t, std::string> names_;
    std::map<std::string, std::int64_t> totals_;
    std::int64_t all_ = 0;
};

/// Adds min and max beside the mean, median and deviation of repeated runs
/// (--benchmark_repetitions).
inline void MinMax(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

}  // namespace bench
